/*
 * Fills the read-only settings from the layered configuration files and keeps a value only when it
 * has the form its key requires. load puts every field back to its default, then passes each key
 * through readValue to a check: word lists for the switches, CameraSize::parse for the camera, and
 * the host and URL checks for the two addresses. A text that fails its check is dropped without a
 * message and the default stands. The checks hold no state and depend only on their argument, so
 * they can be called without loading anything.
 */
#include "settings/ReadOnlySettings.h"

#include "settings/ScanSettings.h"

#include <cctype>
#include <initializer_list>

namespace kodeon {

namespace {

std::string readValue(const char* key, const ProfileLayers& path) {
    std::string buffer(ReadOnlySettings::kLongValueBuffer, '\0');
    const std::size_t length = path.getString(ScanSettings::kFileName, key, "", buffer.data(), buffer.size());
    // With the 1024-byte buffer, 1022 characters is the longest value kept: 1023 gives 1024 >=
    // 1024 and counts as unset.
    if (length + 1 >= buffer.size()) {
        return std::string(); // filled the buffer: it may have been cut, and a cut address is a wrong one
    }
    // Drops the unused NUL characters, which would otherwise count as part of the value and make
    // every comparison and form check fail.
    buffer.resize(length);
    return buffer;
}

// Written out as ranges because std::isalnum follows the C locale and could accept further
// letters.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Only text is folded to lower case, so prefix must already be in lower case or it can never
// match.
bool iequalsPrefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Whether the value, blanks around it ignored, is one of the lower-case words in any case.
bool isOneOf(std::string_view value, std::initializer_list<std::string_view> words) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())) != 0) {
        value.remove_prefix(1);
    }
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())) != 0) {
        value.remove_suffix(1);
    }
    for (std::string_view word : words) {
        // The equal sizes turn the prefix test into a whole-word test: "offline" does not match
        // "off".
        if (value.size() == word.size() && iequalsPrefix(value, word)) {
            return true;
        }
    }
    return false;
}

// Host names: labels of letters, digits and '-' separated by single dots (this also covers IPv4).
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') {
        return false;
    }
    // Starts as if a dot came before, so a dot is accepted only after another character; "a..b"
    // fails at its second dot.
    char previous = '.';
    for (const char c : host) {
        if (c == '.' && previous == '.') {
            return false;
        }
        if (!isAsciiAlnum(c) && c != '-' && c != '.') {
            return false;
        }
        previous = c;
    }
    return true;
}

bool isBracketedIpv6(std::string_view host) {
    // Four characters is the shortest form, as in "[::]". A dot is allowed inside for an address
    // that ends in IPv4 notation.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    for (const char c : host.substr(1, host.size() - 2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
            return false;
        }
    }
    return true;
}

bool isPort(std::string_view port) {
    // Five digits at most keep value below 100000, so the sum cannot overflow; refusing a leading
    // zero rules out "0" and "080".
    if (port.empty() || port.size() > 5 || port.front() == '0') {
        return false;
    }
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

} // namespace

bool ReadOnlySettings::isHostAndPort(std::string_view value) {
    std::string_view host = value;
    std::string_view port;
    const std::size_t colon = value.rfind(':');
    const std::size_t bracket = value.rfind(']');
    // The last colon starts a port only when it follows the bracket. In "[::1]:8080" the colon at
    // 5 is past the bracket at 4, so the port is "8080"; in "[::1]" the last colon, at 2, belongs
    // to the address. A colon with nothing after it fails in isPort.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
        if (!isPort(port)) {
            return false;
        }
    }
    return isHostName(host) || isBracketedIpv6(host);
}

bool ReadOnlySettings::isAbsoluteWebUrl(std::string_view value) {
    std::string_view rest;
    if (iequalsPrefix(value, "https://")) {
        rest = value.substr(8);
    } else if (iequalsPrefix(value, "http://")) {
        rest = value.substr(7);
    } else {
        return false;
    }
    for (const char c : value) {
        // One address: no blanks, no control characters, nothing outside printable ASCII (an address
        // with other characters must be written percent-encoded).
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '\\') {
            return false;
        }
    }
    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    if (authority.find('@') != std::string_view::npos) {
        return false; // user information in the address only serves to disguise its host
    }
    return isHostAndPort(authority);
}

// An empty value is not an off word, so a missing key leaves the switch on; isOnWord gives the
// opposite answer for it.
bool ReadOnlySettings::isOnValue(std::string_view value) {
    return !isOneOf(value, {"off", "no", "false", "0"});
}

bool ReadOnlySettings::isOnWord(std::string_view value) {
    return isOneOf(value, {"on", "yes", "true", "1"});
}

void ReadOnlySettings::load(const ProfileLayers& path) {
    // Reset first, so that a second load does not keep a value whose key has since gone or become
    // invalid.
    webServiceHost_.clear();
    productSiteAddress_.clear();
    secondChance_ = true;
    repeatInView_ = false;
    copyToClipboard_ = false;
    cameraSize_.reset();
    if (path.empty()) {
        return;
    }
    secondChance_ = isOnValue(readValue("SecondChance", path));
    repeatInView_ = isOnWord(readValue("RepeatInView", path));
    copyToClipboard_ = isOnWord(readValue("CopyToClipboard", path));
    cameraSize_ = CameraSize::parse(readValue("CameraSize", path));
    std::string host = readValue("WebServiceHost", path);
    // Checked before the move; on failure the member stays empty from the reset above.
    if (isHostAndPort(host)) {
        webServiceHost_ = std::move(host);
    }
    std::string site = readValue("ProductSiteAddress", path);
    if (isAbsoluteWebUrl(site)) {
        productSiteAddress_ = std::move(site);
    }
}

} // namespace kodeon
