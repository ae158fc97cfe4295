#pragma once
// Window titles as the window search compares them.

#include <string_view>

namespace kodeon {

class WindowTitle {
public:
    // True when the titles are equal, ignoring the case of the ASCII letters A-Z (every other byte,
    // UTF-8 included, must match exactly).
    static bool sameTitle(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) {
                return false;
            }
        }
        return true;
    }

private:
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
};

} // namespace kodeon
