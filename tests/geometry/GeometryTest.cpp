/*
 * Fixes the integer geometry that points, lines and line lists offer, down to how each result is
 * rounded. Tables of cases cover midpoints, lengths, crossings and the two segment tests, with
 * failure shown by a null point and a status of -1. The list tests follow capacity as well as
 * contents, because growth, removal and clearing each have their own rule. Many expected values
 * lie just beside a limit, so a rewritten formula that is mathematically equal can still fail
 * here.
 */
#include "locate/Line.h"
#include "locate/LineList.h"
#include "locate/Point.h"
#include "locate/SegmentTests.h"
#include "tests/geometry/Printers.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

TEST(PointTest, NullWhenEitherCoordinateIsMinusOne) {
    // A default point is (-1, -1), but one coordinate of -1 is enough to make a point null. Other
    // negative values are ordinary positions, as (-2, -2) shows.
    EXPECT_TRUE(Point().isNull());
    EXPECT_EQ(Point().getX(), -1);
    EXPECT_EQ(Point().getY(), -1);
    EXPECT_TRUE(Point(5, -1).isNull());
    EXPECT_TRUE(Point(-1, 7).isNull());
    EXPECT_FALSE(Point(0, 0).isNull());
    EXPECT_FALSE(Point(-2, -2).isNull());
    Point p;
    p.set(3, 4);
    EXPECT_FALSE(p.isNull());
    // The key is x * 10000 + y, so 3 and 4 give 30004. Keys stay distinct while y lies between 0
    // and 9999.
    EXPECT_EQ(p.key(), 30004);
    EXPECT_EQ(Point(639, 479).key(), 6390479);
}

// Halving has to be integer division: a right shift or a floor would move midpoints with negative
// odd sums by one.
TEST(LineTest, MidPointAndLengthTruncateTowardZero) {
    struct Case {
        Line line;
        Point mid;
        int length;
    };
    const Case cases[] = {
        {Line(0, 0, 3, 5), Point(1, 2), 5},    // sqrt(34) = 5.83
        {Line(-3, 0, 0, 0), Point(-1, 0), 3},  // -1.5 truncates to -1, not -2
        {Line(0, 0, 1, 1), Point(0, 0), 1},    // sqrt(2)
        {Line(10, 4, 4, 12), Point(7, 8), 10}, // 6-8-10, reversed direction
        {Line(0, 0, 3, 4), Point(1, 2), 5},    {Line(-5, -3, 0, 0), Point(-2, -1), 5}, // sqrt(34)
        {Line(7, 7, 7, 7), Point(7, 7), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.line.x1 << "," << c.line.y1 << " " << c.line.x2 << "," << c.line.y2);
        EXPECT_EQ(c.line.getMidPoint(), c.mid);
        EXPECT_EQ(c.line.getLength(), c.length);
    }
}

TEST(LineTest, OrientationAndEndPoints) {
    const Line h(Point(2, 7), Point(9, 7));
    EXPECT_TRUE(h.isHorizontal());
    EXPECT_FALSE(h.isVertical());
    EXPECT_EQ(h.getStartPoint(), Point(2, 7));
    EXPECT_EQ(h.getEndPoint(), Point(9, 7));
    EXPECT_TRUE(Line(3, 0, 3, 9).isVertical());
    const Line zero;
    EXPECT_EQ(zero, Line(0, 0, 0, 0));
}

struct CrossCase {
    const char* name;
    Point p1, p2, p3, p4;
    int status;
    Point result;
};

