#include "locate/LocatPattern.h"

#include "locate/Line.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kodeon {

namespace {

// 6/7 in single precision: from a finder centre, 6/7 of the way to its inner corner is the centre of the
// pattern's inner corner module (3 of the 3.5 modules).
constexpr float kSixSevenths = 0.85714287f;
// 1/7 in single precision.
constexpr float kOneSeventh = 0.14285715f;
// The pixel each of the four finder sides of one direction loses to the measurement (7 m - 1 per side).
constexpr std::int64_t kSidePixelsLost = 4;
// Probes pushed across the right and the bottom edge move at most this many pixels outward.
constexpr int kProbeSteps = 20;

bool isLight(const BinaryImage& image, int x, int y) {
    return image[x][y] == 0;
}
bool isDark(const BinaryImage& image, int x, int y) {
    return image[x][y] != 0;
}

} // namespace

LocatPattern::LocatPattern(const Point* points, int count, const Point& drPoint, int len)
    : count_(std::clamp(count, 0, kMaxPoints)), drPoint_(drPoint), len_(len) {
    for (int i = 0; i < count_; ++i) {
        points_[i].set(points[i].getX(), points[i].getY());
    }
}

// ---------------------------------------------------------------------------------------------------
// Module count

namespace {

// The four finder sides running along UL -> UR, and the four running along UL -> DL; each sum is 28 modules
// less the pixel each side loses to the measurement.
std::int64_t sidesAlongUlUr(const FinderPattern& finder) {
    const auto& ul = finder.getULConers();
    const auto& ur = finder.getURConers();
    return static_cast<std::int64_t>(Line::lengthBetween(ul[CONER_A], ul[CONER_B])) +
           Line::lengthBetween(ul[CONER_D], ul[CONER_C]) + Line::lengthBetween(ur[CONER_D], ur[CONER_A]) +
           Line::lengthBetween(ur[CONER_C], ur[CONER_B]);
}

std::int64_t sidesAlongUlDl(const FinderPattern& finder) {
    const auto& ul = finder.getULConers();
    const auto& dl = finder.getDLConers();
    return static_cast<std::int64_t>(Line::lengthBetween(dl[CONER_C], dl[CONER_D])) +
           Line::lengthBetween(dl[CONER_B], dl[CONER_A]) + Line::lengthBetween(ul[CONER_A], ul[CONER_D]) +
           Line::lengthBetween(ul[CONER_B], ul[CONER_C]);
}

} // namespace

int LocatPattern::calcModuleCount(const FinderPattern& finder, float& moduleSize) {
    const float s1 = static_cast<float>(sidesAlongUlUr(finder)) * kOneSeventh; // four modules
    const float s2 = static_cast<float>(sidesAlongUlDl(finder)) * kOneSeventh;
    moduleSize = (s1 + s2) * 0.125f;

    const double q = moduleCountQuotient(finder);
    // Degenerate corners (no width at all) give N = 5, which no later stage accepts.
    const int n =
        q < static_cast<double>((std::numeric_limits<int>::max() - 5) / 4) ? static_cast<int>(q) : 0;
    return 4 * n + 5;
}

double LocatPattern::moduleCountQuotient(const FinderPattern& finder) {
    // A finder side measures 7 m - 1 pixels (from the first dark pixel to the last), so the four sides
    // fall 4 pixels short of 28 modules: with those added back, four modules are exactly S = 4 m and the
    // centre distance of a perfect symbol, (N - 7) m, gives (d + S) / S = n + 0.5, in the middle of its
    // interval. (With half a module added to d instead, a perfect symbol landed on the boundary itself
    // and a measuring error of a pixel flipped N by 4.)
    const std::int64_t sum1 = sidesAlongUlUr(finder);
    if (sum1 <= 0) {
        return 0.0;
    }
    const float four = static_cast<float>(sum1 + kSidePixelsLost) * kOneSeventh;
    const int d =
        Line::lengthBetween(finder.getCenters()[FinderPattern::UL], finder.getCenters()[FinderPattern::UR]);
    return (d + static_cast<double>(four)) / static_cast<double>(four);
}

// ---------------------------------------------------------------------------------------------------
// Point operations

Point LocatPattern::getPointBetween(const Point& from, const Point& to, float t) {
    const auto along = [t](int a, int b) {
        // The product is truncated first, then added.
        const float step = static_cast<float>(static_cast<std::int64_t>(b) - a) * t;
        const float bounded = std::clamp(step, -4294967296.0f, 4294967296.0f);
        return Line::saturateCoordinate(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(bounded));
    };
    return Point(along(from.getX(), to.getX()), along(from.getY(), to.getY()));
}

