#include "locate/Line.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kodeon {

namespace {

// A floating-point coordinate truncated toward zero. Values that are not finite or do not fit a 32-bit
// coordinate cannot be a pixel position: they fail like parallel lines.
bool truncateCoordinate(double value, int& out) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace

Point Line::getMidPoint() const {
    const auto mid = [](int a, int b) {
        return static_cast<int>((static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b)) / 2);
    };
    return Point(mid(x1, x2), mid(y1, y2));
}

int Line::getLength() const {
    // 64-bit so that far-apart points cannot overflow; equal to the 32-bit sum for every image position.
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
    const double s = static_cast<double>(dx * dx + dy * dy);
    return static_cast<int>(std::sqrt(s));
}

Point Line::calcCrossPoint(const Point& p1, const Point& p2, const Point& p3, const Point& p4, int& status) {
    status = 0;
    if (p1.isNull() || p2.isNull() || p3.isNull() || p4.isNull()) {
        status = -1;
        return Point();
    }
    const int ix1 = p1.x, iy1 = p1.y, ix2 = p2.x, iy2 = p2.y;
    const int ix3 = p3.x, iy3 = p3.y, ix4 = p4.x, iy4 = p4.y;
    if ((ix1 == ix2 && ix3 == ix4) || (iy1 == iy2 && iy3 == iy4)) {
        status = -1;
        return Point();
    }
    const double x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    const double x3 = ix3, y3 = iy3, x4 = ix4, y4 = iy4;

    double rx = 0.0;
    double ry = 0.0;
    int outX = 0;
    int outY = 0;
    if (ix1 == ix2) { // A vertical (also a degenerate A with p1 = p2)
        outX = ix1;
        ry = (x1 - x3) * ((y4 - y3) / (x4 - x3)) + y3;
        if (!truncateCoordinate(ry, outY)) {
            status = -1;
            return Point();
        }
        return Point(outX, outY);
    }
    if (ix3 == ix4) { // B vertical
        outX = ix3;
        ry = (x3 - x1) * ((y2 - y1) / (x2 - x1)) + y1;
        if (!truncateCoordinate(ry, outY)) {
            status = -1;
            return Point();
        }
        return Point(outX, outY);
    }
    if (iy1 == iy2) { // A horizontal
        rx = (y1 - y3) * ((x4 - x3) / (y4 - y3)) + x3;
        outY = iy1;
        if (!truncateCoordinate(rx, outX)) {
            status = -1;
            return Point();
        }
        return Point(outX, outY);
    }
    if (iy3 == iy4) { // B horizontal
        rx = (y3 - y1) * ((x2 - x1) / (y2 - y1)) + x1;
        outY = iy3;
        if (!truncateCoordinate(rx, outX)) {
            status = -1;
            return Point();
        }
        return Point(outX, outY);
    }
    // General case, anchored on p2 and p4.
    const double k1 = (y2 - y1) / (x2 - x1);
    const double k2 = (y4 - y3) / (x4 - x3);
    const double dk = k1 - k2;
    if (dk == 0.0) {
        status = -1;
        return Point();
    }
    rx = ((y4 - y2) + x2 * k1 - x4 * k2) / dk;
    ry = (x2 * k2 * k1 - x4 * k2 * k1 + y4 * k1 - y2 * k2) / dk;
    if (!truncateCoordinate(rx, outX) || !truncateCoordinate(ry, outY)) {
        status = -1;
        return Point();
    }
    return Point(outX, outY);
}

Point Line::calcCrossPoint(const Line& a, const Line& b, int& status) {
    return calcCrossPoint(a.getStartPoint(), a.getEndPoint(), b.getStartPoint(), b.getEndPoint(), status);
}

} // namespace kodeon
