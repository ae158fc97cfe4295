#pragma once
// The modules per side of the symbol that three finders suggest (4 x version + 17): the estimate from the
// modules between the finder centres along the two sides, replaced by the version information (read for
// versions 7 and up, believed near the estimate) and, where the timing patterns fall clearly better on the
// picture for a neighbouring version, by that version.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/FinderGeometry.h"

namespace kodeon {

class DimensionEstimator {
public:
    // 21 to 177, or 0 when the estimate lies outside the versions.
    static int estimate(const BitImage& bits, const FinderGeometry& geometry);
};

} // namespace kodeon
