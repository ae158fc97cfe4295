#include "app/TypingStatus.h"

#include "WindowTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace kodeon {
namespace {

// Delivery tells of a text it stopped typing on its own thread; the line reaches the status bar on the
// user-interface thread, and nothing happens once the window has gone.
TEST(TypingStatusTest, AStoppedTextIsShownInTheStatusBar) {
    auto window = std::make_unique<QMainWindow>();
    window->statusBar()->showMessage(QStringLiteral("ready"));
    window->show();
    const WindowDelivery::StopListener listener = TypingStatus::toStatusBar(window->statusBar());
    const TypingStopped stopped{TypeOutcome::TargetLost, 50, 300};
    std::thread([&] { listener(stopped); }).join();
    ASSERT_TRUE(
        test::waitUntil([&] { return window->statusBar()->currentMessage() != QLatin1String("ready"); }));
    EXPECT_EQ(window->statusBar()->currentMessage(), TypingStatus::statusLine(stopped));
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(QLatin1String("250")));

    std::thread([&] { listener({TypeOutcome::NoWindow, 0, 3}); }).join();
    window.reset();
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100)); // the queued line finds no bar
}

// Where nothing types into the focused native Wayland window, the window system hands the text over on
// delivery's thread: it lands on the clipboard (set on the user-interface thread) and the status bar says
// how to paste it.
TEST(TypingStatusTest, ACopiedTextIsOnTheClipboardAndTheStatusBarSaysHowToPasteIt) {
    auto window = std::make_unique<QMainWindow>();
    window->statusBar()->showMessage(QStringLiteral("ready"));
    window->show();
    const DesktopWindowSystem::Clipboard clipboard = TypingStatus::toClipboard(window->statusBar());
    bool taken = false;
    std::thread([&] { taken = clipboard(U"Grüße 漢字 😀\t"); }).join();
    EXPECT_TRUE(taken);
    ASSERT_TRUE(
        test::waitUntil([&] { return window->statusBar()->currentMessage() != QLatin1String("ready"); }));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("copied: paste with Ctrl+V (Ctrl+Shift+V in a terminal)"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße 漢字 😀\t"));
}

} // namespace
} // namespace kodeon
