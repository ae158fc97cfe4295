#include "tests/scan/ScanFixtures.h"
#include "tests/support/Recorders.h"

#include <gtest/gtest.h>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using test::RecordingCallback;

// Feeds `frames` frames and returns the numbers (from 1) of the frames that were scanned.
std::vector<int> scannedFrames(RecordingCallback& callback, int frames) {
    static std::vector<unsigned char> frame = test::uniformFrame(255, 255, 255);
    std::vector<int> scanned;
    for (int i = 1; i <= frames; ++i) {
        const std::size_t before = callback.images.size();
        EXPECT_EQ(callback.BufferCB(i / 30.0, frame.data(), static_cast<long>(frame.size())), S_OK);
        if (callback.images.size() != before) {
            scanned.push_back(i);
        }
    }
    return scanned;
}

struct ThrottleCase {
    const char* name;
    int speed;
    int delay;
    int frames;
    std::vector<int> scanned;
};

void PrintTo(const ThrottleCase& c, std::ostream* os) {
    *os << c.name;
}

class ThrottleFromStart : public testing::TestWithParam<ThrottleCase> {};

TEST_P(ThrottleFromStart, ScansEverySpeedthFrame) {
    const ThrottleCase& c = GetParam();
    ScanSettings settings(std::string{});
    settings.setScanSpeed(c.speed);
    settings.setScanDelay(c.delay);
    RecordingCallback callback(settings);
    EXPECT_EQ(scannedFrames(callback, c.frames), c.scanned);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ThrottleFromStart,
    testing::Values(ThrottleCase{"Speed1", 1, 0, 5, {1, 2, 3, 4, 5}},
                    ThrottleCase{"Speed2", 2, 0, 7, {1, 3, 5, 7}},
                    ThrottleCase{"Speed3", 3, 0, 11, {2, 5, 8, 11}},
                    ThrottleCase{"Speed6", 6, 0, 17, {5, 11, 17}},
                    ThrottleCase{"Speed10", 10, 0, 29, {9, 19, 29}},
                    // pauseCount starts at 10: with delay 20 it is already past halfDelay.
                    ThrottleCase{"Delay20", 1, 20, 3, {1, 2, 3}},
                    // With delay 60 the first scan waits until pauseCount reaches 30.
                    ThrottleCase{"Delay60", 1, 60, 22, {20, 21, 22}},
                    ThrottleCase{"Speed3Delay60", 3, 60, 26, {20, 23, 26}},
                    // The settings store's value for an unreadable entry behaves like speed 1, delay 0.
                    ThrottleCase{"Unreadable", -1, -1, 4, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<ThrottleCase>& info) { return std::string(info.param.name); });

TEST(Throttle, PausesAndBlocksRepeatsAfterAcceptedResult) {
    ScanSettings settings(std::string{});
    settings.setScanDelay(20);
    RecordingCallback callback(settings);
    callback.onImage = [](RecordingCallback& self) {
        if (self.images.size() == 1) {
            self.startPause(); // the first scanned frame is accepted
        }
    };
    // The next 9 frames are not scanned, the 10th is.
    EXPECT_EQ(scannedFrames(callback, 13), (std::vector<int>{1, 11, 12, 13}));
    EXPECT_EQ(callback.getPauseCount(), 11); // capped at halfDelay + 1
    // The same text is blocked until repeatCount reaches the delay, 20 frames after the acceptance.
    EXPECT_EQ(callback.getRepeatCount(), 12);
    scannedFrames(callback, 7);
    EXPECT_EQ(callback.getRepeatCount(), 19);
    scannedFrames(callback, 1);
    EXPECT_EQ(callback.getRepeatCount(), 20);
    scannedFrames(callback, 5);
    EXPECT_EQ(callback.getRepeatCount(), 20);
}

TEST(Throttle, SpeedThreeAfterAcceptedResult) {
    ScanSettings settings(std::string{});
    settings.setScanSpeed(3);
    settings.setScanDelay(10);
    RecordingCallback callback(settings);
    callback.onImage = [](RecordingCallback& self) {
        if (self.images.size() == 1) {
            self.startPause();
        }
    };
    // First scan at frame 2; pause of 5 frames; frameCount has reached 3 by then.
    EXPECT_EQ(scannedFrames(callback, 13), (std::vector<int>{2, 7, 10, 13}));
}

TEST(Throttle, SettingsChangeTakesEffectFromNextFrame) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    EXPECT_EQ(scannedFrames(callback, 2), (std::vector<int>{1, 2}));
    settings.setScanSpeed(3);
    settings.setScanDelay(10);
    EXPECT_EQ(scannedFrames(callback, 3), (std::vector<int>{3}));
    EXPECT_EQ(callback.frameSpeed(), 3);
    EXPECT_EQ(callback.frameDelay(), 10);
}

TEST(Throttle, NullBufferTouchesNothing) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    EXPECT_EQ(callback.BufferCB(0.0, nullptr, CSampleGrabberCB::kFrameBytes), E_POINTER);
    EXPECT_EQ(callback.getFrameCount(), 1);
    EXPECT_EQ(callback.getPauseCount(), 10);
    EXPECT_EQ(callback.getRepeatCount(), 20);
    EXPECT_TRUE(callback.images.empty());
}

