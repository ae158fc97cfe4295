#include "app/SequenceStatus.h"

#include "WindowTestSupport.h"
#include "app/dialogs/Translations.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace kodeon {
namespace {

SequenceCollector::Result resultOf(SequenceCollector::Outcome outcome, int position, int total) {
    SequenceCollector::Result result;
    result.outcome = outcome;
    result.header = SequenceHeader{position, total, 0x5A};
    result.joinedBytes = 70000;
    return result;
}

// Each new part of a sequence, told on the streaming thread, reaches the status bar as "part 2 of 3 read"
// (its English entry); a refused sequence gets its own line; a joined one none (it is shown as a result).
TEST(SequenceStatusTest, NewPartsAndRefusalsAreShownInTheStatusBar) {
    using Outcome = SequenceCollector::Outcome;
    ASSERT_TRUE(installTranslations(*QCoreApplication::instance(), UiLanguage::English));
    auto window = std::make_unique<QMainWindow>();
    window->statusBar()->showMessage(QStringLiteral("ready"));
    window->show();
    const CSampleGrabberCB::SequenceObserver observer = SequenceStatus::toStatusBar(window->statusBar());
    const auto shown = [&](const SequenceCollector::Result& result) {
        window->statusBar()->showMessage(QStringLiteral("ready"));
        std::thread([&] { observer(result); }).join();
        test::waitUntil([&] { return window->statusBar()->currentMessage() != QLatin1String("ready"); },
                        std::chrono::milliseconds(200));
        return window->statusBar()->currentMessage();
    };
    EXPECT_EQ(shown(resultOf(Outcome::NewPart, 2, 3)), QStringLiteral("part 2 of 3 read"));
    EXPECT_TRUE(shown(resultOf(Outcome::TooLong, 16, 16)).contains(QLatin1String("70000")));
    EXPECT_TRUE(shown(resultOf(Outcome::WrongParity, 2, 2)).contains(QLatin1String("parity")));
    EXPECT_EQ(shown(resultOf(Outcome::Joined, 3, 3)), QLatin1String("ready"));

    installTranslations(*QCoreApplication::instance(), UiLanguage::Source);
    EXPECT_EQ(SequenceStatus::statusLine(resultOf(Outcome::NewPart, 2, 3)),
              QStringLiteral("已读取第 2 部分，共 3 部分"));
    std::thread([&] { observer(resultOf(Outcome::NewPart, 1, 3)); }).join();
    window.reset();
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100)); // the queued line finds no bar
}

} // namespace
} // namespace kodeon
