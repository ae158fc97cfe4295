#pragma once
// The pages of the built-in web service, as a function from one request to its response. It holds no
// state beyond its own host name, the status source, the long texts the window handed over and the recent
// scans it shows: every request is answered from its own target, and the only thing a request may change
// is clearing the recent scans.
//
// Addresses:
//   /app/weben/                                   the start page: what Kodeon is doing now, how to use it;
//                                                 for the pane (fromPane) also the recent scans
//   /app/weben/recent/clear                       POST only, from the pane with its own Origin: clears
//                                                 the recent scans and sends the pane back (303)
//   /zt300/qrRouterAction.do?lan=en&ver=P131E&input=<percent-encoded bytes>
//                                                 the lookup page for one scanned or typed text
//   /app/held/<name>                              the lookup page for a long text the window handed over
//                                                 (HeldTexts; 404 for a name it does not hold)
//   /app/static/kodeon.css, kodeon.js, kodeon.svg the pages' style sheet, script and icon
//   /                                             redirects to the start page
//
// Refused: a Host header that is not exactly the service's own "127.0.0.1:PORT" (so that a page of
// another site, reached through a rebound DNS name, cannot read these pages), a missing or repeated Host
// header (400); request targets longer than kMaxTargetLength bytes (414); methods other than GET and HEAD
// (405), except POST on the clear address, where GET and HEAD get 405 and a POST that is not the pane's
// own gets 403: without its key, or not made from one of the service's pages (the browser says so with an
// Origin of the service's own, or, as this service's pages send no referrer and their Origin is then
// "null", with Sec-Fetch-Site "same-origin"; any other Origin is refused); malformed
// percent-escapes or a repeated input field (400); any other path (404).
//
// handle() is called on the server's worker threads, several at once; the status source must be safe to
// call from them.

#include "decode/DecodedText.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kodeon {

class HeldTexts;
class RecentScans;
class ScannedTexts;

// What the service knows of a request beyond its line and Host header.
struct WebRequestContext {
    bool fromPane = false; // it carries the pane's key
    std::string origin;    // its one Origin header; empty when it has none or several
    std::string fetchSite; // its one Sec-Fetch-Site header (a browser's "same-origin", "cross-site" ...)
};

// What the start page shows about the running program; UTF-8 texts.
struct WebSiteStatus {
    bool known = false; // false: the program did not tell (the page says so)
    std::string camera;
    std::string deliveryMode;
    std::string receivingWindow;
    std::optional<bool> scanning; // unset: the page leaves the line out
    bool cameraRunning = false;   // the page invites to hold a code in front of the camera only then
};

struct WebResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // beyond securityHeaders()
};

class WebSite {
public:
    // Longest request target (path and query) accepted; longer ones get 414. A text whose lookup
    // address would be longer goes through HeldTexts instead.
    static constexpr std::size_t kMaxTargetLength = 8192;
    // Longest request body accepted (none is needed); longer ones get 413.
    static constexpr std::size_t kMaxBodyLength = 1024;

    // `ownHost` is "127.0.0.1:PORT", the only Host header accepted; `status` may be empty.
    WebSite(std::string ownHost, std::function<WebSiteStatus()> status, std::string version);

    // `method` as sent ("GET"), `target` the raw request target ("/path?query"), `hostHeaders` the values
    // of every Host header field of the request.
    WebResponse handle(std::string_view method, std::string_view target,
                       const std::vector<std::string>& hostHeaders, const WebRequestContext& context = {}) const;

    // The list the start page shows to the pane and its clear address empties; none: no list. Set it
    // before the first request.
    void setRecentScans(std::shared_ptr<RecentScans> scans) { recent = std::move(scans); }

    // Headers of every response: the content security policy (own files only, no inline script or style,
    // no frames, no form targets elsewhere), no caching, no sniffing, no referrer.
    static const std::vector<std::pair<std::string, std::string>>& securityHeaders();

    // The long texts the held pages show (not owned; it must outlive the site). Without it those pages
    // answer 404.
    void setHeldTexts(const HeldTexts* texts) { held = texts; }

    // The texts accepted in this run (not owned; it must outlive the site). A lookup or held page that the
    // pane asks for reads bytes found there through their segments, in the character sets their ECI
    // designators name, instead of guessing; other requests never consult it.
    void setScannedTexts(const ScannedTexts* texts) { scanned = texts; }

    // The lookup page for the given bytes (no request checks); scannedAs, when given, is the decoded text
    // they were delivered as. For tests and the fuzz target.
    std::string lookupPage(std::string_view input, const std::optional<DecodedText>& scannedAs = {}) const;

private:
    WebResponse startPage(bool fromPane) const;
    WebResponse clearRecent(std::string_view method, const WebRequestContext& context) const;
    void appendRecentScans(std::string& body) const;
    WebResponse lookup(std::string_view query, bool fromPane) const;
    std::optional<DecodedText> scannedText(std::string_view bytes, bool fromPane) const;
    static WebResponse error(int status, std::string_view title, std::string_view explanation);

    std::string ownHost;
    std::function<WebSiteStatus()> status;
    std::string version;
    const HeldTexts* held = nullptr;
    const ScannedTexts* scanned = nullptr;
    std::shared_ptr<RecentScans> recent;
};

} // namespace kodeon
