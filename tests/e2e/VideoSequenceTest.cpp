// Video sequences through BufferCB: the throttle, the repeat test, the single-space rule, the beep and
// the dispatch by input mode, all seen from what reaches the beeper and the delivery.

#include "tests/e2e/E2eFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <qrencode.h>
#include <string>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

using e2e::Frame;
using e2e::Scanner;
using test::Mode;
using test::RecordingDelivery;

const std::string kTextA = "https://example.org/a?id=417";
const std::string kTextB = "KODEON-B-2024";

Frame symbolFrame(const std::string& data, Mode mode, int version = 3, char level = 'M') {
    const auto symbol = test::encodeSymbol(data, version, level, mode);
    EXPECT_TRUE(symbol.has_value());
    test::Placement placement;
    placement.moduleSize = 5;
    return symbol ? e2e::frameOf(*symbol, placement) : Frame{};
}

// A symbol holding no segment at all: its data decodes to " ".
Frame emptySymbolFrame() {
    const auto symbol = test::encodeInput(QRinput_new2(1, QR_ECLEVEL_M));
    EXPECT_TRUE(symbol.has_value());
    return symbol ? e2e::frameOf(*symbol, test::Placement{}) : Frame{};
}

const Frame& frameA() {
    static const Frame frame = symbolFrame(kTextA, Mode::Byte);
    return frame;
}
const Frame& frameB() {
    static const Frame frame = symbolFrame(kTextB, Mode::Alphanumeric);
    return frame;
}
const Frame& whiteFrame() {
    static const Frame frame = e2e::frameOf(test::Symbol{}, test::Placement{});
    return frame;
}

struct Delivered {
    int frame; // from 1
    std::string text;
    bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os) {
    *os << "frame " << d.frame << ": \"" << d.text << "\"";
}

// Feeds frameAt(1) .. frameAt(frames) and returns each delivery with the frame that caused it. Every
// delivery must come with exactly one 800 Hz, 50 ms tone.
std::vector<Delivered> play(Scanner& scanner, int frames, const std::function<const Frame&(int)>& frameAt) {
    std::vector<Delivered> delivered;
    for (int i = 1; i <= frames; ++i) {
        EXPECT_EQ(scanner.feed(frameAt(i)), S_OK);
        for (std::size_t k = delivered.size(); k < scanner.delivery.sent.size(); ++k) {
            delivered.push_back({i, scanner.delivery.sent[k].decoded()});
        }
        EXPECT_EQ(scanner.beeper.tones.size(), scanner.delivery.sent.size()) << "after frame " << i;
    }
    for (const auto& tone : scanner.beeper.tones) {
        EXPECT_EQ(tone.frequencyHz, 800);
        EXPECT_EQ(tone.durationMs, 50);
    }
    return delivered;
}

TEST(VideoSequence, HeldSymbolRepeatsEveryDelayFrames) {
    Scanner scanner(1, 20);
    const auto delivered = play(scanner, 70, [](int) -> const Frame& { return frameA(); });
    EXPECT_EQ(delivered, (std::vector<Delivered>{{1, kTextA}, {21, kTextA}, {41, kTextA}, {61, kTextA}}));
}

TEST(VideoSequence, WithoutDelayEveryScannedFrameDelivers) {
    Scanner everyFrame(1, 0);
    EXPECT_EQ(play(everyFrame, 4, [](int) -> const Frame& { return frameA(); }),
              (std::vector<Delivered>{{1, kTextA}, {2, kTextA}, {3, kTextA}, {4, kTextA}}));
    Scanner everyThird(3, 0);
    EXPECT_EQ(play(everyThird, 11, [](int) -> const Frame& { return frameA(); }),
              (std::vector<Delivered>{{2, kTextA}, {5, kTextA}, {8, kTextA}, {11, kTextA}}));
    // Unreadable settings (-1) behave like speed 1 and delay 0.
    Scanner unreadable(kUnknownCode, kUnknownCode);
    EXPECT_EQ(play(unreadable, 3, [](int) -> const Frame& { return frameA(); }),
              (std::vector<Delivered>{{1, kTextA}, {2, kTextA}, {3, kTextA}}));
}

