#pragma once
// The browser pane's page: refuses navigation to local files, script and inline data, whichever way it is
// asked for (typed, scanned, a link, a redirect, a page's script), and optionally logs every navigation on
// standard error ("navigation: URL" or "navigation refused: URL", then "loaded after N ms: URL").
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
