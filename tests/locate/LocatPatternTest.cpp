// Module count, point arithmetic, re-centring on alignment patterns, the bottom-right corner search and
// the reference-point layouts.

#include "locate/LocatPattern.h"

#include "tests/locate/GridFixtures.h"
#include "types/BinaryImage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

using gridtest::fillRect;
using gridtest::inModule;
using gridtest::render;
using gridtest::Rendered;
using gridtest::uniformImage;

constexpr int W = kImageWidth;
constexpr int H = kImageHeight;

// Square finder patterns with the given side, the UR and DL centres `distance` pixels from UL's.
FinderPattern squareFinder(int side, int distance) {
    const auto square = [side](int x, int y, Point(&c)[4]) {
        c[CONER_A] = Point(x, y);
        c[CONER_B] = Point(x + side, y);
        c[CONER_C] = Point(x + side, y + side);
        c[CONER_D] = Point(x, y + side);
    };
    Point centers[3] = {Point(50, 50), Point(50 + distance, 50), Point(50, 50 + distance)};
    Point ul[4], ur[4], dl[4];
    square(30, 30, ul);
    square(30 + distance, 30, ur);
    square(30, 30 + distance, dl);
    return FinderPattern(centers, ul, ur, dl, ul, ur, dl);
}

TEST(ModuleCount, AddsBackThePixelEachSideLoses) {
    // Sides of 35 px: the four sides along UL-UR sum to 140; with the pixel each side loses added back,
    // four modules are 144 / 7 = 20.57 px and n = (d + 20.57) / 20.57, truncated. A perfect symbol lands in
    // the middle of its interval; the old rule, (d + 10) / 20, put it on the boundary, so 69 gave 17 and
    // 89 gave 21.
    struct Case {
        int distance;
        int expected;
    };
    const Case cases[] = {
        {71, 21}, // 4.45
        {91, 25}, // 5.42
        {69, 21}, // 4.35 (was 3.95: N = 17)
        {70, 21}, // 4.40
        {89, 25}, // 5.33 (was 4.95: N = 21)
        {61, 17}, // 3.97
    };
    for (const Case& c : cases) {
        float moduleSize = 0.0f;
        EXPECT_EQ(LocatPattern::calcModuleCount(squareFinder(35, c.distance), moduleSize), c.expected)
            << "distance " << c.distance;
        EXPECT_FLOAT_EQ(moduleSize, 5.0f);
    }
}

TEST(ModuleCount, DegenerateCornersGiveFive) {
    float moduleSize = 1.0f;
    EXPECT_EQ(LocatPattern::calcModuleCount(squareFinder(0, 100), moduleSize), 5);
    EXPECT_EQ(moduleSize, 0.0f);
    EXPECT_EQ(LocatPattern::calcModuleCount(FinderPattern(), moduleSize), 5);
}

TEST(PointOperations, BetweenTruncatesTheProductNextPointTheSum) {
    // -2.5 truncates to -2 before it is added; 7.5 truncates to 7 after.
    EXPECT_EQ(LocatPattern::getPointBetween(Point(10, 0), Point(5, 0), 0.5f), Point(8, 0));
    int status = 0;
    EXPECT_EQ(LocatPattern::getNextPointOnLine(status, Point(10, 0), Point(5, 0), 0.5f), Point(7, 0));
    EXPECT_EQ(status, 0);
    // Pixel form: e pixels beyond `to`.
    EXPECT_EQ(LocatPattern::getNextPointOnLine(status, Point(0, 0), Point(10, 0), 5), Point(15, 0));
    EXPECT_EQ(LocatPattern::getNextPointOnLine(status, Point(0, 0), Point(3, 4), 5), Point(6, 8));
    EXPECT_EQ(LocatPattern::getNextPointOnLine(status, Point(4, 9), Point(20, 9), 0), Point(20, 9));
    EXPECT_EQ(status, 0);
}

