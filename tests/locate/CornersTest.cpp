#include "locate/FinderPattern.h"
#include "tests/locate/Printers.h"
#include "types/Array2D.h"
#include "types/BinaryImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

using Coners = FinderPattern::Coners;

std::vector<Point> points(const Coners& c) {
    return {c[0], c[1], c[2], c[3]};
}

ByteArray2D lightImage(int width, int height) {
    ByteArray2D image(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            image[x][y] = 0;
        }
    }
    return image;
}

// A finder pattern of 7 x 7 modules of `module` pixels with its top-left pixel at (left, top).
void drawPattern(ByteArray2D& image, int left, int top, int module) {
    for (int dy = 0; dy < 7 * module; ++dy) {
        for (int dx = 0; dx < 7 * module; ++dx) {
            const int mx = dx / module;
            const int my = dy / module;
            const bool ring = mx == 0 || mx == 6 || my == 0 || my == 6;
            const bool core = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
            const int x = left + dx;
            const int y = top + dy;
            if (x >= 0 && y >= 0 && x < image.columns() && y < image.rows()) {
                image[x][y] = ring || core ? 1 : 0;
            }
        }
    }
}

// The upright pattern covering x = 100 .. 134, y = 200 .. 234 in modules of 5 pixels.
class PatternCornersTest : public ::testing::Test {
protected:
    void SetUp() override { drawPattern(image, 100, 200, 5); }

    ByteArray2D image = lightImage(640, 480);
    const FinderPattern::BoundaryLines lines{
        {100, 210, 134, 210}, {100, 224, 134, 224}, {110, 200, 110, 234}, {124, 200, 124, 234}};
    const std::vector<Point> outer{{100, 200}, {134, 200}, {134, 234}, {100, 234}};
    const std::vector<Point> ring{{102, 202}, {132, 202}, {132, 232}, {102, 232}};
};

TEST_F(PatternCornersTest, OuterAndRingCornersInImageOrder) {
    const struct {
        Line segment, refined;
    } refinements[] = {
        {lines.upper, {104, 210, 130, 210}},          {lines.lower, {104, 224, 130, 224}},
        {lines.left, {110, 204, 110, 230}},           {lines.right, {124, 204, 124, 230}},
        {{100, 200, 134, 200}, {100, 200, 134, 200}}, // no light pixel between the ends: unchanged
    };
    for (const auto& r : refinements) {
        EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 640, 480), r.segment),
                  r.refined);
    }
    Point corners[4];
    ASSERT_TRUE(FinderPattern::getConers(corners, lines));
    EXPECT_EQ(points(corners), outer);
    ASSERT_TRUE(FinderPattern::getLocConers(corners, BinaryImage(image.get(), 640, 480), lines));
    EXPECT_EQ(points(corners), ring); // the centres of the pattern's corner modules
}

TEST_F(PatternCornersTest, RotationNamesTheCornersInTheSymbolsFrame) {
    // The same pattern as UL, UR and DL of a symbol in each rotation; the shift per pattern.
    const int shift[4][3] = {{0, 1, 3}, {3, 0, 2}, {1, 2, 0}, {2, 3, 1}};
    const Point ordered[3] = {{117, 217}, {117, 217}, {117, 217}};
    for (int rotation = 0; rotation < 4; ++rotation) {
        Point ul[4], ur[4], dl[4];
        ASSERT_TRUE(FinderPattern::getPatternConers(ul, ur, dl, rotation, ordered, lines, lines, lines));
        Point ulRing[4], urRing[4], dlRing[4];
        ASSERT_TRUE(FinderPattern::getPatternLocConers(ulRing, urRing, dlRing,
                                                       BinaryImage(image.get(), 640, 480), rotation, ordered,
                                                       lines, lines, lines));
        const Coners* named[3] = {&ul, &ur, &dl};
        const Coners* namedRing[3] = {&ulRing, &urRing, &dlRing};
        for (int p = 0; p < 3; ++p) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ((*named[p])[k], outer[(k + shift[rotation][p]) % 4])
                    << rotation << " " << p << " " << k;
                EXPECT_EQ((*namedRing[p])[k], ring[(k + shift[rotation][p]) % 4])
                    << rotation << " " << p << " " << k;
            }
        }
        if (rotation == 0) {
            // Upright: UR's CONER_A is its top-right corner, DL's its bottom-left one.
            EXPECT_EQ(points(ur), (std::vector<Point>{{134, 200}, {134, 234}, {100, 234}, {100, 200}}));
            EXPECT_EQ(points(dl), (std::vector<Point>{{100, 234}, {100, 200}, {134, 200}, {134, 234}}));
        }
    }
    Point a[4], b[4], c[4];
    EXPECT_FALSE(FinderPattern::getPatternConers(a, b, c, 4, ordered, lines, lines, lines));
}

