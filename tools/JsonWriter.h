#pragma once
// One JSON Lines record: an object built field by field, written as one line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kodeon {

class JsonWriter {
public:
    // A string field; `utf8` must be valid UTF-8 (use displayText for arbitrary bytes).
    JsonWriter& text(std::string_view key, std::string_view utf8);
    JsonWriter& number(std::string_view key, std::int64_t value);
    JsonWriter& boolean(std::string_view key, bool value);
    // A value already written as JSON (an array, an object), as it stands.
    JsonWriter& raw(std::string_view key, std::string_view json);

    // The object so far, with its closing brace and a newline.
    std::string line() const;
    // The object so far with its closing brace, without the newline: a value inside another record.
    std::string object() const;

    // `utf8` as a JSON string literal, quotes included: '"' and '\' escaped, control characters as
    // \b \f \n \r \t or \u00XX; everything else (UTF-8 included) as it stands.
    static void appendQuoted(std::string& out, std::string_view utf8);

    // Bytes as UTF-8 text for display: well-formed UTF-8 sequences are kept, every maximal ill-formed
    // subsequence (a stray continuation byte, a truncated sequence, an overlong form, a surrogate, a
    // code point above U+10FFFF, bytes F5..FF) becomes one U+FFFD.
    static std::string displayText(std::span<const unsigned char> bytes);

    // Lower-case hexadecimal, two digits per byte.
    static std::string hex(std::span<const unsigned char> bytes);

private:
    void key(std::string_view name);

    std::string body_;
};

} // namespace kodeon
