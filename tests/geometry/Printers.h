#pragma once
// Readable GoogleTest output for points and segments.

#include "locate/Line.h"
#include "locate/Point.h"

#include <ostream>

namespace kodeon {

inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const Line& l, std::ostream* os) {
    *os << "(" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ")";
}

} // namespace kodeon
