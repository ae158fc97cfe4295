#pragma once
// The built-in web service: an HTTP server on 127.0.0.1 with a port the system picks, serving the start
// page and the lookup page (WebSite) to the browser pane.
//
// Threads: construct, start, ask and destroy it on the user-interface thread. The server answers on its
// own worker threads. The status provider is always called on the thread that created the service (the
// worker asks that thread's event loop and waits at most kStatusTimeoutMs; without an answer the start
// page says the state is not available), so it may read widgets freely. The destructor stops the server
// and waits for its threads; requests still waiting for the provider are released at once, and
// connections that have not sent their request yet are dropped at once.
//
// The pane's key: a secret made from the system's random source when the service is made, which only
// the browser pane holds (it adds it to its own requests to the service as the header kPaneKeyHeader).
// Requests carrying it are answered before all others, and only they see the recent scans and may clear
// them: any local process can reach the service, and its Host header proves nothing. The key is never
// written into a page, an address or a log.

#include "app/web/StartPageStatus.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace kodeon {

class HeldTexts;
class ScannedTexts;

class WebService {
public:
    static constexpr int kStatusTimeoutMs = 1000;
    static constexpr const char* kPaneKeyHeader = "X-Kodeon-Pane";

    WebService();
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Listens on 127.0.0.1 with a port the system picks and starts answering. False when no socket could
    // be opened (or it was started already).
    bool start();

    // The port listened on; 0 before a successful start.
    quint16 port() const;
    // "127.0.0.1:PORT", the value of webServiceHost; empty before a successful start.
    QString host() const;
    // "http://127.0.0.1:PORT/app/weben/"
    QString startPageUrl() const;
    // The lookup address of the given bytes:
    // "http://127.0.0.1:PORT/zt300/qrRouterAction.do?lan=en&ver=P131E&input=" followed by the bytes, each
    // one other than A-Z, a-z, 0-9, '-', '.', '_' and '~' written as '%' and two upper-case hex digits.
    QString lookupUrl(const QByteArray& bytes) const;

    // The same addresses for any host (a user's own service named by WebServiceHost).
    static QString startPageUrlFor(const QString& host);
    static QString lookupUrlFor(const QString& host, const QByteArray& bytes);

    void setStatusProvider(std::function<StartPageStatus()> provider);

    // The long texts the window hands over to the service's held pages (any thread).
    HeldTexts& heldTexts();
    // The accepted texts whose bytes the lookup page reads through their segments (any thread).
    ScannedTexts& scannedTexts();
    // This run's pane key (64 hex digits); hand it only to the browser pane.
    QByteArray paneKey() const;
    // Adds an accepted result to the start page's recent scans (in memory only): when it was accepted
    // ("14:03:27"), its delivered bytes, and its text for people. Any thread.
    void addRecentScan(const QString& time, const QByteArray& bytes, const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace kodeon
