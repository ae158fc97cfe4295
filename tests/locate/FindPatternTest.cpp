/*
 * Runs the finder pattern search on rendered symbols and compares the centres and corners it
 * returns with positions worked out from the symbol's modules. Each symbol is encoded, drawn at a
 * placement, turned into a binary image and passed to findPattern as a 640 x 480 image. The
 * expected pixels come from the same symbol and placement through moduleRect, so one table of
 * corner modules serves every turn. Further tests cover inputs that must give an empty result, and
 * a result built directly by the constructor.
 */
#include "locate/FinderPattern.h"
#include "tests/locate/Printers.h"
#include "tests/support/SymbolRenderer.h"
#include "types/Array2D.h"
#include "types/BinaryImage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

using test::Placement;
using test::Rect;
using test::Symbol;

// The pixel of a module's square that is farthest from the pattern's centre module (its outer corner).
Point outerPixel(const Symbol& symbol, const Placement& placement, int mx, int my, int cx, int cy) {
    const Rect r = test::moduleRect(symbol, placement, mx, my);
    const Rect c = test::moduleRect(symbol, placement, cx, cy);
    // The rectangles are half-open, so the last pixel is x1 - 1. In an upright symbol at the
    // origin with 4-pixel modules, module 0 lies left of centre module 3 and gives x = 0, while
    // module 6 covers 24 to 27 and gives 27. Comparing with the centre keeps this right after a
    // turn.
    return Point(r.x0 < c.x0 ? r.x0 : r.x1 - 1, r.y0 < c.y0 ? r.y0 : r.y1 - 1);
}

Point moduleCentre(const Symbol& symbol, const Placement& placement, int mx, int my) {
    const Rect r = test::moduleRect(symbol, placement, mx, my);
    // Integer division picks the left or upper of two middle pixels: a module covering 0 to 3
    // gives (0 + 4 - 1) / 2 = 1.
    return Point((r.x0 + r.x1 - 1) / 2, (r.y0 + r.y1 - 1) / 2);
}

::testing::AssertionResult near(const Point& actual, const Point& expected, int tolerance) {
    // Each axis is compared by itself, so with tolerance 1 a point off by one in both x and y
    // still passes.
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within "
                                         << tolerance << " of (" << expected.x << ", " << expected.y << ")";
}

// Corner modules of each pattern in the upright symbol, in the order CONER_A .. CONER_D, and the pattern's
// centre module.
struct PatternModules {
    int corners[4][2];
    int centre[2];
};

// Each list starts at the pattern corner that is also a corner of the symbol and goes clockwise in
// the upright view. For n = 21, UR starts at module (20, 0), ends at (14, 0) and has its centre at
// (17, 3). The default branch stands for DL.
PatternModules patternModules(int pattern, int n) {
    switch (pattern) {
    case FinderPattern::UL:
        return {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {3, 3}};
    case FinderPattern::UR:
        return {{{n - 1, 0}, {n - 1, 6}, {n - 7, 6}, {n - 7, 0}}, {n - 4, 3}};
    default:
        return {{{0, n - 1}, {0, n - 7}, {6, n - 7}, {6, n - 1}}, {3, n - 4}};
    }
}

void expectFound(const Symbol& symbol, const Placement& placement) {
    const ByteArray2D image = test::toBinaryImage(test::renderPicture(symbol, placement));
    const FinderPattern result = FinderPattern::findPattern(BinaryImage(image.get(), 640, 480));
    // A failed assertion leaves only this function, before the corners are looked at; the calling
    // test goes on with its next case.
    ASSERT_EQ(result.getCount(), 3);
    const int n = symbol.width;
    const FinderPattern::Coners* outer[3] = {&result.getULConers(), &result.getURConers(),
                                             &result.getDLConers()};
    const FinderPattern::Coners* ring[3] = {&result.getULLocConers(), &result.getURLocConers(),
                                            &result.getDLLocConers()};
    const char* names[3] = {"UL", "UR", "DL"};
    // The index p picks the centre, both corner sets, the name and the expected modules, so the
    // arrays above must keep the order UL, UR, DL.
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(names[p]);
        const PatternModules m = patternModules(p, n);
        EXPECT_TRUE(
            near(result.getCenters()[p], moduleCentre(symbol, placement, m.centre[0], m.centre[1]), 1));
        // CONER_A to CONER_D also serve as indexes into the four corners. They name corners in the
        // symbol's own frame, so in a turned picture CONER_A of UL is no longer at the top left.
        for (int k = CONER_A; k <= CONER_D; ++k) {
            SCOPED_TRACE(testing::Message() << "corner " << k);
            const int mx = m.corners[k][0];
            const int my = m.corners[k][1];
            EXPECT_TRUE(
                near((*outer[p])[k], outerPixel(symbol, placement, mx, my, m.centre[0], m.centre[1]), 1));
            EXPECT_TRUE(near((*ring[p])[k], moduleCentre(symbol, placement, mx, my), 1));
        }
    }
}

