/*
 * Works out what a scanned text is and turns it into labelled fields to show and links to act on.
 * classify() trims the text, tries it as a web address, then goes by its prefix and hands the
 * remainder to the function for that form, which sets the kind and appends to the ScannedContent
 * it was given. A value that fails its address or number check is still shown as a field, but gets
 * no link. The recognisers that return bool write to the content only after their last check, so a
 * refusal leaves it as it was.
 */
#include "app/web/ScannedContent.h"

#include "app/web/QueryString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace kodeon {

namespace {

using Kind = ScannedContent::Kind;
using Field = ScannedContent::Field;

// The cast is needed because std::tolower is undefined for negative values, which a plain char
// holds for bytes from 0x80 on where char is signed.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// With equal sizes the prefix test covers the whole text.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
}

// Returns a view into the caller's text, valid only as long as that text is. A text of blanks
// alone becomes empty.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Percent-encodes what may not stand in an address as it is: bytes outside printable ASCII and the few
// printable characters that browsers would otherwise reinterpret.
std::string hrefEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // '%' is not in the list, so escapes already in the address are not encoded twice:
        // "/a%20b" stays as it is, while a UTF-8 "ü" becomes "%C3%BC".
        if (b <= 0x20 || b >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

// ---- web addresses -------------------------------------------------------------------------------------

bool isHostLabelChar(char c) {
    return isAsciiAlnum(c) || c == '-' || static_cast<unsigned char>(c) >= 0x80; // IDN labels as UTF-8
}

// A host name written with letters outside A to Z: bytes of UTF-8, or a label in the "xn--" form that an
// international name takes in ASCII (the browser may show either).
bool hasForeignLetters(std::string_view host) {
    if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return true;
    }
    for (std::size_t begin = 0; begin < host.size();) {
        if (startsWithNoCase(host.substr(begin), "xn--")) {
            return true;
        }
        const std::size_t dot = host.find('.', begin);
        begin = dot == std::string_view::npos ? host.size() : dot + 1;
    }
    return false;
}

// "host[:port]" of an address: a name of dot-separated labels or a bracketed IPv6 address.
std::optional<std::string> hostOf(std::string_view hostPort) {
    // Both branches below leave the name in `host` and cut hostPort down to what follows it, which
    // is empty or starts with ':'. The caller must have removed a user name first, since '@' is
    // refused here.
    std::string_view host = hostPort;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        // At least two characters must stand between the brackets: "[::]" has its ']' at 3 and
        // passes, "[:]" has it at 2 and is refused.
        if (close == std::string_view::npos || close < 3) {
            return std::nullopt;
        }
        for (const char c : hostPort.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return std::nullopt;
            }
        }
        // The brackets stay part of the host. Whatever follows them must be a port, so "[::1]x" is
        // refused.
        host = hostPort.substr(0, close + 1);
        hostPort.remove_prefix(close + 1);
        if (!hostPort.empty() && hostPort.front() != ':') {
            return std::nullopt;
        }
    } else {
        const std::size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        hostPort = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
        // Refuses empty labels at the start and in the middle. A single dot at the end is allowed,
        // as in the fully qualified "example.org.".
        if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos) {
            return std::nullopt;
        }
        for (const char c : host) {
            if (!isHostLabelChar(c) && c != '.') {
                return std::nullopt;
            }
        }
    }
    if (!hostPort.empty()) { // ":port"
        // The port is checked for its form only and is not part of the result. An empty one, as in
        // "example.org:", passes.
        const std::string_view port = hostPort.substr(1);
        if (port.size() > 5) {
            return std::nullopt;
        }
        for (const char c : port) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
        }
    }
    return std::string(host);
}

