#pragma once
// Where a text from the address bar goes when it is opened ("go", a received copy-data message).
//
// A text that contains "http:" or "HTTP:" is a web address and is opened as it stands, but only when it
// also parses strictly as an absolute http or https URL with a host: a scanned "javascript:…//http:" or
// "file:///…?http:" would otherwise run script or open a local file. Every other text goes to the
// service's lookup page, its bytes percent-encoded (everything but A–Z, a–z, 0–9, "-", ".", "_" and "~"
// becomes "%XX" with upper-case digits). A text that starts with "https:" holds neither form and therefore
// goes to the lookup page too. The service's addresses themselves are the web service's (WebService).
//
// Pure functions; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kodeon {

class AddressRouter {
public:
    // The text names a web address and may be opened directly.
    static bool isDirectAddress(const QByteArray& text);
    // "http://" serviceHost "/app/weben/".
    static QUrl startPage(const QString& serviceHost);
    // "http://" serviceHost "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=" and the encoded text.
    static QUrl lookupPage(const QString& serviceHost, const QByteArray& text);
    // Where "go" navigates for this text: the text itself or its lookup page.
    static QUrl route(const QString& serviceHost, const QByteArray& text);
};

} // namespace kodeon
