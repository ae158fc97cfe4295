// The whole program in the test process: a GStreamer source of rendered symbol frames as the camera,
// the engine, delivery by copy-data message to the window titled "Kodeon", the address bar and the
// browser pane on the built-in service. The texts point at 127.0.0.1 only.

#include "WindowTestSupport.h"
#include "app/CKodeonApp.h"
#include "app/CKodeonView.h"
#include "app/CMainFrame.h"
#include "app/KodeonPage.h"
#include "decode/DecodedText.h"
#include "platform/x11/X11WindowSystem.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <thread>

namespace kodeon {
namespace {

using test::waitUntil;

TEST(EndToEndTest, AScannedTextLandsInTheAddressBarAndOpensItsLookupPage) {
    test::ScratchDirectory dir;
    const std::string frames =
        test::writeSymbolFrames(dir, {"KODEON E2E 127.0.0.1", "http://127.0.0.1:59999/e2e"});
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);

    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText = test::symbolFramesSource(frames, 2);
    CKodeonApp app(settings, callback, options);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.mainFrame();
    QList<QUrl> accepted;
    QObject::connect(frame.browserView()->kodeonPage(), &KodeonPage::navigationAccepted,
                     [&](const QUrl& url) { accepted.append(url); });
    EXPECT_EQ(app.captureResult(), 0);

    EXPECT_TRUE(waitUntil([&] {
        return frame.addressEdit()->text() == QStringLiteral("KODEON E2E 127.0.0.1");
    })) << frame.addressEdit()->text().toStdString();
    const QString lookup =
        QStringLiteral("http://") + app.serviceHost() +
        QStringLiteral("/zt300/qrRouterAction.do?lan=en&ver=P131E&input=KODEON%20E2E%20127.0.0.1");
    EXPECT_TRUE(waitUntil([&] { return QUrl::toStringList(accepted, QUrl::FullyEncoded).contains(lookup); }))
        << QUrl::toStringList(accepted).join(u' ').toStdString();

    // The second picture is a web address and opens as it stands.
    EXPECT_TRUE(waitUntil(
        [&] { return frame.addressEdit()->text() == QStringLiteral("http://127.0.0.1:59999/e2e"); }));
    EXPECT_TRUE(waitUntil([&] {
        return QUrl::toStringList(accepted).contains(QStringLiteral("http://127.0.0.1:59999/e2e"));
    })) << QUrl::toStringList(accepted).join(u' ').toStdString();