TEST(FindPatternTest, RealSymbolsInEveryTurn) {
    struct Case {
        int version;
        char level;
        Placement placement;
    };
    // Placements must keep the symbol inside the frame. Version 5 has 37 modules, 148 pixels at
    // size 4; its top works out to 312, so its last row is 459 of 480. The case at left 0 and top
    // 0 has no light margin on those two sides.
    const Case cases[] = {
        {1, 'L', {.moduleSize = 4}},
        {1, 'H', {.moduleSize = 3, .left = 5, .top = 7}},
        {2, 'M', {.moduleSize = 6, .left = 300, .top = 40}},
        {3, 'Q', {.moduleSize = 5}},
        {5, 'L', {.moduleSize = 4, .left = 20, .top = 300 - 37 * 4 + 160}},
        {7, 'M', {.moduleSize = 4}},
        {9, 'H', {.moduleSize = 3, .left = 400, .top = 10}},
        {4, 'L', {.moduleSize = 8, .left = 0, .top = 0}},
        {2, 'L', {.moduleSize = 2}},
    };
    for (const Case& c : cases) {
        const auto symbol =
            test::encodeSymbol("K" + std::to_string(c.version), c.version, c.level, test::Mode::Byte);
        ASSERT_TRUE(symbol);
        for (int turns = 0; turns < 4; ++turns) {
            // The turn is set on a copy, so the shared case table stays unchanged.
            Placement placement = c.placement;
            placement.quarterTurns = turns;
            SCOPED_TRACE(testing::Message() << "version " << c.version << " module " << placement.moduleSize
                                            << " turns " << turns);
            expectFound(*symbol, placement);
        }
    }
}

// In these symbols the timing and format modules between two patterns form a 1 : 1 : 3 : 1 : 1 group of
// their own that crosses no other group; its end segments fall inside a pattern's window and must not be
// taken for that pattern's edges.
TEST(FindPatternTest, GroupsBetweenPatternsAreNoEdges) {
    struct Case {
        const char* data;
        int version;
        char level;
        int moduleSize;
        int turns;
    };
    const Case cases[] = {
        {"K303", 3, 'L', 3, 0}, {"K303", 3, 'L', 3, 3}, {"K137", 1, 'H', 7, 0},
        {"K137", 1, 'H', 7, 1}, {"K217", 2, 'M', 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto symbol = test::encodeSymbol(c.data, c.version, c.level, test::Mode::Byte);
        ASSERT_TRUE(symbol);
        expectFound(*symbol, Placement{.moduleSize = c.moduleSize, .quarterTurns = c.turns});
    }
}

// A fourth pattern must clear the whole result; the search may not settle for three of the four.
TEST(FindPatternTest, FourthPatternOrEmptyFrameGivesTheEmptyResult) {
    const auto symbol = test::encodeSymbol("four", 2, 'M', test::Mode::Byte);
    ASSERT_TRUE(symbol);
    const Placement placement{.moduleSize = 4, .left = 40, .top = 40};
    test::Picture picture = test::renderPicture(*symbol, placement);
    // A lone finder pattern (7 x 7 modules, 4 pixels each) far from the symbol.
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 28; ++x) {
            const int mx = x / 4;
            const int my = y / 4;
            const bool ring = mx == 0 || mx == 6 || my == 0 || my == 6;
            const bool core = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
            // The picture holds brightness, so dark modules are 0 and light ones 255, the reverse
            // of the binary image. The lone pattern covers x = 500 to 527 and y = 380 to 407,
            // while the 25-module symbol ends at 139 on both axes.
            picture.at(500 + x, 380 + y) = ring || core ? 0 : 255;
        }
    }
    const ByteArray2D four = test::toBinaryImage(picture);
    const FinderPattern result = FinderPattern::findPattern(BinaryImage(four.get(), 640, 480));
    EXPECT_EQ(result.getCount(), 0);
    for (const Point& p : result.getCenters()) {
        EXPECT_TRUE(p.isNull());
    }
    for (const auto* corners :
         {&result.getULConers(), &result.getURConers(), &result.getDLConers(), &result.getULLocConers(),
          &result.getURLocConers(), &result.getDLLocConers()}) {
        for (const Point& p : *corners) {
            EXPECT_TRUE(p.isNull());
        }
    }

    const ByteArray2D empty = test::toBinaryImage(test::Picture{});
    EXPECT_EQ(FinderPattern::findPattern(BinaryImage(empty.get(), 640, 480)).getCount(), 0);
    // A null pixel pointer must also end in a count of 0.
    EXPECT_EQ(FinderPattern::findPattern(BinaryImage(nullptr, 640, 480)).getCount(), 0);
}

TEST(FinderPatternTest, ConstructorBuildsAFullResult) {
    const Point c[3] = {{10, 10}, {90, 10}, {10, 90}};
    const Point a[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const Point b[4] = {{100, 0}, {100, 20}, {80, 20}, {80, 0}};
    const Point d[4] = {{0, 100}, {0, 80}, {20, 80}, {20, 100}};
    const Point e[4] = {{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    // The arguments are the centres, then the outer corners of UL, UR and DL, then their ring
    // corners in the same order. Here e differs from a, so swapping the outer and ring corners of
    // UL would show.
    const FinderPattern result(c, a, b, d, e, b, d);
    EXPECT_EQ(result.getCount(), 3);
    EXPECT_EQ(result.getCenters()[FinderPattern::UR], Point(90, 10));
    EXPECT_EQ(result.getURConers()[CONER_B], Point(100, 20));
    EXPECT_EQ(result.getDLConers()[FinderPattern::CONER_D], Point(20, 100));
    EXPECT_EQ(result.getULLocConers()[CONER_C], Point(18, 18));
    EXPECT_EQ(result.getURLocConers()[CONER_A], Point(100, 0));
    EXPECT_EQ(result.getDLLocConers()[CONER_B], Point(0, 80));
    EXPECT_EQ(result.getULConers()[CONER_A], Point(0, 0));
}

} // namespace
} // namespace kodeon
