// The built-in web service's pages as the browser pane shows them: loaded into a Qt WebEngine page from the
// running service, so the browser's own Host header, the content security policy and the served style
// sheet and script meet for real.

#include "app/web/WebService.h"
#include "tests/support/XvfbDisplay.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kodeon {
namespace {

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

    bool load(const QString& url) {
        bool finished = false;
        bool ok = false;
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool success) {
            finished = true;
            ok = success;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        page.load(QUrl(url));
        loop.exec();
        return finished && ok;
    }

    QVariant run(const QString& script) {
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

} // namespace
} // namespace kodeon
