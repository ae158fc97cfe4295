// An allocation failure anywhere in a scanned frame (binarization, symbol search, sampling, data
// decoding) ends that frame silently: BufferCB answers S_OK, nothing is beeped or delivered, the last
// text and the pause and repeat counters keep their values, nothing leaks (the sanitizer build checks),
// and the next frame is read normally.

#include "tests/e2e/AllocationFailure.h"

#include "tests/e2e/E2eFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

using e2e::AllocationFailure;
using test::Mode;

// Beeping is where an accepted result leaves the frame's work: from there on nothing may fail, since
// delivery cannot report a failure back.
class DisarmingBeeper : public test::RecordingBeeper {
public:
    void beep(int frequencyHz, int durationMs) override {
        AllocationFailure::disarm();
        RecordingBeeper::beep(frequencyHz, durationMs);
    }
};

struct FailureCase {
    const char* name;
    int version;
    char level;
    Mode mode;
    int quarterTurns;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AllocationFailureInFrame : public testing::TestWithParam<FailureCase> {};

TEST_P(AllocationFailureInFrame, EndsTheFrameSilently) {
    const FailureCase& c = GetParam();
    const std::string data = e2e::symbolData(c.mode, e2e::capacity(c.version, c.level, c.mode) / 2, 77);
    const std::string text = e2e::decodedText(data, c.mode);
    const auto symbol = test::encodeSymbol(data, c.version, c.level, c.mode);
    ASSERT_TRUE(symbol.has_value());
    test::Placement placement;
    placement.moduleSize = 5;
    placement.quarterTurns = c.quarterTurns;
    const e2e::Frame frame = e2e::frameOf(*symbol, placement);

    int failures = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        e2e::Scanner scanner(1, 20);
        DisarmingBeeper beeper;
        scanner.callback.setBeeper(&beeper);

        AllocationFailure::failAt(n);
        const HRESULT result = scanner.feed(frame);
        const bool fired = AllocationFailure::fired();
        AllocationFailure::disarm();
        ASSERT_EQ(result, S_OK);
        if (!fired) {
            // The frame made fewer than n + 1 allocations: it was read in full.
            ASSERT_EQ(scanner.decodedTexts(), std::vector<std::string>{text});
            break;
        }
        ++failures;
        EXPECT_TRUE(scanner.delivery.sent.empty());
        EXPECT_TRUE(beeper.tones.empty());
        EXPECT_TRUE(scanner.callback.copyLastText().empty());
        EXPECT_EQ(scanner.callback.getFrameCount(), 0);
        EXPECT_EQ(scanner.callback.getPauseCount(), 11);
        EXPECT_EQ(scanner.callback.getRepeatCount(), 20);

        // The next frame is read as if nothing had happened.
        ASSERT_EQ(scanner.feed(frame), S_OK);
        ASSERT_EQ(scanner.decodedTexts(), std::vector<std::string>{text});
        EXPECT_EQ(beeper.tones.size(), 1u);
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    // The band, the image, the grid, the matrix and the decoder's buffers at the least.
    EXPECT_GE(failures, 5);
}

// Both grid layouts (up to version 6, and versions 7 to 9) and both ends of the data decoding.
INSTANTIATE_TEST_SUITE_P(Symbols, AllocationFailureInFrame,
                         testing::Values(FailureCase{"Version1Numeric", 1, 'L', Mode::Numeric, 0},
                                         FailureCase{"Version4Byte", 4, 'M', Mode::Byte, 1},
                                         FailureCase{"Version8Kanji", 8, 'Q', Mode::Kanji, 2},
                                         FailureCase{"Version9Alphanumeric", 9, 'H', Mode::Alphanumeric, 3}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// A repeat that fails half-way leaves the accepted result alone.
TEST(AllocationFailure, FailedFrameKeepsTheLastAcceptedResult) {
    const auto first = test::encodeSymbol("FIRST", 1, 'M', Mode::Alphanumeric);
    const auto second = test::encodeSymbol("SECOND", 1, 'M', Mode::Alphanumeric);
    ASSERT_TRUE(first && second);
    const e2e::Frame firstFrame = e2e::frameOf(*first, test::Placement{});
    const e2e::Frame secondFrame = e2e::frameOf(*second, test::Placement{});
    e2e::Scanner scanner(1, 20);
    DisarmingBeeper beeper;
    scanner.callback.setBeeper(&beeper);
    ASSERT_EQ(scanner.feed(firstFrame), S_OK);
    for (int i = 0; i < 9; ++i) {
        scanner.feed(secondFrame); // the pause: not scanned
    }
    AllocationFailure::failAt(3);
    EXPECT_EQ(scanner.feed(secondFrame), S_OK); // scanned, and fails
    EXPECT_TRUE(AllocationFailure::fired());
    AllocationFailure::disarm();
    const DecodedText last = scanner.callback.copyLastText();
    EXPECT_EQ(last.reportedLength(), 8);
    EXPECT_EQ(last.bytes(), "FIRST");
    EXPECT_EQ(scanner.callback.getPauseCount(), 10);
    EXPECT_EQ(scanner.callback.getRepeatCount(), 10);
    // Not paused by the failed frame: the very next one is read.
    EXPECT_EQ(scanner.feed(secondFrame), S_OK);
    EXPECT_EQ(scanner.decodedTexts(), (std::vector<std::string>{"FIRST", "SECOND"}));
}

} // namespace
} // namespace kodeon
