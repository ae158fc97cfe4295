// The whole program in the test process: a GStreamer source of rendered symbol frames as the camera,
// the engine, delivery by copy-data message to the window titled "Kodeon", the address bar and the
// browser pane on the built-in service. The texts point at 127.0.0.1 only.

#include "WindowTestSupport.h"
#include "app/CKodeonApp.h"
#include "app/CKodeonView.h"
#include "app/CMainFrame.h"
#include "app/KodeonPage.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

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

} // namespace
} // namespace kodeon
