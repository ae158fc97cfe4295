#pragma once
// The timing patterns between the finders (row and column 6) as a test that three finder-like blobs are one
// symbol of a given dimension: whether the lines alternate about as often as the dimension needs
// (dimension - 16 modules each), counting runs and so robust to perspective, on the black-and-white or on
// the grey picture; and the share of their modules that have their colour where a transform puts them.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/PerspectiveTransform.h"

namespace kodeon {

class TimingPatterns {
public:
    // Whether either timing line, where the geometry's transform for the dimension puts it, crosses about
    // the dimension's number of runs of about equal length.
    static bool plausible(const BitImage& bits, const FinderGeometry& geometry, int dimension);
    // The same on the grey picture, each step against the mean of the line within two modules of it; the
    // lines from the finders' centres and module sizes, without perspective.
    static bool plausibleGrey(const BitImage& grey, const FinderTriple& finders, int dimension);

    // The share of the timing modules (row and column 6 between the separators) that have their colour
    // where the transform puts them: about a half on noise, near one on a symbol.
    static double agreementUnder(const BitImage& bits, const PerspectiveTransform& transform, int dimension);
    // The same under the geometry's transform for the dimension; 0 when the transform cannot be made.
    static double agreement(const BitImage& bits, const FinderGeometry& geometry, int dimension);
};

} // namespace kodeon
