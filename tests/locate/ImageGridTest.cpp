// Point rows, region and patch sampling, and the failures of the grid build.

#include "locate/ImageGrid.h"

#include "locate/LocatPattern.h"
#include "tests/locate/GridFixtures.h"
#include "types/BinaryImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

using gridtest::filledGrid;
using gridtest::isFinderInterior;
using gridtest::render;
using gridtest::Rendered;
using gridtest::uniformImage;

constexpr int W = kImageWidth;
constexpr int H = kImageHeight;
constexpr unsigned char kMarker = 0xAA;

std::vector<int> xs(const Point* points, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(points[i].x);
    }
    return out;
}

std::vector<int> ys(const Point* points, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(points[i].y);
    }
    return out;
}

using V = std::vector<int>;

// ---------------------------------------------------------------------------------------------------
// Point rows

TEST(DivLine, EvenlyTruncatesTowardZero) {
    Point out[7];
    ImageGrid::divLineEvenly(out, Point(0, 0), Point(-7, 13), 6);
    EXPECT_EQ(xs(out, 7), (V{0, -1, -2, -3, -4, -5, -7}));
    EXPECT_EQ(ys(out, 7), (V{0, 2, 4, 6, 8, 10, 13}));
}

TEST(DivLine, ByWeightScalesTheStepsByTheNeighbouringSides) {
    struct Case {
        const char* name;
        Point p0, p1, q0, q1;
        int n;
        V x;
    };
    const Case cases[] = {
        {"longer side at P0: short steps there", Point(0, 0), Point(10, 0), Point(0, 20), Point(10, 10), 3,
         V{0, 3, 10}},
        {"longer side at P1", Point(0, 0), Point(10, 0), Point(0, 10), Point(10, 20), 3, V{0, 6, 10}},
        {"equal sides: even", Point(0, 0), Point(16, 0), Point(0, 9), Point(16, 9), 17,
         V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"toward smaller x", Point(30, 5), Point(0, 5), Point(30, 25), Point(0, 25), 4, V{30, 20, 10, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Point> out(static_cast<std::size_t>(c.n));
        ASSERT_TRUE(ImageGrid::divLineByWeight(out.data(), c.n, c.p0, c.p1, c.q0, c.q1)) << c.name;
        EXPECT_EQ(xs(out.data(), c.n), c.x) << c.name;
    }
}

TEST(DivLine, ByWeightRefusesZeroDivisors) {
    Point out[5];
    // Coinciding ends of the side, a neighbouring side of no length at either end, a single point.
    EXPECT_FALSE(ImageGrid::divLineByWeight(out, 5, Point(4, 4), Point(4, 4), Point(4, 20), Point(9, 20)));
    EXPECT_FALSE(ImageGrid::divLineByWeight(out, 5, Point(0, 0), Point(10, 0), Point(0, 0), Point(10, 9)));
    EXPECT_FALSE(ImageGrid::divLineByWeight(out, 5, Point(0, 0), Point(10, 0), Point(0, 9), Point(10, 0)));
    EXPECT_FALSE(ImageGrid::divLineByWeight(out, 1, Point(0, 0), Point(10, 0), Point(0, 9), Point(10, 9)));
}

TEST(DivLine, ByTemplateKeepsTheTemplateSpacing) {
    // Cumulative template distances 0, 2, 6, 8 of 8, laid onto a vertical segment of 16 pixels.
    const Point templ[4] = {Point(0, 0), Point(2, 0), Point(6, 0), Point(8, 0)};
    Point out[4];
    ASSERT_TRUE(ImageGrid::divLineByTemplet(out, templ, Point(100, 50), Point(100, 66), 4));
    EXPECT_EQ(ys(out, 4), (V{50, 54, 62, 66}));
    EXPECT_EQ(xs(out, 4), (V{100, 100, 100, 100}));

    // A template of no length cannot be scaled once there is a point between the ends.
    const Point flat[3] = {Point(5, 5), Point(5, 5), Point(5, 5)};
    EXPECT_FALSE(ImageGrid::divLineByTemplet(out, flat, Point(0, 0), Point(10, 0), 3));
    ASSERT_TRUE(ImageGrid::divLineByTemplet(out, flat, Point(0, 0), Point(10, 0), 2));
    EXPECT_EQ(xs(out, 2), (V{0, 10}));
}

// A row y = 5 of the light image whose pixels from x = 10 on follow the given runs, dark first.
ByteArray2D runsImage(const std::vector<int>& runs) {
    ByteArray2D image = uniformImage(0);
    int x = 10;
    unsigned char colour = 1;
    for (int run : runs) {
        for (int k = 0; k < run; ++k) {
            image[x++][5] = colour;
        }
        colour ^= 1;
    }
    return image;
}

TEST(GetLocatLine, SplitsTheWalkAtColourChanges) {
    const ByteArray2D image = runsImage({3, 3, 3});
    ImageGrid::TimingRow row;
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(10, 5), Point(30, 5)));
    // Changes at 13, 16 and 19: from, the two midpoints, to; the rest stays null.
    EXPECT_EQ(xs(row, 4), (V{10, 14, 17, 30}));
    EXPECT_TRUE(row[4].isNull());
    EXPECT_TRUE(row[ImageGrid::kLineCapacity - 1].isNull());

    // The walk visits its end point, toward smaller x as well: light pixel 9 is a change (the walk used
    // to stop short of it and found none).
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(12, 5), Point(9, 5)));
    EXPECT_EQ(xs(row, 2), (V{12, 9}));
}

