#include "secondchance/SymbolReading.h"

#include <algorithm>
#include <limits>

namespace kodeon {

namespace {

// The span of the quadrilateral's corners projected onto the axis (ax, ay).
std::pair<double, double> project(const std::array<PointF, 4>& quad, double ax, double ay) {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const PointF& p : quad) {
        const double t = p.x * ax + p.y * ay;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    return {low, high};
}

// Whether an edge of `a` separates the two convex quadrilaterals (the separating axis test).
bool separatedByEdgeOf(const std::array<PointF, 4>& a, const std::array<PointF, 4>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PointF& p = a[i];
        const PointF& q = a[(i + 1) % a.size()];
        const double nx = q.y - p.y; // the edge's normal
        const double ny = p.x - q.x;
        if (nx == 0 && ny == 0) {
            continue;
        }
        const auto [aLow, aHigh] = project(a, nx, ny);
        const auto [bLow, bHigh] = project(b, nx, ny);
        if (aHigh < bLow || bHigh < aLow) {
            return true;
        }
    }
    return false;
}

} // namespace

PointF SymbolReading::centre() const {
    PointF sum;
    for (const PointF& p : corners) {
        sum.x += p.x;
        sum.y += p.y;
    }
    return {sum.x / 4, sum.y / 4};
}

bool SymbolReading::contains(PointF point) const {
    return overlaps({point, point, point, point});
}

bool SymbolReading::overlaps(const std::array<PointF, 4>& quad) const {
    return !separatedByEdgeOf(corners, quad) && !separatedByEdgeOf(quad, corners);
}

} // namespace kodeon
