#include "app/AddressRouter.h"

#include "app/web/WebService.h"

namespace kodeon {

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

QUrl AddressRouter::startPage(const QString& serviceHost) {
    return QUrl(WebService::startPageUrlFor(serviceHost), QUrl::StrictMode);
}

QUrl AddressRouter::lookupPage(const QString& serviceHost, const QByteArray& text) {
    // The encoded text is plain ASCII with every %XX as written; strict parsing keeps it unchanged.
    return QUrl(WebService::lookupUrlFor(serviceHost, text), QUrl::StrictMode);
}

QUrl AddressRouter::route(const QString& serviceHost, const QByteArray& text) {
    if (isDirectAddress(text)) {
        return QUrl(QString::fromUtf8(text), QUrl::StrictMode);
    }
    return lookupPage(serviceHost, text);
}

} // namespace kodeon
