#pragma once
// A directed segment between two pixel positions. Scan segments are horizontal with x1 < x2 (row scan)
// or vertical with y1 < y2 (column scan).

#include "types/Point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

// Small functions on the per-pixel and per-module paths that must not stay calls.
#if defined(__GNUC__) || defined(__clang__)
// In the GNU attribute form: clang takes no standard attribute list after a __attribute__ list, as in
// "__attribute__((target("avx2"))) KODEON_HOT_INLINE int f()".
#define KODEON_HOT_INLINE __attribute__((always_inline)) inline
#else
#define KODEON_HOT_INLINE inline
#endif

namespace kodeon {

class Line {
public:
    Line() = default;
    Line(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    Line(const Point& start, const Point& end) : x1(start.x), y1(start.y), x2(end.x), y2(end.y) {}
    Line(const Line&) = default;
    Line& operator=(const Line&) = default;
    virtual ~Line() = default;

    void set(int ax1, int ay1, int ax2, int ay2) {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
    }
    Point getStartPoint() const { return Point(x1, y1); }
    Point getEndPoint() const { return Point(x2, y2); }
    bool isHorizontal() const { return y1 == y2; }
    bool isVertical() const { return x1 == x2; }
    // ((x1 + x2) / 2, (y1 + y2) / 2), truncated toward zero.
    Point getMidPoint() const;
    // sqrt(dx * dx + dy * dy) truncated toward zero.
    int getLength() const {
        // 64-bit so that far-apart points cannot overflow; equal to the 32-bit sum for every image position.
        const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
        const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
        // The scan segments are horizontal or vertical: the square root of an exact square is exact.
        if ((dx == 0 || dy == 0) && dx + dy < kExactRootLimit) {
            return static_cast<int>(dx + dy);
        }
        return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }

    // Crossing of the line through p1 and p2 with the line through p3 and p4. status is 0 on success;
    // -1 with the null point for a null input point, two vertical or two horizontal lines, equal slopes,
    // or a crossing too far away to be a pixel position. The result depends on the argument order: the
    // general case is anchored on p2 and p4.
    static Point calcCrossPoint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                int& status);
    // The same with p1, p2 = a's start and end, p3, p4 = b's start and end.
    static Point calcCrossPoint(const Line& a, const Line& b, int& status);

    // The line through two points with what the crossing derives from that line alone, so that one line
    // can be crossed with many others without recomputing it. calcCrossPoint(through(p1, p2),
    // through(p3, p4), status) is calcCrossPoint(p1, p2, p3, p4, status), to the bit.
    // A plain aggregate, so that arrays of them cost nothing to set up; through() sets every field.
    struct Through {
        int ix1, iy1, ix2, iy2;
        double x1, y1, x2, y2;
        bool null;           // one of the points is the null point
        bool vertical;       // x1 == x2 (also when the points coincide)
        bool horizontal;     // y1 == y2
        double slope;        // (y2 - y1) / (x2 - x1) unless vertical, else 0
        double inverseSlope; // (x2 - x1) / (y2 - y1) unless horizontal, else 0
        double x2Slope;      // x2 * slope
    };
    KODEON_HOT_INLINE static Through through(const Point& p, const Point& q) {
        Through t{};
        t.ix1 = p.x;
        t.iy1 = p.y;
        t.ix2 = q.x;
        t.iy2 = q.y;
        t.x1 = p.x;
        t.y1 = p.y;
        t.x2 = q.x;
        t.y2 = q.y;
        t.null = p.isNull() || q.isNull();
        t.vertical = p.x == q.x;
        t.horizontal = p.y == q.y;
        if (!t.vertical) {
            t.slope = (t.y2 - t.y1) / (t.x2 - t.x1);
            t.x2Slope = t.x2 * t.slope;
        }
        if (!t.horizontal) {
            t.inverseSlope = (t.x2 - t.x1) / (t.y2 - t.y1);
        }
        return t;
    }
    static Point calcCrossPoint(const Through& a, const Through& b, int& status) {
        int x = 0;
        int y = 0;
        if (!crossing(a, b, x, y)) {
            status = -1;
            return Point();
        }
        status = 0;
        return Point(x, y);
    }
    // The crossing of a and b as calcCrossPoint computes it, into x and y; false where it fails.
    KODEON_HOT_INLINE static bool crossing(const Through& a, const Through& b, int& x, int& y) {
        if (a.null || b.null || (a.vertical && b.vertical) || (a.horizontal && b.horizontal)) {
            return false;
        }
        // The quotient of two differences is formed first and then multiplied, for example
        // (x1 - x3) * ((y4 - y3) / (x4 - x3)) + y3 for a vertical A.
        if (a.vertical) { // also a degenerate A with both points equal
            x = a.ix1;
            return truncateCoordinate((a.x1 - b.x1) * b.slope + b.y1, y);
        }
        if (b.vertical) {
            x = b.ix1;
            return truncateCoordinate((b.x1 - a.x1) * a.slope + a.y1, y);
        }
        if (a.horizontal) {
            y = a.iy1;
            return truncateCoordinate((a.y1 - b.y1) * b.inverseSlope + b.x1, x);
        }
        if (b.horizontal) {
            y = b.iy1;
            return truncateCoordinate((b.y1 - a.y1) * a.inverseSlope + a.x1, x);
        }
        // General case, anchored on the second point of each line: k1 = a.slope, k2 = b.slope.
        const double dk = a.slope - b.slope;
        if (dk == 0.0) {
            return false;
        }
        const double rx = ((b.y2 - a.y2) + a.x2Slope - b.x2Slope) / dk;
        const double ry =
            (a.x2 * b.slope * a.slope - b.x2 * b.slope * a.slope + b.y2 * a.slope - a.y2 * b.slope) / dk;
        return truncateCoordinate(rx, x) && truncateCoordinate(ry, y);
    }

    // A floating-point coordinate truncated toward zero. Values that are not finite or do not fit a 32-bit
    // coordinate cannot be a pixel position: they fail like parallel lines.
    KODEON_HOT_INLINE static bool truncateCoordinate(double value, int& out) {
        if (!(value > -2147483648.0 && value < 2147483648.0)) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

    // The length of the segment a -> b (getLength of Line(a, b)).
    static int lengthBetween(const Point& a, const Point& b) { return Line(a, b).getLength(); }
    // A 64-bit intermediate narrowed to a coordinate; far-off values saturate (they lie outside the image
    // either way).
    static int saturateCoordinate(std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    // Lengths below this have squares that a double holds exactly.
    static constexpr std::int64_t kExactRootLimit = std::int64_t{1} << 26;

    bool operator==(const Line& other) const {
        return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
    }

    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

} // namespace kodeon
