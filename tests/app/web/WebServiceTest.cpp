#include "app/web/WebService.h"

#include "app/web/HeldTexts.h"
#include "app/web/CappedHttpServer.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kodeon {
namespace {

struct Reply {
    int status = 0; // 0: the connection closed without an answer
    std::string head;
    std::string body;

    bool hasHeader(const std::string& line) const {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

// Sends `request` as it stands over a fresh connection and reads until the server closes it.
Reply sendRequest(quint16 port, const std::string& request) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return reply;
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break; // the server may close early on a request it refuses
            }
            sent += static_cast<std::size_t>(n);
        }
        // Read until the answer is complete (its Content-Length) or the server closes the connection: after
        // refusing a request the server may keep the connection open for the next one.
        std::string data;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            data.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = data.find("\r\n\r\n");
            const std::size_t length = data.find("\r\nContent-Length: ");
            if (end != std::string::npos && length != std::string::npos && length < end &&
                data.size() >= end + 4 + std::stoul(data.substr(length + 18))) {
                break;
            }
        }
        const std::size_t end = data.find("\r\n\r\n");
        if (data.rfind("HTTP/1.1 ", 0) == 0 && end != std::string::npos) {
            reply.status = std::stoi(data.substr(9, 3));
            reply.head = data.substr(0, end + 2);
            reply.body = data.substr(end + 4);
        }
    }
    ::close(fd);
    return reply;
}

// Runs the exchange on another thread while this (the user-interface) thread runs its event loop, as
// the status provider is answered there.
Reply request(quint16 port, const std::string& text) {
    std::future<Reply> reply =
        std::async(std::launch::async, [port, text] { return sendRequest(port, text); });
    while (reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return reply.get();
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::string get(const std::string& target, const std::string& host, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
}

class WebServiceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_web";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            application = new QCoreApplication(argc, argv);
        }
    }
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(service.start());
        host = service.host().toStdString();
    }

    std::string lookup(const QByteArray& bytes) const {
        return QUrl(service.lookupUrl(bytes))
            .toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority)
            .toStdString();
    }

    static QCoreApplication* application;
    WebService service;
    std::string host;
};

QCoreApplication* WebServiceTest::application = nullptr;

TEST_F(WebServiceTest, ListensOnLoopbackWithItsOwnPort) {
    EXPECT_NE(service.port(), 0);
    EXPECT_EQ(service.host(), QStringLiteral("127.0.0.1:%1").arg(service.port()));
    EXPECT_EQ(service.startPageUrl(), "http://" + service.host() + "/app/weben/");
    EXPECT_EQ(service.lookupUrl("a&b c"),
              "http://" + service.host() + "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=a%26b%20c");
    EXPECT_EQ(WebService::lookupUrlFor("lookup.example:8080", QByteArray("\x82\xA0+", 3)),
              "http://lookup.example:8080/zt300/qrRouterAction.do?lan=en&ver=P131E&input=%82%A0%2B");
    // The browser pane navigates to QUrl(lookupUrl(...)): every byte must come through QUrl unchanged.
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(QUrl(service.lookupUrl(all)).toEncoded(), service.lookupUrl(all).toLatin1());
    EXPECT_FALSE(service.start()); // once only

    WebService second;
    ASSERT_TRUE(second.start());
    EXPECT_NE(second.port(), service.port());
}