// Fills content and returns true only when the whole text is one address with a host that hostOf()
// accepts. On success exactly one action is added, and addContactField() relies on it being there.
bool classifyWebAddress(std::string_view text, ScannedContent& content) {
    std::string_view rest;
    std::string href;
    if (startsWithNoCase(text, "http://")) {
        rest = text.substr(7);
    } else if (startsWithNoCase(text, "https://")) {
        rest = text.substr(8);
    } else if (startsWithNoCase(text, "www.")) {
        rest = text;
        href = "http://";
    } else {
        return false;
    }
    // A backslash has to be refused because browsers read it as '/', so they could end the host at
    // another place than the search for "/?#" below.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\' || c == '"' || c == '<' ||
            c == '>' || c == '`') {
            return false; // one address, without blanks or characters that end an address in text
        }
    }
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    const std::optional<std::string> host =
        hostOf(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host) {
        return false;
    }
    href += hrefEncode(text);
    content.kind = Kind::WebAddress;
    content.fields.push_back({"Address", std::string(text), href});
    content.fields.push_back({"Host", *host, ""});
    if (hasForeignLetters(*host)) {
        // Letters of other scripts can imitate a familiar name.
        content.fields.push_back(
            {"Note", "The host name has letters outside A to Z: check that it is the site you expect.", ""});
    }
    if (at != std::string_view::npos) {
        // "http://bank.example@other.example/" opens other.example: say so.
        content.fields.push_back({"User name in the address", std::string(authority.substr(0, at)), ""});
        content.fields.push_back({"Note",
                                  "This address opens " + *host +
                                      ": the part before the @ is a user name, not the site.",
                                  ""});
    }
    content.actions.push_back({"Open", href});
    return true;
}

// ---- e-mail, telephone, SMS ----------------------------------------------------------------------------

bool isEmailAddress(std::string_view text) {
    // Exactly one '@' is allowed, with something on both sides. The last test also keeps `domain`
    // below from being empty, which front() and back() require.
    const std::size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos || at != text.rfind('@') || at + 1 >= text.size()) {
        return false;
    }
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Besides blanks and quotes this refuses the characters that separate parts of a mailto:
        // address or a list of recipients. Bytes from 0x80 on pass, so international addresses are
        // accepted.
        if (b <= 0x20 || b == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\' || c == ',' || c == ';' ||
            c == ':' || c == '?' || c == '&' || c == '/') {
            return false;
        }
    }
    const std::string_view domain = text.substr(at + 1);
    // A dot inside the domain is required, so "user@localhost" does not count as an address.
    return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::string mailtoHref(std::string_view address, std::string_view subject, std::string_view body) {
    std::string href = "mailto:" + QueryString::encode(address);
    // '?' opens the query and '&' continues it, so a body without a subject still gets '?'.
    char separator = '?';
    if (!subject.empty()) {
        href += separator + std::string("subject=") + QueryString::encode(subject);
        separator = '&';
    }
    if (!body.empty()) {
        href += separator + std::string("body=") + QueryString::encode(body);
    }
    // An '@' reads better than %40 when the link is shown.
    for (std::size_t p = href.find("%40"); p != std::string::npos; p = href.find("%40", p)) {
        // This cannot damage a "%40" that the user's text contained: encode() wrote its '%' as
        // "%25", giving "%2540", which the search does not match.
        href.replace(p, 3, "@");
    }
    return href;
}

// Shows all given parts even when the address fails isEmailAddress(). In that case the To field
// has an empty link and no action is offered.
void setEmail(ScannedContent& content, std::string_view address, std::string_view subject,
              std::string_view body) {
    content.kind = Kind::Email;
    const std::string href = mailtoHref(address, subject, body);
    content.fields.push_back({"To", std::string(address), isEmailAddress(address) ? href : ""});
    if (!subject.empty()) {
        content.fields.push_back({"Subject", std::string(subject), ""});
    }
    if (!body.empty()) {
        content.fields.push_back({"Message", std::string(body), ""});
    }
    if (isEmailAddress(address)) {
        content.actions.push_back({"Write e-mail", href});
    }
}

// The query of a mailto:/sms: address: "subject=...&body=...". Undecodable values stay as written.
std::string queryValue(std::string_view query, std::string_view name) {
    const std::optional<QueryString> fields = QueryString::parse(query);
    if (!fields) {
        return std::string();
    }
    // The names are compared here and not by QueryString::value(), because that one is
    // case-sensitive and mailto: texts also come with "Subject" or "BODY". The first match wins.
    for (const auto& [key, value] : fields->fields()) {
        if (equalsNoCase(key, name)) {
            return value;
        }
    }
    return std::string();
}

