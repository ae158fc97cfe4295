#include "secondchance/FinderGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kodeon {

namespace {

// The walk along a line, in pixels.
constexpr double kStep = 0.5;
// How far a run may differ from its share of the pattern, in modules (as in the row scan).
constexpr double kRunTolerance = 0.6;
// The lines beside the one through the centre, in modules to either side: well inside the centre stone.
constexpr double kBesideOffset = 0.75;
// Two finders' widths along a side that differ by less than this share show no perspective (a tilt of
// less than about 6 degrees, within a pixel's misreading of a finder of 2-pixel modules).
constexpr double kFlatBand = 0.1;

// The finder's width (seven modules) along the line through p in direction (ux, uy), from the middles of
// its outer dark rings; 0 when the runs are not 1:1:3:1:1.
double widthThrough(const BitImage& bits, PointF p, double ux, double uy, double limit) {
    const auto dark = [&](double t) { return bits.darkAtPoint(p.x + ux * t, p.y + uy * t) == 1; };
    if (!dark(0)) {
        return 0;
    }
    // edges[side][k]: the distance from p to the k-th colour change on that side (centre stone's edge,
    // light ring's outer edge, outer ring's outer edge), half a step before the first sample past it.
    std::array<std::array<double, 3>, 2> edges{};
    for (std::size_t side = 0; side < 2; ++side) {
        const double s = side == 0 ? -1.0 : 1.0;
        double t = 0;
        bool want = true;
        for (std::size_t edge = 0; edge < 3; ++edge) {
            while (t < limit) {
                if (dark(s * t) == want) {
                    t += kStep;
                } else if (dark(s * (t + kStep)) == want) {
                    t += 2 * kStep; // a single differing sample: a grazed pixel corner
                } else {
                    break;
                }
            }
            if (t >= limit) {
                return 0;
            }
            edges[side][edge] = t - kStep / 2;
            want = !want;
        }
    }
    const std::array<double, 5> runs = {edges[0][2] - edges[0][1], edges[0][1] - edges[0][0],
                                        edges[0][0] + edges[1][0], edges[1][1] - edges[1][0],
                                        edges[1][2] - edges[1][1]};
    const double total = edges[0][2] + edges[1][2];
    const double m = total / 7;
    constexpr std::array<double, 5> shares = {1, 1, 3, 1, 1};
    for (std::size_t k = 0; k < 5; ++k) {
        if (!(runs[k] > 0) || std::abs(runs[k] - shares[k] * m) >= shares[k] * kRunTolerance * m) {
            return 0;
        }
    }
    // Between the middles of the two outer dark rings are six modules, whatever the threshold takes from
    // or adds to the dark runs' edges.
    return (edges[0][1] + edges[0][2] + edges[1][1] + edges[1][2]) / 2 * 7 / 6;
}

} // namespace

