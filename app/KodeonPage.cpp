#include "app/KodeonPage.h"

#include <cstdio>

namespace kodeon {

KodeonPage::KodeonPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (logNavigation) {
            std::fprintf(stderr, "loaded%s after %lld ms: %s\n", ok ? "" : " (failed)",
                         static_cast<long long>(sinceNavigation.elapsed()), url().toEncoded().constData());
            std::fflush(stderr);
        }
    });
}

bool KodeonPage::isRefusedScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("javascript") ||
           scheme == QLatin1String("data");
}

bool KodeonPage::isDesktopScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") ||
           scheme == QLatin1String("sms");
}

bool KodeonPage::isAllowed(const QUrl& url) {
    if (isRefusedScheme(url)) {
        return false;
    }
    // The schemes the pane shows itself; everything else only through the desktop's three.
    const QString scheme = url.scheme().toLower();
    for (const char* own : {"http", "https", "about", "blob", "qrc", "chrome-error"}) {
        if (scheme == QLatin1String(own)) {
            return true;
        }
    }
    return isDesktopScheme(url);
}

bool KodeonPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    const bool refused = !isAllowed(url);
    if (logNavigation) {
        std::fprintf(stderr, "%s%s: %s\n", refused ? "navigation refused" : "navigation",
                     isMainFrame ? "" : " (frame)", url.toEncoded().constData());
        std::fflush(stderr);
    }
    if (!refused && isMainFrame && !isDesktopScheme(url)) {
        sinceNavigation.start();
        emit navigationAccepted(url);
    }
    return !refused;
}

} // namespace kodeon
