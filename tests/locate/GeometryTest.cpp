/*
 * Pins down the integer geometry under the pattern search: points, lines and their crossings, the
 * tests for adjacent and crossing segments, and the growing line list. Small tables fix the edge
 * cases by hand, above all truncation toward zero and the inputs that have no result. Crossing and
 * length are also compared over many random inputs with plain formulas written out here, so a
 * faster implementation must give the same integers. The list tests follow capacity, order and the
 * reuse of slots through adding and removing.
 */
#include "locate/Line.h"
#include "locate/LineList.h"
#include "locate/SegmentTests.h"
#include "tests/locate/Printers.h"
#include "types/Point.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace kodeon {
namespace {

// A single coordinate of -1 makes a point null, even if the other one is valid. Other negative
// values are ordinary positions, which segments starting outside the image need.
TEST(PointTest, NullWhenEitherCoordinateIsMinusOne) {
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
    // The key is x * 10000 + y: 3 * 10000 + 4 = 30004. Points stay distinct as long as y is
    // between 0 and 9999.
    EXPECT_EQ(p.key(), 30004);
    EXPECT_EQ(Point(639, 479).key(), 6390479);
}

// Negative sums show the rounding: from (-5, -3) to (0, 0) the middle is (-2.5, -1.5), which must
// become (-2, -1). Rounding down would give (-3, -2).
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
    // A default line is (0, 0)-(0, 0), unlike a default point, which is null.
    const Line zero;
    EXPECT_EQ(zero, Line(0, 0, 0, 0));
}

// Status is 0 with a crossing and -1 without one; in the latter case the result is the null point,
// written as {} in the table.
struct CrossCase {
    const char* name;
    Point p1, p2, p3, p4;
    int status;
    Point result;
};

TEST(LineTest, CalcCrossPointCasesInOrder) {
    // In the anchoring rows the exact crossing has a whole coordinate, so the last bit of the
    // floating-point result decides the integer. In "anchoring 3" the exact x is 13, yet 12 is
    // expected because the computed value falls just below 13. A rearranged formula that is equal
    // on paper can therefore fail here.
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
        // 99 is neither outcome, so a call that leaves the status unset fails the comparison.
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
    // Starting from -1 shows that success writes 0 and does not merely leave the old status alone.
    int status = -1;
    EXPECT_EQ(Line::calcCrossPoint(Point(0, 5), Point(10, 5), Point(4, 0), Point(4, 9), status), Point(4, 5));
    EXPECT_EQ(status, 0);
}

// The crossing exactly as stated, each case written out, and the truncation of each coordinate.
Point literalCrossPoint(const Point& p1, const Point& p2, const Point& p3, const Point& p4, int& status) {
    status = 0;
    if (p1.isNull() || p2.isNull() || p3.isNull() || p4.isNull()) {
        status = -1;
        return Point();
    }
    // Rejecting two verticals and two horizontals first keeps the divisors below from being zero:
    // once A is known to be vertical, B is not, so x4 - x3 differs from 0.
    if ((p1.x == p2.x && p3.x == p4.x) || (p1.y == p2.y && p3.y == p4.y)) {
        status = -1;
        return Point();
    }
    // Converting before the arithmetic makes the slopes real quotients and keeps differences and
    // products out of int.
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    double rx = 0;
    double ry = 0;
    // The order of the branches matters for a line that is a single point, which matches both the
    // vertical and the horizontal test and must count as vertical. For A = (3, 3) and B from (0,
    // 0) to (6, 3), x is 3 and y is 3 * 0.5 = 1.5, cut to 1.
    if (p1.x == p2.x) {
        rx = x1;
        ry = (x1 - x3) * ((y4 - y3) / (x4 - x3)) + y3;
    } else if (p3.x == p4.x) {
        rx = x3;
        ry = (x3 - x1) * ((y2 - y1) / (x2 - x1)) + y1;
    } else if (p1.y == p2.y) {
        rx = (y1 - y3) * ((x4 - x3) / (y4 - y3)) + x3;
        ry = y1;
    } else if (p3.y == p4.y) {
        rx = (y3 - y1) * ((x2 - x1) / (y2 - y1)) + x1;
        ry = y3;
    } else {
        const double k1 = (y2 - y1) / (x2 - x1);
        const double k2 = (y4 - y3) / (x4 - x3);
        // Only slopes that are equal as doubles stop here. Nearly equal ones go on and may be
        // caught by the range test: slopes 1/100000 and 1/99999 put the crossing at x =
        // -9999900000.
        if (k1 - k2 == 0.0) {
            status = -1;
            return Point();
        }
        // These solve y = y2 + k1 * (x - x2) and y = y4 + k2 * (x - x4). The choice of p2 and p4
        // and the order of the terms decide the rounding before truncation, so they must stay as
        // they are.
        rx = ((y4 - y2) + x2 * k1 - x4 * k2) / (k1 - k2);
        ry = (x2 * k2 * k1 - x4 * k2 * k1 + y4 * k1 - y2 * k2) / (k1 - k2);
    }
    // Converting a double outside the int range is undefined, so this test must come before the
    // casts. In its negated form it also turns away NaN.
    if (!(rx > -2147483648.0 && rx < 2147483648.0 && ry > -2147483648.0 && ry < 2147483648.0)) {
        status = -1;
        return Point();
    }
    return Point(static_cast<int>(rx), static_cast<int>(ry));
}

