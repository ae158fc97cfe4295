/*
 * Turns a raw query into name and value pairs, and single texts back into escaped form. The query
 * is split at '&' and '=' before anything is decoded, so "%26" or "%3D" ends up inside a value
 * instead of dividing it. One malformed escape in a field discards the whole result, and lookups
 * compare the decoded names byte for byte, case included.
 */
#include "app/web/QueryString.h"

namespace kodeon {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::string> QueryString::decode(std::string_view encoded) {
    std::string bytes;
    bytes.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += c;
        } else {
            // Both digits must still follow: for "%4" at i = 0 the test is 2 >= 2, which refuses
            // before encoded[i + 2] reads past the end.
            if (i + 2 >= encoded.size()) {
                return std::nullopt;
            }
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return bytes;
}

std::string QueryString::encode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // A plain char may be negative, and both halves must index kHex as 0 to 15: byte 0xE9
        // gives 14 and 9, so "%E9".
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0f];
        }
    }
    return out;
}

std::optional<QueryString> QueryString::parse(std::string_view query) {
    QueryString result;
    std::size_t start = 0;
    // An empty query or a trailing '&' yields one more empty field, skipped below. At the last
    // field end is query.size(), so start becomes size + 1 and the loop ends.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view field = query.substr(start, end - start);
        if (!field.empty()) {
            // Only the first '=' splits: "a=b=c" is the name "a" with the value "b=c".
            const std::size_t equals = field.find('=');
            std::optional<std::string> name = decode(field.substr(0, equals));
            std::optional<std::string> value =
                equals == std::string_view::npos ? std::string() : decode(field.substr(equals + 1));
            if (!name || !value) {
                return std::nullopt;
            }
            result.fields_.emplace_back(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    return result;
}

std::size_t QueryString::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& field : fields_) {
        n += field.first == name ? 1 : 0;
    }
    return n;
}

std::optional<std::string> QueryString::value(std::string_view name) const {
    for (const auto& field : fields_) {
        if (field.first == name) {
            return field.second;
        }
    }
    return std::nullopt;
}

} // namespace kodeon