TEST(PointOperations, NextPointFailsOnNullOrCoincidingInputsAndNeverResets) {
    struct Case {
        Point from, to;
    };
    const Case cases[] = {{Point(7, 7), Point(7, 7)}, {Point(), Point(7, 7)}, {Point(7, 7), Point(3, -1)}};
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_TRUE(LocatPattern::getNextPointOnLine(status, c.from, c.to, 1.5f).isNull());
        EXPECT_EQ(status, -1);
        status = 0;
        EXPECT_TRUE(LocatPattern::getNextPointOnLine(status, c.from, c.to, 3).isNull());
        EXPECT_EQ(status, -1);
    }
    int status = -1;
    EXPECT_EQ(LocatPattern::getNextPointOnLine(status, Point(0, 0), Point(2, 0), 2.0f), Point(4, 0));
    EXPECT_EQ(status, -1);
}

TEST(PointOperations, FourthPointNeedsATriangle) {
    Point fourth;
    EXPECT_TRUE(LocatPattern::getFourthPoint(fourth, Point(10, 10), Point(40, 12), Point(8, 50)));
    EXPECT_EQ(fourth, Point(38, 52));
    EXPECT_FALSE(LocatPattern::getFourthPoint(fourth, Point(0, 0), Point(5, 5), Point(10, 10)));
    EXPECT_TRUE(fourth.isNull());
    EXPECT_FALSE(LocatPattern::getFourthPoint(fourth, Point(3, 4), Point(3, 4), Point(9, 1)));
}

// ---------------------------------------------------------------------------------------------------
// Re-centring

// A dark image with a light box [l, r] x [t, b]; extra light rectangles widen chosen rows or columns, so
// that a wrongly chosen re-measurement moves the result.
struct BoxCase {
    const char* name;
    int l, t, r, b;
    std::vector<std::vector<int>> extra; // {x0, y0, x1, y1}
    Point start;
    Point expected;
};

TEST(AdjustLocatPoint, ChoosesTheMeasurementByTheBoxShape) {
    const BoxCase cases[] = {
        {"square: plain average", 100, 200, 110, 210, {}, Point(103, 207), Point(105, 205)},
        {"height exactly twice the width: plain average",
         100,
         200,
         110,
         220,
         {{111, 202, 114, 202}, {111, 218, 114, 218}},
         Point(104, 210),
         Point(105, 210)},
        {"taller than twice: rows near top and bottom",
         100,
         200,
         110,
         221,
         {{111, 202, 114, 202}, {111, 219, 114, 219}},
         Point(104, 210),
         Point(107, 211)},
        {"height exactly half the width: plain average",
         100,
         200,
         120,
         210,
         {{102, 211, 102, 214}, {118, 211, 118, 214}},
         Point(110, 204),
         Point(110, 205)},
        {"flatter than half: columns near left and right",
         100,
         200,
         121,
         210,
         {{102, 211, 102, 214}, {119, 211, 119, 214}},
         Point(110, 204),
         Point(111, 207)},
        {"no width at all: rows near top and bottom",
         100,
         200,
         100,
         210,
         {{96, 202, 106, 202}, {96, 208, 106, 208}},
         Point(100, 205),
         Point(101, 205)},
    };
    for (const BoxCase& c : cases) {
        ByteArray2D image = uniformImage(1);
        fillRect(image, c.l, c.t, c.r, c.b, 0);
        for (const auto& e : c.extra) {
            fillRect(image, e[0], e[1], e[2], e[3], 0);
        }
        EXPECT_EQ(LocatPattern::adjustLocatPoint(BinaryImage(image.get(), W, H), c.start), c.expected)
            << c.name;
    }
}

TEST(AdjustLocatPoint, NeverReadsOutsideTheImage) {
    // A null prediction and one far outside come back without any pixel read (there is no image).
    EXPECT_TRUE(LocatPattern::adjustLocatPoint(BinaryImage(nullptr, W, H), Point()).isNull());
    EXPECT_EQ(LocatPattern::adjustLocatPoint(BinaryImage(nullptr, W, H), Point(-50, 700)), Point(295, 350));
    // On the border of an all-light image every walk runs to the image edge.
    const ByteArray2D light = uniformImage(0);
    EXPECT_EQ(LocatPattern::adjustLocatPoint(BinaryImage(light.get(), W, H), Point(W - 1, H - 1)),
              Point(320, 240));
    EXPECT_EQ(LocatPattern::adjustLocatPoint(BinaryImage(light.get(), W, H), Point(0, 0)), Point(320, 240));
}

