#pragma once
// Building HTML safely: every text goes through escape(), every link through attribute() after its
// scheme was checked, and every page through page(), which links the service's own style sheet and
// script files (the pages carry no inline script or style, so the policy can forbid both).
//
// Stateless functions, safe on any thread.

#include <string>
#include <string_view>

namespace kodeon {

class Html {
public:
    // The text as HTML character data and as a quoted attribute value alike: '&', '<', '>', '"' and '\''
    // become references; control characters other than tab and line feed become their visible symbols
    // (U+2400 ...) so that a NUL or an escape sequence shows instead of vanishing; ill-formed UTF-8
    // becomes U+FFFD.
    static std::string escape(std::string_view text);

    // A whole page: the document head with the title, the style sheet, the icon and the script, a header
    // bar, `body` (already HTML) inside <main>, and the footer.
    static std::string page(std::string_view title, std::string_view body);
};

} // namespace kodeon
