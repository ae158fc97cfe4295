// Fuzz target: one request to the built-in web service's pages, WebSite::handle, with the query decoding,
// the text readings, the kinds of text and the HTML they produce.
//
// Input: byte 0 picks the method (GET, HEAD, POST, GET) and, by its bit 2, whether the request is the
// pane's (with its key and the service's Origin), byte 1 the Host headers (0: the service's own, 1: none,
// 2: the own one twice, 3: the first line of the rest is the one Host value); the rest is the request
// target, also the bytes and text of the one recent scan the start page lists.
//
// Checked: the answer is one of the statuses the service gives; a well-formed lookup request for the
// service's own host is answered with a page; every page is well-formed UTF-8, carries exactly one script
// element (the head's, linking the service's own file) and links nothing but the service's own paths and
// http, https, mailto, tel and sms addresses; the percent-encoding of the target's bytes decodes back to
// them.

#include "app/web/QueryString.h"
#include "app/web/RecentScans.h"
#include "app/web/ScannedContent.h"
#include "app/web/TextReadings.h"
#include "app/web/WebSite.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kodeon;

const std::string kHost = "127.0.0.1:4321";
constexpr std::string_view kLookup = "/zt300/qrRouterAction.do?";
constexpr std::string_view kScript = "<script src=\"/app/static/kodeon.js\" defer></script>";

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

void checkPage(std::string_view page) {
    if (!TextReadings::isUtf8(page)) {
        fuzz::fail("a page is not well-formed UTF-8");
    }
    if (count(page, "<script") != 1 || count(page, kScript) != 1) {
        fuzz::fail("a page has a script element of its own");
    }
    for (std::size_t at = page.find("href=\""); at != std::string_view::npos;
         at = page.find("href=\"", at + 1)) {
        const std::string_view value = page.substr(at + 6, page.find('"', at + 6) - (at + 6));
        if (value.substr(0, 1) != "/" && !ScannedContent::isSafeHref(value)) {
            fuzz::fail("a page links an address of another kind");
        }
        if (value.substr(0, 2) == "//") {
            fuzz::fail("a page links another host without a scheme");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "GET"};
    const std::string method = kMethods[data[0] % 4];
    const int hostMode = data[1] % 4;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<std::string> hosts;
    if (hostMode == 0) {
        hosts = {kHost};
    } else if (hostMode == 2) {
        hosts = {kHost, kHost};
    } else if (hostMode == 3) {
        const std::size_t line = rest.find('\n');
        hosts = {std::string(rest.substr(0, line))};
        rest = line == std::string_view::npos ? std::string_view() : rest.substr(line + 1);
    }

    WebSite site(kHost, {}, "1.31");
    auto recent = std::make_shared<RecentScans>();
    recent->add({"12:00:00", std::string(rest), std::string(rest)});
    site.setRecentScans(recent);
    WebRequestContext context;
    if ((data[0] & 4) != 0) {
        context.fromPane = true;
        context.origin = "http://" + kHost;
    }
    const WebResponse response = site.handle(method, rest, hosts, context);
    switch (response.status) {
    case 200:
    case 302:
    case 303:
    case 400:
    case 403:
    case 404:
    case 405:
    case 414:
        break;
    default:
        fuzz::fail("an unexpected status");
    }
    if (response.body.empty()) {
        fuzz::fail("an empty answer");
    }
    const bool ownHost = hosts.size() == 1 && hosts.front() == kHost;
    if (ownHost && method == "GET" && rest.size() <= WebSite::kMaxTargetLength &&
        rest.substr(0, kLookup.size()) == kLookup && rest.find('#') == std::string_view::npos) {
        const std::optional<QueryString> query = QueryString::parse(rest.substr(kLookup.size()));
        if (query && query->count("input") <= 1 && response.status != 200) {
            fuzz::fail("a well-formed lookup was refused");
        }
    }
    if (response.contentType.rfind("text/html", 0) == 0) {
        checkPage(response.body);
    }

    // The lookup address form of the bytes decodes back to them, and their page is sound too.
    if (QueryString::decode(QueryString::encode(rest)) != std::string(rest)) {
        fuzz::fail("percent-encoding does not decode back");
    }
    if (rest.size() <= 512) {
        checkPage(site.lookupPage(rest));
    }
    return 0;
}