bool LocatPattern::getFourthPoint(Point& fourth, const Point& p0, const Point& p1, const Point& p2) {
    const std::int64_t ax = static_cast<std::int64_t>(p1.getX()) - p0.getX();
    const std::int64_t ay = static_cast<std::int64_t>(p1.getY()) - p0.getY();
    const std::int64_t bx = static_cast<std::int64_t>(p2.getX()) - p0.getX();
    const std::int64_t by = static_cast<std::int64_t>(p2.getY()) - p0.getY();
    // Exact for every position an image can produce; wraps (instead of overflowing) for absurd ones.
    const std::uint64_t cross = static_cast<std::uint64_t>(ax) * static_cast<std::uint64_t>(by) -
                                static_cast<std::uint64_t>(ay) * static_cast<std::uint64_t>(bx);
    if (cross == 0) {
        fourth = Point();
        return false;
    }
    fourth = Point(Line::saturateCoordinate(static_cast<std::int64_t>(p1.getX()) + p2.getX() - p0.getX()),
                   Line::saturateCoordinate(static_cast<std::int64_t>(p1.getY()) + p2.getY() - p0.getY()));
    return true;
}

Point LocatPattern::getNextPointOnLine(int& status, const Point& from, const Point& to, float t) {
    if (from.isNull() || to.isNull() || Line::lengthBetween(from, to) == 0) {
        status = -1;
        return Point();
    }
    const auto at = [t](int a, int b, int& out) {
        return Line::truncateCoordinate(
            static_cast<float>(a) + static_cast<float>(static_cast<std::int64_t>(b) - a) * t, out);
    };
    int x = 0;
    int y = 0;
    if (!at(from.getX(), to.getX(), x) || !at(from.getY(), to.getY(), y)) {
        status = -1;
        return Point();
    }
    return Point(x, y);
}

Point LocatPattern::getNextPointOnLine(int& status, const Point& from, const Point& to, int e) {
    const int l = (from.isNull() || to.isNull()) ? 0 : Line::lengthBetween(from, to);
    if (l == 0) {
        status = -1;
        return Point();
    }
    const float f = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(l) + e) / l);
    return getNextPointOnLine(status, from, to, f);
}

bool LocatPattern::isLightToDark(const BinaryImage& image, const Point& a, const Point& b) {
    const BinaryImage view(image);
    return view.contains(a.getX(), a.getY()) && view.contains(b.getX(), b.getY()) &&
           isLight(image, a.getX(), a.getY()) && isDark(image, b.getX(), b.getY());
}

// ---------------------------------------------------------------------------------------------------
// Edge walks. Each steps one pixel at a time from its start and stops on a light pixel whose next pixel
// in the walking direction is dark. Positions outside the image never match, so a walk that starts
// outside the image is started at the first position whose test can read pixels (the result is the
// same), and a walk on a row or column outside the image runs to its limit without reading anything.

int LocatPattern::walkToEdge(const BinaryImage& image, int x, int y, int dx, int dy) {
    const int width = image.width();
    const int height = image.height();
    // The walk runs along x (dx = -1 or 1) or along y (dy = -1 or 1); `along` is the coordinate it moves.
    const bool horizontal = dx != 0;
    const int step = horizontal ? dx : dy;
    const int size = horizontal ? width : height;
    const int across = horizontal ? y : x;
    int along = horizontal ? x : y;
    if (across < 0 || across >= (horizontal ? height : width) || size <= 0) {
        // No pixel of the line lies inside the image: the walk runs to the border without stopping.
        if (step < 0) {
            return along > 0 ? 0 : along;
        }
        return along < size - 1 ? size - 1 : along;
    }
    along = step < 0 ? std::min(along, size - 1) : std::max(along, 0);
    const auto pixel = [&](int at, bool dark) {
        return horizontal ? (dark ? isDark(image, at, y) : isLight(image, at, y))
                          : (dark ? isDark(image, x, at) : isLight(image, x, at));
    };
    while (step < 0 ? along - 1 >= 0 : along + 1 < size) {
        if (pixel(along, false) && pixel(along + step, true)) {
            break;
        }
        along += step;
    }
    return along;
}

