#include "app/web/WebSite.h"

#include "app/web/HeldTexts.h"
#include "app/web/ScannedTexts.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using namespace std::string_literals;

const std::string kHost = "127.0.0.1:4321";
const std::string kLookup = "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=";

WebSite site() {
    return WebSite(kHost, {}, "1.31");
}

WebResponse get(const std::string& target, const std::vector<std::string>& hosts = {kHost}) {
    return site().handle("GET", target, hosts);
}

// The part of the page inside <main>: what the request put there.
std::string mainPart(const std::string& page) {
    const std::size_t start = page.find("<main>");
    const std::size_t end = page.find("</main>");
    return start == std::string::npos || end == std::string::npos ? page : page.substr(start, end - start);
}

// Every tag and attribute in `html` is one the pages write themselves, and every link is a safe one: an
// input that broke out of its text or attribute would add a tag or an attribute.
void expectOnlyOwnMarkup(const std::string& html, const std::string& input) {
    static const std::set<std::string> tags = {"main",    "section", "div",    "h1",  "h2", "p",
                                               "pre",     "a",       "button", "dl",  "dt", "dd",
                                               "details", "summary", "code",   "span"};
    static const std::set<std::string> attributes = {"class", "id", "href", "rel", "type", "data-copy"};
    for (std::size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        const std::size_t close = html.find('>', open);
        ASSERT_NE(close, std::string::npos) << input;
        const std::string tag = html.substr(open + 1, close - open - 1);
        if (!tag.empty() && tag.front() == '/') {
            EXPECT_TRUE(tags.count(tag.substr(1))) << input << ": <" << tag;
            continue;
        }
        const std::string name = tag.substr(0, tag.find(' '));
        EXPECT_TRUE(tags.count(name)) << input << ": <" << tag;
        // Attributes: name="value", no quote inside the value.
        for (std::size_t at = name.size(); at < tag.size();) {
            if (tag[at] == ' ') {
                ++at;
                continue;
            }
            const std::size_t equals = tag.find("=\"", at);
            ASSERT_NE(equals, std::string::npos) << input << ": <" << tag;
            const std::size_t end = tag.find('"', equals + 2);
            ASSERT_NE(end, std::string::npos) << input << ": <" << tag;
            const std::string attribute = tag.substr(at, equals - at);
            const std::string value = tag.substr(equals + 2, end - equals - 2);
            EXPECT_TRUE(attributes.count(attribute)) << input << ": <" << tag;
            if (attribute == "href") {
                EXPECT_TRUE(value.rfind("/", 0) == 0 || value.rfind("http", 0) == 0 ||
                            value.rfind("mailto:", 0) == 0)
                    << input << ": " << value;
            }
            at = end + 1;
        }
    }
}

