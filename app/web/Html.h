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
    // The text as a quoted attribute value: '&', '<', '>', '"' and '\'' become references, control
    // characters U+FFFD, ill-formed UTF-8 U+FFFD.
    static std::string escape(std::string_view text);

    // The text as HTML character data: escaped as above, but a line break (CR LF, LF or a lone CR) stays a
    // line feed, a tab stays a tab, and every other control character shows as its name in a
    // <span class="ctl"> ("NUL", "ESC", "DEL" ...), so that it is seen instead of vanishing; so do the
    // bidirectional controls ("RLO", "LRI" ...), which would otherwise show the text in another order.
    static std::string text(std::string_view text);

    // A whole page: the document head with the title, the style sheet, the icon and the script, a header
    // bar, `body` (already HTML) inside <main>, and the footer.
    static std::string page(std::string_view title, std::string_view body);
};

} // namespace kodeon