TEST(Throttle, ShortBufferCountsButIsNotScanned) {
    ScanSettings settings(std::string{});
    settings.setScanDelay(60);
    RecordingCallback callback(settings);
    std::vector<unsigned char> small(100, 0);
    EXPECT_EQ(callback.BufferCB(0.0, small.data(), 100), S_OK);
    EXPECT_EQ(callback.getFrameCount(), 2);
    EXPECT_EQ(callback.getPauseCount(), 11);
    EXPECT_EQ(callback.getRepeatCount(), 21);
    settings.setScanDelay(0);
    EXPECT_EQ(callback.BufferCB(0.0, small.data(), 100), S_OK); // let through, then dropped
    EXPECT_EQ(callback.getFrameCount(), 0);
    std::vector<unsigned char> almost(CSampleGrabberCB::kFrameBytes - 1, 0);
    EXPECT_EQ(callback.BufferCB(0.0, almost.data(), static_cast<long>(almost.size())), S_OK);
    EXPECT_EQ(callback.BufferCB(0.0, almost.data(), -1), S_OK);
    EXPECT_TRUE(callback.images.empty());
}

TEST(Throttle, FailureInsideFrameIsContained) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    callback.onImage = [](RecordingCallback& self) {
        if (self.images.size() == 1) {
            throw std::bad_alloc();
        }
    };
    EXPECT_EQ(scannedFrames(callback, 3), (std::vector<int>{1, 2, 3}));
}

TEST(SampleGrabberCallback, ComponentSlots) {
    ScanSettings settings(std::string{});
    CSampleGrabberCB callback(settings);
    for (const IID& iid : {IID_ISampleGrabberCB, IID_IUnknown}) {
        void* out = nullptr;
        EXPECT_EQ(callback.QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&callback));
    }
    IID other = IID_IUnknown;
    other.Data4[7] = 0x47;
    void* untouched = &settings;
    EXPECT_EQ(callback.QueryInterface(other, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &settings);
    EXPECT_EQ(callback.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(callback.AddRef(), 2u);
    EXPECT_EQ(callback.Release(), 1u);
    EXPECT_EQ(callback.SampleCB(0.0, nullptr), S_OK);
    // The real platform's result codes.
    EXPECT_EQ(static_cast<std::uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
}

TEST(SampleGrabberCallback, ProcessInstanceAndConnectedSize) {
    CSampleGrabberCB& callback = CSampleGrabberCB::instance();
    EXPECT_EQ(&callback, &CSampleGrabberCB::instance());
    EXPECT_EQ(callback.getFrameCount(), 1);
    EXPECT_EQ(callback.getPauseCount(), 10);
    EXPECT_EQ(callback.getRepeatCount(), 20);
    callback.setConnectedSize(640, 480);
    EXPECT_EQ(callback.getConnectedWidth(), 640);
    EXPECT_EQ(callback.getConnectedHeight(), 480);
}

TEST(SampleGrabberCallback, LastTextIsCopiedUnderItsLock) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    EXPECT_TRUE(callback.copyLastText().empty());

    callback.rememberText(DecodedText::fromBytes("AB"));
    EXPECT_EQ(callback.copyLastText().reportedLength(), 5);
    EXPECT_EQ(callback.copyLastText().bytes(), "AB");

    // Kept whole, longer than any text the engine's own decoder makes.
    const std::string longText(600, 'x');
    callback.rememberText(DecodedText::fromBytes(longText));
    EXPECT_EQ(callback.copyLastText().reportedLength(), 603);
    EXPECT_EQ(callback.copyLastText().bytes(), longText);
    EXPECT_TRUE(callback.copyLastText().sameText(callback.getLastText()));
}

// The repeat test compares whole texts: two long texts that differ only near their ends are different
// results; the same text again within the delay is a repeat; " " and the empty text are never accepted.
TEST(SampleGrabberCallback, RepeatTestComparesWholeTexts) {
    ScanSettings settings(std::string{});
    settings.setScanDelay(20);
    RecordingCallback callback(settings);
    test::RecordingDelivery delivery;
    callback.setDelivery(&delivery);
    const std::vector<unsigned char> white = test::uniformFrame(255, 255, 255);
    callback.BufferCB(0.0, const_cast<unsigned char*>(white.data()), static_cast<long>(white.size()));

    std::string first(700, 'x');
    std::string second = first;
    second[690] = 'y';
    callback.handleResult(DecodedText());
    callback.handleResult(DecodedText(" ", 3));
    callback.handleResult(DecodedText::fromBytes(" "));
    callback.handleResult(DecodedText::fromBytes(first));
    callback.handleResult(DecodedText::fromBytes(second));
    callback.handleResult(DecodedText::fromBytes(second));
    ASSERT_EQ(delivery.sent.size(), 2u);
    EXPECT_EQ(delivery.sent[0].decoded(), first);
    EXPECT_EQ(delivery.sent[1].decoded(), second);
    EXPECT_EQ(delivery.sent[1].length, 703);
    EXPECT_EQ(callback.copyLastText().bytes(), second);
}

} // namespace
} // namespace kodeon