TEST(WebSite, AnswersOnlyRequestsForItsOwnHost) {
    struct Case {
        std::string method;
        std::string target;
        std::vector<std::string> hosts;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET", "/app/weben/", {kHost}, 200},
        {"HEAD", "/app/weben/", {kHost}, 200},
        {"GET", kLookup + "abc", {kHost}, 200},
        {"GET", "/zt300/qrRouterAction.do", {kHost}, 200}, // no input: the empty text
        {"GET", "/app/static/kodeon.css", {kHost}, 200},
        {"GET", "/", {kHost}, 302},
        // DNS rebinding: another name for this address, or the address without the port.
        {"GET", "/app/weben/", {"evil.example:4321"}, 400},
        {"GET", "/app/weben/", {"localhost:4321"}, 400},
        {"GET", "/app/weben/", {"127.0.0.1"}, 400},
        {"GET", "/app/weben/", {"127.0.0.1:43210"}, 400},
        {"GET", "/app/weben/", {kHost + " "}, 400},
        {"GET", "/app/weben/", {""}, 400},
        {"GET", "/app/weben/", {}, 400},
        {"GET", "/app/weben/", {kHost, kHost}, 400},
        {"POST", "/app/weben/", {kHost}, 405},
        {"DELETE", kLookup + "x", {kHost}, 405},
        {"GET", kLookup + "%4", {kHost}, 400},
        {"GET", kLookup + "a&input=b", {kHost}, 400},
        {"GET", "/app/weben/#x", {kHost}, 400},
        {"GET", "app/weben/", {kHost}, 400},
        {"GET", "http://127.0.0.1:4321/app/weben/", {kHost}, 400},
        {"GET", "/app/weben", {kHost}, 404},
        {"GET", "/app/%77eben/", {kHost}, 404},
        {"GET", "/app/static/../../etc/passwd", {kHost}, 404},
        {"GET", "/app/static/", {kHost}, 404},
        {"GET", "/favicon.ico", {kHost}, 404},
        {"GET", kLookup + std::string(WebSite::kMaxTargetLength, 'A'), {kHost}, 414},
        {"GET", "/" + std::string(WebSite::kMaxTargetLength - 1, 'A'), {kHost}, 404},
    };
    for (const Case& c : cases) {
        const WebResponse response = site().handle(c.method, c.target, c.hosts);
        EXPECT_EQ(response.status, c.status)
            << c.method << " " << c.target.substr(0, 60) << " Host count " << c.hosts.size();
        EXPECT_FALSE(response.body.empty());
    }
    const WebResponse redirect = get("/");
    ASSERT_EQ(redirect.headers.size(), 1u);
    EXPECT_EQ(redirect.headers[0], (std::pair<std::string, std::string>("Location", "/app/weben/")));
    EXPECT_EQ(get("/app/static/kodeon.js").contentType, "text/javascript; charset=utf-8");
}

TEST(WebSite, EscapesEveryTextItShows) {
    const std::vector<std::string> hostile = {
        "%3Cscript%3Ealert(1)%3C%2Fscript%3E",
        "%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E",
        "%27%3Balert(1)%2F%2F",
        "http%3A%2F%2Fx%2F%22%3E%3Cscript%3E",
        "WIFI%3AS%3A%3Cb%3E%3BP%3A%3Cscript%3E%3B%3B",
        "BEGIN%3AVCARD%0AFN%3A%3Cscript%3E%0AURL%3Ahttp%3A%2F%2Fa%2F%22%3E%3C%0AEND%3AVCARD",
        "%82%3Cscript%3E", // not UTF-8: shown in its readings too
    };
    for (const std::string& input : hostile) {
        const WebResponse response = get(kLookup + input);
        ASSERT_EQ(response.status, 200) << input;
        const std::string shown = mainPart(response.body);
        expectOnlyOwnMarkup(shown, input);
    }
    // The page itself has no inline script or style.
    const std::string page = get(kLookup + "x").body;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<style"), std::string::npos);
    EXPECT_EQ(page.find(" style="), std::string::npos);
    EXPECT_EQ(page.find(" onclick"), std::string::npos);
}

TEST(WebSite, ShowsControlBytesAndNonUtf8Readings) {
    const std::string withNul = mainPart(get(kLookup + "A%00B%1B").body);
    EXPECT_NE(withNul.find("A<span class=\"ctl\">NUL</span>B<span class=\"ctl\">ESC</span>"),
              std::string::npos);
    // A right-to-left override would show "exe.txt" for "txt.exe": it shows by name instead.
    EXPECT_NE(mainPart(get(kLookup + "invoice%E2%80%AEtxt.exe").body)
                  .find("invoice<span class=\"ctl\">RLO</span>txt.exe"),
              std::string::npos);
    // Line breaks of any style stay line breaks.
    EXPECT_NE(mainPart(get(kLookup + "a%0D%0Ab%0Dc%0Ad").body).find("a\nb\nc\nd"), std::string::npos);

    // Shift JIS あい: the page shows the CP932 reading, the GBK reading and the bytes.
    const std::string japanese = mainPart(get(kLookup + "%82%A0%82%A2").body);
    EXPECT_NE(japanese.find("\xE3\x81\x82\xE3\x81\x84"), std::string::npos);
    EXPECT_NE(japanese.find("Chinese (GBK)"), std::string::npos);
    EXPECT_NE(japanese.find("82 A0 82 A2"), std::string::npos);
    // UTF-8 text has no other readings.
    EXPECT_EQ(mainPart(get(kLookup + "%E3%81%82").body).find("Other readings"), std::string::npos);
}