// A module's centre is the midpoint of its first and last pixel, whichever way the walk runs. The midpoint
// of two changes lay half a pixel further along the walk, which truncation turned into the module's edge
// on walks toward smaller x (13, 16, 19 below): a pixel off on every symbol turned by a quarter or a half.
TEST(GetLocatLine, WalksEitherWayOntoTheModuleCentres) {
    const ByteArray2D image = runsImage({3, 3, 3, 3, 3});
    ImageGrid::TimingRow row;
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(11, 5), Point(23, 5)));
    EXPECT_EQ(xs(row, 5), (V{11, 14, 17, 20, 23}));
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(23, 5), Point(11, 5)));
    EXPECT_EQ(xs(row, 5), (V{23, 20, 17, 14, 11}));
}

// Modules of 2 px: the midpoint of the ring corners truncates onto the first pixel of the last module, so
// the last colour change lies on the end point itself. Walking up to it but not onto it found one change
// too few, and the template had one point too few for the grid.
TEST(GetLocatLine, SeesAChangeOnItsEndPoint) {
    const ByteArray2D image = runsImage({2, 2, 2, 2, 2});
    ImageGrid::TimingRow row;
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(10, 5), Point(18, 5)));
    EXPECT_EQ(xs(row, 5), (V{10, 12, 14, 16, 18}));
    EXPECT_TRUE(row[5].isNull());
    // A walk of length 0 visits nothing: its one point is the end.
    ASSERT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(12, 5), Point(12, 5)));
    EXPECT_EQ(xs(row, 1), (V{12}));
    EXPECT_TRUE(row[1].isNull());
}

TEST(GetLocatLine, FailsOnANoisyWalkInsteadOfOverrunning) {
    struct Case {
        int changes;
        bool ok;
    };
    for (const Case c : {Case{98, true}, Case{99, true}, Case{100, false}, Case{250, false}}) {
        // One dark pixel, then single-pixel runs: every pixel after the first is a change.
        const ByteArray2D image = runsImage(std::vector<int>(static_cast<std::size_t>(c.changes) + 1, 1));
        ImageGrid::TimingRow row;
        // The walk ends on the last run, whose pixel is visited: `changes` changes.
        EXPECT_EQ(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(10, 5),
                                          Point(10 + c.changes, 5)),
                  c.ok)
            << c.changes << " changes";
        if (c.ok) {
            EXPECT_EQ(row[c.changes], Point(10 + c.changes, 5));
        }
    }
}

TEST(GetLocatLine, FailsWhenTheWalkLeavesTheImage) {
    const ByteArray2D image = uniformImage(1);
    ImageGrid::TimingRow row;
    EXPECT_FALSE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(600, 5), Point(700, 5)));
    EXPECT_FALSE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(-1, -1), Point(30, 5)));
    // The end point is visited: a walk may end on the last column, not beyond it.
    EXPECT_TRUE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(600, 5), Point(W - 1, 5)));
    EXPECT_FALSE(ImageGrid::getLocatLine(row, BinaryImage(image.get(), W, H), Point(600, 5), Point(W, 5)));
}

// ---------------------------------------------------------------------------------------------------
// Regions

