/*
 * Reduces a crossing given as points or Line objects to the header's Through form, keeping the
 * argument order.
 */
#include "locate/Line.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kodeon {

Point Line::getMidPoint() const {
    // The sum needs 64 bits: two coordinates near the int maximum would overflow before the
    // halving.
    const auto mid = [](int a, int b) {
        return static_cast<int>((static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b)) / 2);
    };
    return Point(mid(x1, x2), mid(y1, y2));
}

Point Line::calcCrossPoint(const Point& p1, const Point& p2, const Point& p3, const Point& p4, int& status) {
    return calcCrossPoint(through(p1, p2), through(p3, p4), status);
}

Point Line::calcCrossPoint(const Line& a, const Line& b, int& status) {
    return calcCrossPoint(a.getStartPoint(), a.getEndPoint(), b.getStartPoint(), b.getEndPoint(), status);
}

} // namespace kodeon
