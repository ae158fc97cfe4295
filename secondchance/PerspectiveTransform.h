#pragma once
// A plane projective transform (homography) from symbol coordinates (modules, (0, 0) = the symbol's
// top-left outer corner) to picture coordinates (pixels), fitted to four or more point pairs by least
// squares. A small value type.

#include "secondchance/FinderLocator.h"

#include <array>
#include <optional>
#include <span>

namespace kodeon {

class PerspectiveTransform {
public:
    struct Pair {
        PointF symbol;
        PointF picture;
    };

    // The transform through the pairs (exact for four pairs in general position, least squares for more);
    // nothing for fewer than four pairs or a degenerate set.
    static std::optional<PerspectiveTransform> fit(std::span<const Pair> pairs);
    // The transform that takes the symbol square with corners (u0, v0) and (u0 + side, v0 + side) to the
    // picture quadrilateral p00 (at (u0, v0)), p10, p11, p01 (closed form, no fit); nothing for a
    // degenerate quadrilateral.
    static std::optional<PerspectiveTransform> square(double u0, double v0, double side, PointF p00,
                                                      PointF p10, PointF p11, PointF p01);
    // The affine transform through three pairs.
    static std::optional<PerspectiveTransform> affine(const Pair& a, const Pair& b, const Pair& c);

    PointF map(double u, double v) const {
        const double w = h[6] * u + h[7] * v + 1.0;
        return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
    }

private:
    explicit PerspectiveTransform(const std::array<double, 8>& coefficients) : h(coefficients) {}
    std::array<double, 8> h{}; // row-major 3 x 3 with h33 = 1
};

} // namespace kodeon
