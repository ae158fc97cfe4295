/*
 * Turns one HTTP request, given as plain strings, into a complete WebResponse without touching a
 * socket. Control enters at handle, which checks the length and the Host before anything else and
 * then routes by path. Looked-up and held texts meet in lookupPage, which reads the bytes as text,
 * classifies that text and writes the HTML around it. The fromPane flag travels down from the
 * request context and decides whether scans are shown, used or cleared. The stores of held,
 * scanned and recent texts are handed in from outside, and each is tested for being set before a
 * request uses it.
 */
#include "app/web/WebSite.h"

#include "app/web/HeldTexts.h"
#include "app/web/Html.h"
#include "app/web/QueryString.h"
#include "app/web/RecentScans.h"
#include "app/web/ScannedContent.h"
#include "app/web/ScannedTexts.h"
#include "app/web/TextReadings.h"
#include "app/web/WebAssets.h"

#include <cctype>

namespace kodeon {

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kStartPath = "/app/weben/";
// The same path stands written out in kLookupQuery of WebService.cpp and in the start page's
// lookup form, so a change has to reach all three.
constexpr std::string_view kLookupPath = "/zt300/qrRouterAction.do";
constexpr std::string_view kClearPath = "/app/weben/recent/clear";
constexpr std::string_view kStaticPrefix = "/app/static/";

// Gives two upper-case digits per byte with blanks only between bytes: the bytes E9 0A become "E9
// 0A", and no bytes give an empty string.
std::string hexBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte from 0x80 up could be negative as a char, and its shifted value
        // would index before kHex.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) {
            out += ' ';
        }
        out += kHex[b >> 4];
        out += kHex[b & 0x0f];
    }
    return out;
}

// The id goes into the attribute unescaped, so callers pass a fixed word or a prefix with a
// counter ("text", "field2", "reading0"), never scanned text. It has to equal the id of an element
// on the same page.
void appendCopyButton(std::string& out, std::string_view id, std::string_view label = "Copy") {
    out += "<button type=\"button\" class=\"button\" data-copy=\"";
    out += id;
    out += "\">";
    out += Html::text(label);
    out += "</button>";
}

// An address that isSafeHref rejects is not an error: its text is still written, just without a
// link around it. The class goes in unescaped and is a literal at each call.
void appendLink(std::string& out, const std::string& href, std::string_view text, std::string_view cls) {
    if (!ScannedContent::isSafeHref(href)) {
        out += Html::text(text);
        return;
    }
    out += "<a";
    if (!cls.empty()) {
        out += " class=\"";
        out += cls;
        out += "\"";
    }
    out += " href=\"" + Html::escape(href) + "\" rel=\"noreferrer noopener\">";
    out += Html::text(text);
    out += "</a>";
}

// The label is passed through Html::text here, but valueHtml is inserted as markup. Callers
// therefore have to run plain text through Html::text themselves before they hand it over.
void appendRow(std::string& out, std::string_view label, std::string_view valueHtml) {
    out += "<div class=\"row\"><dt>";
    out += Html::text(label);
    out += "</dt><dd>";
    out += valueHtml;
    out += "</dd></div>\n";
}

} // namespace

// The host is compared character for character with the Host header and also builds the service's
// own origin, so it has to include the port and no scheme. The status source may be empty; the
// start page then reports the state as not available.
WebSite::WebSite(std::string host, std::function<WebSiteStatus()> source, std::string programVersion)
    : ownHost(std::move(host)), status(std::move(source)), version(std::move(programVersion)) {}

// Returns one static vector by reference, which WebService::start relies on: it takes begin and
// end from two separate calls, and these form a range only because both see the same object. The
// script and style rules admit files from this service only, so inline scripts or styles added to
// a page would be blocked by the browser.
const std::vector<std::pair<std::string, std::string>>& WebSite::securityHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    return headers;
}

// Builds a full HTML page for any status code and sets no headers of its own; callers that need
// one, such as Allow for 405, append it to the returned response.
WebResponse WebSite::error(int code, std::string_view title, std::string_view explanation) {
    std::string body = "<section class=\"card\"><h1>";
    body += Html::text(title);
    body += "</h1><p>";
    body += Html::text(explanation);
    body += "</p><p><a class=\"button\" href=\"/app/weben/\">Start page</a></p></section>\n";
    return {code, std::string(kHtml), Html::page(title, body), {}};
}

