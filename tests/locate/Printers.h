#pragma once
// Readable GoogleTest output for points and segments, and a segment list's entries as a vector.

#include "locate/Line.h"
#include "locate/LineList.h"
#include "types/Point.h"

#include <ostream>
#include <vector>

namespace kodeon {

inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const Line& l, std::ostream* os) {
    *os << "(" << l.x1 << ", " << l.y1 << ")-(" << l.x2 << ", " << l.y2 << ")";
}

// The entries of a list in order, for comparing with an expected vector.
inline std::vector<Line> contents(const LineList& list) {
    std::vector<Line> out;
    for (int i = 0; i < list.size(); ++i) {
        out.push_back(list.get(i));
    }
    return out;
}

} // namespace kodeon
