#include "scan/TextsInView.h"

#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

using Position = TextsInView::Position;

DecodedText text(const std::string& bytes) {
    return DecodedText::fromBytes(bytes);
}

// The span is the longer of max(delay, 15) delivered frames and two scanned frames, measured from the
// last reading; reading the text again inside it moves its last reading.
TEST(TextsInView, SpanIsTheLongerOfFramesAndScans) {
    const struct {
        const char* name;
        int delay;
        Position later; // the second reading, the first being at frame 100, scan 50
        bool inView;
    } cases[] = {
        {"FifteenFramesThreeScans", 0, {115, 53}, true},
        {"SixteenFramesThreeScans", 0, {116, 53}, false},
        {"ManyFramesTwoScans", 0, {160, 52}, true},
        {"DelayTwentyTwentyFrames", 20, {120, 70}, true},
        {"DelayTwentyTwentyOneFrames", 20, {121, 70}, false},
        {"UnreadableDelay", -1, {115, 65}, true},
        {"UnreadableDelayLater", -1, {116, 65}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextsInView texts;
        texts.add(text("A"), {100, 50}, c.delay);
        EXPECT_EQ(texts.readAgain(text("A"), c.later, c.delay), c.inView);
        EXPECT_FALSE(texts.readAgain(text("B"), c.later, c.delay));
    }
    // Each reading restarts the span.
    TextsInView texts;
    texts.add(text("A"), {0, 0}, 0);
    for (std::int64_t frame = 10; frame <= 200; frame += 10) {
        EXPECT_TRUE(texts.readAgain(text("A"), {frame, frame}, 0)) << frame;
    }
}

// Equal means equal bytes and reported length, as in the repeat test.
TEST(TextsInView, ComparesWholeTexts) {
    TextsInView texts;
    std::string longer(700, 'x');
    texts.add(text(longer), {1, 1}, 0);
    std::string other = longer;
    other[690] = 'y';
    EXPECT_FALSE(texts.readAgain(text(other), {2, 2}, 0));
    EXPECT_FALSE(texts.readAgain(DecodedText(longer, 704), {2, 2}, 0));
    EXPECT_TRUE(texts.readAgain(text(longer), {2, 2}, 0));
}

// Nine texts in view: the ninth takes the entry of the one read longest ago; an entry whose text has left
// the view goes first. A text longer than any symbol holds is not tracked.
TEST(TextsInView, HoldsAFewTextsOfBoundedLength) {
    TextsInView texts;
    for (std::size_t i = 0; i < TextsInView::kCapacity; ++i) {
        texts.add(text("T" + std::to_string(i)), {static_cast<std::int64_t>(10 + i), 10}, 0);
    }
    texts.readAgain(text("T0"), {20, 11}, 0);
    texts.add(text("new"), {21, 11}, 0);
    EXPECT_EQ(texts.countInView({21, 11}, 0), TextsInView::kCapacity);
    EXPECT_FALSE(texts.readAgain(text("T1"), {21, 11}, 0)); // read longest ago
    for (const char* kept : {"T0", "T2", "T7", "new"}) {
        EXPECT_TRUE(texts.readAgain(text(kept), {22, 11}, 0)) << kept;
    }

    // T3 stays in view, everything else leaves it; the next text does not push T3 out.
    EXPECT_TRUE(texts.readAgain(text("T3"), {30, 12}, 0)); // two scans after its last reading
    texts.add(text("later"), {40, 20}, 0);
    EXPECT_EQ(texts.countInView({40, 20}, 0), 2u);
    EXPECT_TRUE(texts.readAgain(text("T3"), {41, 21}, 0));

    const std::string largest(TextsInView::kMaxTextBytes, '7');
    texts.add(text(largest), {50, 30}, 0);
    EXPECT_TRUE(texts.readAgain(text(largest), {51, 31}, 0));
    const std::string tooLong(TextsInView::kMaxTextBytes + 1, '7');
    texts.add(text(tooLong), {50, 30}, 0);
    EXPECT_FALSE(texts.readAgain(text(tooLong), {51, 31}, 0));
}

} // namespace
} // namespace kodeon