// The order of the checks matters: each step may rely on the earlier ones, and the paths are
// compared only after the address has passed its length and Host checks.
WebResponse WebSite::handle(std::string_view method, std::string_view target,
                            const std::vector<std::string>& hostHeaders,
                            const WebRequestContext& context) const {
    // The figure in the explanation is written out, so it has to change together with
    // kMaxTargetLength.
    if (target.size() > kMaxTargetLength) {
        return error(414, "Address too long", "This service reads addresses of up to 8192 bytes.");
    }
    // Exactly one Host header with the exact own value is accepted. A browser sends the name it
    // was told to visit, so another name that resolves to this machine is refused, and so is
    // "localhost" with the right port.
    if (hostHeaders.size() != 1 || hostHeaders.front() != ownHost) {
        return error(400, "Not this service", "The request was not addressed to this service.");
    }
    // Stands before the GET and HEAD check because clearing takes a POST. The whole target is
    // compared, so the same path with a query does not match: a POST then gets 405 and a GET 404.
    if (target == kClearPath) {
        return clearRecent(method, context);
    }
    if (method != "GET" && method != "HEAD") {
        WebResponse response = error(405, "Not allowed", "This service only shows pages.");
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }
    if (target.empty() || target.front() != '/' || target.find('#') != std::string_view::npos) {
        return error(400, "Bad request", "The address of the request is malformed.");
    }
    // With "/a?b=1" the path is "/a" and the query "b=1". Without a '?', find gives npos, which
    // makes substr return the whole target as the path.
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);

    if (path == kStartPath) {
        return startPage(context.fromPane);
    }
    if (path == kLookupPath) {
        return lookup(query, context.fromPane);
    }
    // Whatever follows the prefix is the key, with any query already cut off. An unset store, an
    // unknown key and a text dropped since all end in the same 404.
    if (path.substr(0, HeldTexts::kPathPrefix.size()) == HeldTexts::kPathPrefix) {
        const std::optional<std::string> text =
            held ? held->find(path.substr(HeldTexts::kPathPrefix.size())) : std::nullopt;
        if (!text) {
            return error(404, "Text no longer held",
                         "Kodeon keeps the last " + std::to_string(HeldTexts::kCapacity) +
                             " long texts while it runs; this one is not among them.");
        }
        // A held text gets the same page as a looked-up one; only the way its bytes arrive
        // differs, which spares long texts the limit on the address length.
        return {200, std::string(kHtml), lookupPage(*text, scannedText(*text, context.fromPane)), {}};
    }
    if (path == "/") {
        WebResponse response{302, "text/plain; charset=utf-8", "See /app/weben/\n", {}};
        response.headers.emplace_back("Location", std::string(kStartPath));
        return response;
    }
    // An unknown asset name falls out of both conditions to the general 404 below.
    if (path.substr(0, kStaticPrefix.size()) == kStaticPrefix) {
        if (const WebAsset* asset = findWebAsset(path.substr(kStaticPrefix.size()))) {
            return {200, std::string(asset->contentType), std::string(asset->data), {}};
        }
    }
    return error(404, "Page not found", "This service has no page at this address.");
}

WebResponse WebSite::clearRecent(std::string_view method, const WebRequestContext& context) const {
    if (method != "POST") {
        WebResponse response = error(405, "Not allowed", "This address only takes the start page's button.");
        response.headers.emplace_back("Allow", "POST");
        return response;
    }
    // A page of another site can post a form here too: only the pane's own request, made from one of
    // this service's pages, clears the list.
    const std::string ownOrigin = "http://" + ownHost;
    // An absent or "null" Origin is let through here because browsers send "null" for a form post
    // from a page with the no-referrer policy, which these pages carry. Such a request then has to
    // prove itself by Sec-Fetch-Site in the next test.
    const bool originOk = context.origin == ownOrigin || context.origin.empty() || context.origin == "null";
    const bool sameOrigin = context.origin == ownOrigin || context.fetchSite == "same-origin";
    // The own origin passes by itself; "null" passes only with "same-origin" as the fetch site;
    // the origin of another site fails whatever the fetch site says. The pane's key is required in
    // each case.
    if (!context.fromPane || !originOk || !sameOrigin) {
        return error(403, "Not allowed", "Only Kodeon's own pane can clear its recent scans.");
    }
    if (recent) {
        recent->clear();
    }
    // 303 makes the browser fetch the start page with GET, so reloading it does not post the form
    // again.
    WebResponse response{303, "text/plain; charset=utf-8", "See /app/weben/\n", {}};
    response.headers.emplace_back("Location", std::string(kStartPath));
    return response;
}

