#pragma once
// Where a text from the address bar goes when it is opened ("go", a received copy-data message), and which
// text a page of the service shows (for the address bar when the pane moves on by itself).
//
// A text opens directly only when it contains "http:" or "HTTP:" and is an http address as it stands: it
// parses strictly as an absolute URL whose scheme is http, and its authority is a host of ASCII letters,
// digits, '-', '_' and '.' (or a bracketed IPv6 address) with an optional port -- no user information and
// no percent-escapes, and no label starting with "xn--". A scanned "javascript:…//http:" or
// "file:///…?http:" would otherwise run script or open a local file; "http://127.0.0.1:18777@evil.example/"
// would open evil.example while looking like a local address, and "http://аpple.com" (a Cyrillic а) or its
// "xn--" form another site than the one it imitates. Every other text goes to the service's lookup page,
// its bytes percent-encoded (everything but A–Z, a–z, 0–9, "-", ".", "_" and "~" becomes "%XX" with
// upper-case digits), where the host and the warnings about it show before the user opens it. So does
// every https address, even one that holds "http:" elsewhere ("https://a/?u=http://b").
//
// A text whose lookup address would be longer than the service reads (WebSite::kMaxTargetLength) goes, when
// the built-in service's HeldTexts is given, to a held page instead: the text is put into the store and
// the page's address names it. The service's addresses themselves are the web service's (WebService).
//
// Pure functions apart from the store they are given; any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>

namespace kodeon {

class HeldTexts;

class AddressRouter {
public:
    // The text names a web address and may be opened directly.
    static bool isDirectAddress(const QByteArray& text);
    // "http://" serviceHost "/app/weben/".
    static QUrl startPage(const QString& serviceHost);
    // "http://" serviceHost "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=" and the encoded text.
    static QUrl lookupPage(const QString& serviceHost, const QByteArray& text);
    // "http://" serviceHost "/app/held/" and the name a HeldTexts gave.
    static QUrl heldPage(const QString& serviceHost, const std::string& name);
    // Where "go" navigates for this text: the text itself, its lookup page, or (a long text, with held
    // given) the held page of the text, which is then held.
    static QUrl route(const QString& serviceHost, const QByteArray& text, HeldTexts* held = nullptr);
    // The text the service's page at url shows: a lookup page's input or a held page's text; nothing for
    // any other page or a lookup address the page refuses.
    static std::optional<QByteArray> pageText(const QString& serviceHost, const QUrl& url,
                                              const HeldTexts* held);
};

} // namespace kodeon