TEST(GetDivRect2, RefusesSamplesOutsideTheImage) {
    const ByteArray2D image = uniformImage(1);
    ByteArray2D grid = filledGrid(3, kMarker);
    // Columns x = 10, 20, 30 and rows y = 100, 200, 479 / 480.
    const Point top[3] = {Point(10, 0), Point(20, 0), Point(30, 0)};
    const Point bottom[3] = {Point(10, 50), Point(20, 50), Point(30, 50)};
    const Point left[3] = {Point(0, 100), Point(0, 200), Point(0, 479)};
    const Point right[3] = {Point(50, 100), Point(50, 200), Point(50, 479)};
    EXPECT_TRUE(ImageGrid::getDivRect2(grid.get(), BinaryImage(image.get(), W, H), top, bottom, left, right,
                                       3, 3, 0, 0));
    EXPECT_EQ(grid[2][2], 1);

    const Point lowLeft[3] = {Point(0, 100), Point(0, 200), Point(0, 480)};
    const Point lowRight[3] = {Point(50, 100), Point(50, 200), Point(50, 480)};
    grid = filledGrid(3, kMarker);
    EXPECT_FALSE(ImageGrid::getDivRect2(grid.get(), BinaryImage(image.get(), W, H), top, bottom, lowLeft,
                                        lowRight, 3, 3, 0, 0));
    EXPECT_EQ(grid[2][1], 1); // the rows before the failure are written
    EXPECT_EQ(grid[0][2], kMarker);

    // More rows than the image has, or a crossing of parallel lines.
    EXPECT_FALSE(ImageGrid::getDivRect2(grid.get(), BinaryImage(image.get(), W, 2), top, bottom, left, right,
                                        3, 3, 0, 0));
    EXPECT_FALSE(ImageGrid::getDivRect2(grid.get(), BinaryImage(image.get(), W, H), left, right, left, right,
                                        3, 3, 0, 0));
}

// The rows and regions of a rendered version-2 symbol, as calcLocatGrid2_6 builds them.
struct SixRegions {
    Rendered r;
    LocatPattern locat;
    Point dr[4];
    ImageGrid::TimingRow lineH;
    ImageGrid::TimingRow lineV;
};

void build(SixRegions& s) {
    s.r = render(2, 5);
    s.locat = LocatPattern::findLocatPattern(BinaryImage(s.r.image.get(), W, H), s.r.finder);
    ASSERT_EQ(s.locat.getLen(), 25);
    const Point locDR = s.locat.getLocatPoints()[LocatPattern::LOC_DR];
    const Point drPoint = s.locat.getDRPoint();
    const auto& ul = s.r.finder.getULLocConers();
    const auto& ur = s.r.finder.getURLocConers();
    const auto& dl = s.r.finder.getDLLocConers();
    s.dr[ImageGrid::DR_A] = Point(static_cast<int>(locDR.x + (6 * (drPoint.x - locDR.x)) * (2.0 / 13.0)),
                                  static_cast<int>(locDR.y + (6 * (drPoint.y - locDR.y)) * (2.0 / 13.0)));
    int status = 0;
    s.dr[ImageGrid::DR_B] =
        Line::calcCrossPoint(ur[CONER_C], locDR, dl[CONER_D], s.dr[ImageGrid::DR_A], status);
    s.dr[ImageGrid::DR_D] =
        Line::calcCrossPoint(dl[CONER_C], locDR, ur[CONER_B], s.dr[ImageGrid::DR_A], status);
    s.dr[ImageGrid::DR_C] = locDR;
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(
        ImageGrid::getLocatLine(s.lineH, BinaryImage(s.r.image.get(), W, H), ul[CONER_C], ur[CONER_C]));
    ASSERT_TRUE(
        ImageGrid::getLocatLine(s.lineV, BinaryImage(s.r.image.get(), W, H), ul[CONER_C], dl[CONER_C]));
}

