#include "app/web/TextReadings.h"

#include "delivery/TextConverter.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <vector>

namespace kodeon {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed.
std::size_t utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

class Conversion {
public:
    explicit Conversion(const char* from) : cd(iconv_open("UTF-8", from)) {}
    ~Conversion() {
        if (valid()) {
            iconv_close(cd);
        }
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd; }

private:
    iconv_t cd;
};

} // namespace

bool TextReadings::isUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string TextReadings::sanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

std::string TextReadings::latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

TextReadings::Reading TextReadings::read(std::string_view bytes, const char* charset) {
    Conversion conversion(charset);
    if (!conversion.valid()) {
        return {latin1(bytes), false};
    }
    Reading reading{std::string(), true};
    // A character of these sets is at most 2 bytes and becomes at most 3 UTF-8 bytes (4 for the odd
    // supplementary character); 4 per input byte is always enough for one pass.
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data()); // iconv's interface is not const-correct; it only reads
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(conversion.handle(), &in, &inLeft, &out, &outLeft);
        reading.text.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ (a byte that starts no character) or EINVAL (a character cut off at the end): show the
        // byte as U+FFFD and go on after it.
        reading.text += kReplacement;
        reading.clean = false;
        ++in;
        --inLeft;
        iconv(conversion.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return reading;
}

std::string TextReadings::bestReading(std::string_view bytes, std::string* charset) {
    if (isUtf8(bytes)) {
        if (charset) {
            *charset = "UTF-8";
        }
        return std::string(bytes);
    }
    for (const char* name : {"CP932", "GBK"}) {
        Reading reading = read(bytes, name);
        if (reading.clean) {
            if (charset) {
                *charset = name;
            }
            return std::move(reading.text);
        }
    }
    if (charset) {
        *charset = "ISO-8859-1";
    }
    return latin1(bytes);
}

std::optional<std::string> TextReadings::eciReading(const DecodedText& text, std::string* charset) {
    std::vector<std::string_view> sets; // each named set once, in the order of the segments
    for (const TextSegment& segment : text.segments()) {
        const char* set = TextConverter::eciCharset(segment.eci);
        if (segment.mode == SegmentMode::Byte && set != nullptr &&
            std::find(sets.begin(), sets.end(), set) == sets.end()) {
            sets.emplace_back(set);
        }
    }
    if (sets.empty()) {
        return std::nullopt;
    }
    if (charset) {
        charset->clear();
        for (const std::string_view set : sets) {
            *charset += charset->empty() ? std::string(set) : " + " + std::string(set);
        }
    }
    return TextConverter::toUtf8(text);
}

} // namespace kodeon