std::string percentDecodedOrRaw(std::string_view text) {
    // '+' is a plus sign in these addresses (a telephone number's), not a space.
    std::string withPlus;
    // decode() would turn '+' into a space, so each one is escaped beforehand: "+49%20123" becomes
    // "%2B49%20123" and decodes to "+49 123".
    for (const char c : text) {
        withPlus += c == '+' ? std::string("%2B") : std::string(1, c);
    }
    std::optional<std::string> decoded = QueryString::decode(withPlus);
    // With a malformed escape the text is returned as it came, without the "%2B" put in above.
    return decoded ? *decoded : std::string(text);
}

// At least one digit is required, so an empty text or punctuation alone is no number. This check
// has to come before telHref(), which copies most characters unescaped.
bool isPhoneNumber(std::string_view number) {
    bool digit = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '+' && c != '-' && c != ' ' && c != '(' && c != ')' && c != '.' && c != '*' &&
                   c != '#' && c != 'p' && c != 'w' && c != ',') {
            return false;
        }
    }
    return digit && number.size() <= 64;
}

std::string telHref(std::string_view scheme, std::string_view number) {
    std::string href(scheme);
    for (const char c : number) {
        // A raw '#' would start the fragment and cut the number short. Blanks and brackets serve
        // only for reading and are dropped: "(030) 12#" gives "tel:03012%23".
        if (c == '#') {
            href += "%23";
        } else if (c != ' ' && c != '(' && c != ')') {
            href += c;
        }
    }
    return href;
}

// The Number field links to a call, the action to a message. Both need a valid number; without one
// the number and message are only shown.
void setSms(ScannedContent& content, std::string_view number, std::string_view message) {
    content.kind = Kind::Sms;
    const bool valid = isPhoneNumber(number);
    content.fields.push_back({"Number", std::string(number), valid ? telHref("tel:", number) : ""});
    if (!message.empty()) {
        content.fields.push_back({"Message", std::string(message), ""});
    }
    if (valid) {
        std::string href = telHref("sms:", number);
        if (!message.empty()) {
            href += "?body=" + QueryString::encode(message);
        }
        content.actions.push_back({"Send SMS", href});
    }
}

// ---- "KEY:value;KEY:value;;" forms (WIFI:, MECARD:, MATMSG:) ---------------------------------------------

// Splits at unescaped ';' into (key, value) pairs; a backslash takes the next character literally.
std::vector<std::pair<std::string, std::string>> splitFields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string current;
    bool escaped = false;
    const auto finish = [&] {
        // Stores what has been collected and starts afresh. Empty pieces, such as the one between
        // the closing ";;", and pieces without a ':' are dropped.
        if (!current.empty()) {
            const std::size_t colon = current.find(':');
            if (colon != std::string::npos) {
                fields.emplace_back(current.substr(0, colon), current.substr(colon + 1));
            }
        }
        current.clear();
    };
    // Keys are taken before unescaping: a ':' inside a value that is escaped stays part of the value
    // because only the first ':' splits.
    for (const char c : body) {
        // The escaped character is added without being looked at, so "a\;b" stays one value "a;b"
        // and "\\" gives one backslash. A lone backslash at the very end is dropped.
        if (escaped) {
            current += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == ';') {
            finish();
        } else {
            current += c;
        }
    }
    // The last field may come without a closing ';'.
    finish();
    return fields;
}