Point LocatPattern::adjustLocatPoint(const BinaryImage& image, const Point& p) {
    if (p.isNull()) {
        return p;
    }
    const int x0 = p.getX();
    const int y0 = p.getY();
    const std::int64_t xL = walkToEdge(image, x0, y0, -1, 0);
    const std::int64_t xR = walkToEdge(image, x0, y0, 1, 0);
    const std::int64_t yU = walkToEdge(image, x0, y0, 0, -1);
    const std::int64_t yD = walkToEdge(image, x0, y0, 0, 1);

    const double ratio = (xR == xL) ? 999.0 : static_cast<double>(yD - yU) / static_cast<double>(xR - xL);
    if (ratio > 2.0) {
        // The row through the centre is too short a measurement: measure again near the top and bottom.
        const int rowTop = Line::saturateCoordinate(yU + 2);
        const int rowBottom = Line::saturateCoordinate(yD - 2);
        const std::int64_t xa = walkToEdge(image, x0, rowTop, -1, 0);
        const std::int64_t xb = walkToEdge(image, x0, rowBottom, -1, 0);
        const std::int64_t xc = walkToEdge(image, x0, rowTop, 1, 0);
        const std::int64_t xd = walkToEdge(image, x0, rowBottom, 1, 0);
        return Point(Line::saturateCoordinate((xa + xb + xc + xd + 2) / 4),
                     Line::saturateCoordinate((yU + yD + 1) / 2));
    }
    if (ratio >= 0.5) {
        return Point(Line::saturateCoordinate((xL + xR + 1) / 2),
                     Line::saturateCoordinate((yU + yD + 1) / 2));
    }
    // The column through the centre is too short: measure again near the left and right.
    const int colLeft = Line::saturateCoordinate(xL + 2);
    const int colRight = Line::saturateCoordinate(xR - 2);
    const std::int64_t ya = walkToEdge(image, colLeft, y0, 0, -1);
    const std::int64_t yb = walkToEdge(image, colLeft, y0, 0, 1);
    const std::int64_t yc = walkToEdge(image, colRight, y0, 0, -1);
    const std::int64_t yd = walkToEdge(image, colRight, y0, 0, 1);
    return Point(Line::saturateCoordinate((xL + xR + 1) / 2),
                 Line::saturateCoordinate((ya + yb + yc + yd + 2) / 4));
}

// ---------------------------------------------------------------------------------------------------
// Layouts

Point LocatPattern::innerCornerModule(const FinderPattern& finder, int pattern) {
    // The corner-module centre measured on the pattern's ring, when there is one; else 6/7 of the way
    // from the pattern's centre to its inner corner. The latter truncates each step toward zero, a
    // pixel off on every axis that runs toward smaller coordinates (a symbol turned by a quarter or a
    // half): extrapolated to the symbol's far edge, or carried into the next alignment prediction, that
    // pixel became a module with small modules.
    const FinderPattern::Coners* rings[3] = {&finder.getULLocConers(), &finder.getURLocConers(),
                                             &finder.getDLLocConers()};
    const FinderPattern::Coners* outer[3] = {&finder.getULConers(), &finder.getURConers(),
                                             &finder.getDLConers()};
    const Point& measured = (*rings[pattern])[CONER_C];
    if (!measured.isNull()) {
        return measured;
    }
    return getPointBetween(finder.getCenters()[pattern], (*outer[pattern])[CONER_C], kSixSevenths);
}

bool LocatPattern::getLocatPoint_2_6(Point (&points)[kFourPoints], Point& drPoint, const BinaryImage& image,
                                     const FinderPattern& finder, int moduleCount, float moduleSize) {
    const Point lul = innerCornerModule(finder, FinderPattern::UL);
    const Point lur = innerCornerModule(finder, FinderPattern::UR);
    const Point ldl = innerCornerModule(finder, FinderPattern::DL);
    Point locDR;
    if (!getFourthPoint(locDR, lul, lur, ldl)) {
        return false;
    }
    if (moduleCount > 21) {
        // Versions 2 to 6 have one alignment pattern there; take it unless it lies 3 modules or more away.
        const Point seen = adjustLocatPoint(image, locDR);
        if (moduleSize * 3.0f > static_cast<float>(Line::lengthBetween(locDR, seen))) {
            locDR = seen;
        }
    }
    points[Lul] = lul;
    points[Lur] = lur;
    points[Ldl] = ldl;
    points[LOC_DR] = locDR;

    int status = 0;
    drPoint = scanDR(status, image, finder.getURConers(), finder.getDLConers(), points);
    return status == 0;
}

