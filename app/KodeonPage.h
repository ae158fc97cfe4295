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
// User-interface thread only.

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace kodeon {

class KodeonPage : public QWebEnginePage {
    Q_OBJECT
public:
    KodeonPage(QWebEngineProfile* profile, QObject* parent);

    // Schemes that never load in the pane.
    static bool isRefusedScheme(const QUrl& url);
    // Whether a link of this scheme is handed to the desktop (mailto, tel, sms) rather than shown.
    static bool isDesktopScheme(const QUrl& url);
    // Whether a navigation to the address may go ahead: the pane's own schemes and the desktop's three.
    static bool isAllowed(const QUrl& url);

    void setLogNavigation(bool on) { logNavigation = on; }

signals:
    // Every navigation the page lets through (the main frame only), before it loads.
    void navigationAccepted(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool logNavigation = false;
    QElapsedTimer sinceNavigation;
};

} // namespace kodeon