void classifyWifi(std::string_view body, ScannedContent& content) {
    content.kind = Kind::Wifi;
    std::string name;
    std::string security;
    std::string password;
    bool hidden = false;
    // The fields may come in any order and unknown keys are ignored. When a key is repeated, the
    // last value counts.
    for (const auto& [key, value] : splitFields(body)) {
        if (equalsNoCase(key, "S")) {
            name = value;
        } else if (equalsNoCase(key, "T")) {
            security = value;
        } else if (equalsNoCase(key, "P")) {
            password = value;
        } else if (equalsNoCase(key, "H")) {
            hidden = equalsNoCase(value, "true");
        }
    }
    // The network is called open only when there is no password either. With a password the given
    // text is kept: "nopass" is shown as written, and an empty one becomes "Not given" below.
    if (security.empty() || equalsNoCase(security, "nopass")) {
        security = password.empty() ? "None (open network)" : security;
    }
    content.fields.push_back({"Network name", name, ""});
    content.fields.push_back({"Security", security.empty() ? "Not given" : security, ""});
    if (hidden) {
        content.fields.push_back({"Hidden network", "Yes", ""});
    }
    if (!password.empty()) {
        content.fields.push_back({"Password", password, "", true});
    }
}

// Adds one line of a contact, with a link when the value passes the check for its label. The
// labels are compared as text, so they must match those in both kLabels tables exactly; renaming
// one there would silently drop its links.
void addContactField(ScannedContent& content, std::string label, std::string value) {
    if (value.empty()) {
        return;
    }
    std::string href;
    if (label == "Telephone" && isPhoneNumber(value)) {
        href = telHref("tel:", value);
    } else if (label == "E-mail" && isEmailAddress(value)) {
        href = mailtoHref(value, "", "");
    } else if (label == "Web" &&
               (startsWithNoCase(value, "http://") || startsWithNoCase(value, "https://"))) {
        // A scratch object takes the result, so that the kind, the Host field and the notes of a
        // web address do not get into the contact. Only the link is used.
        ScannedContent address;
        if (classifyWebAddress(value, address)) {
            href = address.actions.front().href;
        }
    }
    // The moves come last because the checks above still read label and value.
    content.fields.push_back({std::move(label), std::move(value), std::move(href)});
}

void classifyMecard(std::string_view body, ScannedContent& content) {
    content.kind = Kind::Contact;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kLabels = {{
        {"N", "Name"},
        {"NICKNAME", "Nickname"},
        {"ORG", "Organisation"},
        {"TEL", "Telephone"},
        {"EMAIL", "E-mail"},
        {"ADR", "Address"},
        {"URL", "Web"},
        {"BDAY", "Birthday"},
        {"NOTE", "Note"},
    }};
    // Going through the input on the outside keeps the fields in the order of the code, and a
    // repeated key such as a second TEL gives a second field.
    for (const auto& [key, value] : splitFields(body)) {
        for (const auto& [name, label] : kLabels) {
            if (equalsNoCase(key, name)) {
                std::string shown = value;
                if (name == "N") { // "Family,Given" reads as "Given Family"
                    // Only the first comma counts: "Doe,John" becomes "John Doe". A name without a
                    // comma is shown unchanged.
                    const std::size_t comma = shown.find(',');
                    if (comma != std::string::npos) {
                        shown = shown.substr(comma + 1) + " " + shown.substr(0, comma);
                    }
                }
                addContactField(content, std::string(label), std::move(shown));
            }
        }
    }
}

// ---- vCard and iCalendar -------------------------------------------------------------------------------

struct ContentLine {
    std::string name; // upper case, without parameters
    // Backslash escapes are already resolved, so a value may contain line feeds.
    std::string value;
};

// Lines of a vCard or iCalendar text, unfolded (a line starting with a blank continues the previous one).
std::vector<ContentLine> contentLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Lines may end in LF or CR LF; the '\r' has to go before the line is joined with the
        // next, or it would stay inside the value.
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only the one blank that marks the continuation is removed, so "NOTE:ab" followed by "
        // cd" gives "abcd", and a second blank is kept as text. A blank at the start of the very
        // first line has nothing to continue and stays.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty()) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    std::vector<ContentLine> result;
    // Names and escapes are read only after unfolding, since a fold may fall anywhere in a line,
    // even between a backslash and its character.
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The name ends at the first ';' or ':', whichever comes first. In "TEL;TYPE=cell:123"
        // that is the ';' at 3, giving "TEL"; in "N:Doe;John" it is the ':' at 1. Without a ';'
        // find() returns npos, and the colon is the smaller.
        std::string name = line.substr(0, std::min(colon, line.find(';')));
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        std::string value;
        bool escaped = false;
        for (const char c : std::string_view(line).substr(colon + 1)) {
            if (escaped) {
                // "\n" and "\N" stand for a line break; after a backslash every other character
                // stands for itself, as in "\," for a comma.
                value += (c == 'n' || c == 'N') ? '\n' : c;
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else {
                value += c;
            }
        }
        result.push_back({std::move(name), std::move(value)});
    }
    return result;
}