    // Scanning off and on again while frames may still be arriving: the window goes on working.
    frame.scanButton()->click();
    frame.scanButton()->click();
    EXPECT_EQ(frame.scanButton()->text(), QStringLiteral("scan - OFF"));
    frame.close();
}

// "AB CD": upper-case hex, one pair a byte, as the lookup page shows bytes that are not UTF-8.
QString hexOf(const std::string& bytes) {
    QStringList pairs;
    for (const char b : bytes) {
        pairs << QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    return pairs.join(u' ');
}

QString pageText(QWebEngineView& view, const QString& selector) {
    QString text;
    bool done = false;
    view.page()->runJavaScript(QStringLiteral("document.querySelector('%1').textContent").arg(selector),
                               [&](const QVariant& v) {
                                   text = v.toString();
                                   done = true;
                               });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return text;
}

// Texts of the largest symbols, whose lookup addresses would be longer than the service reads, travel as
// delivery sends them (a copy-data message with the segment map and three NULs) to the window of the
// running program, fill the address bar whole and show on the page with every byte as it was sent.
TEST(EndToEndTest, ALongTextReachesTheAddressBarAndItsPageWhole) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText = "videotestsrc pattern=black num-buffers=2";
    CKodeonApp app(settings, callback, options);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.mainFrame();

    // 2,953 bytes of 8-bit data (8,859 characters of %XX), and 1,817 Kanji in Shift JIS whose second
    // bytes all need an escape (10,902 characters).
    std::string binary;
    for (int i = 0; i < 2953; ++i) {
        binary += static_cast<char>(0x80 + i % 0x80);
    }
    std::string kanji;
    for (int lead = 0x89; kanji.size() < 2 * 1817; ++lead) {
        for (int trail = 0x80; trail <= 0xFC && kanji.size() < 2 * 1817; ++trail) {
            kanji += static_cast<char>(lead);
            kanji += static_cast<char>(trail);
        }
    }
    struct Case {
        const char* name;
        std::string bytes;
        SegmentMode mode;
        qsizetype characters;
    };
    X11WindowSystem windows;
    const WindowId target = windows.findTopLevelWindow("Kodeon");
    ASSERT_EQ(target, static_cast<WindowId>(frame.winId()));
    for (const Case& c :
         {Case{"8-bit", binary, SegmentMode::Byte, 2953}, Case{"Kanji", kanji, SegmentMode::Kanji, 1817}}) {
        const CopyDataSegment segment{static_cast<std::uint32_t>(c.mode), 0,
                                      static_cast<std::uint32_t>(c.bytes.size()), -1};
        bool heldPageLoaded = false;
        const auto loading =
            QObject::connect(frame.browserView(), &QWebEngineView::loadFinished, [&](bool ok) {
                heldPageLoaded =
                    ok && frame.browserView()->url().path().startsWith(QStringLiteral("/app/held/"));
            });
        SendResult result = SendResult::NoWindow;
        std::thread sender([&] {
            result = windows.sendCopyData(target, c.bytes + std::string(3, '\0'), std::chrono::seconds(10),
                                          {&segment, 1});
        });
        const bool received = waitUntil([&] { return frame.addressBytes().toStdString() == c.bytes; });
        sender.join();
        ASSERT_TRUE(received) << c.name;
        EXPECT_EQ(result, SendResult::Delivered) << c.name;
        EXPECT_EQ(frame.addressEdit()->text().size(), c.characters) << c.name;

        const bool loaded = waitUntil([&] { return heldPageLoaded; });
        QObject::disconnect(loading);
        ASSERT_TRUE(loaded) << c.name << ": " << frame.browserView()->url().toString().toStdString();
        EXPECT_EQ(pageText(*frame.browserView(), QStringLiteral("code.bytes")), hexOf(c.bytes)) << c.name;
        if (c.mode == SegmentMode::Kanji) {
            // The page's CP932 reading and the address bar's reading by the segment map agree.
            EXPECT_EQ(pageText(*frame.browserView(), QStringLiteral("#text")), frame.addressEdit()->text());
        }
        // "go" opens the same held page again: the same bytes keep their name.
        const QUrl page = frame.browserView()->url();
        frame.go();
        EXPECT_TRUE(test::waitForPage(*frame.browserView(), [&](const QUrl& u) { return u == page; }));
        EXPECT_EQ(frame.addressBytes().toStdString(), c.bytes) << c.name;
    }
    frame.close();
}


// With CopyToClipboard on, each accepted result goes to the clipboard as text for people, and the start
// page in the pane lists them, newest first, with links to their lookup pages.
TEST(EndToEndTest, AcceptedResultsGoToTheClipboardAndTheRecentScans) {
    test::ScratchDirectory dir;
    const std::string frames = test::writeSymbolFrames(dir, {"KODEON RECENT ONE", "KODEON RECENT TWO"});
    test::ScratchDirectory::write(dir.file("KodeonConfig.ini"), "[KodeonConfig.ini]\nCopyToClipboard=on\n");
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText = test::symbolFramesSource(frames, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CKodeonApp app(settings, callback, options);
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.mainFrame();

    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == "KODEON RECENT TWO"; }))
        << QGuiApplication::clipboard()->text().toStdString();
    // The pane has opened the second result's lookup page; then the start page.
    EXPECT_TRUE(waitUntil([&] {
        return frame.browserView()
                   ->url()
                   .toString(QUrl::FullyEncoded)
                   .endsWith("input=KODEON%20RECENT%20TWO") &&
               !frame.browserView()->page()->isLoading();
    }));
    frame.browserView()->navigate(QUrl("http://" + app.serviceHost() + "/app/weben/"));
    ASSERT_TRUE(
        test::waitForPage(*frame.browserView(), [](const QUrl& url) { return url.path() == "/app/weben/"; }));
    QString list;
    frame.browserView()->page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('ol.recent a')).map(a => a.textContent + ' ' + "
                       "a.getAttribute('href')).join('|')"),
        [&](const QVariant& value) { list = value.toString(); });
    ASSERT_TRUE(waitUntil([&] { return !list.isEmpty(); }));
    // Newest first; the first text may have been accepted again once its repeat block ran out.
    const QStringList entries = list.split(u'|');
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.front().toStdString(),
              "KODEON RECENT TWO /zt300/qrRouterAction.do?lan=en&ver=P131E&input=KODEON%20RECENT%20TWO");
    EXPECT_EQ(entries.back().toStdString(),
              "KODEON RECENT ONE /zt300/qrRouterAction.do?lan=en&ver=P131E&input=KODEON%20RECENT%20ONE");
    frame.close();
}

// A source that comes to its end (a clip, a finite test source) is not reported as a running camera: the
// start page says it has ended and no longer invites to hold a code in front of it.
TEST(EndToEndTest, TheStartPageTellsThatASourceHasEnded) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText = "videotestsrc pattern=black num-buffers=2 ! video/x-raw,width=640,height=480";
    CKodeonApp app(settings, callback, options);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(waitUntil([&] { return !app.startPageStatus().cameraRunning; }));
    EXPECT_EQ(app.startPageStatus().camera.toStdString(), "The source has ended");
    app.mainFrame()->close();
}
} // namespace

} // namespace kodeon
