#include "tools/JsonWriter.h"

namespace kodeon {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte) and the allowed range of the
// byte after it; the bytes after that are always 80..BF.
struct LeadByte {
    int length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr LeadByte leadByte(unsigned char b) {
    if (b < 0x80) {
        return {1, 0, 0};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF}; // no overlong forms
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F}; // no surrogates
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F}; // nothing above U+10FFFF
    }
    return {0, 0, 0};
}

} // namespace

void JsonWriter::key(std::string_view name) {
    body_ += body_.empty() ? "{" : ",";
    appendQuoted(body_, name);
    body_ += ':';
}

JsonWriter& JsonWriter::text(std::string_view key, std::string_view utf8) {
    this->key(key);
    appendQuoted(body_, utf8);
    return *this;
}

JsonWriter& JsonWriter::number(std::string_view key, std::int64_t value) {
    this->key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(std::string_view key, bool value) {
    this->key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view key, std::string_view json) {
    this->key(key);
    body_ += json;
    return *this;
}

std::string JsonWriter::line() const {
    return object() + "\n";
}

std::string JsonWriter::object() const {
    return (body_.empty() ? std::string("{") : body_) + "}";
}

void JsonWriter::appendQuoted(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += kHexDigits[b >> 4];
                out += kHexDigits[b & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string JsonWriter::displayText(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const LeadByte lead = leadByte(bytes[i]);
        if (lead.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // How far the sequence stays well-formed; a break ends the maximal subpart, and the byte that
        // broke it starts the next round.
        std::size_t good = 1;
        while (good < static_cast<std::size_t>(lead.length) && i + good < bytes.size()) {
            const unsigned char b = bytes[i + good];
            const unsigned char low = good == 1 ? lead.secondLow : 0x80;
            const unsigned char high = good == 1 ? lead.secondHigh : 0xBF;
            if (b < low || b > high) {
                break;
            }
            ++good;
        }
        if (good == static_cast<std::size_t>(lead.length)) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), good);
        } else {
            out += kReplacement;
        }
        i += good;
    }
    return out;
}

std::string JsonWriter::hex(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
    }
    return out;
}

} // namespace kodeon