// The crossing is computed from two prepared lines; on every input it equals the crossing as stated, both
// through the four-point form and through the prepared lines directly.
TEST(LineTest, CalcCrossPointEqualsTheLiteralFormulas) {
    std::mt19937 random(2718);
    // Returns a value from -range to range inclusive; range 3 has 2 * 3 + 1 = 7 possible values.
    const auto coordinate = [&](int range) {
        // Small values repeat often, so vertical, horizontal, parallel and degenerate lines all occur.
        return static_cast<int>(random() % (2 * range + 1)) - range;
    };
    int failures = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        // The four ranges take turns: 3 makes special cases frequent, 700 is about the size of an
        // image, and 100000 brings in crossings far away.
        const int range = trial % 4 == 0 ? 3 : trial % 4 == 1 ? 30 : trial % 4 == 2 ? 700 : 100000;
        Point p[4];
        for (Point& q : p) {
            q = Point(coordinate(range), coordinate(range));
        }
        int expectedStatus = 99;
        const Point expected = literalCrossPoint(p[0], p[1], p[2], p[3], expectedStatus);
        failures += expectedStatus != 0 ? 1 : 0;
        int status = 99;
        const Point actual = Line::calcCrossPoint(p[0], p[1], p[2], p[3], status);
        ASSERT_EQ(status, expectedStatus) << "trial " << trial;
        ASSERT_EQ(actual, expected) << "trial " << trial;
        int x = -7;
        int y = -7;
        // Null points go into through() as well, so a prepared line has to carry enough for
        // crossing() to return false for them.
        const bool crossed = Line::crossing(Line::through(p[0], p[1]), Line::through(p[2], p[3]), x, y);
        ASSERT_EQ(crossed, expectedStatus == 0) << "trial " << trial;
        if (crossed) {
            ASSERT_EQ(Point(x, y), expected) << "trial " << trial;
        }
    }
    EXPECT_GT(failures, 1000); // parallel, null and degenerate inputs were among them
}

TEST(LineTest, LengthEqualsTheSquareRootOfTheSum) {
    std::mt19937 random(31);
    const auto literal = [](const Line& l) {
        // Widening comes before the subtraction because ends at -2^30 and 2^30 are 2^31 apart, one
        // more than an int can hold.
        const std::int64_t dx = std::llabs(static_cast<std::int64_t>(l.x2) - l.x1);
        const std::int64_t dy = std::llabs(static_cast<std::int64_t>(l.y2) - l.y1);
        return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    };
    for (int trial = 0; trial < 100000; ++trial) {
        const int range = trial % 3 == 0 ? 700 : trial % 3 == 1 ? (1 << 26) + 5 : 1 << 30;
        // The factor 2u makes the product unsigned; for range 2^30, doubling in int would
        // overflow.
        const auto c = [&] { return static_cast<int>(random() % (2u * range + 1)) - range; };
        Line l(c(), c(), c(), c());
        // Trials 0, 4, 8 and so on copy y1 to y2 and become horizontal, trials 2, 6, 10 copy x1 to
        // x2 and become vertical, and odd trials stay as drawn.
        if (trial % 2 == 0) { // the scan segments are horizontal or vertical
            (trial % 4 == 0 ? l.y2 : l.x2) = trial % 4 == 0 ? l.y1 : l.x1;
        }
        ASSERT_EQ(l.getLength(), literal(l)) << l.x1 << " " << l.y1 << " " << l.x2 << " " << l.y2;
    }
    // Axis-aligned lengths on both sides of the exact-square bound.
    for (const int d : {(1 << 26) - 1, 1 << 26, (1 << 26) + 1, 1 << 30, 2147483647}) {
        const Line h(0, 0, d, 0);
        // Starting at -d gives the difference 0 - (-d) = d, so the negative side is covered too;
        // 2147483647 is the largest length an int can return.
        const Line v(0, -d, 0, 0);
        EXPECT_EQ(h.getLength(), literal(h)) << d;
        EXPECT_EQ(v.getLength(), literal(v)) << d;
    }
}

