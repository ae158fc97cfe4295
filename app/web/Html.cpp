#include "app/web/Html.h"

#include "app/web/TextReadings.h"

namespace kodeon {

std::string Html::escape(std::string_view text) {
    const std::string clean = TextReadings::sanitizeUtf8(text);
    std::string out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const char c : clean) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\t':
        case '\n':
            out += c;
            break;
        default:
            if (b < 0x20 || b == 0x7f) {
                // U+2400 + b (U+2421 for DEL): E2 90 80+b
                const unsigned picture = b == 0x7f ? 0x21 : b;
                out += "\xE2\x90";
                out += static_cast<char>(0x80 + picture);
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string Html::page(std::string_view title, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 1024);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
    out += escape(title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"/app/static/kodeon.css\">\n"
           "<link rel=\"icon\" href=\"/app/static/kodeon.svg\" type=\"image/svg+xml\">\n"
           "<script src=\"/app/static/kodeon.js\" defer></script>\n</head>\n<body>\n"
           "<header class=\"bar\"><a class=\"brand\" href=\"/app/weben/\">"
           "<img src=\"/app/static/kodeon.svg\" alt=\"\" width=\"28\" height=\"28\">Kodeon</a>"
           "<span class=\"tagline\">Webcam QR-code reader</span></header>\n<main>\n";
    out += body;
    out += "</main>\n<footer>Served by Kodeon on this computer only. Nothing you scan leaves it unless you "
           "open a link.</footer>\n</body>\n</html>\n";
    return out;
}

} // namespace kodeon
