/*
 * Compares two scan segments by their end coordinates alone, keeping no state.
 */
#include "locate/SegmentTests.h"

#include <cstdlib>

namespace kodeon {

bool isAdjacent(const Line& a, const Line& b) {
    return std::abs(a.x1 - b.x1) <= 1 && std::abs(a.y1 - b.y1) <= 1 && std::abs(a.x2 - b.x2) <= 1 &&
           std::abs(a.y2 - b.y2) <= 1;
}

bool isCross(const Line& a, const Line& b) {
    if (a.isHorizontal() && b.isVertical()) {
        return b.y1 < a.y1 && a.y1 < b.y2 && a.x1 < b.x1 && b.x1 < a.x2;
    }
    // The mirrored case makes the answer independent of argument order; the strict comparisons
    // need ends stored in ascending order.
    if (a.isVertical() && b.isHorizontal()) {
        return b.x1 < a.x1 && a.x1 < b.x2 && a.y1 < b.y1 && b.y1 < a.y2;
    }
    return false;
}

} // namespace kodeon
