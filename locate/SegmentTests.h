#pragma once
// Tests on two scan segments, used to group the hits of the finder-pattern scans.

#include "locate/Line.h"

namespace kodeon {

// Every one of the four coordinates differs by at most one pixel.
bool isAdjacent(const Line& a, const Line& b);
// One horizontal and one vertical segment that cross strictly inside both; touching at an end point is
// not crossing. Any other combination is false.
bool isCross(const Line& a, const Line& b);

} // namespace kodeon