TEST(SegmentTestsTest, AdjacentAndCross) {
    struct Case {
        Line a, b;
        bool adjacent, cross;
    };
    // Adjacent segments run in the same direction on neighbouring rows or columns, with each pair
    // of ends at most 1 apart: 10 and 11, 17 and 16 pass, while 10 and 12 do not. A crossing must
    // lie strictly inside both segments, so touching an end does not count.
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

TEST(LineListTest, GrowsByHalfTheInitialCapacityAndKeepsOrder) {
    LineList list(10);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 10);
    std::vector<Line> expected;
    // The step is half the initial capacity, not half the current one: entry 11 takes 10 to 15 and
    // entry 16 takes 15 to 20.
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
    // The step here is 250, so 1001 entries need three growths: 500, 750, 1000, 1250.
    EXPECT_EQ(big.capacity(), 1250);
    EXPECT_EQ(big.get(1000), Line(1000, 0, 1001, 0));
}

TEST(LineListTest, RemoveFirstMatchKeepsOrderAndClearKeepsCapacity) {
    LineList list(10);
    const Line a(1, 1, 9, 1), b(2, 2, 9, 2), c(3, 3, 9, 3), d(4, 4, 9, 4);
    // The line c is added twice so that remove() can be seen to take only the first match; the
    // copy at the end stays until the second call.
    for (const Line& l : {a, b, c, d, c}) {
        list.add(l);
    }
    list.remove(c); // the 3rd entry; the 4th moves to slot 2
    EXPECT_EQ(contents(list), (std::vector<Line>{a, b, d, c}));
    list.remove(Line(7, 7, 7, 7)); // no match: unchanged
    EXPECT_EQ(contents(list), (std::vector<Line>{a, b, d, c}));
    list.remove(a);
    list.remove(c);
    EXPECT_EQ(contents(list), (std::vector<Line>{b, d}));
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 10);
    list.add(d);
    EXPECT_EQ(contents(list), (std::vector<Line>{d}));
}

TEST(LineListTest, RemoveSlotsKeepsTheOthersInOrder) {
    // Six entries in a list of capacity 4 force one growth by 2, so the list returned is exactly
    // full.
    const auto listOf = [](int n) {
        LineList list(4);
        for (int i = 0; i < n; ++i) {
            list.add(Line(i, 0, i + 1, 0));
        }
        return list;
    };
    struct Case {
        std::vector<int> slots;
        std::vector<int> left; // x1 of the entries left
    };
    // The slots are numbers in the list before the call and are given in ascending order. Removing
    // 1, 2 and 4 from 0 to 5 leaves 0, 3 and 5; later slots are not renumbered in between. The
    // other cases remove nothing, the first entry, the last one, and the whole list.
    for (const Case& c :
         {Case{{}, {0, 1, 2, 3, 4, 5}}, Case{{0}, {1, 2, 3, 4, 5}}, Case{{5}, {0, 1, 2, 3, 4}},
          Case{{1, 2, 4}, {0, 3, 5}}, Case{{0, 1, 2, 3, 4, 5}, {}}}) {
        LineList list = listOf(6);
        list.removeSlots(c.slots.data(), static_cast<int>(c.slots.size()));
        std::vector<int> left;
        for (int i = 0; i < list.size(); ++i) {
            left.push_back(list.get(i).x1);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(list.capacity(), 6); // 4, grown once by 2
        list.add(Line(9, 9, 9, 9));    // the freed slots are reused
        EXPECT_EQ(list.last(), Line(9, 9, 9, 9));
        EXPECT_EQ(list.size(), static_cast<int>(c.left.size()) + 1);
    }
}

TEST(LineListTest, ListsWithoutGrowthStepStillGrow) {
    // Capacity 0 and 1 have a growth step of 0; they grow one slot at a time instead of overrunning.
    for (int initial : {0, 1}) {
        LineList list(initial);
        for (int i = 0; i < 4; ++i) {
            list.add(Line(i, 0, i, 5));
        }
        EXPECT_EQ(list.size(), 4);
        // From capacity 0 the four adds give 1, 2, 3, 4; from capacity 1 the first add fits and
        // the other three grow the list to 4.
        EXPECT_EQ(list.capacity(), 4);
        EXPECT_EQ(list.get(3), Line(3, 0, 3, 5));
    }
}

} // namespace
} // namespace kodeon
