#pragma once
// A file name, an argument or a quoted piece of a file as part of one printable message line: control
// characters (line breaks among them) become '?'.

#include <string>
#include <string_view>

namespace kodeon {

inline std::string printableText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            c = '?';
        }
    }
    return out;
}

} // namespace kodeon
