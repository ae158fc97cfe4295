#include "app/AddressRouter.h"

#include "app/web/HeldTexts.h"
#include "app/web/QueryString.h"
#include "app/web/WebService.h"
#include "app/web/WebSite.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kodeon {

namespace {

constexpr std::string_view kLookupPath = "/zt300/qrRouterAction.do";

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + ('a' - 'A')) : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A host name of ASCII labels none of which is an IDN's "xn--" form, or a bracketed IPv6 address.
bool isPlainHost(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        for (const char c : host.substr(1, host.size() - 2)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return false;
            }
        }
        return true;
    }
    std::size_t begin = 0;
    while (begin <= host.size()) {
        const std::size_t dot = std::min(host.find('.', begin), host.size());
        const std::string_view label = host.substr(begin, dot - begin);
        if (label.empty() && dot < host.size()) {
            return false; // "a..b", ".a"
        }
        for (const char c : label) {
            if (!isAsciiAlnum(c) && c != '-' && c != '_') {
                return false;
            }
        }
        if (startsWithNoCase(label, "xn--")) {
            return false;
        }
        begin = dot + 1;
    }
    return !host.empty();
}

// The authority of "http://AUTHORITY/…" as written: a plain host and an optional port of digits.
bool isPlainAuthority(std::string_view authority) {
    std::string_view host = authority;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        host = authority.substr(0, colon);
    }
    return isPlainHost(host);
}

} // namespace

bool AddressRouter::isDirectAddress(const QByteArray& text) {
    if (!text.contains("http:") && !text.contains("HTTP:")) {
        return false;
    }
    // The bytes must be a URL as they stand: QUrl's strict mode refuses spaces, control characters and
    // bad percent-encoding instead of mending them.
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.scheme().toLower() != QLatin1String("http")) {
        return false;
    }
    // The authority as written, not as the parser mended it (it decodes escapes and maps IDNs).
    const std::string_view raw(text.constData(), static_cast<std::size_t>(text.size()));
    if (!startsWithNoCase(raw, "http://")) {
        return false;
    }
    const std::string_view rest = raw.substr(7);
    return isPlainAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

QUrl AddressRouter::startPage(const QString& serviceHost) {
    return QUrl(WebService::startPageUrlFor(serviceHost), QUrl::StrictMode);
}

QUrl AddressRouter::lookupPage(const QString& serviceHost, const QByteArray& text) {
    // The encoded text is plain ASCII with every %XX as written; strict parsing keeps it unchanged.
    return QUrl(WebService::lookupUrlFor(serviceHost, text), QUrl::StrictMode);
}

QUrl AddressRouter::heldPage(const QString& serviceHost, const std::string& name) {
    return QUrl(QStringLiteral("http://") + serviceHost +
                    QLatin1String(HeldTexts::kPathPrefix.data(),
                                  static_cast<qsizetype>(HeldTexts::kPathPrefix.size())) +
                    QString::fromStdString(name),
                QUrl::StrictMode);
}

QUrl AddressRouter::route(const QString& serviceHost, const QByteArray& text, HeldTexts* held) {
    if (isDirectAddress(text)) {
        return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
    }
    const QUrl lookup = lookupPage(serviceHost, text);
    const qsizetype target = lookup.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).size();
    if (held && static_cast<std::size_t>(target) > WebSite::kMaxTargetLength) {
        const std::string name = held->hold(std::string_view(text.constData(), text.size()));
        if (!name.empty()) {
            return heldPage(serviceHost, name);
        }
    }
    return lookup;
}

std::optional<QByteArray> AddressRouter::pageText(const QString& serviceHost, const QUrl& url,
                                                  const HeldTexts* held) {
    const QUrl service(QStringLiteral("http://") + serviceHost + QStringLiteral("/"));
    if (url.scheme() != QLatin1String("http") || url.authority() != service.authority() ||
        !service.isValid()) {
        return std::nullopt;
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    const std::string_view pathView(path.constData(), static_cast<std::size_t>(path.size()));
    if (pathView == kLookupPath) {
        const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        const std::optional<QueryString> fields =
            QueryString::parse(std::string_view(query.constData(), static_cast<std::size_t>(query.size())));
        if (!fields || fields->count("input") > 1) {
            return std::nullopt;
        }
        return QByteArray::fromStdString(fields->value("input").value_or(std::string()));
    }
    if (held && pathView.starts_with(HeldTexts::kPathPrefix)) {
        if (const std::optional<std::string> text =
                held->find(pathView.substr(HeldTexts::kPathPrefix.size()))) {
            return QByteArray::fromStdString(*text);
        }
    }
    return std::nullopt;
}

} // namespace kodeon