TEST(AdjustLocatPoint, AcceptsTheAlignmentCentreOnlyWithinThreeModuleSizes) {
    // 8-pixel modules: the prediction moved by up to 3 pixels stays inside the alignment pattern's dark
    // centre module, so the walks from it find the same light ring.
    const Rendered r = render(2, 8);
    Point points[4];
    Point drPoint;
    // A module size of 0 rejects every re-centred point: LOC_DR stays the parallelogram point.
    LocatPattern::getLocatPoint_2_6(points, drPoint, BinaryImage(r.image.get(), W, H), r.finder, 25, 0.0f);
    const Point predicted = points[LocatPattern::LOC_DR];
    const Point seen = LocatPattern::adjustLocatPoint(BinaryImage(r.image.get(), W, H), predicted);

    struct Case {
        int offset;       // pixels between the prediction and the alignment centre
        float moduleSize; // the tolerance is three module sizes, strictly
        int moduleCount;
        bool taken;
    };
    const Case cases[] = {
        {3, 1.0f, 25, false}, // exactly three module sizes away
        {3, 1.01f, 25, true},
        {2, 1.0f, 25, true},
        {2, 1.0f, 21, false}, // version 1 has no alignment pattern: never re-centred
    };
    for (const Case& c : cases) {
        // Moving the whole finder result moves the prediction by the same amount.
        const FinderPattern moved =
            gridtest::shifted(r.finder, seen.x - predicted.x + c.offset, seen.y - predicted.y);
        LocatPattern::getLocatPoint_2_6(points, drPoint, BinaryImage(r.image.get(), W, H), moved,
                                        c.moduleCount, c.moduleSize);
        const Point expected = c.taken ? seen : Point(seen.x + c.offset, seen.y);
        EXPECT_EQ(points[LocatPattern::LOC_DR], expected)
            << "offset " << c.offset << " size " << c.moduleSize;
    }
}

// ---------------------------------------------------------------------------------------------------
// Bottom-right corner

TEST(CountDarkOnSegment, ClampsAndExcludesTheEndPoint) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<Point> dark; // empty: every pixel dark
        int count;
        Point last;
    };
    const Case cases[] = {
        {"mostly horizontal: x = 0 .. 9", 0, 0, 10, 5, {}, 10, Point(9, 4)},
        {"mostly vertical: y = 0 .. 9", 0, 0, 5, 10, {}, 10, Point(4, 9)},
        {"toward smaller x: x = 10 .. 1", 10, 5, 0, 0, {}, 10, Point(1, 0)},
        {"the end pixel itself is not visited", 0, 0, 10, 5, {Point(10, 5)}, 0, Point()},
        {"the pixel before it is", 0, 0, 10, 5, {Point(9, 4)}, 1, Point(9, 4)},
        {"a single point visits nothing", 3, 3, 3, 3, {}, 0, Point()},
        {"ends that coincide after clamping", -3, -3, -1, -8, {}, 0, Point()},
        {"clamped end on the border is excluded", -5, 3, 700, 3, {Point(639, 3)}, 0, Point()},
        {"clamped start on the border is visited", -5, 3, 700, 3, {Point(0, 3)}, 1, Point(0, 3)},
        {"clamped onto the bottom row", 700, 900, 600, 900, {Point(601, 479)}, 1, Point(601, 479)},
    };
    for (const Case& c : cases) {
        ByteArray2D image = uniformImage(c.dark.empty() ? 1 : 0);
        for (const Point& p : c.dark) {
            image[p.x][p.y] = 1;
        }
        Point last;
        EXPECT_EQ(
            LocatPattern::countDarkOnSegment(last, BinaryImage(image.get(), W, H), c.x1, c.y1, c.x2, c.y2),
            c.count)
            << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
}

