/*
 * Builds the HTML of the service's pages from plain text. escape() and text() both sanitize the
 * UTF-8 first, then walk it byte by byte and replace markup characters through the same helper.
 * They differ in control characters: escape() puts a replacement character, which fits where no
 * tags can stand, such as a title, while text() shows most of them by name in a span. page() wraps
 * a finished body in the common head, header and footer.
 */
#include "app/web/Html.h"

#include "app/web/TextReadings.h"

namespace kodeon {

namespace {

// Indexed by the character's code: 0x1B is 27, which gives ESC.
constexpr std::string_view kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

// Appends the reference of a markup character; false when `c` is none.
bool appendReference(std::string& out, char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        return true;
    case '<':
        out += "&lt;";
        return true;
    case '>':
        out += "&gt;";
        return true;
    // Both quote characters are replaced, so the result also fits inside a quoted attribute value.
    case '"':
        out += "&quot;";
        return true;
    case '\'':
        out += "&#39;";
        return true;
    default:
        return false;
    }
}

// The invisible characters that reorder the text around them (bidirectional embeddings, overrides and
// isolates): shown by name, so that a text cannot show itself in another order than its own. Each is
// E2 80 AA..AE or E2 81 A6..A9 in UTF-8.
std::string_view bidiControlName(std::string_view rest) {
    static constexpr std::string_view kEmbeddings[] = {"LRE", "RLE", "PDF", "LRO", "RLO"};
    static constexpr std::string_view kIsolates[] = {"LRI", "RLI", "FSI", "PDI"};
    if (rest.size() < 3 || rest[0] != '\xE2') {
        return {};
    }
    // Unsigned, because a plain char may be signed and 0xAE would then be negative. For E2 80 AE
    // the index is 0xAE - 0xAA = 4, RLO.
    const auto third = static_cast<unsigned char>(rest[2]);
    if (rest[1] == '\x80' && third >= 0xAA && third <= 0xAE) {
        return kEmbeddings[third - 0xAA];
    }
    if (rest[1] == '\x81' && third >= 0xA6 && third <= 0xA9) {
        return kIsolates[third - 0xA6];
    }
    return {};
}

bool isControl(char c) {
    // As signed chars, the bytes of a multi-byte character would be negative and pass for controls
    // below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
}

} // namespace

std::string Html::escape(std::string_view text) {
    const std::string clean = TextReadings::sanitizeUtf8(text);
    std::string out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const char c : clean) {
        if (!appendReference(out, c)) {
            // Tabs and line breaks count as controls here too; the replacement is U+FFFD, three
            // bytes in UTF-8.
            out += isControl(c) ? std::string_view("\xEF\xBF\xBD") : std::string_view(&c, 1);
        }
    }
    return out;
}

std::string Html::text(std::string_view text) {
    const std::string clean = TextReadings::sanitizeUtf8(text);
    std::string out;
    out.reserve(clean.size() + clean.size() / 8);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const char c = clean[i];
        if (appendReference(out, c)) {
            continue;
        }
        if (const std::string_view bidi = bidiControlName(std::string_view(clean).substr(i)); !bidi.empty()) {
            out += "<span class=\"ctl\">";
            out += bidi;
            out += "</span>";
            // Two bytes here and one from the loop's own step pass the three-byte character.
            i += 2;
            continue;
        }
        // CR LF gives one line break and a lone CR also gives one, so CR LF CR comes out as two.
        if (c == '\r') {
            out += '\n';
            if (i + 1 < clean.size() && clean[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n' || c == '\t' || !isControl(c)) {
            out += c;
        } else {
            out += "<span class=\"ctl\">";
            // DEL is 127, past the end of the 32-entry table, so it is named separately.
            out += c == 0x7f ? std::string_view("DEL") : kControlNames[static_cast<unsigned char>(c)];
            out += "</span>";
        }
    }
    return out;
}

// Only the title is escaped here. The body goes in as markup, so callers must run plain text
// through escape() or text() before putting it there.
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
