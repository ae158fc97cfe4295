#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>

namespace kodeon::test {
namespace {

TEST(SymbolRenderer, EncodesAtTheRequestedVersionOrNotAtAll) {
    auto symbol = encodeSymbol("HELLO WORLD", 2, 'Q', Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->version, 2);
    EXPECT_EQ(symbol->width, 25);
    EXPECT_FALSE(encodeSymbol(std::string(200, 'x'), 1, 'H', Mode::Byte));
}

TEST(SymbolRenderer, QuarterTurnsMoveTheUpperLeftFinderClockwise) {
    auto symbol = encodeSymbol("1234", 1, 'L', Mode::Numeric);
    ASSERT_TRUE(symbol);
    // Module (0, 0) is the outer corner of the upper-left finder pattern: after one clockwise turn it lies
    // at the top right of the rendered square, after two at the bottom right, after three at the bottom left.
    const int expectX[] = {0, 20, 20, 0};
    const int expectY[] = {0, 0, 20, 20};
    for (int turns = 0; turns < 4; ++turns) {
        Placement placement{.moduleSize = 3, .quarterTurns = turns, .left = 10, .top = 20};
        const Rect r = moduleRect(*symbol, placement, 0, 0);
        EXPECT_EQ(r.x0, 10 + expectX[turns] * 3) << turns;
        EXPECT_EQ(r.y0, 20 + expectY[turns] * 3) << turns;
        const Picture picture = renderPicture(*symbol, placement);
        EXPECT_EQ(picture.at(r.x0, r.y0), 0);
    }
}

TEST(SymbolRenderer, FrameIsBottomUpBgr) {
    Picture picture;
    picture.at(5, 0) = 7; // top row
    const auto frame = toFrame(picture);
    ASSERT_EQ(frame.size(), 921600u);
    const std::size_t at = (static_cast<std::size_t>(479) * 640 + 5) * 3;
    EXPECT_EQ(frame[at], 7);
    EXPECT_EQ(frame[at + 2], 7);
    const ByteArray2D image = toBinaryImage(picture);
    EXPECT_EQ(image[5][0], 1);
    EXPECT_EQ(image[6][0], 0);
}

} // namespace
} // namespace kodeon::test
