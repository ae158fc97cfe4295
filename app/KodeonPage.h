#pragma once
// The browser pane's page: refuses navigation to local files, script and inline data, whichever way it is
// asked for (typed, scanned, a link, a redirect, a page's script), and optionally logs every navigation on
// standard error ("navigation: URL" or "navigation refused: URL", then "loaded after N ms: URL").
//
// Links the pane cannot show itself -- mailto:, tel: and sms:, the lookup page's "Write", "Call" and "Text"
// actions -- go to the desktop's handler for them, but only when the user clicked them (the browser asks for
// other schemes only after a click); every other scheme the browser does not know is refused, so a scanned
// text can never start an arbitrary program through a URL handler.
//
// Every main-frame navigation the page lets through ends in exactly one loadEnded(). The browser's own
// loadFinished() pairs with its loadStarted(), and it merges loads that overlap: when a navigation starts
// while the previous page is still loading and that page stops loading just as the new one is about to be
// shown, the one loadFinished() of the pair is the old page's and none follows for the new one, although
// the new page loads and shows. The page then follows the new document itself (its ready state, asked
// every kFollowIntervalMs for at most kFollowLimitMs) until it has loaded.
//
// User-interface thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

namespace kodeon {

class KodeonPage : public QWebEnginePage {
    Q_OBJECT
public:
    KodeonPage(QWebEngineProfile* profile, QObject* parent);
    ~KodeonPage() override;

    // Schemes that never load in the pane.
    static bool isRefusedScheme(const QUrl& url);
    // Whether a link of this scheme is handed to the desktop (mailto, tel, sms) rather than shown.
    static bool isDesktopScheme(const QUrl& url);
    // Whether a navigation to the address may go ahead: the pane's own schemes and the desktop's three.
    static bool isAllowed(const QUrl& url);

    static constexpr int kFollowIntervalMs = 50;
    static constexpr int kFollowLimitMs = 60000;

    void setLogNavigation(bool on) { logNavigation = on; }

signals:
    // Every navigation the page lets through (the main frame only), before it loads.
    void navigationAccepted(const QUrl& url);
    // A page has loaded (`ok` false: it failed or was stopped); `url` is the page's address then.
    void loadEnded(const QUrl& url, bool ok);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void browserLoadFinished(bool ok);
    void endLoad(const QUrl& url, bool ok);
    // Asks the shown document how far it is, while the awaited navigation has no loadFinished() to come.
    void followAwaited();

    bool logNavigation = false;
    QElapsedTimer sinceNavigation;
    QUrl awaited; // the last main-frame navigation let through, until it has loaded
    QTimer follow;
    QElapsedTimer followingFor;
    // False once this page is being destroyed: the browser still answers scripts' callbacks then.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace kodeon
