#pragma once
// From three finder patterns to a sampled module matrix: the symbol's size from the finders' distance
// and module sizes (and from its version information for versions 7 and up; a version off is settled by
// the timing patterns), a perspective transform from the finder centres under the perspective their
// widths show (FinderGeometry) and the bottom-right alignment pattern (searched near where that transform
// puts it, with the template it gives there; without it the finders' transform stands), refined for
// large versions by every alignment pattern found, and one sample per module centre -- in the
// black-and-white picture, or decided on the grey picture for symbols that blur has softened.
//
// Stateless; every function may run on any thread.

#include "secondchance/FinderLocator.h"
#include "secondchance/PerspectiveTransform.h"
#include "types/Array2D.h"

#include <optional>

namespace kodeon {

class SymbolSampler {
public:
    // The modules per side the finders suggest (4 x version + 17, 21 to 177): the version information
    // where it can be read, else the estimate from the finder distance. 0 when the estimate is outside the
    // versions.
    static int estimateDimension(const BitImage& bits, const FinderTriple& finders);

    // The transform of a symbol of dimension modules per side; nothing when it cannot be made.
    static std::optional<PerspectiveTransform> locate(const BitImage& bits, const FinderTriple& finders,
                                                      int dimension);

    // The centre of the alignment pattern whose centre module is (u, v) (module coordinates of the centre),
    // searched within radius modules of where the transform puts it, with the transform's module size there
    // times scale; nothing when no place matches well (minMatches of the template's 25 cells).
    static std::optional<PointF> findAlignment(const BitImage& bits, const PerspectiveTransform& transform,
                                               double u, double v, double radius, double scale = 1.0,
                                               int minMatches = 22);

    // dimension x dimension cells [x][y], 1 = dark, sampled at the module centres (light outside the
    // picture).
    static ByteArray2D sample(const BitImage& bits, const PerspectiveTransform& transform, int dimension);

    // The same matrix decided on the grey picture: each module's grey, interpolated at its centre and
    // sharpened against its four neighbours (blur mixes them in), against the mean grey of the modules
    // around it. Reads symbols whose isolated modules blur below the picture's threshold.
    static ByteArray2D sampleGrey(const BitImage& grey, const PerspectiveTransform& transform, int dimension);

    // Whether the two timing patterns between the finders alternate about as often as a symbol of the
    // dimension needs (dimension - 16 modules each): a cheap test that three finder-like blobs are one
    // symbol, robust to perspective since it counts runs instead of sampling at module places.
    static bool timingPlausible(const BitImage& bits, const FinderTriple& finders, int dimension);
    // The same on the grey picture, each step against the mean of the line within two modules of it.
    static bool timingPlausibleGrey(const BitImage& grey, const FinderTriple& finders, int dimension);

    // The share of the timing patterns' modules (row and column 6 between the separators) that have their
    // colour where the finders' transform for the dimension puts them: about a half on noise, near one on a
    // symbol. 0 when the transform cannot be made.
    static double timingAgreement(const BitImage& bits, const FinderTriple& finders, int dimension);

    // The version read from the version information next to the upper-right or lower-left finder; 0 when
    // neither copy decodes.
    static int readVersion(const BitImage& bits, const FinderTriple& finders);
};

} // namespace kodeon