TEST(GetDivRectGrid, AFailureInTheFourthRegionKeepsTheFirstThree) {
    SixRegions s;
    build(s);
    // Without the DL pattern's bottom-side corner the bottom band's rows start at the null point: its first
    // crossing fails. The centre, top and right bands do not use that corner.
    Point dl[4];
    for (int k = 0; k < 4; ++k) {
        dl[k] = s.r.finder.getDLLocConers()[k];
    }
    dl[CONER_D] = Point();
    const int n = 25;
    ByteArray2D grid = filledGrid(n, kMarker);
    EXPECT_FALSE(ImageGrid::getDivRectGrid(grid.get(), BinaryImage(s.r.image.get(), W, H), n,
                                           s.r.finder.getULLocConers(), s.r.finder.getURLocConers(), dl, s.dr,
                                           s.lineH, s.lineV));
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const bool centre = x >= 6 && x <= n - 7 && y >= 6 && y <= n - 7;
            const bool topBand = x >= 6 && x <= n - 7 && y <= 6;
            const bool rightBand = x >= n - 7 && y >= 6 && y <= n - 7;
            if (centre || topBand || rightBand) {
                EXPECT_EQ(grid[x][y], s.r.symbol.isDark(x, y) ? 1 : 0) << x << "," << y;
            } else {
                EXPECT_EQ(grid[x][y], kMarker) << x << "," << y;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The whole build

TEST(ProduceImageGrid, RefusesResultsThatFormNoLayout) {
    const Rendered r = render(2, 5);
    const LocatPattern good = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
    ASSERT_EQ(good.getLen(), 25);
    ByteArray2D grid = filledGrid(25, kMarker);
    EXPECT_TRUE(ImageGrid::produceImageGrid(grid.get(), BinaryImage(r.image.get(), W, H), r.finder, good));

    const Point* p = good.getLocatPoints();
    struct Case {
        const char* name;
        LocatPattern locat;
    };
    const Case cases[] = {
        {"empty result", LocatPattern()},
        {"module count 5", LocatPattern(p, 4, good.getDRPoint(), 5)},
        {"module count 9", LocatPattern(p, 4, good.getDRPoint(), 9)},
        {"seventeen points expected", LocatPattern(p, 4, good.getDRPoint(), 45)},
        {"four points expected", LocatPattern(p, 0, good.getDRPoint(), 25)},
        {"null bottom-right corner", LocatPattern(p, 4, Point(), 25)},
    };
    for (const Case& c : cases) {
        ByteArray2D g = filledGrid(45, kMarker);
        EXPECT_FALSE(
            ImageGrid::produceImageGrid(g.get(), BinaryImage(r.image.get(), W, H), r.finder, c.locat))
            << c.name;
    }
    EXPECT_FALSE(ImageGrid::produceImageGrid(nullptr, BinaryImage(r.image.get(), W, H), r.finder, good));
}

TEST(ProduceImageGrid, FailsCleanlyOnDegenerateFinderCorners) {
    const Rendered small = render(2, 5);
    const LocatPattern smallLocat =
        LocatPattern::findLocatPattern(BinaryImage(small.image.get(), W, H), small.finder);
    const Rendered large = render(7, 5);
    const LocatPattern largeLocat =
        LocatPattern::findLocatPattern(BinaryImage(large.image.get(), W, H), large.finder);
    ASSERT_EQ(largeLocat.getLen(), 45);

    Point same[4] = {Point(250, 250), Point(250, 250), Point(250, 250), Point(250, 250)};
    Point null[4];
    Point outside[4] = {Point(700, 100), Point(700, 100), Point(700, 100), Point(700, 100)};
    for (const auto* corners : {&same, &null, &outside}) {
        const auto& c = small.finder;
        const FinderPattern broken(c.getCenters(), c.getULConers(), c.getURConers(), c.getDLConers(),
                                   c.getULLocConers(), *corners, c.getDLLocConers());
        ByteArray2D grid = filledGrid(45, kMarker);
        EXPECT_FALSE(ImageGrid::produceImageGrid(grid.get(), BinaryImage(small.image.get(), W, H), broken,
                                                 smallLocat));
        // Coinciding patch corners leave the weighted division nothing to divide by.
        const auto& d = large.finder;
        const FinderPattern brokenLarge(d.getCenters(), d.getULConers(), d.getURConers(), d.getDLConers(),
                                        *corners, d.getURLocConers(), d.getDLLocConers());
        EXPECT_FALSE(ImageGrid::produceImageGrid(grid.get(), BinaryImage(large.image.get(), W, H),
                                                 brokenLarge, largeLocat));
    }
}

TEST(ProduceImageGrid, APatchThatStopsLeavesLightCellsAndTheBuildGoesOn) {
    const Rendered r = render(7, 5);
    const LocatPattern found = LocatPattern::findLocatPattern(BinaryImage(r.image.get(), W, H), r.finder);
    ASSERT_EQ(found.getCount(), 17);
    // Without RDC the last patch stops at the latest at the end of its first row, where a crossing
    // uses RDC itself.
    Point points[17];
    for (int i = 0; i < 17; ++i) {
        points[i] = found.getLocatPoints()[i];
    }
    points[LocatPattern::RDC] = Point();
    const LocatPattern locat(points, 17, Point(), 45);
    const int n = 45;
    const int far = n - 7;
    ByteArray2D grid = filledGrid(n, kMarker);
    ASSERT_TRUE(ImageGrid::produceImageGrid(grid.get(), BinaryImage(r.image.get(), W, H), r.finder, locat));
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            if (isFinderInterior(n, x, y) || (x > far && y > far)) {
                EXPECT_EQ(grid[x][y], 0) << x << "," << y; // cleared, never sampled
            } else if (x < far || y < far) {
                EXPECT_EQ(grid[x][y], r.symbol.isDark(x, y) ? 1 : 0) << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace kodeon
