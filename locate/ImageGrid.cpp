#include "locate/ImageGrid.h"

#include "locate/Line.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kodeon {

namespace {

// 2/13 in double precision: LOC_DR lies 6.5 modules from the symbol's outer corner along each axis, so
// 12/13 of the way to it is the centre of module (N-1, N-1).
constexpr double kTwoThirteenths = 0.15384615384615385;

// The smallest symbol the six-region layout can hold: one module between the finder regions.
constexpr int kMinModuleCount = 13;
constexpr int kLargeSymbol = 45;
// Bounds of a side the weighted division accepts: k * a * s1 stays below 2^62.
constexpr std::int64_t kMaxSide = std::int64_t{1} << 24;
constexpr int kMaxSidePoints = 1 << 14;

// n / d truncated toward zero, d != 0. Below 2^53 both are exact doubles, and the correctly rounded
// quotient is either exact or lies strictly between the same two integers as the true one (it is off by
// at most |n / d| 2^-53 < 1 / |d|, the least distance of a fraction n / d from an integer): truncating it
// gives the integer quotient, from a division that pipelines better than the 64-bit integer one.
std::int64_t quotient(std::int64_t n, std::int64_t d) {
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    if (n > -kExact && n < kExact && d > -kExact && d < kExact) {
        return static_cast<std::int64_t>(static_cast<double>(n) / static_cast<double>(d));
    }
    return n / d;
}

// from + (num * (to - from)) / den per coordinate, in 64 bits, the quotient truncated toward zero.
Point scaled(const Point& from, const Point& to, std::int64_t num, std::int64_t den) {
    const std::int64_t dx = static_cast<std::int64_t>(to.getX()) - from.getX();
    const std::int64_t dy = static_cast<std::int64_t>(to.getY()) - from.getY();
    return Point(Line::saturateCoordinate(from.getX() + quotient(num * dx, den)),
                 Line::saturateCoordinate(from.getY() + quotient(num * dy, den)));
}

// Room for the prepared lines of one region or patch, on the stack for all but very large ones.
class CrossingLines {
public:
    explicit CrossingLines(int count) {
        if (count > kOnStack) {
            heap_.resize(static_cast<std::size_t>(count));
        }
    }
    Line::Through* data() { return heap_.empty() ? stack_ : heap_.data(); }

private:
    static constexpr int kOnStack = 128;
    Line::Through stack_[kOnStack];
    std::vector<Line::Through> heap_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Point rows

bool ImageGrid::getLocatLine(TimingRow& out, const BinaryImage& image, const Point& from, const Point& to) {
    const int width = image.width();
    const int height = image.height();
    for (Point& p : out) {
        p = Point();
    }
    // out[count] = to must fit the row, so at most kLineCapacity - 1 changes are kept.
    Point changes[kLineCapacity];
    Point lastBefore[kLineCapacity]; // the last pixel visited before each change
    int count = 0;
    Point previous = from;
    const int l = Line::lengthBetween(from, to);
    const std::int64_t dx = static_cast<std::int64_t>(to.getX()) - from.getX();
    const std::int64_t dy = static_cast<std::int64_t>(to.getY()) - from.getY();
    unsigned char colour = 1; // the walk starts on a dark module centre
    // The end point is visited too: with small modules it can be the first pixel of the last module,
    // whose colour change would otherwise be missed. A zero-length walk visits nothing.
    for (int k = 0; l > 0 && k <= l; ++k) {
        const std::int64_t px = from.getX() + (k * dx) / l;
        const std::int64_t py = from.getY() + (k * dy) / l;
        if (px < 0 || px >= width || py < 0 || py >= height) {
            return false;
        }
        const int x = static_cast<int>(px);
        const int y = static_cast<int>(py);
        const unsigned char value = image[x][y] != 0 ? 1 : 0;
        if (value != colour) {
            if (count == kLineCapacity - 1) {
                return false;
            }
            lastBefore[count] = previous;
            changes[count++].set(x, y);
            colour = value;
        }
        previous.set(x, y);
    }
    // A module runs from the pixel of one change to the last pixel before the next. Its centre is the
    // midpoint of those two, whichever way the walk runs: the midpoint of two changes would lie half a
    // pixel further along the walk, which truncation moves onto the module's edge on walks toward smaller
    // coordinates (a symbol turned by a quarter) and, with 3-pixel modules, a module off with the next
    // pixel of error.
    out[0] = from;
    for (int m = 1; m < count; ++m) {
        out[m] = Point(Line::saturateCoordinate(
                           (static_cast<std::int64_t>(changes[m - 1].getX()) + lastBefore[m].getX()) / 2),
                       Line::saturateCoordinate(
                           (static_cast<std::int64_t>(changes[m - 1].getY()) + lastBefore[m].getY()) / 2));
    }
    out[count] = to;
    return true;
}

bool ImageGrid::divLineByTemplet(Point* out, const Point* templ, const Point& from, const Point& to, int n) {
    if (n <= 0) {
        return true;
    }
    out[0] = from;
    if (n - 1 > 1) {
        const int l = Line::lengthBetween(templ[0], templ[n - 1]);
        if (l == 0) {
            return false;
        }
        for (int k = 1; k <= n - 2; ++k) {
            out[k] = scaled(from, to, Line::lengthBetween(templ[0], templ[k]), l);
        }
    }
    out[n - 1] = to;
    return true;
}

void ImageGrid::divLineEvenly(Point* out, const Point& from, const Point& to, int n) {
    for (int k = 0; k <= n; ++k) {
        out[k] = scaled(from, to, k, n);
    }
}

bool ImageGrid::divLineByWeight(Point* out, int n, const Point& p0, const Point& p1, const Point& q0,
                                const Point& q1) {
    if (n - 1 < 0) {
        return true;
    }
    const std::int64_t a = Line::lengthBetween(p0, p1);
    const std::int64_t s0 = Line::lengthBetween(p0, q0);
    const std::int64_t s1 = Line::lengthBetween(p1, q1);
    if (a == 0) {
        return false;
    }
    // Sides far longer than any picture (from corner points that are no image positions) would overflow
    // the products below; they cannot be divided into module positions either.
    if (a >= kMaxSide || s0 >= kMaxSide || s1 >= kMaxSide || n >= kMaxSidePoints) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const std::int64_t den = s0 * (n - 1 - k) + s1 * k;
        if (den == 0) {
            return false;
        }
        const std::int64_t e = quotient(k * a * s1, den);
        out[k] = scaled(p0, p1, e, a);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Six-region layout (N <= 44)

bool ImageGrid::getDivRect2(unsigned char* const* grid, const BinaryImage& image, const Point* top,
                            const Point* bottom, const Point* left, const Point* right, int nH, int nV,
                            int x0, int y0) {
    const int width = image.width();
    const int height = image.height();
    if (nV > height || nH > width) {
        return false;
    }
    // Each column line crosses every row line: both are prepared once.
    CrossingLines lines(nH + nV);
    Line::Through* columns = lines.data();
    Line::Through* rows = columns + nH;
    for (int i = 0; i < nH; ++i) {
        columns[i] = Line::through(top[i], bottom[i]);
    }
    for (int j = 0; j < nV; ++j) {
        rows[j] = Line::through(left[j], right[j]);
    }
    for (int j = 0; j < nV; ++j) {
        for (int i = 0; i < nH; ++i) {
            int x = 0;
            int y = 0;
            // A crossing at -1 is the null point, which fails like a crossing outside the image.
            if (!Line::crossing(columns[i], rows[j], x, y) || !BinaryImage(image).contains(x, y)) {
                return false;
            }
            grid[x0 + i][y0 + j] = image[x][y];
        }
    }
    return true;
}

bool ImageGrid::getDivRectGrid(unsigned char* const* grid, const BinaryImage& image, int moduleCount,
                               const FinderPattern::Coners& ul, const FinderPattern::Coners& ur,
                               const FinderPattern::Coners& dl, const Point (&dr)[4], const Point* lineH,
                               const Point* lineV) {
    const int n = moduleCount - 12; // modules 6 .. N-7
    if (n < 1 || n > kMaxTemplateRow) {
        return false;
    }
    Point a1[kMaxTemplateRow]; // row N-7
    Point a2[kMaxTemplateRow]; // row 0
    Point a3[kMaxTemplateRow]; // row N-1
    Point a4[kMaxTemplateRow]; // column N-7
    Point a5[kMaxTemplateRow]; // column 0
    Point a6[kMaxTemplateRow]; // column N-1
    if (!divLineByTemplet(a1, lineH, dl[CONER_C], dr[DR_C], n) ||
        !divLineByTemplet(a2, lineH, ul[CONER_B], ur[CONER_D], n) ||
        !divLineByTemplet(a3, lineH, dl[CONER_D], dr[DR_B], n) ||
        !divLineByTemplet(a4, lineV, ur[CONER_C], dr[DR_C], n) ||
        !divLineByTemplet(a5, lineV, ul[CONER_D], dl[CONER_B], n) ||
        !divLineByTemplet(a6, lineV, ur[CONER_B], dr[DR_D], n)) {
        return false;
    }
    Point e[11][kShortSide];                          // e[1] .. e[10]
    divLineEvenly(e[1], ul[CONER_D], ul[CONER_C], 6); // row 6, columns 0 .. 6
    divLineEvenly(e[2], ul[CONER_B], ul[CONER_C], 6); // column 6, rows 0 .. 6
    divLineEvenly(e[3], ur[CONER_C], ur[CONER_B], 6); // row 6, columns N-7 .. N-1
    divLineEvenly(e[4], ur[CONER_D], ur[CONER_C], 6); // column N-7, rows 0 .. 6
    divLineEvenly(e[5], dl[CONER_B], dl[CONER_C], 6); // row N-7, columns 0 .. 6
    divLineEvenly(e[6], dl[CONER_C], dl[CONER_D], 6); // column 6, rows N-7 .. N-1
    divLineEvenly(e[7], dr[DR_C], dr[DR_D], 6);       // row N-7, columns N-7 .. N-1
    divLineEvenly(e[8], dr[DR_C], dr[DR_B], 6);       // column N-7, rows N-7 .. N-1
    divLineEvenly(e[9], dr[DR_B], dr[DR_A], 6);       // row N-1, columns N-7 .. N-1
    divLineEvenly(e[10], dr[DR_D], dr[DR_A], 6);      // column N-1, rows N-7 .. N-1

    const int far = moduleCount - 7;
    return getDivRect2(grid, image, lineH, a1, lineV, a4, n, n, 6, 6) &&      // centre
           getDivRect2(grid, image, a2, lineH, e[2], e[4], n, 7, 6, 0) &&     // top band
           getDivRect2(grid, image, e[3], e[7], a4, a6, 7, n, far, 6) &&      // right band
           getDivRect2(grid, image, a1, a3, e[6], e[8], n, 7, 6, far) &&      // bottom band
           getDivRect2(grid, image, e[1], e[5], a5, lineV, 7, n, 0, 6) &&     // left band
           getDivRect2(grid, image, e[7], e[9], e[8], e[10], 7, 7, far, far); // bottom-right
}

bool ImageGrid::calcLocatGrid2_6(unsigned char* const* grid, const BinaryImage& image,
                                 const FinderPattern& finder, const LocatPattern& locat) {
    const Point locDR = locat.getLocatPoints()[LocatPattern::LOC_DR];
    const Point drPoint = locat.getDRPoint();
    if (locDR.isNull() || drPoint.isNull()) {
        return false;
    }
    const auto& ul = finder.getULLocConers();
    const auto& ur = finder.getURLocConers();
    const auto& dl = finder.getDLLocConers();

    Point dr[4];
    const auto towardCorner = [](int c, int corner) {
        const double v =
            c + static_cast<double>(6 * (static_cast<std::int64_t>(corner) - c)) * kTwoThirteenths;
        return Line::saturateCoordinate(
            static_cast<std::int64_t>(std::clamp(v, -4294967296.0, 4294967296.0)));
    };
    dr[DR_A] = Point(towardCorner(locDR.getX(), drPoint.getX()), towardCorner(locDR.getY(), drPoint.getY()));
    int status = 0;
    dr[DR_B] = Line::calcCrossPoint(ur[CONER_C], locDR, dl[CONER_D], dr[DR_A], status);
    if (status != 0) {
        return false;
    }
    dr[DR_D] = Line::calcCrossPoint(dl[CONER_C], locDR, ur[CONER_B], dr[DR_A], status);
    if (status != 0) {
        return false;
    }
    dr[DR_C] = locDR;

    TimingRow lineH;
    TimingRow lineV;
    if (!getLocatLine(lineH, image, ul[CONER_C], ur[CONER_C]) ||
        !getLocatLine(lineV, image, ul[CONER_C], dl[CONER_C])) {
        return false;
    }
    return getDivRectGrid(grid, image, locat.getLen(), ul, ur, dl, dr, lineH, lineV);
}

// ---------------------------------------------------------------------------------------------------
// Thirteen-patch layout (N >= 45)

ImageGrid::PatchResult ImageGrid::getDivQuadGrid(unsigned char* const* grid, const BinaryImage& image,
                                                 const Point& tl, const Point& tr, const Point& bl,
                                                 const Point& br, int nX, int nY, int x0, int y0,
                                                 std::vector<Point>& scratch) {
    if (nX <= 0 || nY <= 0) {
        return PatchResult::Sampled;
    }
    const std::size_t need = 2 * static_cast<std::size_t>(nX) + 2 * static_cast<std::size_t>(nY);
    if (scratch.size() < need) {
        scratch.resize(need);
    }
    Point* top = scratch.data(); // from TR to TL
    Point* bottom = top + nX;    // from BL to BR
    Point* right = bottom + nX;  // from BR to TR
    Point* left = right + nY;    // from TL to BL
    if (!divLineByWeight(top, nX, tr, tl, br, bl) || !divLineByWeight(right, nY, br, tr, bl, tl) ||
        !divLineByWeight(bottom, nX, bl, br, tl, tr) || !divLineByWeight(left, nY, tl, bl, tr, br)) {
        return PatchResult::Failed;
    }
    // Each column line crosses every row line: both are prepared once.
    CrossingLines lines(nX + nY);
    Line::Through* columns = lines.data();
    Line::Through* rows = columns + nX;
    for (int i = 0; i < nX; ++i) {
        columns[i] = Line::through(top[nX - 1 - i], bottom[i]);
    }
    for (int j = 0; j < nY; ++j) {
        rows[j] = Line::through(right[nY - 1 - j], left[j]);
    }
    for (int j = 0; j < nY; ++j) {
        for (int i = 0; i < nX; ++i) {
            int x = 0;
            int y = 0;
            if (!Line::crossing(columns[i], rows[j], x, y)) {
                return PatchResult::Stopped;
            }
            if (!BinaryImage(image).contains(x, y)) {
                return PatchResult::Failed;
            }
            grid[x0 + i][y0 + j] = image[x][y];
        }
    }
    return PatchResult::Sampled;
}

bool ImageGrid::calcLocatGrid7_13(unsigned char* const* grid, const BinaryImage& image,
                                  const FinderPattern& finder, const LocatPattern& locat) {
    const int n = locat.getLen();
    // A patch that stops early leaves its remaining cells light rather than undefined.
    for (int x = 0; x < n; ++x) {
        std::memset(grid[x], 0, static_cast<std::size_t>(n));
    }
    const int d = (n - 11) / 2; // modules from one alignment position to the next, both included
    const int mid = d + 5;
    const int far = 2 * d + 4; // N - 7
    const Point* p = locat.getLocatPoints();
    const auto& ul = finder.getULLocConers();
    const auto& ur = finder.getURLocConers();
    const auto& dl = finder.getDLLocConers();
    using L = LocatPattern;

    struct Patch {
        Point tl, tr, bl, br;
        int nX, nY, x0, y0;
    };
    const Patch patches[] = {
        {ul[CONER_B], p[L::RT], ul[CONER_C], p[L::L10], d, 7, 6, 0},
        {p[L::RT], ur[CONER_D], p[L::L10], ur[CONER_C], d, 7, mid, 0},
        {ul[CONER_D], ul[CONER_C], p[L::RL], p[L::L01], 7, d, 0, 6},
        {p[L::RL], p[L::L01], dl[CONER_B], dl[CONER_C], 7, d, 0, mid},
        {ul[CONER_C], p[L::L10], p[L::L01], p[L::L11], d, d, 6, 6},
        {p[L::L01], p[L::L11], dl[CONER_C], p[L::L12], d, d, 6, mid},
        {p[L::L10], ur[CONER_C], p[L::L11], p[L::L21], d, d, mid, 6},
        {p[L::L11], p[L::L21], p[L::L12], p[L::L22], d, d, mid, mid},
        {ur[CONER_C], ur[CONER_B], p[L::L21], p[L::RR], 7, d, far, 6},
        {p[L::L21], p[L::RR], p[L::L22], p[L::RDH], 7, d, far, mid},
        {dl[CONER_C], p[L::L12], dl[CONER_D], p[L::RB], d, 7, 6, far},
        {p[L::L12], p[L::L22], p[L::RB], p[L::RDV], d, 7, mid, far},
        {p[L::L22], p[L::RDH], p[L::RDV], p[L::RDC], 7, 7, far, far},
    };
    std::vector<Point> scratch(4 * static_cast<std::size_t>(std::max(d, 7)));
    for (const Patch& patch : patches) {
        // A patch that stops on a failed crossing ends there; the next one is sampled all the same.
        if (getDivQuadGrid(grid, image, patch.tl, patch.tr, patch.bl, patch.br, patch.nX, patch.nY, patch.x0,
                           patch.y0, scratch) == PatchResult::Failed) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Entry

bool ImageGrid::produceImageGrid(unsigned char* const* grid, const BinaryImage& image,
                                 const FinderPattern& finder, const LocatPattern& locat) {
    const int n = locat.getLen();
    if (grid == nullptr || !image || n < kMinModuleCount) {
        return false;
    }
    if (n < kLargeSymbol) {
        if (locat.getCount() != LocatPattern::kFourPoints) {
            return false;
        }
        return calcLocatGrid2_6(grid, image, finder, locat);
    }
    if (locat.getCount() != LocatPattern::kSeventeenPoints) {
        return false;
    }
    return calcLocatGrid7_13(grid, image, finder, locat);
}

} // namespace kodeon
