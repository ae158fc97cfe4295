#include "delivery/TextConverter.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>

namespace kodeon {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Character sets named by ECI assignment numbers, as iconv spells them.
struct EciCharset {
    int eci;
    const char* charset;
};
constexpr std::array<EciCharset, 22> kEciCharsets{{
    {1, "ISO-8859-1"},   {3, "ISO-8859-1"},   {4, "ISO-8859-2"},   {5, "ISO-8859-3"},   {6, "ISO-8859-4"},
    {7, "ISO-8859-5"},   {8, "ISO-8859-6"},   {9, "ISO-8859-7"},   {10, "ISO-8859-8"},  {11, "ISO-8859-9"},
    {12, "ISO-8859-10"}, {13, "ISO-8859-11"}, {15, "ISO-8859-13"}, {16, "ISO-8859-14"}, {17, "ISO-8859-15"},
    {18, "ISO-8859-16"}, {20, "CP932"},       {22, "CP1251"},      {26, "UTF-8"},       {27, "US-ASCII"},
    {29, "GBK"},         {30, "EUC-KR"},
}};

const char* eciCharset(int eci) {
    for (const EciCharset& e : kEciCharsets) {
        if (e.eci == eci) {
            return e.charset;
        }
    }
    return nullptr;
}

// One iconv handle from a character set to UTF-8, opened on first use by this thread.
class Converter {
public:
    explicit Converter(const char* from) : handle_(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in` whole and appends it; false (nothing appended) when any byte does not convert.
    bool convert(std::string_view in, std::string& out) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string buffer(in.size() * 4 + 8, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        if (iconv(handle_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0) {
            return false;
        }
        if (iconv(handle_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
            return false;
        }
        out.append(buffer.data(), buffer.size() - dstLeft);
        return true;
    }

private:
    iconv_t handle_;
};

Converter& converterFor(const char* charset) {
    struct Entry {
        std::string charset;
        std::unique_ptr<Converter> converter;
    };
    thread_local std::array<Entry, 8> cache;
    for (Entry& e : cache) {
        if (e.converter != nullptr && e.charset == charset) {
            return *e.converter;
        }
    }
    for (Entry& e : cache) {
        if (e.converter == nullptr) {
            e.charset = charset;
            e.converter = std::make_unique<Converter>(charset);
            return *e.converter;
        }
    }
    // More distinct character sets than slots: reuse the last one.
    cache.back().charset = charset;
    cache.back().converter = std::make_unique<Converter>(charset);
    return *cache.back().converter;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, char32_t* value) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        *value = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    *value = cp;
    return n;
}

// Byte pairs in a double-byte character set: each pair on its own, U+FFFD for one that does not convert
// (and for a lone last byte).
void appendPairs(std::string_view bytes, const char* charset, std::string& out) {
    Converter& converter = converterFor(charset);
    if (converter.convert(bytes, out) && bytes.size() % 2 == 0) {
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 >= bytes.size() || !converter.convert(bytes.substr(i, 2), out)) {
            out += kReplacement;
        }
    }
}

// A byte string in a single- or multi-byte character set: U+FFFD for each byte that does not convert.
void appendBytes(std::string_view bytes, const char* charset, std::string& out) {
    Converter& converter = converterFor(charset);
    if (converter.convert(bytes, out)) {
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!converter.convert(bytes.substr(i, 1), out)) {
            out += kReplacement;
        }
    }
}

void appendCodePoint(char32_t v, std::string& out) {
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

void appendEightBit(std::string_view bytes, int eci, std::string& out) {
    const char* charset = eciCharset(eci);
    if (charset != nullptr && std::string_view(charset) == "UTF-8") {
        for (char32_t c : TextConverter::codePoints(bytes)) {
            appendCodePoint(c, out);
        }
        return;
    }
    if (charset != nullptr) {
        appendBytes(bytes, charset, out);
        return;
    }
    if (TextConverter::isValidUtf8(bytes)) {
        out += bytes;
        return;
    }
    appendBytes(bytes, "ISO-8859-1", out);
}

void appendSegment(std::string_view bytes, const TextSegment& segment, std::string& out) {
    switch (segment.mode) {
    case SegmentMode::Numeric:
    case SegmentMode::Alphanumeric:
        appendEightBit(bytes, -1, out); // ASCII, which is valid UTF-8
        break;
    case SegmentMode::Kanji:
        appendPairs(bytes, "CP932", out);
        break;
    case SegmentMode::Chinese:
        appendPairs(bytes, "GBK", out);
        break;
    case SegmentMode::Eci:
        break;
    case SegmentMode::Byte:
    default:
        appendEightBit(bytes, segment.eci, out);
        break;
    }
}

} // namespace

bool TextConverter::isValidUtf8(std::string_view bytes) {
    char32_t ignored = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8SequenceLength(bytes, i, &ignored);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::u32string TextConverter::codePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t n = utf8SequenceLength(utf8, i, &c);
        if (n == 0) {
            out += U'\uFFFD';
            // Skip the maximal ill-formed subsequence: the lead byte and any continuation bytes after it.
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
                ++i;
            }
            continue;
        }
        out += c;
        i += n;
    }
    return out;
}

std::string TextConverter::toUtf8(const DecodedText& text) {
    const std::string& bytes = text.bytes();
    std::string out;
    out.reserve(bytes.size() * 2);
    std::size_t at = 0; // bytes up to here are converted
    const auto gap = [&](std::size_t until) {
        if (until > at) {
            appendEightBit(std::string_view(bytes).substr(at, until - at), -1, out);
            at = until;
        }
    };
    for (const TextSegment& segment : text.segments()) {
        if (segment.mode == SegmentMode::Eci || segment.begin < at || segment.end > bytes.size() ||
            segment.end <= segment.begin) {
            continue;
        }
        gap(segment.begin);
        appendSegment(std::string_view(bytes).substr(segment.begin, segment.end - segment.begin), segment,
                      out);
        at = segment.end;
    }
    gap(bytes.size());
    return out;
}

} // namespace kodeon
