#pragma once
// Where a text from the address bar goes when it is opened ("go", a received copy-data message).
//
// A text that contains "http:" or "HTTP:" is a web address and is opened as it stands, but only when it
// also parses strictly as an absolute http or https URL with a host: a scanned "javascript:…//http:" or
// "file:///…?http:" would otherwise run script or open a local file. Every other text goes to the
// service's lookup page, its bytes percent-encoded (everything but A–Z, a–z, 0–9, "-", ".", "_" and "~"
// becomes "%XX" with upper-case digits). A text that starts with "https:" holds neither form and therefore
// goes to the lookup page too.
//
// Pure functions; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kodeon {

class AddressRouter {
public:
    static constexpr const char* kStartPagePath = "/app/weben/";
    static constexpr const char* kLookupPath = "/zt300/qrRouterAction.do";
    static constexpr const char* kLookupQuery = "lan=en&ver=P131E";

    // The text names a web address and may be opened directly.
    static bool isDirectAddress(const QByteArray& text);
    // The text's bytes with every byte but the unreserved ones written as %XX.
    static QByteArray percentEncode(const QByteArray& text);
    // "http://" serviceHost "/app/weben/".
    static QUrl startPage(const QString& serviceHost);
    // "http://" serviceHost "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=" and the encoded text.
    static QUrl lookupPage(const QString& serviceHost, const QByteArray& text);
    // Where "go" navigates for this text: the text itself or its lookup page.
    static QUrl route(const QString& serviceHost, const QByteArray& text);
};

} // namespace kodeon