// The symbol's outer bottom-right pixel.
Point outerCorner(const Rendered& r) {
    const int side = r.symbol.width * r.placement.moduleSize;
    return gridtest::placedPixel(r.symbol, r.placement, side - 1, side - 1);
}

void expectNear(const Point& actual, const Point& expected, int tolerance) {
    EXPECT_LE(std::abs(actual.x - expected.x), tolerance) << actual.x << "," << actual.y;
    EXPECT_LE(std::abs(actual.y - expected.y), tolerance) << actual.x << "," << actual.y;
}

TEST(ScanDR, FindsTheOuterCornerAtEveryTurn) {
    for (int turns = 0; turns < 4; ++turns) {
        const Rendered r = render(2, 5, turns);
        const LocatPattern locat = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
        ASSERT_EQ(locat.getLen(), 25);
        expectNear(locat.getDRPoint(), outerCorner(r), 1);
    }
}

// Version 2 with the right-hand module column (column 24) changed below the UR pattern.
Rendered withRightColumn(int lightFrom, int darkFrom, int darkTo) {
    test::Symbol symbol = gridtest::testSymbol(2);
    for (int y = 8; y < symbol.width; ++y) {
        const bool dark = y >= darkFrom && y <= darkTo && y < lightFrom;
        symbol.dark[static_cast<std::size_t>(y) * symbol.width + 24] = dark ? 1 : 0;
    }
    test::Placement placement;
    placement.moduleSize = 6;
    return render(symbol, placement);
}

TEST(ScanDR, FallsBackToTheLongerProbe) {
    // The short probe down the right edge (rows 18 .. 24) meets only light modules; the longer one,
    // starting halfway up to the UR pattern, meets the dark modules of rows 12 .. 15.
    const Rendered r = withRightColumn(16, 12, 15);
    const LocatPattern locat = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
    ASSERT_EQ(locat.getLen(), 25);
    expectNear(locat.getDRPoint(), outerCorner(r), 2);
}

TEST(ScanDR, FailsWhenNeitherProbeMeetsADarkPixel) {
    const Rendered r = withRightColumn(8, 0, -1);
    const LocatPattern locat = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
    EXPECT_EQ(locat.getLen(), 0);
    EXPECT_EQ(locat.getCount(), 0);
}

TEST(ScanDR, SymbolAgainstTheRightBorder) {
    // The shifted probes are clamped onto the border column and keep meeting dark pixels.
    const test::Symbol symbol = gridtest::testSymbol(2);
    test::Placement placement;
    placement.moduleSize = 6;
    placement.left = W - symbol.width * placement.moduleSize;
    const Rendered r = render(symbol, placement);
    const LocatPattern locat = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
    ASSERT_EQ(locat.getLen(), 25);
    EXPECT_EQ(locat.getDRPoint().x, W - 1);
    expectNear(locat.getDRPoint(), outerCorner(r), 1);
}

// ---------------------------------------------------------------------------------------------------
// Layouts

TEST(Layout, FourPointsAreTheInnerCornerAndAlignmentModules) {
    for (int turns = 0; turns < 4; ++turns) {
        const Rendered r = render(4, 5, turns);
        const int n = r.symbol.width;
        const LocatPattern locat = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
        ASSERT_EQ(locat.getLen(), n);
        ASSERT_EQ(locat.getCount(), 4);
        const Point* p = locat.getLocatPoints();
        EXPECT_TRUE(inModule(r, p[LocatPattern::Lul], 6, 6)) << "turns " << turns;
        EXPECT_TRUE(inModule(r, p[LocatPattern::Lur], n - 7, 6)) << "turns " << turns;
        EXPECT_TRUE(inModule(r, p[LocatPattern::Ldl], 6, n - 7)) << "turns " << turns;
        EXPECT_TRUE(inModule(r, p[LocatPattern::LOC_DR], n - 7, n - 7)) << "turns " << turns;
    }
}