TEST(LineTest, CalcCrossPointCasesInOrder) {
    // The anchoring cases cross exactly on whole numbers in at least one coordinate, so the last
    // bit of the floating-point result decides what truncation leaves. In "anchoring 1" the exact
    // x is 8, and the other anchor ends at 7. In "anchoring 3" the exact x is 13, but the expected
    // 12 comes from a result just below it. Reordering the arithmetic can therefore change these
    // results.
    const CrossCase cases[] = {
        {"A vertical", {10, 0}, {10, 5}, {0, 0}, {20, 10}, 0, {10, 5}},
        // B vertical is tested before A horizontal (both give the same point here).
        {"B vertical before A horizontal", {0, 7}, {9, 7}, {3, 0}, {3, 1}, 0, {3, 7}},
        {"B horizontal, -0.857 truncates to 0", {0, 0}, {3, -7}, {-5, 2}, {5, 2}, 0, {0, 2}},
        {"A vertical, -6.67 truncates to -6", {-10, 3}, {-10, 4}, {0, 0}, {3, 2}, 0, {-10, -6}},
        {"general diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, {5, 5}},
        {"point as line A counts as vertical", {3, 3}, {3, 3}, {0, 0}, {6, 3}, 0, {3, 1}},
        // The general case anchors on p2 and p4: anchoring on p1 and p3 would give (7, 25), (65, 106),
        // (13, 28) and (27, 16).
        {"anchoring 1", {11, 23}, {29, 7}, {6, 35}, {9, 21}, 0, {8, 25}},
        {"anchoring 2", {11, 29}, {2, 16}, {23, 23}, {28, 33}, 0, {65, 107}},
        {"anchoring 3", {19, 30}, {40, 34}, {9, 28}, {23, 31}, 0, {12, 28}},
        {"anchoring 4", {24, 11}, {20, 6}, {11, 32}, {28, 16}, 0, {27, 15}},
        {"equal slopes", {0, 0}, {2, 2}, {0, 1}, {2, 3}, -1, {}},
        {"same line", {0, 0}, {3, 1}, {0, 0}, {3, 1}, -1, {}},
        {"two verticals", {4, 0}, {4, 9}, {8, 0}, {8, 9}, -1, {}},
        {"two coinciding verticals", {4, 0}, {4, 9}, {4, 2}, {4, 5}, -1, {}},
        {"two horizontals", {0, 4}, {9, 4}, {0, 4}, {9, 4}, -1, {}},
        {"null p1", {}, {10, 5}, {0, 0}, {20, 10}, -1, {}},
        {"null p2", {10, 0}, {5, -1}, {0, 0}, {20, 10}, -1, {}},
        {"null p3", {10, 0}, {10, 5}, {-1, 3}, {20, 10}, -1, {}},
        {"null p4", {10, 0}, {10, 5}, {0, 0}, {-1, -1}, -1, {}},
        // Nearly parallel lines whose crossing (-9999900000, -99999) is no 32-bit position.
        {"crossing out of range", {0, 0}, {100000, 1}, {0, 1}, {99999, 2}, -1, {}},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is neither of the two status values, so a call that left the status alone would be
        // noticed.
        int status = 99;
        const Point p = Line::calcCrossPoint(c.p1, c.p2, c.p3, c.p4, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(p, c.result);
        // The two-line form is the four-point form on the lines' ends.
        int lineStatus = 99;
        const Point q = Line::calcCrossPoint(Line(c.p1, c.p2), Line(c.p3, c.p4), lineStatus);
        EXPECT_EQ(lineStatus, c.status);
        EXPECT_EQ(q, c.result);
    }
}

TEST(LineTest, CalcCrossPointResetsStatusOnSuccess) {
    // Starts from the failure value: a caller may reuse one status variable, so success has to
    // write 0 and not just leave it.
    int status = -1;
    EXPECT_EQ(Line::calcCrossPoint(Point(0, 5), Point(10, 5), Point(4, 0), Point(4, 9), status), Point(4, 5));
    EXPECT_EQ(status, 0);
}

TEST(SegmentTestsTest, AdjacentAndCross) {
    struct Case {
        Line a, b;
        bool adjacent, cross;
    };
    // Segments are adjacent when no coordinate of either end differs by more than 1; the first
    // pair moves its left end by (1, 1) and its right end by (-1, 1). Crossing needs one
    // horizontal and one vertical segment, in either order, that meet strictly inside both, so
    // touching at an end does not count.
    const Case cases[] = {
        {{10, 3, 17, 3}, {11, 4, 16, 4}, true, false},
        {{10, 3, 17, 3}, {12, 4, 17, 4}, false, false}, // left end moved by 2
        {{10, 3, 17, 3}, {9, 2, 18, 2}, true, false},
        {{10, 3, 17, 3}, {10, 5, 17, 5}, false, false}, // two rows away
        {{0, 5, 10, 5}, {5, 0, 5, 10}, false, true},
        {{5, 0, 5, 10}, {0, 5, 10, 5}, false, true},    // vertical first
        {{0, 5, 10, 5}, {10, 0, 10, 10}, false, false}, // touches the horizontal's end
        {{0, 5, 10, 5}, {5, 5, 5, 10}, false, false},   // touches the vertical's end
        {{0, 5, 10, 5}, {0, 6, 10, 6}, true, false},    // two horizontals
        {{3, 0, 3, 9}, {4, 0, 4, 9}, true, false},      // two verticals
        {{0, 0, 10, 10}, {0, 10, 10, 0}, false, false}, // slanted segments never cross
        {{0, 5, 10, 5}, {5, 0, 6, 10}, false, false},   // slanted against horizontal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x1 << "," << c.a.y1 << "-" << c.a.x2 << "," << c.a.y2 << " / "
                                        << c.b.x1 << "," << c.b.y1 << "-" << c.b.x2 << "," << c.b.y2);
        EXPECT_EQ(isAdjacent(c.a, c.b), c.adjacent);
        EXPECT_EQ(isCross(c.a, c.b), c.cross);
    }
}

// Copies the used entries in order, so one comparison checks both the size and the sequence and
// never reads spare slots.
std::vector<Line> contents(const LineList& list) {
    std::vector<Line> out;
    for (int i = 0; i < list.size(); ++i) {
        out.push_back(list.get(i));
    }
    return out;
}

TEST(LineListTest, GrowsByHalfTheInitialCapacityAndKeepsOrder) {
    LineList list(10);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 10);
    std::vector<Line> expected;
    // The step is half the initial capacity, here 5, and stays fixed instead of growing with the
    // list. The list grows only when an entry no longer fits: the 10th still fits in 10, the 11th
    // raises it to 15 and the 16th to 20.
    const int capacityAfter[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 15, 15, 15, 15, 15, 20};
    for (int i = 0; i < 16; ++i) {
        expected.emplace_back(i, 2 * i, i + 7, 2 * i);
        list.add(expected.back());
        EXPECT_EQ(list.capacity(), capacityAfter[i]) << "after entry " << i + 1;
    }
    EXPECT_EQ(contents(list), expected);
    EXPECT_EQ(list.last(), expected.back());

    LineList big(500);
    for (int i = 0; i < 1001; ++i) {
        big.add(Line(i, 0, i + 1, 0));
    }
    // With a step of 250 the capacity goes 500, 750, 1000, and the 1001st entry takes it to 1250.
    EXPECT_EQ(big.capacity(), 1250);
    EXPECT_EQ(big.get(1000), Line(1000, 0, 1001, 0));
}