// "20261218T093000Z" reads as "2026-12-18 09:30 UTC", "20261218" as "2026-12-18"; anything else as it is.
std::string readableDate(const std::string& value) {
    // Checks the length before indexing, so it can be asked about positions a short value does not
    // have.
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (value.size() < from + count) {
            return false;
        }
        for (std::size_t i = from; i < from + count; ++i) {
            if (value[i] < '0' || value[i] > '9') {
                return false;
            }
        }
        return true;
    };
    if (!digits(0, 8)) {
        return value;
    }
    std::string out = value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2);
    if (value.size() == 8) {
        return out;
    }
    // The digits of hour and minute stand at 9 to 12, hence the minimum of 13 characters. Seconds
    // are left out of the result, and without a closing 'Z' no time zone is named.
    if (value.size() >= 13 && value[8] == 'T' && digits(9, 4)) {
        out += " " + value.substr(9, 2) + ":" + value.substr(11, 2);
        if (value.back() == 'Z') {
            out += " UTC";
        }
        return out;
    }
    // Eight digits followed by something else: the original is returned, not the half-built date.
    return value;
}

void classifyVcard(std::string_view text, ScannedContent& content) {
    content.kind = Kind::Contact;
    const std::vector<ContentLine> lines = contentLines(text);
    bool hasFullName = false;
    // A pass of its own, because N may come before FN and the loop below must already know whether
    // a full name exists; otherwise the name would be shown twice.
    for (const ContentLine& line : lines) {
        hasFullName = hasFullName || (line.name == "FN" && !line.value.empty());
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kLabels = {{
        {"FN", "Name"},
        {"ORG", "Organisation"},
        {"TITLE", "Title"},
        {"TEL", "Telephone"},
        {"EMAIL", "E-mail"},
        {"ADR", "Address"},
        {"URL", "Web"},
        {"BDAY", "Birthday"},
        {"NOTE", "Note"},
    }};
    for (const ContentLine& line : lines) {
        std::string value = line.value;
        if (line.name == "N" && !hasFullName) { // "Family;Given;Middle;Prefix;Suffix"
            // Only the first two parts are used: "Doe;John;M;;" gives the family name "Doe" and
            // the given name "John", shown as "John Doe". With no given name the family name
            // stands alone.
            const std::size_t semicolon = value.find(';');
            std::string family = value.substr(0, semicolon);
            std::string given = semicolon == std::string::npos ? "" : value.substr(semicolon + 1);
            given = given.substr(0, given.find(';'));
            addContactField(content, "Name", given.empty() ? family : given + " " + family);
            continue;
        }
        if (line.name == "ADR" || line.name == "ORG") { // structured: the non-empty parts, joined
            std::string joined;
            std::size_t start = 0;
            // With <= the part after the last ';' is visited too. Empty parts have end == start
            // and add nothing: ";;Main St 1;Town;;12345" becomes "Main St 1, Town, 12345".
            while (start <= value.size()) {
                std::size_t end = value.find(';', start);
                if (end == std::string::npos) {
                    end = value.size();
                }
                if (end > start) {
                    joined += (joined.empty() ? "" : ", ") + value.substr(start, end - start);
                }
                start = end + 1;
            }
            value = joined;
        }
        if (line.name == "BDAY") {
            value = readableDate(value);
        }
        for (const auto& [name, label] : kLabels) {
            if (line.name == name) {
                addContactField(content, std::string(label), value);
            }
        }
    }
}

void classifyEvent(std::string_view text, ScannedContent& content) {
    content.kind = Kind::Event;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLabels = {{
        {"SUMMARY", "Event"},
        {"DTSTART", "Starts"},
        {"DTEND", "Ends"},
        {"LOCATION", "Place"},
        {"DESCRIPTION", "Description"},
    }};
    bool inEvent = false;
    for (const ContentLine& line : contentLines(text)) {
        if (line.name == "BEGIN" || line.name == "END") {
            // Fields count only directly after "BEGIN:VEVENT". Any other BEGIN or END switches
            // them off, so the DESCRIPTION of an alarm nested in the event is not taken for the
            // event's own.
            inEvent = line.name == "BEGIN" && equalsNoCase(line.value, "VEVENT");
            continue;
        }
        if (!inEvent) {
            continue;
        }
        for (const auto& [name, label] : kLabels) {
            if (line.name == name && !line.value.empty()) {
                // Only the two date fields are rewritten; a title or place that happens to be
                // eight digits stays as it is.
                const bool date = name == "DTSTART" || name == "DTEND";
                content.fields.push_back(
                    {std::string(label), date ? readableDate(line.value) : line.value, ""});
            }
        }
    }
}

// ---- geo -----------------------------------------------------------------------------------------------

std::optional<double> number(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars always takes '.' as the decimal point, whatever the locale. It stops quietly at
    // the first character it cannot use, so ptr must have reached the end: "48.2N" is refused.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool classifyGeo(std::string_view body, ScannedContent& content) {
    // Parameters and the query are cut off first, so a comma in a place name cannot be taken for
    // the one between the coordinates.
    const std::string_view coordinates = body.substr(0, body.find_first_of(";?"));
    const std::size_t comma = coordinates.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    const std::string_view latText = coordinates.substr(0, comma);
    std::string_view lonText = coordinates.substr(comma + 1);
    // A third number, the altitude, may follow and is ignored: "48.2,16.37,180" gives the
    // longitude "16.37".
    lonText = lonText.substr(0, lonText.find(','));
    const std::optional<double> lat = number(latText);
    const std::optional<double> lon = number(lonText);
    // from_chars also accepts "nan" and "inf". A NaN would pass the range tests, because every
    // comparison with it is false, so isfinite() has to be asked as well.
    if (!lat || !lon || !std::isfinite(*lat) || !std::isfinite(*lon) || *lat < -90 || *lat > 90 ||
        *lon < -180 || *lon > 180) {
        return false;
    }
    content.kind = Kind::Geo;
    content.fields.push_back({"Latitude", std::string(latText), ""});
    content.fields.push_back({"Longitude", std::string(lonText), ""});
    const std::size_t question = body.find('?');
    if (question != std::string_view::npos) {
        const std::string place = queryValue(body.substr(question + 1), "q");
        if (!place.empty()) {
            content.fields.push_back({"Place", place, ""});
        }
    }
    // The digits go into the link as scanned, without rounding. They need no escaping, since
    // number() has accepted each text as a number from end to end.
    const std::string lat_s(latText);
    const std::string lon_s(lonText);
    content.actions.push_back({"Show on the map", "https://www.openstreetmap.org/?mlat=" + lat_s +
                                                      "&mlon=" + lon_s + "#map=16/" + lat_s + "/" + lon_s});
    return true;
}

} // namespace