TEST(Layout, SeventeenPointsInTheirLatticeOrder) {
    struct Expected {
        int index;
        int mx, my; // module; -1 stands for N - 1, -7 for N - 7, 100 for 6 + k
    };
    const Expected expected[] = {
        {LocatPattern::Lul, 6, 6},     {LocatPattern::Lur, -7, 6},
        {LocatPattern::Ldl, 6, -7},    {3, -7, -7},
        {LocatPattern::L10, 100, 6},   {LocatPattern::L01, 6, 100},
        {LocatPattern::L11, 100, 100}, {LocatPattern::L21, -7, 100},
        {LocatPattern::L12, 100, -7},  {LocatPattern::L22, -7, -7},
        {LocatPattern::RL, 0, 100},    {LocatPattern::RR, -1, 100},
        {LocatPattern::RT, 100, 0},    {LocatPattern::RB, 100, -1},
        {LocatPattern::RDV, -7, -1},   {LocatPattern::RDH, -1, -7},
        {LocatPattern::RDC, -1, -1},
    };
    for (int version : {7, 9}) {
        for (int turns = 0; turns < 4; ++turns) {
            const Rendered r = render(version, 6, turns);
            const int n = r.symbol.width;
            const int k = (n - 12) / 2;
            const LocatPattern locat =
                LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
            ASSERT_EQ(locat.getLen(), n);
            ASSERT_EQ(locat.getCount(), 17);
            EXPECT_TRUE(locat.getDRPoint().isNull());
            const auto module = [n, k](int m) { return m == 100 ? 6 + k : (m < 0 ? n + m : m); };
            for (const Expected& e : expected) {
                EXPECT_TRUE(inModule(r, locat.getLocatPoints()[e.index], module(e.mx), module(e.my)))
                    << "version " << version << " turns " << turns << " index " << e.index;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Degenerate finder results

TEST(FindLocatPattern, DegenerateFinderResultsFailCleanly) {
    const ByteArray2D dark = uniformImage(1);
    const ByteArray2D light = uniformImage(0);

    // No patterns at all.
    LocatPattern empty = LocatPattern::findLocatPattern(BinaryImage(light.get(), W, H), FinderPattern());
    EXPECT_EQ(empty.getLen(), 0);
    EXPECT_EQ(empty.getCount(), 0);
    EXPECT_EQ(empty.getDRPoint(), Point(0, 0));

    // Collinear centres, on the four-point path (N = 21) and on the seventeen-point path.
    const auto inLine = [](int side, int step) {
        Point centers[3] = {Point(100, 100), Point(100 + step, 100), Point(100 + 2 * step, 100)};
        Point c[3][4];
        for (int i = 0; i < 3; ++i) {
            const int x = centers[i].x - side / 2;
            const int y = centers[i].y - side / 2;
            c[i][CONER_A] = Point(x, y);
            c[i][CONER_B] = Point(x + side, y);
            c[i][CONER_C] = Point(x + side, y + side);
            c[i][CONER_D] = Point(x, y + side);
        }
        return FinderPattern(centers, c[0], c[1], c[2], c[0], c[1], c[2]);
    };
    for (const ByteArray2D* image : {&dark, &light}) {
        EXPECT_EQ(LocatPattern::findLocatPattern(BinaryImage(image->get(), W, H), inLine(35, 71)).getLen(),
                  0);
        EXPECT_EQ(LocatPattern::findLocatPattern(BinaryImage(image->get(), W, H), inLine(14, 200)).getLen(),
                  0);
    }

    // Every corner at one point, or every corner null, with a proper triangle of centres.
    Point centers[3] = {Point(200, 100), Point(400, 100), Point(200, 300)};
    Point same[4] = {Point(250, 250), Point(250, 250), Point(250, 250), Point(250, 250)};
    Point null[4];
    const Rendered r = render(2, 6);
    for (const auto* corners : {&same, &null}) {
        const FinderPattern finder(centers, *corners, *corners, *corners, *corners, *corners, *corners);
        EXPECT_LE(LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), finder).getLen(), 9);
    }
}

} // namespace
} // namespace kodeon