TEST(LineListTest, RemoveFirstMatchKeepsOrderAndClearKeepsCapacity) {
    LineList list(10);
    const Line a(1, 1, 9, 1), b(2, 2, 9, 2), c(3, 3, 9, 3), d(4, 4, 9, 4);
    // c is added twice, so that removing it once shows that only the first equal entry goes.
    for (const Line& l : {a, b, c, d, c}) {
        list.add(l);
    }
    list.remove(c); // the 3rd entry; the 4th moves to slot 2
    EXPECT_EQ(contents(list), (std::vector<Line>{a, b, d, c}));
    list.remove(Line(7, 7, 7, 7)); // no match: unchanged
    EXPECT_EQ(contents(list), (std::vector<Line>{a, b, d, c}));
    list.remove(a);
    // Takes out the second c, which the first removal had left at the end.
    list.remove(c);
    EXPECT_EQ(contents(list), (std::vector<Line>{b, d}));
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 10);
    // Adding after clear() must start again at slot 0, with none of the old entries showing.
    list.add(d);
    EXPECT_EQ(contents(list), (std::vector<Line>{d}));
}

TEST(LineListTest, ListsWithoutGrowthStepStillGrow) {
    // Capacity 0 and 1 have a growth step of 0; they grow one slot at a time instead of overrunning.
    for (int initial : {0, 1}) {
        LineList list(initial);
        for (int i = 0; i < 4; ++i) {
            list.add(Line(i, 0, i, 5));
        }
        EXPECT_EQ(list.size(), 4);
        // Both lists end exactly full: from 0 the capacity goes 1, 2, 3, 4, and from 1 it goes 2,
        // 3, 4.
        EXPECT_EQ(list.capacity(), 4);
        EXPECT_EQ(list.get(3), Line(3, 0, 3, 5));
    }
}

} // namespace
} // namespace kodeon
