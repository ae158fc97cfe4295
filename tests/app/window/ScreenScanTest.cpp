// The screen-scan command on the test run's Xvfb: codes drawn in a window of kodeon_code_window that the
// maximized main window covers, so that they can be read only when the program leaves its own windows out.

#include "WindowTestSupport.h"
#include "app/AddressRouter.h"
#include "app/CKodeonView.h"
#include "app/CMainFrame.h"
#include "app/ScreenCodesList.h"
#include "app/web/WebService.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/support/ScratchDirectory.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using test::waitForPage;
using test::waitUntil;

// Both texts are plain ASCII, so the Latin-1 strings and the raw bytes compared below agree, and
// ONE sorts before TWO, which the sorted comparison in the list test relies on.
constexpr const char* kFirst = "SCREEN CODE ONE";
constexpr const char* kSecond = "SCREEN CODE TWO";

class ScreenScanTest : public testing::Test {
protected:
    // The host is read only after the service has started, and a failed start ends the test before
    // its body runs. The frame also gets a pointer to the held texts inside the service, so the
    // service has to outlive it.
    void SetUp() override {
        ASSERT_TRUE(service.start());
        frame = std::make_unique<CMainFrame>(settings, callback);
        frame->setServiceHost(service.host());
        frame->setHeldTexts(&service.heldTexts());
    }

    // The code window (none without texts) under the main window.
    void showCodesUnderTheWindow(const std::vector<std::string>& texts) {
        if (!texts.empty()) {
            std::vector<std::string> argv{KODEON_CODE_WINDOW, "300", "400", "3", "--below"};
            argv.insert(argv.end(), texts.begin(), texts.end());
            codes = std::make_unique<test::ChildProcess>(argv);
            // Waits up to 10 seconds for the child's ready line before the main window is shown,
            // so the codes are already on the screen when it covers them.
            const std::optional<std::string> ready = codes->readLine(10s);
            ASSERT_TRUE(ready && ready->starts_with("ready ")) << "the code window did not come up";
        }
        frame->showOnScreen();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        // The start page is loaded before any test attaches its spy, so this first navigation
        // cannot be mistaken for one that the scan causes.
        frame->browserView()->navigate(AddressRouter::startPage(service.host()));
        ASSERT_TRUE(
            waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() == "/app/weben/"; }));
    }

    // Runs the command from its menu item and waits for its end.
    void scanScreen() {
        // The spy is attached before the trigger, so an end signalled while trigger() is still
        // running is counted too.
        QSignalSpy finished(frame->screenScan(), &ScreenScan::finished);
        frame->action(CMainFrame::kIdScanScreen)->trigger();
        ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30s));
    }

    // The expected address comes from the program's own router and the running service's host, so
    // it holds whatever port the service has.
    QString lookupOf(const char* text) const {
        return AddressRouter::route(service.host(), QByteArray(text), nullptr).toString();
    }

    // Members are destroyed in reverse order: the code window's process and the frame go first,
    // then the service, callback and settings that the frame was given, and the directory last.
    test::ScratchDirectory scratch;
    ScanSettings settings{scratch.directory()};
    CSampleGrabberCB callback{settings};
    WebService service;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<test::ChildProcess> codes;
};

TEST_F(ScreenScanTest, ACodeUnderTheWindowOpensInItAndTheWindowComesBack) {
    showCodesUnderTheWindow({kFirst});
    const QAction* action = frame->action(CMainFrame::kIdScanScreen);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("扫描屏幕(&C)"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    QSignalSpy opened(frame.get(), &CMainFrame::opened);
    scanScreen();
    EXPECT_EQ(frame->addressEdit()->text(), QString::fromLatin1(kFirst));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.front().at(0).toUrl().toString(), lookupOf(kFirst));
    // The signal only names the address; this waits until the browser pane has really reached it.
    EXPECT_TRUE(
        waitForPage(*frame->browserView(), [&](const QUrl& u) { return u.toString() == lookupOf(kFirst); }));
    // One code: no list. The window is back, as large as before.
    EXPECT_FALSE(frame->screenCodes()->isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
}

TEST_F(ScreenScanTest, SeveralCodesOpenTheFirstAndOfferTheOthersInAList) {
    showCodesUnderTheWindow({kFirst, kSecond});
    scanScreen();
    ScreenCodesList* list = frame->screenCodes();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }, 5s));
    ASSERT_EQ(list->list()->count(), 2);
    // The order in which two codes are found is not fixed. The address line is therefore compared
    // with whichever entry came first, and only then are the texts sorted for the comparison with
    // both.
    QStringList shown{list->list()->item(0)->text(), list->list()->item(1)->text()};
    EXPECT_EQ(frame->addressEdit()->text(), shown.front());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QString::fromLatin1(kFirst), QString::fromLatin1(kSecond)}));
    EXPECT_EQ(list->list()->currentRow(), 0);

    // Choosing the other entry opens it as "go" does.
    const QString other = list->list()->item(1)->text();
    // A fresh spy after the scan leaves out the automatic opening of the first code, so a count of
    // one means the click alone.
    QSignalSpy opened(frame.get(), &CMainFrame::opened);
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list widget around it.
    const QRect entry = list->list()->visualItemRect(list->list()->item(1));
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, entry.center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(frame->addressEdit()->text(), other);
    EXPECT_EQ(opened.front().at(0).toUrl().toString(), lookupOf(other.toLatin1().constData()));

    QTest::qWait(500); // the pane paints what it loaded
    const QString path = QStringLiteral(KODEON_SCREENSHOT_DIR "/main-window-screen-codes.png");
    EXPECT_TRUE(frame->grab().save(path)) << path.toStdString();
}

TEST_F(ScreenScanTest, AScreenWithoutACodeSaysSoAndOpensNothing) {
    showCodesUnderTheWindow({});
    // A known text in the address line shows that a scan without a result leaves it alone; an
    // empty line could not tell untouched from cleared.
    frame->setAddressBytes("kept");
    QSignalSpy opened(frame.get(), &CMainFrame::opened);
    scanScreen();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("kept"));
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("屏幕上没有找到二维码"));
}

} // namespace
} // namespace kodeon
