// The tone rendered into a WAV file through the same pipeline the sound device gets.
#include "platform/gstreamer/GstBeeper.h"

#include "tests/support/ScratchDirectory.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

struct Wave {
    int rate = 0;
    std::vector<double> samples; // first channel, -1..1
};

// A PCM WAV file: 16-bit samples of its first channel.
Wave readWave(const std::string& bytes) {
    Wave w;
    std::size_t at = 12;
    int channels = 1, bits = 16;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (id == "fmt ") {
            std::uint16_t c = 0, b = 0;
            std::uint32_t r = 0;
            std::memcpy(&c, bytes.data() + at + 10, 2);
            std::memcpy(&r, bytes.data() + at + 12, 4);
            std::memcpy(&b, bytes.data() + at + 22, 2);
            channels = c;
            w.rate = static_cast<int>(r);
            bits = b;
        } else if (id == "data" && bits == 16) {
            const std::size_t frames = std::min<std::size_t>(size, bytes.size() - at - 8) / (2 * channels);
            for (std::size_t i = 0; i < frames; ++i) {
                std::int16_t v = 0;
                std::memcpy(&v, bytes.data() + at + 8 + i * 2 * channels, 2);
                w.samples.push_back(v / 32768.0);
            }
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

TEST(GstBeeperTest, TheToneIs800HzFor50Ms) {
    test::ScratchDirectory scratch;
    const std::string file = scratch.file("tone.wav");
    {
        GstBeeper beeper("wavenc ! filesink location=" + file);
        const auto start = std::chrono::steady_clock::now();
        beeper.beep(800, 50);
        // The caller waits no longer than the tone (with a little room for scheduling).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        beeper.waitUntilQuiet();
    }
    const Wave w = readWave(test::ScratchDirectory::read(file));
    ASSERT_GT(w.rate, 0);
    const double lengthMs = 1000.0 * static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_NEAR(lengthMs, 50.0, 5.0);
    // Frequency from the first and last rising zero crossings, placed between samples.
    std::vector<double> rising;
    for (std::size_t i = 1; i < w.samples.size(); ++i) {
        if (w.samples[i - 1] < 0 && w.samples[i] >= 0) {
            rising.push_back(static_cast<double>(i - 1) +
                             w.samples[i - 1] / (w.samples[i - 1] - w.samples[i]));
        }
    }
    ASSERT_GE(rising.size(), 10u);
    const double hz = (rising.size() - 1) * w.rate / (rising.back() - rising.front());
    EXPECT_NEAR(hz, 800.0, 5.0);
}

TEST(GstBeeperTest, ASinkThatFailsReturnsAtOnce) {
    // As with no sound device: the pipeline fails, the caller is not held up, the cause is told once.
    testing::internal::CaptureStderr();
    GstBeeper beeper("filesink location=/nonexistent-directory/tone.raw");
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        beeper.beep(800, 50);
        EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        beeper.waitUntilQuiet();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

} // namespace
} // namespace kodeon