TEST(WebSite, HidesTheWifiPasswordUntilAsked) {
    const std::string page = mainPart(get(kLookup + "WIFI%3AT%3AWPA%3BS%3AHome%3BP%3Asecret42%3B%3B").body);
    EXPECT_NE(page.find("Home"), std::string::npos);
    EXPECT_NE(page.find("WPA"), std::string::npos);
    // Every place the password appears (in the field and in the scanned text) is inside a closed
    // <details> element.
    for (std::size_t at = page.find("secret42"); at != std::string::npos;
         at = page.find("secret42", at + 1)) {
        const std::size_t opened = page.rfind("<details", at);
        const std::size_t closed = page.rfind("</details>", at);
        ASSERT_NE(opened, std::string::npos);
        EXPECT_TRUE(closed == std::string::npos || closed < opened);
        const std::string tag = page.substr(opened, page.find('>', opened) - opened);
        EXPECT_EQ(tag.find("open"), std::string::npos) << tag;
    }
}

TEST(WebSite, StartPageShowsTheProgramsState) {
    const WebSite withStatus(
        kHost,
        [] {
            WebSiteStatus status;
            status.known = true;
            status.camera = "Running: <Cam>";
            status.scanning = false;
            status.deliveryMode = "Typed into another window";
            status.receivingWindow = "Editor & Co";
            return status;
        },
        "1.31");
    const WebResponse response = withStatus.handle("GET", "/app/weben/", {kHost});
    ASSERT_EQ(response.status, 200);
    const std::string page = mainPart(response.body);
    EXPECT_NE(page.find("Running: &lt;Cam&gt;"), std::string::npos);
    EXPECT_NE(page.find("Paused"), std::string::npos);
    EXPECT_NE(page.find("Editor &amp; Co"), std::string::npos);
    EXPECT_NE(page.find("http://127.0.0.1:4321/"), std::string::npos);
    EXPECT_NE(mainPart(get("/app/weben/").body).find("not available"), std::string::npos);
}

// A text too long for a lookup address is shown by its held name, with every byte as it was held.
TEST(WebSite, ShowsAHeldTextByItsNameOnly) {
    HeldTexts held;
    WebSite withHeld(kHost, {}, "1.31");
    withHeld.setHeldTexts(&held);
    // 2,953 bytes of 8-bit data (version 40-L's most), none of them UTF-8: its lookup address would be
    // 8,859 characters of %XX alone.
    std::string bytes(2953, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(0x80 + i % 0x7f);
    }
    const std::string name = held.hold(bytes);
    const auto getHeld = [&](const WebSite& s, const std::string& target) {
        return s.handle("GET", target, {kHost});
    };
    const WebResponse page = getHeld(withHeld, "/app/held/" + name);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body, withHeld.lookupPage(bytes));
    std::string hex;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        hex += i > 0 ? " " : "";
        hex += kHex[static_cast<unsigned char>(bytes[i]) >> 4];
        hex += kHex[static_cast<unsigned char>(bytes[i]) & 0x0f];
    }
    EXPECT_NE(page.body.find(hex), std::string::npos);

    std::string other = name;
    other.front() = other.front() == 'a' ? 'b' : 'a';
    for (const std::string& target : {"/app/held/" + other, std::string("/app/held/"),
                                      "/app/held/" + name + "/x", "/app/held/" + name.substr(0, 31)}) {
        EXPECT_EQ(getHeld(withHeld, target).status, 404) << target;
    }
    // A site without the store has no held pages.
    EXPECT_EQ(getHeld(site(), "/app/held/" + name).status, 404);
    // The Host check comes first, as for every page.
    EXPECT_EQ(withHeld.handle("GET", "/app/held/" + name, {"evil.example:4321"}).status, 400);
}

