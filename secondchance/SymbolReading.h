#pragma once
// One symbol that the second chance read in a picture: its text, where it lies and what kind of symbol it
// is. A small value type that owns everything it holds; copy it to hand it to another thread.

#include "decode/DecodedText.h"
#include "secondchance/FinderLocator.h"

#include <array>

namespace kodeon {

struct SymbolReading {
    DecodedText text;
    // The symbol's outer corners in the picture's pixels (x right, y down, (0, 0) the top-left pixel's
    // corner), in the symbol's own order as it is read: top-left (the finder pattern at the right angle),
    // top-right, bottom-right (the corner without a finder pattern), bottom-left.
    std::array<PointF, 4> corners{};
    int version = 0; // 1 to 40
    char level = 0;  // the error correction level: 'L', 'M', 'Q' or 'H'

    // The middle of the four corners.
    PointF centre() const;
    // Whether the point lies inside the symbol's outline or on it.
    bool contains(PointF point) const;
    // Whether the convex quadrilateral (its corners in order around it) and the symbol's outline share any
    // point.
    bool overlaps(const std::array<PointF, 4>& quad) const;
};

} // namespace kodeon
