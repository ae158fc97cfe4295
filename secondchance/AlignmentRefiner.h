#pragma once
// The perspective transform of a symbol of known dimension: the finders' transform under the perspective
// their widths show (FinderGeometry), refitted through the bottom-right alignment pattern (searched near
// where that transform puts it, with the template it gives there; without it the finders' transform
// stands) and, for versions 7 and up, through every other alignment pattern found, nearest the upper-left
// corner first, each searched where the transform of the patterns found so far puts it.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/PerspectiveTransform.h"

#include <optional>

namespace kodeon {

class AlignmentRefiner {
public:
    // The transform of a symbol of dimension modules per side on the geometry's finders; nothing when it
    // cannot be made.
    static std::optional<PerspectiveTransform> refine(const BitImage& bits, const FinderGeometry& geometry,
                                                      int dimension);

    // The centre of the alignment pattern whose centre module is (u, v) (module coordinates of the centre),
    // searched within radius modules of where the transform puts it, with the transform's module size there
    // times scale; nothing when no place matches well (minMatches of the template's 25 cells).
    static std::optional<PointF> findAlignment(const BitImage& bits, const PerspectiveTransform& transform,
                                               double u, double v, double radius, double scale = 1.0,
                                               int minMatches = 22);
};

} // namespace kodeon
