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

} // namespace
} // namespace kodeon
