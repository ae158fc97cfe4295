// The built-in web service's pages as the browser pane shows them: loaded into a Qt WebEngine page from the
// running service, so the browser's own Host header, the content security policy and the served style
// sheet and script meet for real.

#include "app/KodeonPage.h"
#include "app/PaneKeyInterceptor.h"
#include "app/web/WebService.h"
#include "tests/support/XvfbDisplay.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kodeon {
namespace {

// A request the server holds until the test lets it go.
class HeldRequest {
public:
    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        asked = true;
        changed.wait(guard, [this] { return released; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    bool wasAsked() {
        std::lock_guard<std::mutex> guard(lock);
        return asked;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
};

// Records what the page reports on its console (a refused script or style shows there).
class RecordingPage : public QWebEnginePage {
public:
    QStringList messages;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        messages << message;
    }
};

class PagesInBrowser : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance()) {
            return;
        }
        ASSERT_TRUE(test::useXvfbDisplay()) << "needs the test run's Xvfb";
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (::geteuid() == 0) {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        } else {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        }
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "test_webbrowser";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: the browser's processes are torn down with it.
        application = new QGuiApplication(argc, argv);
    }

    void SetUp() override {
        service.setStatusProvider([] {
            return StartPageStatus{"Running: <USB> camera", "This window", "Kodeon", true};
        });
        ASSERT_TRUE(service.start());
    }

    bool load(const QString& url) { return load(page, url); }

    static bool load(QWebEnginePage& page, const QString& url) {
        return waitForLoad(page, [&] { page.load(QUrl(url)); });
    }

    // Starts something that loads a page and waits (at most 30 s) until it has loaded.
    template <typename Start> static bool waitForLoad(QWebEnginePage& page, Start start) {
        bool finished = false;
        bool ok = false;
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool success) {
            finished = true;
            ok = success;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        start();
        loop.exec();
        return finished && ok;
    }

    QVariant run(const QString& script) { return run(page, script); }