TEST(SortOnePatternConerTest, RotatesByN) {
    const Point start[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int n = 0; n < 4; ++n) {
        Point corners[4] = {start[0], start[1], start[2], start[3]};
        FinderPattern::sortOnePatternConer(corners, n);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(corners[k], start[(k + n) % 4]) << n;
        }
    }
}

TEST(GetConersTest, EmptyVerticalSlotsFailTheFirstCrossing) {
    // No vertical end segment: left and right stay (0, 0)-(0, 0), the top edge counts as vertical, and
    // with upper and lower starting in the same column both edge lines are vertical.
    const FinderPattern::BoundaryLines lines{{100, 210, 134, 210}, {100, 224, 134, 224}, {}, {}};
    Point corners[4];
    EXPECT_FALSE(FinderPattern::getConers(corners, lines));
    const ByteArray2D image = lightImage(640, 480);
    EXPECT_FALSE(FinderPattern::getLocConers(corners, BinaryImage(image.get(), 640, 480), lines));
}

TEST(RefineToRingInsideTest, SegmentsStartingOutsideTheImageReadOnlyInside) {
    // Rows and columns starting with 3 dark, 1 light, 1 dark pixel give hits starting at -2. The search
    // skips the positions outside the image: the start moves to the last dark pixel of the first run.
    ByteArray2D image = lightImage(20, 20);
    for (int k : {0, 1, 2, 4}) {
        image[k][5] = 1;
        image[5][k] = 1;
    }
    EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 20, 20), Line(-2, 5, 4, 5)),
              Line(2, 5, 4, 5));
    EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 20, 20), Line(5, -2, 5, 4)),
              Line(5, 2, 5, 4));
    // Lines entirely outside the image or past its far borders are left as they are.
    EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 20, 20), Line(-9, 3, -3, 3)),
              Line(-9, 3, -3, 3));
    EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 20, 20), Line(2, 25, 9, 25)),
              Line(2, 25, 9, 25));
    EXPECT_EQ(FinderPattern::refineToRingInside(BinaryImage(image.get(), 20, 20), Line(-1, 0, -1, 9)),
              Line(-1, 0, -1, 9));
}

TEST(FindPatternTest, PatternClippedByTheImageBorder) {
    // UL of 2-pixel modules with its two outer module rows and columns cut off by the image's top-left
    // corner: its row and column hits start at -2 (the window includes the two counters that hold no
    // pixel) and become its boundary segments. The ring search reads only pixels inside the image; it
    // starts at x = 0 (y = 0) and stops at the light ring at 6, so the ring corner lies halfway between
    // -2 and 5.
    ByteArray2D image = lightImage(640, 480);
    drawPattern(image, -4, -4, 2);
    drawPattern(image, 60, -4, 2);
    drawPattern(image, -4, 60, 2);
    const FinderPattern result = FinderPattern::findPattern(BinaryImage(image.get(), 640, 480));
    ASSERT_EQ(result.getCount(), 3);
    EXPECT_EQ(result.getULConers()[CONER_A], Point(-2, -2));
    EXPECT_EQ(result.getULLocConers()[CONER_A], Point(1, 1));
    EXPECT_EQ(result.getULLocConers()[CONER_C], Point(8, 8));
}

} // namespace
} // namespace kodeon
