#include "app/KodeonPage.h"

#include <QVariant>
#include <QWebEngineScript>
#include <cstdio>

namespace kodeon {

KodeonPage::KodeonPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    follow.setInterval(kFollowIntervalMs);
    connect(&follow, &QTimer::timeout, this, &KodeonPage::followAwaited);
    connect(this, &QWebEnginePage::loadFinished, this, &KodeonPage::browserLoadFinished);
    // A new pair of load signals: the browser reports the load in progress itself again.
    connect(this, &QWebEnginePage::loadStarted, &follow, &QTimer::stop);
}

KodeonPage::~KodeonPage() {
    *alive = false;
}

void KodeonPage::browserLoadFinished(bool ok) {
    const QUrl shown = url();
    // The awaited navigation has not been shown yet: this is the end of the previous page's load, merged
    // with the awaited one's, and no loadFinished() will come for it.
    const bool merged = !awaited.isEmpty() && shown != awaited;
    endLoad(shown, ok);
    if (merged) {
        followingFor.start();
        follow.start();
    }
}

void KodeonPage::endLoad(const QUrl& url, bool ok) {
    follow.stop();
    if (url == awaited) {
        awaited.clear();
    }
    if (logNavigation) {
        std::fprintf(stderr, "loaded%s after %lld ms: %s\n", ok ? "" : " (failed)",
                     static_cast<long long>(sinceNavigation.elapsed()), url.toEncoded().constData());
        std::fflush(stderr);
    }
    emit loadEnded(url, ok);
}

void KodeonPage::followAwaited() {
    if (awaited.isEmpty() || followingFor.elapsed() > kFollowLimitMs) {
        follow.stop();
        return;
    }
    const QUrl target = awaited;
    // In a world of its own: the page's scripts neither see nor change what is asked.
    runJavaScript(QStringLiteral("[document.readyState, location.href]"), QWebEngineScript::ApplicationWorld,
                  [this, target, alive = alive](const QVariant& answer) {
                      if (!*alive) {
                          return;
                      }
                      const QVariantList state = answer.toList();
                      if (!follow.isActive() || awaited != target || state.size() != 2 || url() != target) {
                          return;
                      }
                      const QUrl document(state[1].toString());
                      // A failed navigation shows the browser's error page under the address it failed for.
                      const bool failed = document.scheme() == QLatin1String("chrome-error");
                      if (failed ||
                          (document == target && state[0].toString() == QLatin1String("complete"))) {
                          endLoad(target, !failed);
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
        awaited = url;
        emit navigationAccepted(url);
    }
    return !refused;
}

} // namespace kodeon
