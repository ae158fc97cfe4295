#pragma once
// Test helper: the second-chance reader's pixel work written the plain way, one pixel or block at a time,
// as the yardstick of the vectorised and buffered code in secondchance/ (which must give the very same
// pictures, runs and points). Stateless.

#include "secondchance/BitImage.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/PerspectiveTransform.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kodeon::test {

class PlainReference {
public:
    // (77 R + 151 G + 28 B) / 256 of every pixel of a bottom-up frame of 3 bytes per pixel, top-down.
    static BitImage grey(const std::uint8_t* frame, int width, int height);
    // LocalBinarizer's threshold: block means, minima and maxima; the mean of reach x reach blocks (cut at
    // the edges) where they are not flat, else of the wider neighbourhoods; light where flat at every reach.
    // A noisy picture's contrast floor follows its noise.
    static BitImage binarize(const BitImage& grey, int reach);
    // A noisy picture smoothed and binarized with the floor of the noise left; nothing for other pictures.
    static std::optional<BitImage> binarizeSmoothed(const BitImage& grey, int reach);
    // FinderLocator's row scan pixel by pixel: from the first dark pixel, the last five runs at the end of
    // every dark run (and at the row's end), taken where they pass isFinderRatio.
    static std::vector<FinderLocator::RowPattern> rowPatterns(const std::uint8_t* row, int width);
    // AlignmentRefiner::findAlignment place by place, each template cell through darkAtPoint.
    static std::optional<PointF> findAlignment(const BitImage& bits, const PerspectiveTransform& transform,
                                               double u, double v, double radius, double scale,
                                               int minMatches);
    // PerspectiveTransform::fit's coefficients (h11 .. h32) from the full normal equations.
    static std::optional<std::array<double, 8>> fit(std::span<const PerspectiveTransform::Pair> pairs);
};

} // namespace kodeon::test