bool LocatPattern::getLocatPoint_7_13(Point (&points)[kSeventeenPoints], const BinaryImage& image,
                                      const FinderPattern& finder, int moduleCount) {
    const auto adjust = [&](const Point& p) { return adjustLocatPoint(image, p); };
    const Point lul = innerCornerModule(finder, FinderPattern::UL);
    const Point lur = innerCornerModule(finder, FinderPattern::UR);
    const Point ldl = innerCornerModule(finder, FinderPattern::DL);

    // Each alignment centre is re-centred before the next prediction builds on it.
    const Point l01 = adjust(getPointBetween(lul, ldl, 0.5f));
    const Point l10 = adjust(getPointBetween(lul, lur, 0.5f));
    Point predicted;
    if (!getFourthPoint(predicted, lul, l10, l01)) {
        return false;
    }
    const Point l11 = adjust(predicted);
    if (!getFourthPoint(predicted, l10, lur, l11)) {
        return false;
    }
    const Point l21 = adjust(predicted);
    if (!getFourthPoint(predicted, l01, l11, ldl)) {
        return false;
    }
    const Point l12 = adjust(predicted);
    if (!getFourthPoint(predicted, l11, l21, l12)) {
        return false;
    }
    const Point l22 = adjust(predicted);

    // From L11, k + 6 modules toward a neighbouring alignment centre reach the centre of the outermost
    // module row or column. The edge points must lie on those centres: the edge patches are divided by
    // weighting each side with the lengths of its neighbouring sides, and an edge point stopped short of
    // the outermost centre (0.4 modules, say) makes a flat patch look like a trapezoid whose division
    // then drifts by up to half a module in the middle of the patch.
    const int k = (moduleCount - 12) / 2;
    if (k < 1) {
        return false; // no lattice between the finder patterns
    }
    const float t = static_cast<float>((k + 6.0) / k);
    // A failed step leaves the null point in its place; the grid treats it as a failed patch.
    int status = 0;
    const Point rl = getNextPointOnLine(status, l11, l01, t);
    const Point rr = getNextPointOnLine(status, l11, l21, t);
    const Point rt = getNextPointOnLine(status, l11, l10, t);
    const Point rb = getNextPointOnLine(status, l11, l12, t);
    const Point rdh = getNextPointOnLine(status, l12, l22, t);
    const Point rdv = getNextPointOnLine(status, l21, l22, t);
    const Point rdc = Line::calcCrossPoint(rb, rdv, rr, rdh, status);

    points[Lul] = lul;
    points[Lur] = lur;
    points[Ldl] = ldl;
    points[3] = l22;
    points[L10] = l10;
    points[L01] = l01;
    points[L11] = l11;
    points[L21] = l21;
    points[L12] = l12;
    points[L22] = l22;
    points[RL] = rl;
    points[RR] = rr;
    points[RT] = rt;
    points[RB] = rb;
    points[RDV] = rdv;
    points[RDH] = rdh;
    points[RDC] = rdc;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Bottom-right corner

int LocatPattern::countDarkOnSegment(Point& lastDark, const BinaryImage& image, int x1, int y1, int x2,
                                     int y2) {
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Each coordinate on its own: a value past the far border first becomes size - 1, a negative one 0.
    x1 = std::max(std::min(x1, width - 1), 0);
    x2 = std::max(std::min(x2, width - 1), 0);
    y1 = std::max(std::min(y1, height - 1), 0);
    y2 = std::max(std::min(y2, height - 1), 0);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    int count = 0;
    int lastX = 0;
    int lastY = 0;
    if (std::abs(dx) > std::abs(dy)) {
        const double slope = static_cast<double>(dy) / dx;
        const int step = dx > 0 ? 1 : -1;
        for (int x = x1; x != x2; x += step) {
            const int y = static_cast<int>(y1 + (x - x1) * slope);
            if (isDark(image, x, y)) {
                ++count;
                lastX = x;
                lastY = y;
            }
        }
    } else if (dy != 0) {
        const double slope = static_cast<double>(dx) / dy;
        const int step = dy > 0 ? 1 : -1;
        for (int y = y1; y != y2; y += step) {
            const int x = static_cast<int>(x1 + (y - y1) * slope);
            if (isDark(image, x, y)) {
                ++count;
                lastX = x;
                lastY = y;
            }
        }
    }
    if (count > 0) {
        lastDark.set(lastX, lastY);
    }
    return count;
}

Point LocatPattern::scanDR(int& status, const BinaryImage& image, const FinderPattern::Coners& urConers,
                           const FinderPattern::Coners& dlConers, const Point (&points)[kFourPoints]) {
    const auto fail = [&status]() {
        status = -1;
        return Point();
    };
    // The virtual 7 x 7 pattern of the bottom-right region, corners A to D clockwise from the symbol's
    // corner; C is LOC_DR.
    Point locDR[4];
    locDR[CONER_C] = points[LOC_DR];
    int st = 0;
    // Six modules: 6/7 of a finder side.
    const int e1 = Line::saturateCoordinate(
        (static_cast<std::int64_t>(Line::lengthBetween(dlConers[CONER_C], dlConers[CONER_D])) * 6) / 7);
    locDR[CONER_B] = getNextPointOnLine(st, points[Lur], points[LOC_DR], e1);
    if (st == -1) {
        return fail();
    }
    const int e2 = Line::saturateCoordinate(
        (static_cast<std::int64_t>(Line::lengthBetween(urConers[CONER_B], urConers[CONER_C])) * 6) / 7);
    locDR[CONER_D] = getNextPointOnLine(st, points[Ldl], points[LOC_DR], e2);
    if (st == -1) {
        return fail();
    }
    // The probes run from B and D toward A, so A must lie on the same module row and column: the centre of
    // module (N-1, N-1), the parallelogram corner of B, C and D. (The crossing of the lines from the
    // finders' outer corners through B and D mixes a corner with module centres: it lies a module or so
    // inside, the probes tilt across the edge, and the last dark pixel of the outermost one is no edge
    // pixel.)
    if (!getFourthPoint(locDR[CONER_A], locDR[CONER_C], locDR[CONER_B], locDR[CONER_D])) {
        return fail();
    }

    // Pushes the probe start -> end outward along fromP -> toP, one pixel per step, while it still meets
    // dark pixels; found ends on the last dark pixel of the outermost probe that met any.
    const Point& fromP = locDR[CONER_C];
    const Point& end = locDR[CONER_A];
    const auto push = [&](const Point& toP, const Point& start, Point& found) {
        for (int i = 0; i < kProbeSteps; ++i) {
            int pushStatus = 0;
            const Point nextP = getNextPointOnLine(pushStatus, fromP, toP, i);
            if (pushStatus == -1) {
                return false;
            }
            const std::int64_t sx = static_cast<std::int64_t>(nextP.getX()) - toP.getX();
            const std::int64_t sy = static_cast<std::int64_t>(nextP.getY()) - toP.getY();
            const int count = countDarkOnSegment(found, image, Line::saturateCoordinate(start.getX() + sx),
                                                 Line::saturateCoordinate(start.getY() + sy),
                                                 Line::saturateCoordinate(end.getX() + sx),
                                                 Line::saturateCoordinate(end.getY() + sy));
            if (count <= 0) {
                break;
            }
        }
        return true;
    };
    const auto midpoint = [](const Point& a, const Point& b) {
        return Point(Line::saturateCoordinate((static_cast<std::int64_t>(a.getX()) + b.getX()) / 2),
                     Line::saturateCoordinate((static_cast<std::int64_t>(a.getY()) + b.getY()) / 2));
    };

    Point pDR_B; // on the right edge
    if (!push(locDR[CONER_D], locDR[CONER_D], pDR_B)) {
        return fail();
    }
    if (pDR_B.isNull() && !push(locDR[CONER_D], midpoint(urConers[CONER_B], locDR[CONER_D]), pDR_B)) {
        return fail();
    }
    Point pDR_D; // on the bottom edge
    if (!push(locDR[CONER_B], locDR[CONER_B], pDR_D)) {
        return fail();
    }
    if (pDR_D.isNull() && !push(locDR[CONER_B], midpoint(dlConers[CONER_D], locDR[CONER_B]), pDR_D)) {
        return fail();
    }
    // A side without any dark pixel leaves its point null, and the crossing fails.
    const Point corner = Line::calcCrossPoint(dlConers[CONER_D], pDR_D, urConers[CONER_B], pDR_B, st);
    if (st == -1) {
        return fail();
    }
    return corner;
}

// ---------------------------------------------------------------------------------------------------
// Entry

LocatPattern LocatPattern::findLocatPattern(const BinaryImage& image, const FinderPattern& finder) {
    if (!image || finder.getCount() != 3) {
        return LocatPattern();
    }
    float moduleSize = 0.0f;
    const int n = calcModuleCount(finder, moduleSize);
    if (n <= 44) {
        Point points[kFourPoints];
        Point drPoint;
        if (!getLocatPoint_2_6(points, drPoint, image, finder, n, moduleSize)) {
            return LocatPattern();
        }
        return LocatPattern(points, kFourPoints, drPoint, n);
    }
    Point points[kSeventeenPoints];
    if (!getLocatPoint_7_13(points, image, finder, n)) {
        return LocatPattern();
    }
    return LocatPattern(points, kSeventeenPoints, Point(), n);
}

} // namespace kodeon
