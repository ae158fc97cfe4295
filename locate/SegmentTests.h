#pragma once
// Tests on two scan segments, used to group the hits of the finder-pattern scans.

#include "locate/Line.h"

#include <cstdlib>

namespace kodeon {

// Every one of the four coordinates differs by at most one pixel.
inline bool isAdjacent(const Line& a, const Line& b) {
    return std::abs(a.x1 - b.x1) <= 1 && std::abs(a.y1 - b.y1) <= 1 && std::abs(a.x2 - b.x2) <= 1 &&
           std::abs(a.y2 - b.y2) <= 1;
}

// One horizontal and one vertical segment that cross strictly inside both; touching at an end point is
// not crossing. Any other combination is false.
inline bool isCross(const Line& a, const Line& b) {
    if (a.isHorizontal() && b.isVertical()) {
        return b.y1 < a.y1 && a.y1 < b.y2 && a.x1 < b.x1 && b.x1 < a.x2;
    }
    if (a.isVertical() && b.isHorizontal()) {
        return b.x1 < a.x1 && a.x1 < b.x2 && a.y1 < b.y1 && b.y1 < a.y2;
    }
    return false;
}

} // namespace kodeon