// Dereferences the store unchecked, so the caller has to test it first, as startPage does.
void WebSite::appendRecentScans(std::string& body) const {
    const std::vector<RecentScan> scans = recent->newestFirst();
    body += "<section class=\"card\"><h2>Recent scans</h2>";
    if (scans.empty()) {
        body += "<p class=\"muted\">Nothing has been read in this run yet.</p></section>\n";
        return;
    }
    body += "<ol class=\"recent\">\n";
    for (const RecentScan& scan : scans) {
        // The kind comes from the text meant for people, while the link below carries the
        // delivered bytes. The lookup page thus reads the original bytes again: a Latin-1 E9 is
        // sent as %E9 and not as its UTF-8 form.
        const ScannedContent content = ScannedContent::classify(scan.text);
        body += "<li><span class=\"when\">";
        body += Html::text(scan.time);
        body += "</span> <span class=\"kind\">";
        body += Html::text(ScannedContent::kindName(content.kind));
        body += "</span> ";
        // The service's own lookup address: the path and percent-encoded bytes, nothing to check.
        body += "<a class=\"scan\" href=\"" +
                Html::escape(std::string(kLookupPath) +
                             "?lan=en&ver=P131E&input=" + QueryString::encode(scan.bytes)) +
                "\">";
        // Takes the first field as the network name, so classify has to return at least one field
        // for this kind, with the name in front.
        if (content.kind == ScannedContent::Kind::Wifi) {
            // As on the lookup page, the password stays hidden until asked for.
            const std::string& network = content.fields.front().value;
            body += Html::text(network.empty() ? "Wi-Fi network" : network);
            // The link is closed before the details element opens, so that opening the hidden text
            // does not follow the link.
            body +=
                "</a><details class=\"secret\"><summary>Show the scanned text</summary><span class=\"text "
                "small\">";
            body += Html::text(scan.text);
            body += "</span></details>";
        } else {
            body += Html::text(scan.text);
            body += "</a>";
        }
        body += "</li>\n";
    }
    // The action is written out and has to stay equal to kClearPath.
    body += "</ol><form class=\"clear\" action=\"/app/weben/recent/clear\" method=\"post\">"
            "<button type=\"submit\" class=\"button\">Clear</button></form></section>\n";
}

