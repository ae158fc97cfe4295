// The threads of the program at once: the streaming thread feeds frames through the frame callback while
// a second thread copies the last accepted text (the manual send) and a third changes the settings (the
// dialogs), saving them now and then. Run under ThreadSanitizer by `scripts/test.sh --tsan`, which must
// report nothing; here it checks that no copy of the last text is ever torn.

#include "delivery/ResultDelivery.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kodeon {
namespace {

// Delivery as the streaming thread runs it: it reads the receiving window's title, then hands on the text.
class TitleReadingDelivery : public ResultDelivery {
public:
    explicit TitleReadingDelivery(const ScanSettings& settings) : settings_(settings) {}
    void sendByKeys(DecodedText text) noexcept override { record(text); }
    void sendByMessage(DecodedText text) noexcept override { record(text); }

    std::vector<std::string> texts; // streaming thread only until it has been joined
    std::vector<std::string> titles;

private:
    void record(const DecodedText& text) {
        titles.push_back(settings_.getReceiveAppName());
        texts.emplace_back(text.bytes());
    }
    const ScanSettings& settings_;
};

TEST(ThreadStress, StreamingCopyingAndSettingsAtOnce) {
    const std::vector<std::string> words = {"ALPHA 1", "BRAVO 22", "CHARLIE 333"};
    std::vector<std::vector<unsigned char>> frames;
    for (const std::string& word : words) {
        const auto symbol = test::encodeSymbol(word, 2, 'M', test::Mode::Alphanumeric);
        ASSERT_TRUE(symbol);
        frames.push_back(test::toFrame(test::renderPicture(*symbol, {.moduleSize = 6})));
    }
    const std::vector<std::string> titles = {"Kodeon", "A rather longer window title for the copy to take"};

    test::ScratchDirectory scratch;
    ScanSettings settings(scratch.directory());
    settings.loadSettings();
    TitleReadingDelivery delivery(settings);
    CSampleGrabberCB callback(settings);
    callback.setDelivery(&delivery);

    std::atomic<bool> streaming{true};
    std::atomic<int> copies{0};
    std::atomic<int> tornCopies{0};
    std::thread copier([&] {
        while (streaming.load()) {
            const DecodedText text = callback.copyLastText();
            copies.fetch_add(1);
            if (text.reportedLength() <= 0) {
                continue;
            }
            bool known = false;
            for (const std::string& word : words) {
                known = known ||
                        (text.bytes() == word && text.reportedLength() == static_cast<int>(word.size()) + 3);
            }
            if (!known) {
                tornCopies.fetch_add(1);
            }
        }
    });
    std::thread dialogs([&] {
        constexpr int kSpeeds[] = {1, 2, 3};
        constexpr int kDelays[] = {0, 10};
        for (int i = 0; streaming.load(); ++i) {
            settings.setScanSpeed(kSpeeds[i % 3]);
            settings.setScanDelay(kDelays[i % 2]);
            settings.setInputMode(i % 2 == 0 ? MODE_INPUT_WINMESSAGE : MODE_INPUT_KEYPRESS);
            settings.setReceiveAppName(titles[static_cast<std::size_t>(i) % titles.size()]);
            if (i % 16 == 0) {
                settings.saveSettings();
            }
            std::this_thread::yield();
        }
    });

    constexpr int kFrames = 120;
    for (int i = 0; i < kFrames; ++i) {
        const auto& frame = frames[static_cast<std::size_t>(i / 4) % frames.size()];
        EXPECT_EQ(callback.BufferCB(i / 30.0, const_cast<unsigned char*>(frame.data()),
                                    static_cast<long>(frame.size())),
                  S_OK);
    }
    // On a loaded machine the copier may not have been scheduled while the frames went through: give it a
    // bounded while to copy at least once before the streaming ends.
    for (int waited = 0; copies.load() == 0 && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    streaming.store(false);
    copier.join();
    dialogs.join();

    EXPECT_EQ(tornCopies.load(), 0) << "of " << copies.load() << " copies";
    EXPECT_GT(copies.load(), 0);
    ASSERT_FALSE(delivery.texts.empty());
    for (std::size_t i = 0; i < delivery.texts.size(); ++i) {
        EXPECT_NE(std::find(words.begin(), words.end(), delivery.texts[i]), words.end()) << delivery.texts[i];
        EXPECT_NE(std::find(titles.begin(), titles.end(), delivery.titles[i]), titles.end())
            << delivery.titles[i];
    }
    // The file saved last holds one whole record.
    ScanSettings reloaded(scratch.directory());
    reloaded.loadSettings();
    EXPECT_NE(reloaded.getScanSpeed(), kUnknownCode);
    EXPECT_NE(reloaded.getScanDelay(), kUnknownCode);
}

} // namespace
} // namespace kodeon