TEST_F(WebServiceTest, ServesTheStartPageWithTheStatusFromTheUserInterfaceThread) {
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id calledOn;
    service.setStatusProvider([&] {
        calledOn = std::this_thread::get_id();
        return StartPageStatus{"Running: <USB Camera>", "This window", "Kodeon", true};
    });
    const Reply reply = request(service.port(), get("/app/weben/", host));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(calledOn, uiThread);
    EXPECT_TRUE(reply.hasHeader("Cache-Control: no-store"));
    EXPECT_TRUE(reply.hasHeader("X-Content-Type-Options: nosniff"));
    EXPECT_NE(reply.head.find("Content-Security-Policy: default-src 'none'; script-src 'self';"),
              std::string::npos);
    EXPECT_NE(reply.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(reply.body.find("Running: &lt;USB Camera&gt;"), std::string::npos);

    const Reply head = request(service.port(), "HEAD /app/weben/ HTTP/1.1\r\nHost: " + host +
                                                   "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());

    const Reply style = request(service.port(), get("/app/static/kodeon.css", host));
    ASSERT_EQ(style.status, 200);
    EXPECT_NE(style.head.find("Content-Type: text/css"), std::string::npos);
    EXPECT_NE(style.body.find(".card"), std::string::npos);
}

TEST_F(WebServiceTest, DecodesTheLookupInputFromTheRawQueryBytes) {
    // Shift JIS あ and a NUL travel as raw bytes; the page shows them read as CP932 and as symbols.
    const Reply reply = request(service.port(), get(lookup(QByteArray("\x82\xA0\0<x>", 6)), host));
    ASSERT_EQ(reply.status, 200) << lookup(QByteArray("\x82\xA0\0<x>", 6));
    EXPECT_NE(reply.body.find("\xE3\x81\x82<span class=\"ctl\">NUL</span>&lt;x&gt;"), std::string::npos);
    EXPECT_NE(reply.body.find("82 A0 00 3C 78 3E"), std::string::npos);
}

// Texts held while the workers answer for them: each name shows its own text until it is dropped, a name
// not held is 404.
TEST_F(WebServiceTest, ServesTheTextsHandedToItByTheirNamesWhileMoreArrive) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < HeldTexts::kCapacity; ++i) {
        names.push_back(service.heldTexts().hold("held " + std::to_string(i) + std::string(9000, 'x')));
    }
    const std::string& newest = names.back();
    // One place fewer than the store has: the newest of the first texts stays while these arrive.
    std::thread holding([&] {
        for (std::size_t i = 0; i + 1 < HeldTexts::kCapacity; ++i) {
            service.heldTexts().hold("more " + std::to_string(i));
        }
    });
    const std::string expected = "held " + std::to_string(HeldTexts::kCapacity - 1) + "xxx";
    for (int i = 0; i < 4; ++i) {
        const Reply reply = request(service.port(), get("/app/held/" + newest, host));
        ASSERT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find(expected), std::string::npos);
    }
    holding.join();
    EXPECT_EQ(request(service.port(), get("/app/held/" + names.front(), host)).status, 404);
    service.heldTexts().hold("one more");
    EXPECT_EQ(request(service.port(), get("/app/held/" + newest, host)).status, 404);
    EXPECT_EQ(
        request(service.port(), get("/app/held/" + std::string(HeldTexts::kNameLength, 'f'), host)).status,
        404);
}

