#pragma once
// The query of a request target, split into its fields and percent-decoded to raw bytes.
//
// Values are bytes, not text: a scanned text may be in any character set, so "%82%A0" stays the two bytes
// 0x82 0xA0 (a generic URL parser would turn them into U+FFFD). '+' stands for a space, as browsers write
// it when they submit a form; the program's own addresses never contain one (they write "%2B" and "%20").
// A '%' not followed by two hexadecimal digits makes the whole query malformed.
//
// A plain value type, safe to use on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kodeon {

class QueryString {
public:
    // The fields of `query` (the part after '?', without it) in order, or nothing when a name or value
    // holds a malformed percent-escape. Empty fields ("a&&b") are skipped; a field without '=' has an
    // empty value.
    static std::optional<QueryString> parse(std::string_view query);

    // Percent-decodes one name or value; nothing when it holds a malformed escape.
    static std::optional<std::string> decode(std::string_view encoded);

    // Writes every byte other than A-Z, a-z, 0-9, '-', '.', '_' and '~' as '%' and two upper-case
    // hexadecimal digits: the form in which the program puts a text into the lookup address.
    static std::string encode(std::string_view bytes);

    // How often the field occurs.
    std::size_t count(std::string_view name) const;
    // The value of the first field with that name; nothing when there is none.
    std::optional<std::string> value(std::string_view name) const;

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

} // namespace kodeon
