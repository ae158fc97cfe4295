/*
 * Compares each request's address and initiator with the service's host and port, and sets the key
 * header only when carriesKey() agrees.
 */
#include "app/PaneKeyInterceptor.h"

#include <QWebEngineUrlRequestInfo>

namespace kodeon {

namespace {

// Whether the address is exactly the service's: http://127.0.0.1:PORT with no user information.
bool isService(const QString& serviceHost, const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
           url.port() > 0 && QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) == serviceHost;
}

} // namespace

PaneKeyInterceptor::PaneKeyInterceptor(const QString& serviceHost, QByteArray header, QByteArray key,
                                       QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), host(serviceHost), header(std::move(header)),
      key(std::move(key)) {}

bool PaneKeyInterceptor::carriesKey(const QString& serviceHost, const QUrl& url, const QUrl& initiator,
                                    bool mainFrame, const QByteArray& method) {
    if (serviceHost.isEmpty() || !isService(serviceHost, url)) {
        return false;
    }
    // A form post from another site's page is a main-frame request but not a GET, and its
    // initiator is foreign, so it goes without the key.
    return isService(serviceHost, initiator) || (mainFrame && method == "GET");
}

void PaneKeyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (carriesKey(host, info.requestUrl(), info.initiator(), mainFrame, info.requestMethod())) {
        info.setHttpHeader(header, key);
    }
}

} // namespace kodeon