WebResponse WebSite::startPage(bool fromPane) const {
    WebSiteStatus now;
    if (status) {
        // As WebService wires it, this call waits for the user-interface thread for up to
        // kStatusTimeoutMs and returns a status with known unset when no answer comes.
        now = status();
    }
    std::string body;
    if (now.known && now.cameraRunning) {
        body += "<section class=\"card hero\"><h1>Kodeon is ready</h1><p class=\"lead\">Hold a QR code in "
                "front of the camera. Kodeon beeps when it has read the code and opens the text in this "
                "pane.</p></section>\n";
    } else {
        // Without a running camera there is nothing to hold a code in front of: the camera line says why.
        body += "<section class=\"card hero\"><h1>Kodeon</h1><p class=\"lead\">No camera picture is being "
                "scanned. Texts typed into the address bar or sent by other programs still open in this "
                "pane.</p></section>\n";
    }

    body += "<section class=\"card\"><h2>Now</h2><dl class=\"facts\">\n";
    if (now.known) {
        appendRow(body, "Camera", Html::text(now.camera.empty() ? "Unknown" : now.camera));
        // Three states: unset leaves the row out, true shows "On" and false shows "Paused". The
        // test asks whether a value is there, not whether scanning is on.
        if (now.scanning) {
            appendRow(body, "Scanning",
                      *now.scanning ? "<span class=\"state on\">On</span>"
                                    : "<span class=\"state off\">Paused</span>");
        }
        appendRow(body, "Results go to", Html::text(now.deliveryMode));
        appendRow(body, "Receiving window", Html::text(now.receivingWindow));
    } else {
        appendRow(body, "Program", "<span class=\"muted\">Its state is not available.</span>");
    }
    appendRow(body, "This service", Html::text("http://" + ownHost + "/"));
    if (!version.empty()) {
        appendRow(body, "Version", Html::text(version));
    }
    body += "</dl></section>\n";

    // Other clients get the page without this section, and nothing on it tells them that scans
    // exist.
    if (fromPane && recent) {
        appendRecentScans(body);
    }

    body +=
        "<section class=\"card\"><h2>How to use it</h2><ol class=\"steps\">\n"
        "<li>Hold the code 15 to 30 cm in front of the camera so that it fills a good part of the picture "
        "on the left, and keep it still for a moment.</li>\n"
        "<li>When the code is read you hear a short beep and its text appears in the address bar. A web "
        "address that starts with http: opens directly; any other text opens here, on a page that says what "
        "it is (web address, e-mail, telephone number, Wi-Fi network, contact, calendar event ...) and lets "
        "you copy it or open it.</li>\n"
        "<li><kbd>scan - OFF</kbd> pauses the camera, <kbd>scan - ON</kbd> resumes it. "
        "<kbd>-&gt;</kbd> (<kbd>F6</kbd>) goes back, <kbd>&lt;-</kbd> (<kbd>Shift</kbd>+<kbd>F6</kbd>) "
        "forward.</li>\n"
        "<li>The <kbd>Set(T)</kbd> menu sends results to another program instead: typed into its focused "
        "field, or as a message to a window found by its title.</li>\n"
        "</ol></section>\n";

    // The two hidden fields are needed because a GET form replaces the query of its action; they
    // give the submitted address the same fields as WebService::lookupUrl.
    body += "<section class=\"card\"><h2>Look up a text</h2>"
            "<form class=\"lookup\" action=\"/zt300/qrRouterAction.do\" method=\"get\">"
            "<input type=\"hidden\" name=\"lan\" value=\"en\"><input type=\"hidden\" name=\"ver\" "
            "value=\"P131E\">"
            "<input type=\"text\" name=\"input\" maxlength=\"2000\" placeholder=\"Text or code content\" "
            "aria-label=\"Text to look up\">"
            "<button type=\"submit\" class=\"button primary\">Look up</button></form></section>\n";
    return {200, std::string(kHtml), Html::page("Kodeon", body), {}};
}

std::optional<DecodedText> WebSite::scannedText(std::string_view bytes, bool fromPane) const {
    // Like the recent scans, only the pane learns what was scanned.
    return fromPane && scanned ? scanned->find(bytes) : std::nullopt;
}

// Only "input" is read; the other fields are ignored. A missing "input" counts as empty and gives
// a page saying that no text was given, not an error.
WebResponse WebSite::lookup(std::string_view query, bool fromPane) const {
    const std::optional<QueryString> fields = QueryString::parse(query);
    if (!fields) {
        return error(400, "Bad request",
                     "The address holds a '%' that is not followed by two hexadecimal digits.");
    }
    if (fields->count("input") > 1) {
        return error(400, "Bad request", "The address holds more than one text to look up.");
    }
    const std::string input = fields->value("input").value_or(std::string());
    return {200, std::string(kHtml), lookupPage(input, scannedText(input, fromPane)), {}};
}