    static QVariant run(QWebEnginePage& page, const QString& script) {
        QVariant result;
        QEventLoop loop;
        page.runJavaScript(script, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    void pause(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static QGuiApplication* application;
    WebService service;
    RecordingPage page;
};

QGuiApplication* PagesInBrowser::application = nullptr;

TEST_F(PagesInBrowser, StartPageLoadsWithItsStyleAndStatus) {
    ASSERT_TRUE(load(service.startPageUrl()));
    EXPECT_EQ(page.title().toStdString(), "Kodeon");
    // The style sheet applied (the cards' rounded corners), the status text shown as text.
    EXPECT_EQ(
        run("getComputedStyle(document.querySelector('.card')).borderTopLeftRadius").toString().toStdString(),
        "10px");
    EXPECT_TRUE(run("document.body.innerText.includes('Running: <USB> camera')").toBool());
    EXPECT_TRUE(page.messages.isEmpty()) << page.messages.join('\n').toStdString();
}

TEST_F(PagesInBrowser, LookupPageShowsHostileTextAsTextAndRunsOnlyItsOwnScript) {
    const QByteArray text =
        "<img src=x onerror=\"document.title='owned'\"><script>document.title='owned'</script>";
    ASSERT_TRUE(load(service.lookupUrl(text)));
    EXPECT_NE(page.title().toStdString(), "owned");
    EXPECT_EQ(run("document.querySelectorAll('img').length").toInt(), 1); // the header's icon
    EXPECT_EQ(run("document.getElementById('text').textContent").toString().toStdString(),
              text.toStdString());

    // The copy button's script (a file of the service, allowed by the policy) answers a press.
    run("document.querySelector('button[data-copy]').click()");
    pause(300);
    EXPECT_NE(run("document.querySelector('button[data-copy]').textContent").toString().toStdString(),
              "Copy");
    for (const QString& message : page.messages) {
        EXPECT_FALSE(message.contains("Content Security Policy")) << message.toStdString();
    }
}

TEST_F(PagesInBrowser, WifiPasswordStaysHiddenUntilAsked) {
    ASSERT_TRUE(load(service.lookupUrl("WIFI:T:WPA;S:Home;P:secret42;;")));
    EXPECT_TRUE(run("document.body.innerText.includes('Home')").toBool());
    EXPECT_FALSE(run("document.body.innerText.includes('secret42')").toBool());
    run("document.querySelectorAll('details.secret').forEach(d => d.open = true)");
    EXPECT_TRUE(run("document.body.innerText.includes('secret42')").toBool());
}

// Who gets the pane's key: the service's exact address, from its own pages or as a top-level GET.
TEST(PaneKeyInterceptor, AddsTheKeyOnlyToTheServicesOwnRequests) {
    const QString host = "127.0.0.1:4711";
    const QUrl own("http://127.0.0.1:4711/app/weben/");
    const QUrl ownOrigin("http://127.0.0.1:4711");
    const QUrl other("http://other.example");
    struct Case {
        const char* name;
        QUrl url;
        QUrl initiator;
        bool mainFrame;
        QByteArray method;
        bool carries;
    };
    const std::vector<Case> cases = {
        {"the pane opens the start page", own, QUrl(), true, "GET", true},
        {"its own page's style sheet", QUrl("http://127.0.0.1:4711/app/static/kodeon.css"), ownOrigin, false,
         "GET", true},
        {"its own Clear button", QUrl("http://127.0.0.1:4711/app/weben/recent/clear"), ownOrigin, true,
         "POST", true},
        {"a link from another site", own, other, true, "GET", true},
        {"another site's form post", QUrl("http://127.0.0.1:4711/app/weben/recent/clear"), other, true,
         "POST", false},
        {"another site's script or image", own, other, false, "GET", false},
        {"another port", QUrl("http://127.0.0.1:4712/app/weben/"), QUrl(), true, "GET", false},
        {"another host name for it", QUrl("http://localhost:4711/app/weben/"), QUrl(), true, "GET", false},
        {"https", QUrl("https://127.0.0.1:4711/app/weben/"), QUrl(), true, "GET", false},
        {"with a user name", QUrl("http://me@127.0.0.1:4711/app/weben/"), QUrl(), true, "GET", false},
        {"another site", QUrl("http://other.example/"), ownOrigin, true, "GET", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaneKeyInterceptor::carriesKey(host, c.url, c.initiator, c.mainFrame, c.method), c.carries)
            << c.name;
    }
    EXPECT_FALSE(PaneKeyInterceptor::carriesKey("", own, QUrl(), true, "GET"));
}

// The pane (a profile with the key interceptor) sees the recent scans and clears them with the button; a
// browser without the key sees none, and another site's page shown in the pane cannot clear them.
TEST_F(PagesInBrowser, PaneSeesAndClearsRecentScansAndNoOtherPageCan) {
    service.addRecentScan("10:00:01", "WIFI:T:WPA;S:Home;P:secret42;;", "WIFI:T:WPA;S:Home;P:secret42;;");
    service.addRecentScan("10:00:02", "<b>bold</b>", "<b>bold</b>");
    QWebEngineProfile profile;
    profile.setUrlRequestInterceptor(
        new PaneKeyInterceptor(service.host(), WebService::kPaneKeyHeader, service.paneKey(), &profile));
    {
        QWebEnginePage pane(&profile);
        ASSERT_TRUE(load(pane, service.startPageUrl()));
        EXPECT_TRUE(run(pane, "document.body.innerText.includes('<b>bold</b>')").toBool());
        EXPECT_TRUE(run(pane, "document.body.innerText.includes('Home')").toBool());
        EXPECT_FALSE(run(pane, "document.body.innerText.includes('secret42')").toBool());
        EXPECT_EQ(run(pane, "document.querySelectorAll('ol.recent li').length").toInt(), 2);
        EXPECT_TRUE(run(pane, "document.querySelector('ol.recent a').getAttribute('href')")
                        .toString()
                        .startsWith("/zt300/qrRouterAction.do?lan=en&ver=P131E&input=%3Cb%3E"));

        // Without the key (the default profile): no list.
        ASSERT_TRUE(load(service.startPageUrl()));
        EXPECT_FALSE(run("document.body.innerText.includes('bold')").toBool());
        EXPECT_EQ(run("document.querySelectorAll('ol.recent').length").toInt(), 0);

        // Another site's page in the pane posts the clear form and fetches the list: both without the key.
        const QString clear = "http://" + service.host() + "/app/weben/recent/clear";
        const QString hostile = "<form method=post action='" + clear + "'></form><script>fetch('" + clear +
                                "', {method: 'POST', mode: 'no-cors'}).finally(() => "
                                "document.forms[0].submit());</script>";
        ASSERT_TRUE(waitForLoad(pane, [&] { pane.setHtml(hostile, QUrl("http://other.example/")); }));
        pause(1500); // the fetch, the form's post and its answer
        ASSERT_TRUE(load(pane, service.startPageUrl()));
        EXPECT_EQ(run(pane, "document.querySelectorAll('ol.recent li').length").toInt(), 2);

        // The pane's own button clears them.
        ASSERT_TRUE(waitForLoad(
            pane, [&] { pane.runJavaScript("document.querySelector('form.clear button').click()"); }))
            << pane.url().toString().toStdString() << "\n"
            << run(pane, "document.body.innerText").toString().toStdString();
        EXPECT_EQ(pane.url().path().toStdString(), "/app/weben/");
        EXPECT_EQ(run(pane, "document.querySelectorAll('ol.recent li').length").toInt(), 0);
        EXPECT_TRUE(run(pane, "document.body.innerText.includes('Nothing has been read')").toBool());
    }
}

// A scanned address opened while the page before it is still loading. The first page keeps loading (an
// image that never comes) and then stops from a script that was blocked in a synchronous request until
// the second page's answer had reached the browser: its stop reaches the browser just before the second
// page is shown, the moment at which the browser's own loadFinished() belongs to the first page only.
TEST_F(PagesInBrowser, EveryPageOpenedWhileAnotherLoadsEndsItsLoad) {
    HeldRequest image;
    HeldRequest script;
    httplib::Server server;
    server.Get("/first", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>First<img src=\"/image\"><script>setTimeout(function() {"
                             "var r = new XMLHttpRequest(); r.open('GET', '/script', false); r.send();"
                             "window.stop(); }, 0);</script></body></html>",
                             "text/html");
    });
    server.Get("/image", [&](const httplib::Request&, httplib::Response& response) {
        image.wait();
        response.set_content("", "image/png");
    });
    server.Get("/script", [&](const httplib::Request&, httplib::Response& response) {
        script.wait();
        response.set_content("", "text/plain");
    });
    std::atomic<bool> secondAsked{false};
    server.Get("/second", [&](const httplib::Request&, httplib::Response& response) {
        secondAsked = true;
        response.set_content("<html><head><title>Second</title></head><body>Second</body></html>",
                             "text/html");
    });
    server.set_keep_alive_max_count(1); // no idle connection keeps stop() waiting
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QWebEngineProfile profile;
    KodeonPage pane(&profile, nullptr);
    std::vector<std::pair<QUrl, bool>> ended;
    QObject::connect(&pane, &KodeonPage::loadEnded,
                     [&](const QUrl& url, bool ok) { ended.emplace_back(url, ok); });
    const auto waitFor = [this](const auto& done) {
        for (int waited = 0; waited < 30000 && !done(); waited += 20) {
            pause(20);
        }
        return done();
    };

    pane.load(QUrl(site + "/first"));
    EXPECT_TRUE(waitFor([&] { return image.wasAsked() && script.wasAsked(); }));
    pane.load(QUrl(site + "/second"));
    EXPECT_TRUE(waitFor([&] { return secondAsked.load(); }));
    pause(1000); // the second page's answer reaches the browser, which waits for the blocked page to show it
    script.release();
    const QUrl second(site + "/second");
    EXPECT_TRUE(waitFor([&] { return !ended.empty() && ended.back().first == second; }));
    EXPECT_EQ(pane.title().toStdString(), "Second");
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.back().first.toString().toStdString(), second.toString().toStdString());
    EXPECT_TRUE(ended.back().second);
    // The first page's end is reported once, as stopped; nothing else.
    EXPECT_LE(ended.size(), 2U);

    image.release();
    server.stop();
    serving.join();
}

} // namespace
} // namespace kodeon
