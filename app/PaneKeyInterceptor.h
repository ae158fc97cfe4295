#pragma once
// Adds the pane's key to the browser pane's own requests to the built-in web service, as one request
// header, so that the service can tell them from any other local client's.
//
// The key goes only to the service's exact address (http, 127.0.0.1 and its port, no user name), and
// only on requests the service's own pages make (their initiator is the service's origin) or on a
// top-level GET the pane itself shows (typed, scanned, the start page, a link followed). A page of
// another site shown in the pane cannot have it added to a form post, a script's request or an
// embedded resource of its own, so it can neither clear the recent scans nor read them.
//
// Requests are intercepted on the user-interface thread; the object is set up once and never changed.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace kodeon {

class PaneKeyInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // `serviceHost` "127.0.0.1:PORT"; `header` its name, `key` its value.
    PaneKeyInterceptor(const QString& serviceHost, QByteArray header, QByteArray key, QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request of this address, initiator, kind and method gets the key.
    static bool carriesKey(const QString& serviceHost, const QUrl& url, const QUrl& initiator, bool mainFrame,
                           const QByteArray& method);

private:
    QString host;
    QByteArray header;
    QByteArray key;
};

} // namespace kodeon
