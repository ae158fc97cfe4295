#include "app/AddressRouter.h"

namespace kodeon {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

bool AddressRouter::isDirectAddress(const QByteArray& text) {
    if (!text.contains("http:") && !text.contains("HTTP:")) {
        return false;
    }
    // The bytes must be a URL as they stand: QUrl's strict mode refuses spaces, control characters and
    // bad percent-encoding instead of mending them.
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QByteArray AddressRouter::percentEncode(const QByteArray& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0x0F]);
        }
    }
    return out;
}

QUrl AddressRouter::startPage(const QString& serviceHost) {
    return QUrl(QStringLiteral("http://") + serviceHost + QLatin1String(kStartPagePath), QUrl::StrictMode);
}

QUrl AddressRouter::lookupPage(const QString& serviceHost, const QByteArray& text) {
    const QByteArray address =
        "http://" + serviceHost.toUtf8() + kLookupPath + '?' + kLookupQuery + "&input=" + percentEncode(text);
    // The encoded text is plain ASCII with every %XX as written; strict parsing keeps it unchanged.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QUrl AddressRouter::route(const QString& serviceHost, const QByteArray& text) {
    if (isDirectAddress(text)) {
        return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
    }
    return lookupPage(serviceHost, text);
}

} // namespace kodeon