struct SequenceCase {
    const char* name;
    int frames;
    std::function<const Frame&(int)> frameAt;
    std::vector<Delivered> expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangingSymbols : public testing::TestWithParam<SequenceCase> {};

// Delay 20, speed 1: after an acceptance nothing is scanned for 10 frames; a different text is accepted
// on the first scanned frame, the same one only 20 frames after the last acceptance.
TEST_P(ChangingSymbols, EachChangeIsDeliveredOnTheFirstScannedFrame) {
    const SequenceCase& c = GetParam();
    Scanner scanner(1, 20);
    EXPECT_EQ(play(scanner, c.frames, c.frameAt), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Delay20, ChangingSymbols,
    testing::Values(
        SequenceCase{"ChangeAfterThePause",
                     45,
                     [](int i) -> const Frame& { return i <= 15 || i > 30 ? frameA() : frameB(); },
                     {{1, kTextA}, {16, kTextB}, {31, kTextA}}},
        SequenceCase{"ChangeDuringThePause",
                     31,
                     [](int i) -> const Frame& { return i <= 3 ? frameA() : frameB(); },
                     {{1, kTextA}, {11, kTextB}, {31, kTextB}}},
        // Frame by frame A, B, A, B, ...: the scan after each pause meets the text just accepted first,
        // which is a repeat, and the other one on the next frame.
        SequenceCase{"AlternatingEveryFrame",
                     40,
                     [](int i) -> const Frame& { return i % 2 == 1 ? frameA() : frameB(); },
                     {{1, kTextA}, {12, kTextB}, {23, kTextA}, {34, kTextB}}},
        // Taking the symbol out of the picture does not end the repeat block.
        SequenceCase{"SymbolLeavesAndReturns",
                     25,
                     [](int i) -> const Frame& { return i == 1 || i >= 16 ? frameA() : whiteFrame(); },
                     {{1, kTextA}, {21, kTextA}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Repeats in view off (the program's default): an accepted text is held back while it stays in view, i.e.
// while some scanned frame read it within the last max(delay, 15) delivered frames or the last two scanned
// frames; once it has been out of view that long it is delivered again.
struct InViewCase {
    const char* name;
    int speed;
    int delay;
    int frames;
    std::function<const Frame&(int)> frameAt;
    std::vector<Delivered> expected;
};

void PrintTo(const InViewCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldInView : public testing::TestWithParam<InViewCase> {};

TEST_P(HeldInView, DeliversEachPresentationOnce) {
    const InViewCase& c = GetParam();
    Scanner scanner(c.speed, c.delay);
    scanner.callback.setRepeatInView(false);
    EXPECT_EQ(play(scanner, c.frames, c.frameAt), c.expected);
}

// A for the frames in [from, to], else a frame without a symbol.
std::function<const Frame&(int)> aDuring(std::vector<std::pair<int, int>> spans) {
    return [spans](int i) -> const Frame& {
        for (const auto& [from, to] : spans) {
            if (i >= from && i <= to) {
                return frameA();
            }
        }
        return whiteFrame();
    };
}

INSTANTIATE_TEST_SUITE_P(
    RepeatsInViewOff, HeldInView,
    testing::Values(
        InViewCase{"HeldWithoutDelay", 1, 0, 60, aDuring({{1, 60}}), {{1, kTextA}}},
        InViewCase{"HeldWithStandardDelay", 1, 20, 70, aDuring({{1, 70}}), {{1, kTextA}}},
        InViewCase{"HeldAtSpeedTen", 10, 0, 100, aDuring({{1, 100}}), {{9, kTextA}}},
        // Last read at frame 10: still in view at frame 25 (15 frames later), out of view at frame 26.
        InViewCase{"AwayFourteenFrames", 1, 0, 40, aDuring({{1, 10}, {25, 40}}), {{1, kTextA}}},
        InViewCase{"AwayFifteenFrames", 1, 0, 40, aDuring({{1, 10}, {26, 40}}), {{1, kTextA}, {26, kTextA}}},
        // The span follows a delay longer than 15 frames: 60 frames with delay 60 (first scan at frame 20,
        // then a pause until frame 50; last read at frame 60).
        InViewCase{"AwayWithinLongDelay", 1, 60, 150, aDuring({{1, 60}, {120, 150}}), {{20, kTextA}}},
        InViewCase{"AwayLongerThanLongDelay",
                   1,
                   60,
                   150,
                   aDuring({{1, 60}, {121, 150}}),
                   {{20, kTextA}, {121, kTextA}}},
        // Scanned every 10th frame (9, 19, 29, ...): one unread scan (19) does not end the presentation
        // although 20 frames lie between the readings; two unread scans (19, 29) do.
        InViewCase{"OneBlurredScanAtSpeedTen", 10, 0, 60, aDuring({{1, 10}, {21, 60}}), {{9, kTextA}}},
        InViewCase{"TwoBlurredScansAtSpeedTen",
                   10,
                   0,
                   60,
                   aDuring({{1, 10}, {31, 60}}),
                   {{9, kTextA}, {39, kTextA}}},
        // Two codes side by side, read by turns: each is delivered once.
        InViewCase{"TwoCodesByTurns",
                   1,
                   0,
                   60,
                   [](int i) -> const Frame& { return i % 2 ? frameA() : frameB(); },
                   {{1, kTextA}, {2, kTextB}}},
        InViewCase{"TwoCodesByTurnsWithDelay",
                   1,
                   20,
                   60,
                   [](int i) -> const Frame& { return i % 2 ? frameA() : frameB(); },
                   {{1, kTextA}, {12, kTextB}}},
        // One code after the other, each held for 20 frames: every change is delivered, and A again after
        // it has been away.
        InViewCase{"CodesInTurnForTwentyFrames",
                   1,
                   0,
                   60,
                   [](int i) -> const Frame& { return (i - 1) / 20 == 1 ? frameB() : frameA(); },
                   {{1, kTextA}, {21, kTextB}, {41, kTextA}}}),
    [](const testing::TestParamInfo<InViewCase>& info) { return std::string(info.param.name); });

// Symbols whose text is a single space: no data at all, a space, or one control byte of the 8-bit table.
TEST(VideoSequence, SingleSpaceIsNeverDeliveredNorBeeps) {
    const std::vector<Frame> blanks = {emptySymbolFrame(), symbolFrame(" ", Mode::Alphanumeric, 1),
                                       symbolFrame("\x01", Mode::Byte, 1),
                                       symbolFrame(std::string(1, '\0'), Mode::Byte, 1)};
    for (std::size_t k = 0; k < blanks.size(); ++k) {
        SCOPED_TRACE("blank symbol " + std::to_string(k));
        ASSERT_EQ(e2e::decodeFrame(blanks[k]).stage, DecodeStage::Ignored) << e2e::whereItStops(blanks[k]);
        Scanner scanner(1, 20);
        EXPECT_TRUE(play(scanner, 12, [&](int) -> const Frame& { return blanks[k]; }).empty());
        EXPECT_TRUE(scanner.beeper.tones.empty());
        EXPECT_TRUE(scanner.callback.copyLastText().empty());
        // Nothing was accepted, so scanning never paused and the repeat block stayed open.
        EXPECT_EQ(scanner.callback.getPauseCount(), 11);
        EXPECT_EQ(scanner.callback.getRepeatCount(), 20);
    }
}

TEST(VideoSequence, TwoSpacesAreDelivered) {
    const Frame spaces = symbolFrame("  ", Mode::Alphanumeric, 1);
    const Frame controls = symbolFrame("\x01\x1F", Mode::Byte, 1); // both become spaces
    for (const Frame* frame : {&spaces, &controls}) {
        Scanner scanner;
        ASSERT_EQ(scanner.feed(*frame), S_OK);
        ASSERT_EQ(scanner.delivery.sent.size(), 1u);
        EXPECT_EQ(scanner.delivery.sent[0].decoded(), "  ");
        EXPECT_EQ(scanner.delivery.sent[0].length, 5);
        EXPECT_EQ(scanner.beeper.tones.size(), 1u);
    }
}

TEST(VideoSequence, InputModeChoosesMessageOrKeys) {
    const struct {
        int inputMode;
        RecordingDelivery::Kind kind;
    } cases[] = {{MODE_INPUT_WINMESSAGE, RecordingDelivery::Kind::Message},
                 {MODE_INPUT_KEYPRESS, RecordingDelivery::Kind::Keys},
                 {kUnknownCode, RecordingDelivery::Kind::Keys},
                 {CONF_DATAMODE_ENTER, RecordingDelivery::Kind::Keys}};
    for (const auto& c : cases) {
        SCOPED_TRACE("inputMode " + std::to_string(c.inputMode));
        Scanner scanner(1, 0, c.inputMode);
        ASSERT_EQ(scanner.feed(frameA()), S_OK);
        ASSERT_EQ(scanner.delivery.sent.size(), 1u);
        EXPECT_EQ(scanner.delivery.sent[0].kind, c.kind);
        EXPECT_EQ(scanner.delivery.sent[0].decoded(), kTextA);
        ASSERT_EQ(scanner.beeper.tones.size(), 1u);
    }
}

// The manual send's copy follows the accepted results only, the longest text included.
TEST(VideoSequence, LastTextFollowsAcceptedResults) {
    const std::string digits = e2e::symbolData(Mode::Numeric, e2e::capacity(9, 'L', Mode::Numeric), 9);
    ASSERT_EQ(digits.size(), 552u);
    const Frame longFrame = symbolFrame(digits, Mode::Numeric, 9, 'L');
    const Frame blank = emptySymbolFrame();

    Scanner scanner(1, 20);
    EXPECT_TRUE(scanner.callback.copyLastText().empty());
    const auto copied = [&] { return scanner.callback.copyLastText().withTrailingNuls(); };
    const std::vector<Delivered> delivered = play(scanner, 40, [&](int i) -> const Frame& {
        if (i == 1) {
            return longFrame;
        }
        return i < 25 ? (i % 2 == 0 ? blank : whiteFrame()) : frameB();
    });
    ASSERT_EQ(delivered, (std::vector<Delivered>{{1, digits}, {25, kTextB}}));
    EXPECT_EQ(copied(), kTextB + std::string(3, '\0'));

    // The long text is kept whole, and neither blank symbols nor frames without one touch it.
    Scanner again(1, 0);
    play(again, 6,
         [&](int i) -> const Frame& { return i == 1 ? longFrame : (i % 2 == 0 ? blank : whiteFrame()); });
    const DecodedText last = again.callback.copyLastText();
    EXPECT_EQ(last.reportedLength(), 555);
    EXPECT_EQ(last.withTrailingNuls(), digits + std::string(3, '\0'));
}

} // namespace
} // namespace kodeon