TEST_F(WebServiceTest, RefusesHostileRequestsAndKeepsAnswering) {
    const std::string target = lookup("hello");
    struct Case {
        const char* name;
        std::string request;
        int status; // 0: the connection may also just be closed
    };
    const std::vector<Case> cases = {
        {"other host", get(target, "rebound.example:" + std::to_string(service.port())), 400},
        {"repeated host", get(target, host, "Host: " + host + "\r\n"), 400},
        {"empty host", get(target, ""), 400},
        {"no host", "GET " + target + " HTTP/1.0\r\n\r\n", 400},
        {"bad escape", get("/zt300/qrRouterAction.do?input=%E3%8", host), 400},
        {"unknown path", get("/etc/passwd", host), 404},
        {"8 KB path", get("/" + std::string(8000, 'p'), host), 404},
        {"line feed in the path", get("/app/weben/%0A", host), 404},
        {"9 KB target", get(lookup(QByteArray(3 * 1024, '<')), host), 414},
        {"100 KB target", get(lookup(QByteArray(100 * 1024, 'A')), host), 0},
        {"body",
         "POST /app/weben/ HTTP/1.1\r\nHost: " + host +
             "\r\nContent-Length: 4096\r\nConnection: close\r\n\r\n" + std::string(4096, 'x'),
         413},
        {"post",
         "POST /app/weben/ HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         405},
        {"100 KB header", get(target, host, "X-Big: " + std::string(100 * 1024, 'b') + "\r\n"), 0},
        {"a million header lines", get(target, host, repeated("X-A: b\r\n", 1000 * 1000)), 0},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 0},
        {"NUL in the request line",
         std::string("GET /app/\0weben/ HTTP/1.1\r\nHost: ", 34) + host + "\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        const Reply reply = request(service.port(), c.request);
        if (c.status != 0) {
            EXPECT_EQ(reply.status, c.status) << c.name;
        } else {
            EXPECT_TRUE(reply.status == 0 || (reply.status >= 400 && reply.status < 500)) << c.name;
        }
        // Whatever came before, the service still answers.
        EXPECT_EQ(request(service.port(), get(target, host)).status, 200) << "after " << c.name;
    }
}

TEST_F(WebServiceTest, StopsPromptlyWhileARequestWaitsForTheStatus) {
    auto waiting = std::make_unique<WebService>();
    ASSERT_TRUE(waiting->start());
    waiting->setStatusProvider([] { return StartPageStatus{}; });
    const quint16 port = waiting->port();
    const std::string ownHost = waiting->host().toStdString();
    // Nobody runs the event loop now: the request waits for the status until the service stops.
    std::future<Reply> reply = std::async(
        std::launch::async, [port, ownHost] { return sendRequest(port, get("/app/weben/", ownHost)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::chrono::steady_clock::now();
    waiting.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::milliseconds(WebService::kStatusTimeoutMs));
    reply.get();
}

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

TEST_F(WebServiceTest, StopsPromptlyWithOpenConnections) {
    auto open = std::make_unique<WebService>();
    ASSERT_TRUE(open->start());
    // A browser's connection after one request without "Connection: close", and one that says nothing.
    const int answered = connectTo(open->port());
    const int silent = connectTo(open->port());
    ASSERT_GE(answered, 0);
    ASSERT_GE(silent, 0);
    const std::string text = "GET /app/weben/ HTTP/1.1\r\nHost: " + open->host().toStdString() + "\r\n\r\n";
    ASSERT_EQ(::send(answered, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    char buffer[4096];
    ASSERT_GT(::recv(answered, buffer, sizeof buffer, 0), 0);
    const auto before = std::chrono::steady_clock::now();
    open.reset();
    // Not a speed figure: a hang here is the time-out of a kept-alive or silent connection (5 s and more).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3000));
    ::close(answered);
    ::close(silent);
}

// The pane's key: only requests that carry it see the recent scans and may clear them, and only with the
// service's own Origin and by POST.
TEST_F(WebServiceTest, RecentScansAndTheirClearingNeedThePanesKey) {
    service.addRecentScan("14:03:27", "WIFI:S:Home;P:secret42;;", "WIFI:S:Home;P:secret42;;");
    service.addRecentScan("14:05:00", QByteArray("\x82\xA0", 2), QString::fromUtf8("\xE3\x81\x82"));
    const std::string key = service.paneKey().toStdString();
    ASSERT_EQ(key.size(), 64u);
    WebService other;
    ASSERT_NE(other.paneKey(), service.paneKey()); // one key per run
    const std::string pane = "X-Kodeon-Pane: " + key + "\r\n";
    const std::string origin = "Origin: http://" + host + "\r\n";
    const auto post = [&](const std::string& extra) {
        return "POST /app/weben/recent/clear HTTP/1.1\r\nHost: " + host + "\r\n" + extra +
               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    };

    const Reply shown = request(service.port(), get("/app/weben/", host, pane));
    ASSERT_EQ(shown.status, 200);
    EXPECT_NE(shown.body.find("Recent scans"), std::string::npos);
    EXPECT_NE(shown.body.find("input=%82%A0"), std::string::npos);
    EXPECT_LT(shown.body.find("14:05:00"), shown.body.find("14:03:27")); // newest first
    EXPECT_EQ(shown.body.find(key), std::string::npos);
    EXPECT_EQ(shown.head.find(key), std::string::npos);

    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    std::string wrongKey = key;
    wrongKey[63] = wrongKey[63] == '0' ? '1' : '0';
    const std::vector<Case> refused = {
        {"no key", get("/app/weben/", host), 200},
        {"wrong key", get("/app/weben/", host, "X-Kodeon-Pane: " + wrongKey + "\r\n"), 200},
        {"key twice", get("/app/weben/", host, pane + pane), 200},
        {"clear without key", post(origin), 403},
        {"clear with the wrong key", post("X-Kodeon-Pane: " + wrongKey + "\r\n" + origin), 403},
        {"clear without Origin", post(pane), 403},
        {"clear from another origin", post(pane + "Origin: http://evil.example\r\n"), 403},
        {"clear from another origin said to be the same",
         post(pane + "Origin: http://evil.example\r\nSec-Fetch-Site: same-origin\r\n"), 403},
        {"clear from another site without Origin", post(pane + "Sec-Fetch-Site: cross-site\r\n"), 403},
        {"clear with two Origins", post(pane + origin + origin), 403},
        {"clear by GET", get("/app/weben/recent/clear", host, pane + origin), 405},
    };
    for (const Case& c : refused) {
        const Reply reply = request(service.port(), c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body.find("Recent scans"), std::string::npos) << c.name;
        EXPECT_EQ(reply.body.find("14:03:27"), std::string::npos) << c.name;
    }
    EXPECT_NE(request(service.port(), get("/app/weben/", host, pane)).body.find("14:03:27"),
              std::string::npos);

    const Reply cleared = request(service.port(), post(pane + origin));
    EXPECT_EQ(cleared.status, 303);
    EXPECT_TRUE(cleared.hasHeader("Location: /app/weben/"));
    // The pane's own button as the browser sends it from a page without referrer: Origin "null".
    service.addRecentScan("14:06:00", "again", "again");
    EXPECT_EQ(request(service.port(), post(pane + "Origin: null\r\nSec-Fetch-Site: same-origin\r\n")).status,
              303);
    const Reply after = request(service.port(), get("/app/weben/", host, pane));
    EXPECT_NE(after.body.find("Recent scans"), std::string::npos);
    EXPECT_EQ(after.body.find("14:03:27"), std::string::npos);
}

TEST(CappedHttpServer, FindsTheKeyHeaderOnlyWhereItIs) {
    struct Case {
        const char* name;
        std::string head;
        bool found;
    };
    const std::string line = "GET / HTTP/1.1\r\nHost: h\r\n";
    const std::vector<Case> cases = {
        {"as sent", line + "X-Key: abc\r\n\r\n", true},
        {"any case, blanks", line + "x-kEY:\t abc \r\n\r\n", true},
        {"among others", line + "X-Key: abd\r\nX-Key: abc\r\nA: b\r\n\r\n", true},
        {"wrong value", line + "X-Key: abd\r\n\r\n", false},
        {"longer value", line + "X-Key: abcd\r\n\r\n", false},
        {"shorter value", line + "X-Key: ab\r\n\r\n", false},
        {"longer name", line + "X-Key2: abc\r\n\r\n", false},
        {"in another header's value", line + "A: X-Key: abc\r\n\r\n", false},
        {"in the request line", "GET /X-Key: abc HTTP/1.1\r\n\r\n", false},
        {"no line break at all", "X-Key: abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CappedHttpServer::headHasHeader(c.head, "X-Key", "abc"), c.found) << c.name;
    }
}

// A client that trickles its head (a short header line every 100 ms, well inside any per-read limit) is
// closed at the head's deadline instead of holding a worker until it reaches the size cap.
TEST_F(WebServiceTest, TricklingClientIsClosedAtTheHeadDeadline) {
    const int fd = connectTo(service.port());
    ASSERT_GE(fd, 0);
    const std::string start = "GET /app/weben/ HTTP/1.1\r\nHost: " + host + "\r\n";
    ASSERT_GT(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), 0);
    const auto before = std::chrono::steady_clock::now();
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) { // at most 10 s
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        closed = ::send(fd, "X-A: b\r\n", 8, MSG_NOSIGNAL) < 0;
        pollfd entry{fd, POLLIN, 0};
        char byte;
        closed = closed || (::poll(&entry, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0);
    }
    const auto took = std::chrono::steady_clock::now() - before;
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(took, std::chrono::milliseconds(CappedHttpServer::kHeadDeadlineMs + 1500));
}

// Hostile local clients, kept up for as long as it lives: `slow` that send a header line every half
// second (reconnecting when dropped) and `idle` connections that say nothing (reopened when dropped).
class Flood {
public:
    Flood(quint16 port, int slow, int idle) : port(port) {
        for (int i = 0; i < idle; ++i) {
            idleFds.push_back(connectTo(port));
        }
        threads.emplace_back([this] { keepIdle(); });
        for (int i = 0; i < slow; ++i) {
            threads.emplace_back([this] { trickle(); });
        }
    }
    ~Flood() {
        stop.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const int fd : idleFds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

private:
    void keepIdle() {
        std::vector<pollfd> fds;
        while (!stop.load()) {
            fds.clear();
            for (const int fd : idleFds) {
                fds.push_back({fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            for (std::size_t i = 0; i < fds.size(); ++i) {
                char buffer[256];
                if (fds[i].revents != 0 && ::recv(idleFds[i], buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                    ::close(idleFds[i]);
                    idleFds[i] = connectTo(port);
                }
            }
        }
    }

    void trickle() {
        while (!stop.load()) {
            const int fd = connectTo(port);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            const std::string start = "GET /app/weben/ HTTP/1.1\r\n";
            bool open = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0;
            while (open && !stop.load()) {
                for (int i = 0; i < 10 && !stop.load(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                open = ::send(fd, "X-A: b\r\n", 8, MSG_NOSIGNAL) > 0;
            }
            ::close(fd);
        }
    }

    quint16 port;
    std::atomic<bool> stop{false};
    std::vector<int> idleFds;
    std::vector<std::thread> threads;
};

struct FloodCase {
    const char* name;
    int slow;
    int idle;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.name;
}

class PaneUnderFlood : public WebServiceTest, public testing::WithParamInterface<FloodCase> {};

// The pane's lookups while hostile local clients hold connections: answered at once (the bound is the
// one the pane needs to feel immediate, far above what an unloaded service takes).
TEST_P(PaneUnderFlood, LookupsStayFast) {
    const FloodCase& c = GetParam();
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t needed = 2 * static_cast<rlim_t>(c.idle + c.slow) + 256;
    if (limit.rlim_cur < needed && limit.rlim_max >= needed) {
        limit.rlim_cur = needed;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::string lookupRequest = get(lookup("https://example.org/?q=1"), host,
                                          "X-Kodeon-Pane: " + service.paneKey().toStdString() + "\r\n");
    std::vector<double> ms;
    {
        Flood flood(service.port(), c.slow, c.idle);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the slow ones have started
        for (int i = 0; i < 200; ++i) {
            const auto before = std::chrono::steady_clock::now();
            const Reply reply = sendRequest(service.port(), lookupRequest);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
            ASSERT_EQ(reply.status, 200) << "lookup " << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Clients without the key are still answered.
        EXPECT_EQ(sendRequest(service.port(), get(lookup("x"), host)).status, 200);
    }
    std::sort(ms.begin(), ms.end());
    const double p50 = ms[ms.size() / 2];
    const double p99 = ms[ms.size() * 99 / 100];
    std::printf("%s: pane lookup p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", c.name, p50, p99, ms.back());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // (Instrumented, the poll loop over a thousand connections is many times slower; what must not happen
    // there either is the stall of a full queue: a second for SYN retransmission, or a held worker.)
    EXPECT_LE(p99, 500.0);
#else
    EXPECT_LE(p99, 50.0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Flood, PaneUnderFlood,
                         testing::Values(FloodCase{"4 slow and 200 idle", 4, 200},
                                         FloodCase{"4 slow and 1000 idle", 4, 1000},
                                         FloodCase{"4 slow and 1500 idle, past the cap", 4, 1500}),
                         [](const testing::TestParamInfo<FloodCase>& info) {
                             return std::to_string(info.param.slow) + "Slow" +
                                    std::to_string(info.param.idle) + "Idle";
                         });

} // namespace
} // namespace kodeon