std::string_view ScannedContent::kindName(Kind kind) {
    switch (kind) {
    case Kind::WebAddress:
        return "Web address";
    case Kind::Email:
        return "E-mail";
    case Kind::Telephone:
        return "Telephone number";
    case Kind::Sms:
        return "Text message (SMS)";
    case Kind::Geo:
        return "Place";
    case Kind::Wifi:
        return "Wi-Fi network";
    case Kind::Contact:
        return "Contact";
    case Kind::Event:
        return "Calendar event";
    // Leaves the switch for the common return below, which also gives a name to a value outside
    // the enumeration.
    case Kind::PlainText:
        break;
    }
    return "Text";
}

// A list of allowed schemes, compared without case, so a scheme not named here is refused by
// default. The scheme must be at the very start: an empty link, a relative one or one with a
// leading blank is refused. A new kind of link made in classify() has to be added here as well.
bool ScannedContent::isSafeHref(std::string_view href) {
    for (const std::string_view scheme : {"http://", "https://", "mailto:", "tel:", "sms:"}) {
        if (startsWithNoCase(href, scheme)) {
            return true;
        }
    }
    return false;
}

// The order of the tests matters: the prefixes are tried before the bare e-mail address, and the
// first form that accepts the text decides. What no form accepts comes back as a fresh
// ScannedContent.
ScannedContent ScannedContent::classify(std::string_view original) {
    ScannedContent content;
    const std::string_view text = trim(original);
    if (classifyWebAddress(text, content)) {
        return content;
    }
    content = ScannedContent();
    if (startsWithNoCase(text, "mailto:")) {
        const std::string_view rest = text.substr(7);
        const std::size_t question = rest.find('?');
        const std::string address = percentDecodedOrRaw(rest.substr(0, question));
        const std::string_view query = question == std::string_view::npos ? "" : rest.substr(question + 1);
        setEmail(content, address, queryValue(query, "subject"), queryValue(query, "body"));
    } else if (startsWithNoCase(text, "MATMSG:")) {
        std::string to;
        std::string subject;
        std::string body;
        // Keys may come in any order, and a repeated one replaces the earlier value.
        for (const auto& [key, value] : splitFields(text.substr(7))) {
            if (equalsNoCase(key, "TO")) {
                to = value;
            } else if (equalsNoCase(key, "SUB")) {
                subject = value;
            } else if (equalsNoCase(key, "BODY")) {
                body = value;
            }
        }
        setEmail(content, to, subject, body);
    } else if (startsWithNoCase(text, "tel:")) {
        // The number is checked after decoding, so "tel:%2B49" is valid as "+49", and telHref()
        // builds the link anew instead of reusing the scanned text.
        const std::string number = percentDecodedOrRaw(text.substr(4));
        content.kind = Kind::Telephone;
        const bool valid = isPhoneNumber(number);
        content.fields.push_back({"Number", number, valid ? telHref("tel:", number) : ""});
        if (valid) {
            content.actions.push_back({"Call", telHref("tel:", number)});
        }
    } else if (startsWithNoCase(text, "SMSTO:") || startsWithNoCase(text, "SMS:")) {
        // Cutting after the first ':' serves both prefixes, although they differ in length.
        const std::string_view rest = text.substr(text.find(':') + 1);
        const std::size_t question = rest.find('?');
        if (question != std::string_view::npos) { // sms:number?body=...
            setSms(content, percentDecodedOrRaw(rest.substr(0, question)),
                   queryValue(rest.substr(question + 1), "body"));
        } else { // SMSTO:number:message
            const std::size_t colon = rest.find(':');
            // Only the first ':' separates number and message: "123:at 10:30" gives the message
            // "at 10:30".
            setSms(content, rest.substr(0, colon),
                   colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1));
        }
    } else if (startsWithNoCase(text, "geo:") && classifyGeo(text.substr(4), content)) {
        // done
    } else if (startsWithNoCase(text, "WIFI:")) {
        classifyWifi(text.substr(5), content);
    } else if (startsWithNoCase(text, "MECARD:")) {
        classifyMecard(text.substr(7), content);
    } else if (startsWithNoCase(text, "BEGIN:VCARD")) {
        classifyVcard(text, content);
    } else if (startsWithNoCase(text, "BEGIN:VCALENDAR") || startsWithNoCase(text, "BEGIN:VEVENT")) {
        classifyEvent(text, content);
    } else if (isEmailAddress(text)) {
        // Comes after all the prefixes and takes the whole text, so an address inside a longer
        // sentence does not match: isEmailAddress() refuses blanks.
        setEmail(content, text, "", "");
    } else {
        content = ScannedContent();
    }
    return content;
}

} // namespace kodeon