// The input is raw bytes and need not be UTF-8; the classification and the visible text use its
// reading as UTF-8. Character sets named by the scan's own segments win over guessing. For the
// bytes 82 A0 without such a scan, the UTF-8 test fails, CP932 reads them cleanly as one kana, and
// charset becomes "CP932".
std::string WebSite::lookupPage(std::string_view input, const std::optional<DecodedText>& scannedAs) const {
    std::string charset;
    std::optional<std::string> named =
        scannedAs ? TextReadings::eciReading(*scannedAs, &charset) : std::nullopt;
    // Moving the string out leaves the optional engaged, so the test of named further down still
    // tells which way the text was read.
    const std::string text = named ? std::move(*named) : TextReadings::bestReading(input, &charset);
    const ScannedContent content = ScannedContent::classify(text);
    const bool wifi = content.kind == ScannedContent::Kind::Wifi;

    std::string body = "<section class=\"card result\">";
    body += "<div class=\"kind\">";
    body += Html::text(ScannedContent::kindName(content.kind));
    body += "</div>\n";
    // Tested before the kind, so an empty input produces no element with the id "text"; the copy
    // button below is left out on the same condition.
    if (input.empty()) {
        body += "<p class=\"muted\">No text was given.</p>";
    } else if (wifi) {
        // The scanned text holds the password: the network name stands in for it until the user asks.
        body += "<h1 class=\"headline\">";
        body +=
            Html::text(content.fields.front().value.empty() ? "Wi-Fi network" : content.fields.front().value);
        body += "</h1>\n<details class=\"secret\"><summary>Show the scanned text</summary>"
                "<pre class=\"text\" id=\"text\">";
        body += Html::text(text);
        body += "</pre></details>\n";
    } else {
        body += "<pre class=\"text\" id=\"text\">";
        body += Html::text(text);
        body += "</pre>\n";
    }
    body += "<div class=\"actions\">";
    for (const ScannedContent::Action& action : content.actions) {
        appendLink(body, action.href, action.label, "button primary");
    }
    // Wi-Fi gets no button for the whole text, since that copy would include the password; a
    // secret field brings its own button under Details.
    if (!input.empty() && !wifi) {
        appendCopyButton(body, "text");
    }
    body += "</div></section>\n";

    if (!content.fields.empty()) {
        body += "<section class=\"card\"><h2>Details</h2><dl class=\"facts\">\n";
        for (std::size_t i = 0; i < content.fields.size(); ++i) {
            const ScannedContent::Field& field = content.fields[i];
            std::string value;
            // Secrecy is tested before the link, so a secret value stays hidden even if it has an
            // href.
            if (field.secret) {
                // The index keeps the ids distinct within the page: the field at index 2 gets
                // "field2", shared by its code element and its button.
                const std::string id = "field" + std::to_string(i);
                value = "<details class=\"secret\"><summary>Show password</summary><code id=\"" + id + "\">" +
                        Html::text(field.value) + "</code> ";
                appendCopyButton(value, id, "Copy password");
                value += "</details>";
            } else if (!field.href.empty()) {
                appendLink(value, field.href, field.value, "");
            } else {
                value = Html::text(field.value);
            }
            appendRow(body, field.label, value);
        }
        body += "</dl></section>\n";
    }

    // Compares the whole name, so a text whose segments name several sets, joined by " + ", gets
    // this section even when UTF-8 is one of them.
    if (charset != "UTF-8") {
        body += "<section class=\"card\"><h2>Other readings</h2><p class=\"muted\">";
        if (named) {
            body += "The code names the character set of its text: the text above is its ";
            body += Html::text(charset);
            body += " reading.";
        } else {
            body += "These bytes are not UTF-8. The text above is their ";
            body += Html::text(charset == "ISO-8859-1" ? "Latin-1" : charset);
            body += " reading.";
        }
        body += "</p><dl class=\"facts\">\n";
        int n = 0;
        for (const auto& [name, caption] : {std::pair<const char*, const char*>{"CP932", "Japanese (CP932)"},
                                            std::pair<const char*, const char*>{"GBK", "Chinese (GBK)"}}) {
            // Reads the raw input again instead of converting the text above, so each row is
            // independent of the reading chosen there. A lone byte E9 starts a two-byte character
            // in both sets and is cut off, so both rows show U+FFFD with the note, while the text
            // above falls back to Latin-1.
            const TextReadings::Reading reading = TextReadings::read(input, name);
            const std::string id = "reading" + std::to_string(n++);
            std::string value =
                "<pre class=\"text small\" id=\"" + id + "\">" + Html::text(reading.text) + "</pre>";
            if (!reading.clean) {
                value += "<span class=\"muted\">Some bytes do not fit this character set (shown as "
                         "\xEF\xBF\xBD).</span> ";
            }
            appendCopyButton(value, id);
            appendRow(body, caption, value);
        }
        appendRow(body, "Bytes", "<code class=\"bytes\">" + Html::text(hexBytes(input)) + "</code>");
        body += "</dl></section>\n";
    }
    // The title names only the kind, so a scanned text or password does not reach the window title
    // or the browser's history through it.
    return Html::page("Kodeon: " + std::string(ScannedContent::kindName(content.kind)), body);
}

} // namespace kodeon