double FinderGeometry::finderWidth(const BitImage& bits, const FinderCandidate& finder, double ux,
                                   double uy) {
    const double module = finder.moduleSize;
    if (!(module > 0)) {
        return 0;
    }
    const double limit = 12 * module;
    // The line through the centre, or where it does not show the pattern (a speck on it, a pixel corner
    // clipped twice), the mean of the two beside it.
    const double centred = widthThrough(bits, finder.centre, ux, uy, limit);
    if (centred > 0) {
        return centred;
    }
    double sum = 0;
    int n = 0;
    for (const double offset : {-kBesideOffset, kBesideOffset}) {
        const PointF p{finder.centre.x - uy * offset * module, finder.centre.y + ux * offset * module};
        const double w = widthThrough(bits, p, ux, uy, limit);
        if (w > 0) {
            sum += w;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0;
}

FinderGeometry::Axes FinderGeometry::axes(const FinderTriple& f) {
    Axes a{};
    a.ax = f.tr.centre.x - f.tl.centre.x;
    a.ay = f.tr.centre.y - f.tl.centre.y;
    a.bx = f.bl.centre.x - f.tl.centre.x;
    a.by = f.bl.centre.y - f.tl.centre.y;
    a.la = std::hypot(a.ax, a.ay);
    a.lb = std::hypot(a.bx, a.by);
    a.ax /= a.la;
    a.ay /= a.la;
    a.bx /= a.lb;
    a.by /= a.lb;
    return a;
}

FinderGeometry FinderGeometry::measure(const BitImage& bits, const FinderTriple& f) {
    FinderGeometry g;
    g.finders = f;
    double ax = f.tr.centre.x - f.tl.centre.x;
    double ay = f.tr.centre.y - f.tl.centre.y;
    double bx = f.bl.centre.x - f.tl.centre.x;
    double by = f.bl.centre.y - f.tl.centre.y;
    g.topLength = std::hypot(ax, ay);
    g.leftLength = std::hypot(bx, by);
    if (!(g.topLength > 0 && g.leftLength > 0)) {
        g.topModule = g.leftModule = std::max(f.tl.moduleSize, 1e-6);
        return g;
    }
    ax /= g.topLength;
    ay /= g.topLength;
    bx /= g.leftLength;
    by /= g.leftLength;
    // A finder's module size along a side, or 0 when its width there is not believable next to the size
    // the row scan measured.
    const auto module = [&](const FinderCandidate& c, double ux, double uy) {
        const double m = finderWidth(bits, c, ux, uy) / 7;
        return m > 0.5 * c.moduleSize && m < 2.0 * c.moduleSize ? m : 0.0;
    };
    // One side: the module sizes' geometric mean and w's ratio between its two finders.
    const auto side = [&](const FinderCandidate& far, double ux, double uy, double& meanModule, double& depth,
                          double& nearOwn, double& farOwn, bool& measured) {
        const double m0 = module(f.tl, ux, uy);
        const double m1 = module(far, ux, uy);
        nearOwn = m0;
        farOwn = m1;
        depth = 1;
        measured = m0 > 0 && m1 > 0;
        if (measured) {
            meanModule = std::sqrt(m0 * m1);
            // Widths within kFlatBand of each other are what a flat symbol shows with widths read to a
            // pixel: the affine guess, exact there, stands.
            const double ratio = std::sqrt(m0 / m1);
            if (ratio >= kMinDepthRatio && ratio <= kMaxDepthRatio && std::abs(m0 / m1 - 1) >= kFlatBand) {
                depth = ratio;
            }
            return;
        }
        // The scan's sizes where the widths do not read.
        meanModule = std::sqrt((m0 > 0 ? m0 : f.tl.moduleSize) * (m1 > 0 ? m1 : far.moduleSize));
    };
    g.sidesMeasured_ = true;
    side(f.tr, ax, ay, g.topModule, g.depthTr, g.ownModules_.upperLeftAlongTop,
         g.ownModules_.upperRightAlongTop, g.measuredTop);
    side(f.bl, bx, by, g.leftModule, g.depthBl, g.ownModules_.upperLeftAlongLeft,
         g.ownModules_.lowerLeftAlongLeft, g.measuredLeft);
    if (!(g.topModule > 0 && g.leftModule > 0)) {
        g.topModule = g.leftModule = std::max(f.tl.moduleSize, 1e-6);
    }
    return g;
}

PointF FinderGeometry::fourthCorner() const {
    // w is affine, so at the fourth corner it is w(tr) + w(bl) - w(tl), and likewise the picture points
    // times w; w(tl) = 1.
    double depthTr_ = depthTr;
    double depthBl_ = depthBl;
    double depthBr = depthTr_ + depthBl_ - 1;
    if (depthBr < kMinDepthRatio) {
        depthTr_ = depthBl_ = depthBr = 1;
    }
    const PointF tl = finders.tl.centre;
    const PointF tr = finders.tr.centre;
    const PointF bl = finders.bl.centre;
    return {(depthTr_ * tr.x + depthBl_ * bl.x - tl.x) / depthBr,
            (depthTr_ * tr.y + depthBl_ * bl.y - tl.y) / depthBr};
}

std::optional<PerspectiveTransform> FinderGeometry::transform(int dimension) const {
    if (dimension < 21) {
        return std::nullopt;
    }
    const PointF corner = fourthCorner();
    if (auto t = PerspectiveTransform::square(3.5, 3.5, dimension - 7, finders.tl.centre, finders.tr.centre,
                                              corner, finders.bl.centre)) {
        return t;
    }
    const double far = dimension - 3.5;
    return PerspectiveTransform::affine({{3.5, 3.5}, finders.tl.centre}, {{far, 3.5}, finders.tr.centre},
                                        {{3.5, far}, finders.bl.centre});
}

} // namespace kodeon
