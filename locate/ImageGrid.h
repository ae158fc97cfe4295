#pragma once
// Sampling of the module matrix: one image pixel per module, grid[i][j] for module column i and row j of
// the upright symbol (1 = dark, 0 = light).
//
// N <= 44 (versions 1 to 6): the module centres along the top timing row and the left timing column are
// measured in the image, one per module, and serve as templates for six further point rows; the short
// sides of the finder regions and of the bottom-right region are divided evenly into six. The symbol is
// cut into six regions bounded by four point rows each, and every module of a region is the pixel at
// the crossing of the line through its column's two end points with the line through its row's.
// The three 6 x 6 blocks inside the finder patterns (108 cells) are not written.
//
// N >= 45 (versions 7 to 13): the symbol is cut into thirteen quadrilateral patches between the
// seventeen reference points; each side of a patch is divided by a weighted division. The matrix is
// cleared to light first, so a patch that stops early leaves light cells.

#include "locate/FinderPattern.h"
#include "locate/LocatPattern.h"
#include "types/BinaryImage.h"
#include "types/Point.h"

#include <vector>

namespace kodeon {

class ImageGrid {
public:
    // Corners of the bottom-right region (clockwise from the symbol's corner, like the finder corners).
    static constexpr int DR_A = CONER_A; // module (N-1, N-1)
    static constexpr int DR_B = CONER_B; // module (N-7, N-1)
    static constexpr int DR_C = CONER_C; // module (N-7, N-7), LOC_DR
    static constexpr int DR_D = CONER_D; // module (N-1, N-7)

    // Capacity of a measured timing row (and of its colour-change buffer).
    static constexpr int kLineCapacity = 100;
    // The longest template row of the six-region layout: N - 12 for N = 44.
    static constexpr int kMaxTemplateRow = 32;
    // Points of an evenly divided short side (six modules, both ends included).
    static constexpr int kShortSide = 7;

    using TimingRow = Point[kLineCapacity];

    // Fills grid (N columns of N bytes, N = locat.getLen(), allocated by the caller) from image[x][y]
    // (width columns, height rows). False when a crossing fails (N <= 44), a sample point or a timing
    // pixel lies outside the image, a division has no length to divide by, or the inputs do not form a
    // layout (N below 13, a point count that does not match N).
    static bool produceImageGrid(unsigned char* const* grid, const BinaryImage& image,
                                 const FinderPattern& finder, const LocatPattern& locat);

    // ---- Stages of produceImageGrid, public so that each can be exercised on its own. ----

    // N <= 44: the bottom-right region, the two timing rows and the six regions.
    static bool calcLocatGrid2_6(unsigned char* const* grid, const BinaryImage& image,
                                 const FinderPattern& finder, const LocatPattern& locat);
    // N >= 45: the thirteen patches. A patch whose crossing fails stops there and the next one is
    // sampled; false only for a sample point outside the image or a zero divisor.
    static bool calcLocatGrid7_13(unsigned char* const* grid, const BinaryImage& image,
                                  const FinderPattern& finder, const LocatPattern& locat);

    // Module centres between from and to, split at every colour change met while walking from from
    // (dark) to to (both visited; a zero-length walk visits nothing): out[0] = from, out[m] = midpoint of
    // changes m - 1 and m, out[count] = to; later entries null. False when a visited pixel lies outside the
    // image or the walk changes colour more than kLineCapacity - 1 times (a noisy line).
    static bool getLocatLine(TimingRow& out, const BinaryImage& image, const Point& from, const Point& to);
    // n points from from to to spaced like templ[0 .. n-1] (cumulative distances scaled onto the new
    // segment). False when n >= 3 and the template has no length.
    static bool divLineByTemplet(Point* out, const Point* templ, const Point& from, const Point& to, int n);
    // n + 1 evenly spaced points from from to to, truncated toward zero (n > 0).
    static void divLineEvenly(Point* out, const Point& from, const Point& to, int n);
    // The rows a1 .. a6 and e1 .. e10 and the six regions in order; the first failing region ends the
    // build. ul, ur, dl are the corner-module centres of the finder patterns, dr the bottom-right region.
    static bool getDivRectGrid(unsigned char* const* grid, const BinaryImage& image, int moduleCount,
                               const FinderPattern::Coners& ul, const FinderPattern::Coners& ur,
                               const FinderPattern::Coners& dl, const Point (&dr)[4], const Point* lineH,
                               const Point* lineV);
    // One region of nH x nV modules at (x0, y0): module (i, j) is the crossing of top[i]-bottom[i] with
    // left[j]-right[j]. False on a failed crossing or a sample point outside the image; cells written
    // before the failure keep their values.
    static bool getDivRect2(unsigned char* const* grid, const BinaryImage& image, const Point* top,
                            const Point* bottom, const Point* left, const Point* right, int nH, int nV,
                            int x0, int y0);

    // Outcome of one patch of the large-symbol layout.
    enum class PatchResult {
        Sampled, // every module of the patch was written
        Stopped, // a crossing failed; the modules before it were written
        Failed,  // a sample point outside the image or a zero divisor: the whole build fails
    };
    // One patch of nX x nY modules at (x0, y0) with corners tl, tr, bl, br. scratch holds the four side
    // divisions (resized when too small; kept between patches to avoid allocating for each).
    static PatchResult getDivQuadGrid(unsigned char* const* grid, const BinaryImage& image, const Point& tl,
                                      const Point& tr, const Point& bl, const Point& br, int nX, int nY,
                                      int x0, int y0, std::vector<Point>& scratch);
    // n points from p0 to p1 (both included); q0 and q1 are the patch corners next to p0 and p1 on the
    // neighbouring sides, and the steps are scaled by the ratio of those sides. False (nothing defined)
    // when p0 and p1 coincide or a denominator is 0 (coinciding corners, n = 1).
    static bool divLineByWeight(Point* out, int n, const Point& p0, const Point& p1, const Point& q0,
                                const Point& q1);
};

} // namespace kodeon
