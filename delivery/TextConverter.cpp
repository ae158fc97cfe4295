#include "delivery/TextConverter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>

namespace kodeon {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Character sets named by ECI assignment numbers, as iconv spells them, in ascending order. 0 and 2 are
// code page 437 (2 without the return to GLI 0, which a single symbol never needs), 1 and 3 ISO 8859-1;
// 20 is Shift JIS as Windows writes it, 25 UTF-16 with the high byte first (UCS-2 in older texts, a
// superset of it), 29 GB 18030 (a superset of GB 2312 and GBK, the sets encoders write under 29), 27 and
// 170 the ISO 646 sets that US-ASCII holds.
struct EciCharset {
    int eci;
    const char* charset;
};
constexpr std::array<EciCharset, 30> kEciCharsets{{
    {0, "CP437"},        {1, "ISO-8859-1"},   {2, "CP437"},        {3, "ISO-8859-1"},   {4, "ISO-8859-2"},
    {5, "ISO-8859-3"},   {6, "ISO-8859-4"},   {7, "ISO-8859-5"},   {8, "ISO-8859-6"},   {9, "ISO-8859-7"},
    {10, "ISO-8859-8"},  {11, "ISO-8859-9"},  {12, "ISO-8859-10"}, {13, "ISO-8859-11"}, {15, "ISO-8859-13"},
    {16, "ISO-8859-14"}, {17, "ISO-8859-15"}, {18, "ISO-8859-16"}, {20, "CP932"},       {21, "CP1250"},
    {22, "CP1251"},      {23, "CP1252"},      {24, "CP1256"},      {25, "UTF-16BE"},    {26, "UTF-8"},
    {27, "US-ASCII"},    {28, "BIG5"},        {29, "GB18030"},     {30, "EUC-KR"},      {170, "US-ASCII"},
}};

constexpr bool ascending() {
    for (std::size_t i = 1; i < kEciCharsets.size(); ++i) {
        if (kEciCharsets[i - 1].eci >= kEciCharsets[i].eci) {
            return false;
        }
    }
    return true;
}
static_assert(ascending());

constexpr std::string_view kUtf16 = "UTF-16BE";

// One iconv handle from a character set to UTF-8, opened on first use by this thread.
class Converter {
public:
    explicit Converter(const char* from) : handle_(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (handle_ != kInvalid) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in` and appends it. Where a character does not convert (or is cut off at the end), U+FFFD
    // stands for the `unit` bytes there and the conversion goes on after them. True when every byte
    // converted.
    bool convert(std::string_view in, std::size_t unit, std::string& out) {
        unit = unit == 0 ? 1 : unit;
        if (handle_ == kInvalid) {
            for (std::size_t i = 0; i < in.size(); i += unit) {
                out += kReplacement;
            }
            return in.empty();
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 512> buffer{};
        char* src = const_cast<char*>(in.data()); // iconv's interface is not const-correct; it only reads
        std::size_t srcLeft = in.size();
        bool clean = true;
        const auto drain = [&](std::size_t dstLeft) { out.append(buffer.data(), buffer.size() - dstLeft); };
        while (srcLeft > 0) {
            char* dst = buffer.data();
            std::size_t dstLeft = buffer.size();
            const std::size_t result = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            drain(dstLeft);
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) {
                continue;
            }
            out += kReplacement;
            clean = false;
            const std::size_t skip = unit < srcLeft ? unit : srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        iconv(handle_, nullptr, nullptr, &dst, &dstLeft);
        drain(dstLeft);
        return clean;
    }

private:
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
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
    std::string whole;
    if (bytes.size() % 2 == 0 && converter.convert(bytes, 2, whole)) {
        out += whole;
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::string pair;
        if (i + 1 < bytes.size() && converter.convert(bytes.substr(i, 2), 2, pair)) {
            out += pair;
        } else {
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

// UTF-16 code units, high byte first, from the symbol's own bytes (the delivered ones have their 0x00 to
// 0x1F bytes turned into spaces, which would change every unit below U+2000). Control characters become
// spaces as the delivered bytes' do, so the text stays what the bytes show.
void appendUtf16(std::string_view units, std::string& out) {
    std::string converted;
    converterFor(kUtf16.data()).convert(units, 2, converted);
    for (char32_t c : TextConverter::codePoints(converted)) {
        appendCodePoint((c < 0x20 && c != U'\n') || c == 0x7F ? U' ' : c, out);
    }
}

// An 8-bit segment: `bytes` as delivered, `own` the symbol's own bytes of the segment.
void appendEightBit(std::string_view bytes, std::string_view own, int eci, std::string& out) {
    const char* charset = TextConverter::eciCharset(eci);
    if (charset == nullptr) {
        if (TextConverter::isValidUtf8(bytes)) {
            out += bytes;
        } else {
            converterFor("ISO-8859-1").convert(bytes, 1, out);
        }
        return;
    }
    const std::string_view name(charset);
    if (name == "UTF-8") {
        for (char32_t c : TextConverter::codePoints(bytes)) {
            appendCodePoint(c, out);
        }
    } else if (name == kUtf16) {
        appendUtf16(own, out);
    } else {
        converterFor(charset).convert(bytes, 1, out);
    }
}

void appendSegment(std::string_view bytes, std::string_view own, const TextSegment& segment,
                   std::string& out) {
    switch (segment.mode) {
    case SegmentMode::Numeric:
    case SegmentMode::Alphanumeric:
        appendEightBit(bytes, bytes, -1, out); // ASCII, unless a received map says otherwise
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
        appendEightBit(bytes, own, segment.eci, out);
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

const char* TextConverter::eciCharset(int eci) {
    const auto* found = std::lower_bound(kEciCharsets.begin(), kEciCharsets.end(), eci,
                                         [](const EciCharset& e, int n) { return e.eci < n; });
    return found != kEciCharsets.end() && found->eci == eci ? found->charset : nullptr;
}

std::string TextConverter::toUtf8(const DecodedText& text) {
    const std::string& bytes = text.bytes();
    const std::string& payload = text.payload();
    std::string out;
    out.reserve(bytes.size() * 2);
    std::size_t at = 0; // bytes up to here are converted
    const auto gap = [&](std::size_t until) {
        if (until > at) {
            const std::string_view gapBytes = std::string_view(bytes).substr(at, until - at);
            appendEightBit(gapBytes, gapBytes, -1, out);
            at = until;
        }
    };
    for (const TextSegment& segment : text.segments()) {
        if (segment.mode == SegmentMode::Eci || segment.begin < at || segment.end > bytes.size() ||
            segment.end <= segment.begin) {
            continue;
        }
        gap(segment.begin);
        const std::string_view segmentBytes =
            std::string_view(bytes).substr(segment.begin, segment.end - segment.begin);
        // The symbol's own bytes of the segment when the map holds them; else the delivered ones.
        const bool own = segment.payloadBegin <= segment.payloadEnd && segment.payloadEnd <= payload.size();
        appendSegment(segmentBytes,
                      own ? std::string_view(payload).substr(segment.payloadBegin,
                                                             segment.payloadEnd - segment.payloadBegin)
                          : segmentBytes,
                      segment, out);
        at = segment.end;
    }
    gap(bytes.size());
    return out;
}

} // namespace kodeon
