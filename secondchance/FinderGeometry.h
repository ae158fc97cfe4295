#pragma once
// What three finder patterns tell about a symbol's geometry before any other part of it is read: the
// finders' widths along the symbol's two sides and, from them, the perspective.
//
// The line through the upper-left and upper-right finder centres is the picture of symbol row 3.5, the
// line through the upper-left and lower-left centres that of column 3.5. Along such a line a projective
// map's scale is proportional to 1 / w^2, w the map's denominator, so the ratio of the two finders' widths
// along it (seven modules each) is the ratio of w^2 at the two. w is affine over the symbol, and so are
// the picture points times w: from the three centres and the two ratios follows the whole transform --
// the place of the fourth corner included, which an affine guess misses by many modules at a steep tilt.
// The number of modules between two centres is their distance over the geometric mean of the two module
// sizes (the integral of 1 / w^2 between them).
//
// A small value type; its functions may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/PerspectiveTransform.h"

#include <optional>

namespace kodeon {

class FinderGeometry {
public:
    // The ratios of w between two finders that are believed (a tilt of about 60 degrees at most); beyond
    // them the widths are taken as a misreading and the side as seen without perspective.
    static constexpr double kMinDepthRatio = 0.5;
    static constexpr double kMaxDepthRatio = 2.0;

    // The directions of the two sides from the finder centres alone: unit vectors from the upper-left
    // finder towards the upper-right (a) and the lower-left one (b), and the two distances.
    struct Axes {
        double ax, ay;
        double bx, by;
        double la, lb;
    };
    static Axes axes(const FinderTriple& finders);

    // The widths of the three finders along the two sides.
    static FinderGeometry measure(const BitImage& bits, const FinderTriple& finders);

    // A finder's width (its seven modules) along the direction (ux, uy) (a unit vector) through its
    // centre: 7/6 of the distance between the middles of the outer dark rings of a 1:1:3:1:1 run pattern
    // (which a threshold that widens or narrows dark runs leaves where it is), along the line through the
    // centre or, where that line does not show the pattern, the mean of the lines three quarters of a
    // module to either side. A colour change that lasts a single half-pixel step (an oblique line grazing
    // a pixel's corner) is not taken for an edge. 0 when no line shows the pattern.
    static double finderWidth(const BitImage& bits, const FinderCandidate& finder, double ux, double uy);

    // Pixels per module along the top side (upper-left to upper-right) and the left side (upper-left to
    // lower-left): the geometric means of the two finders' sizes there.
    double moduleAlongTop() const { return topModule; }
    double moduleAlongLeft() const { return leftModule; }
    // The modules between the finder centres along the top and left sides.
    double modulesAlongTop() const { return topLength / topModule; }
    double modulesAlongLeft() const { return leftLength / leftModule; }
    // w at the upper-right and lower-left finders over w at the upper-left one (1 = no perspective).
    double depthAtUpperRight() const { return depthTr; }
    double depthAtLowerLeft() const { return depthBl; }
    // Whether all four widths were read (else a side's perspective is unknown and taken as none).
    bool fullyMeasured() const { return measuredTop && measuredLeft; }

    // The finders' own module sizes from their widths along the sides (1/7 of finderWidth), 0 where a
    // width did not read or lies outside half to twice the size the row scan measured.
    struct OwnModules {
        double upperLeftAlongTop = 0;
        double upperRightAlongTop = 0;
        double upperLeftAlongLeft = 0;
        double lowerLeftAlongLeft = 0;
    };
    // Whether the widths were looked for: false when two finder centres coincide (the sides have no
    // direction), and ownModules() then holds only zeros.
    bool sidesMeasured() const { return sidesMeasured_; }
    const OwnModules& ownModules() const { return ownModules_; }
    // The finders the geometry was measured on.
    const FinderTriple& triple() const { return finders; }

    // The transform of a symbol of dimension modules per side through the three finder centres under the
    // measured perspective; nothing when it cannot be made.
    std::optional<PerspectiveTransform> transform(int dimension) const;
    // Where the transform puts module (dimension - 3.5, dimension - 3.5), the place of a fourth finder.
    PointF fourthCorner() const;

private:
    FinderTriple finders;
    double topLength = 0;
    double leftLength = 0;
    double topModule = 0;
    double leftModule = 0;
    double depthTr = 1;
    double depthBl = 1;
    bool measuredTop = false;
    bool measuredLeft = false;
    bool sidesMeasured_ = false;
    OwnModules ownModules_;
};

} // namespace kodeon