// Bytes the program accepted as a scan whose segments name their character set are read in it on the
// pane's lookup page; a request without the pane's key, or for bytes never scanned, gets the guess.
TEST(WebSite, LookupPageReadsAScannedTextInTheSetItsCodeNames) {
    ScannedTexts scanned;
    // "abc" and, after a designator naming ISO 8859-2, two Polish letters (guessed, two half-width katakana).
    const std::string bytes = "abc\xA1\xB1";
    scanned.add(DecodedText(
        bytes, 8, {{SegmentMode::Byte, 0, 3, 0, 3, -1}, {SegmentMode::Byte, 3, 5, 3, 5, 4}}, bytes));
    WebSite withScans(kHost, {}, "1.31");
    withScans.setScannedTexts(&scanned);
    const std::string target = kLookup + "abc%A1%B1";
    const WebRequestContext pane{true, {}, {}};
    const std::string fromPane = mainPart(withScans.handle("GET", target, {kHost}, pane).body);
    EXPECT_NE(fromPane.find("abc\u0104\u0105"), std::string::npos);
    EXPECT_NE(fromPane.find("ISO-8859-2"), std::string::npos);
    EXPECT_EQ(withScans.handle("GET", target, {kHost}).body, withScans.lookupPage(bytes));
    EXPECT_EQ(withScans.handle("GET", kLookup + "abc%A1", {kHost}, pane).body,
              withScans.lookupPage("abc\xA1"));
    EXPECT_EQ(withScans.lookupPage(bytes).find("\u0104"), std::string::npos);
    // The store keeps the newest texts; the same bytes again take one place.
    for (std::size_t i = 0; i < ScannedTexts::kCapacity; ++i) {
        scanned.add(DecodedText::fromBytes(i == 0 ? bytes : "text " + std::to_string(i)));
    }
    ASSERT_TRUE(scanned.find(bytes).has_value());
    EXPECT_TRUE(scanned.find(bytes)->segments().empty()); // the newest acceptance of those bytes
    scanned.add(DecodedText::fromBytes("one more"));
    EXPECT_FALSE(scanned.find(bytes).has_value());
}

// The invitation to hold a code in front of the camera appears only while a camera delivers pictures; a
// camera that could not be started is said so, with its reason escaped.
TEST(WebSite, StartPageInvitesToScanOnlyWithARunningCamera) {
    struct Case {
        bool known;
        bool running;
        std::string camera;
        bool invites;
        std::string shown;
    };
    const Case cases[] = {
        {true, true, "Running", true, "Running"},
        {true, false, "No camera found", false, "No camera found"},
        {true, false, "Camera could not be started: no element \"nosuchsrc\" <x>", false,
         "Camera could not be started: no element &quot;nosuchsrc&quot; &lt;x&gt;"},
        {false, false, "", false, "not available"},
    };
    for (const Case& c : cases) {
        const WebSite site(
            kHost,
            [&c] {
                WebSiteStatus status;
                status.known = c.known;
                status.cameraRunning = c.running;
                status.camera = c.camera;
                return status;
            },
            "1.31");
        const std::string page = mainPart(site.handle("GET", "/app/weben/", {kHost}).body);
        EXPECT_EQ(page.find("Hold a QR code in front of the camera") != std::string::npos, c.invites)
            << c.camera;
        EXPECT_NE(page.find(c.shown), std::string::npos) << c.camera;
    }
}

} // namespace
} // namespace kodeon
