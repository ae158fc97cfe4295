// The point divisions and the region and patch sampling against plain implementations: integer
// divisions throughout and one crossing computed from the four points for every module.

#include "locate/ImageGrid.h"
#include "locate/Line.h"
#include "tests/locate/GridFixtures.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace kodeon {
namespace {

// Moves from `from` towards `to` by num/den of each coordinate difference. Division truncates
// towards zero, so the result leans towards `from` whichever way the line runs: from x = 10 to x =
// 3 at 1/2 gives -7 / 2 = -3, hence 7. `den` must not be zero.
Point plainScaled(const Point& from, const Point& to, std::int64_t num, std::int64_t den) {
    const auto saturate = [](std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // Widened before subtracting, since the difference of two ints may not fit an int.
    const std::int64_t dx = static_cast<std::int64_t>(to.x) - from.x;
    const std::int64_t dy = static_cast<std::int64_t>(to.y) - from.y;
    return Point(saturate(from.x + (num * dx) / den), saturate(from.y + (num * dy) / den));
}

// Lengths and crossings both come from Line itself, so these tests compare the division and
// sampling built on it, not Line's own rounding.
int length(const Point& a, const Point& b) {
    return Line(a, b).getLength();
}

// Puts n points on p0-p1, both ends included, spaced by the lengths of the sides p0-q0 (s0) and
// p1-q1 (s1) that leave its ends. With a = 100, s0 = 10, s1 = 30 and n = 3, the middle point has
// den = 10 + 30 = 40 and lies 100 * 30 / 40 = 75 of 100 along. On failure the points already
// written stay in `out`.
bool plainDivLineByWeight(Point* out, int n, const Point& p0, const Point& p1, const Point& q0,
                          const Point& q1) {
    if (n - 1 < 0) {
        return true;
    }
    const std::int64_t a = length(p0, p1);
    const std::int64_t s0 = length(p0, q0);
    const std::int64_t s1 = length(p1, q1);
    constexpr std::int64_t kMaxSide = std::int64_t{1} << 24;
    // These limits keep k * a * s1 below 2^14 * 2^24 * 2^24 = 2^62, inside 64 bits.
    if (a == 0 || a >= kMaxSide || s0 >= kMaxSide || s1 >= kMaxSide || n >= (1 << 14)) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const std::int64_t den = s0 * (n - 1 - k) + s1 * k;
        // Reached when both sides have no length, at an end whose own weight is zero, and for n ==
        // 1, where both factors are 0; a single point therefore always fails.
        if (den == 0) {
            return false;
        }
        // Truncates twice, first to a whole distance along the line and then per coordinate.
        // Merging the two divisions would shift some points by a pixel.
        out[k] = plainScaled(p0, p1, (k * a * s1) / den, a);
    }
    return true;
}

bool inImage(const Point& p) {
    return p.x >= 0 && p.x < kImageWidth && p.y >= 0 && p.y < kImageHeight;
}

// Divides the four sides going round the quadrilateral: top from tr to tl, right from br to tr,
// bottom from bl to br, left from tl to bl. Top and right thus run against the module order and
// are indexed from their far end below.
ImageGrid::PatchResult plainQuadGrid(unsigned char* const* grid, const unsigned char* const* image,
                                     const Point& tl, const Point& tr, const Point& bl, const Point& br,
                                     int nX, int nY, int x0, int y0) {
    std::vector<Point> top(static_cast<std::size_t>(nX)), bottom(static_cast<std::size_t>(nX));
    std::vector<Point> right(static_cast<std::size_t>(nY)), left(static_cast<std::size_t>(nY));
    if (!plainDivLineByWeight(top.data(), nX, tr, tl, br, bl) ||
        !plainDivLineByWeight(right.data(), nY, br, tr, bl, tl) ||
        !plainDivLineByWeight(bottom.data(), nX, bl, br, tl, tr) ||
        !plainDivLineByWeight(left.data(), nY, tl, bl, tr, br)) {
        return ImageGrid::PatchResult::Failed;
    }
    for (int j = 0; j < nY; ++j) {
        for (int i = 0; i < nX; ++i) {
            int status = 0;
            const Point p = Line::calcCrossPoint(
                top[static_cast<std::size_t>(nX - 1 - i)], bottom[static_cast<std::size_t>(i)],
                right[static_cast<std::size_t>(nY - 1 - j)], left[static_cast<std::size_t>(j)], status);
            // Tested before the position, so a failed crossing reports Stopped, whatever the point
            // holds. Cells sampled earlier, row by row, keep their values in either failure.
            if (status != 0) {
                return ImageGrid::PatchResult::Stopped;
            }
            if (!inImage(p)) {
                return ImageGrid::PatchResult::Failed;
            }
            grid[x0 + i][y0 + j] = image[p.x][p.y];
        }
    }
    return ImageGrid::PatchResult::Sampled;
}

// Expects nH points in `top` and `bottom` and nV in `left` and `right`, all in module order.
// Unlike the patch version it also rejects a null crossing and has a single failure result, but it
// too leaves earlier cells written.
bool plainDivRect2(unsigned char* const* grid, const unsigned char* const* image, const Point* top,
                   const Point* bottom, const Point* left, const Point* right, int nH, int nV, int x0,
                   int y0) {
    for (int j = 0; j < nV; ++j) {
        for (int i = 0; i < nH; ++i) {
            int status = 0;
            const Point p = Line::calcCrossPoint(top[i], bottom[i], left[j], right[j], status);
            if (status != 0 || p.isNull() || !inImage(p)) {
                return false;
            }
            grid[x0 + i][y0 + j] = image[p.x][p.y];
        }
    }
    return true;
}

// Neighbouring pixels are independent, so a sample taken one pixel off differs about half the time
// and soon shows up over many cells.
ByteArray2D noiseImage(std::mt19937& random) {
    ByteArray2D image(kImageWidth, kImageHeight);
    for (int x = 0; x < kImageWidth; ++x) {
        for (int y = 0; y < kImageHeight; ++y) {
            image[x][y] = static_cast<unsigned char>(random() & 1);
        }
    }
    return image;
}

// Corners of a patch: mostly a convex quadrilateral inside the picture, sometimes points outside it,
// coinciding corners or exactly upright sides.
struct Quad {
    Point tl, tr, bl, br;
};

Quad randomQuad(std::mt19937& random) {
    // Both bounds are included: c(-9, 9) picks one of 19 values.
    const auto c = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
    };
    // Kinds 0 and 5 keep the basic shape below, whose bottom-left corner can still reach x = -9.
    const int kind = static_cast<int>(random() % 6);
    const int x = c(0, 500), y = c(0, 350), w = c(1, 140), h = c(1, 130);
    Quad q{Point(x, y), Point(x + w, y + c(-9, 9)), Point(x + c(-9, 9), y + h),
           Point(x + w + c(-9, 9), y + h + c(-9, 9))};
    if (kind == 1) { // upright: exactly vertical and horizontal sides
        q = {Point(x, y), Point(x + w, y), Point(x, y + h), Point(x + w, y + h)};
    } else if (kind == 2) { // reaching past the picture
        q.br = Point(c(600, 900), c(400, 700));
        q.tl = Point(c(-300, 10), c(-300, 10));
    } else if (kind == 3) { // two corners coincide
        // A top side of length zero makes the weighted division fail, so a patch ends before any
        // cell is sampled.
        q.tr = q.tl;
    } else if (kind == 4) { // a thin sliver
        // Along the one-pixel left and right sides an offset of 1 truncates to 0 for every
        // fraction below one, so the dividing points pile up on a corner.
        q.bl = Point(q.tl.x + 1, q.tl.y + 1);
        q.br = Point(q.tr.x + 1, q.tr.y + 1);
    }
    return q;
}

TEST(SamplingEquivalence, PointDivisionsAsWithIntegerDivision) {
    std::mt19937 random(8);
    const auto c = [&](int range) { return static_cast<int>(random() % (2u * range + 1)) - range; };
    for (int trial = 0; trial < 20000; ++trial) {
        // Picture-sized, large and huge coordinates; the last can give lengths beyond 2^24 =
        // 16777216, so refusals are compared as well.
        const int range = trial % 3 == 0 ? 700 : trial % 3 == 1 ? 100000 : 20000000;
        const Point p0(c(range), c(range)), p1(c(range), c(range)), q0(c(range), c(range)),
            q1(c(range), c(range));
        const int n = 1 + static_cast<int>(random() % 60);
        // One element more than the weighted division fills, because the even division writes
        // points 0 to n.
        std::vector<Point> actual(static_cast<std::size_t>(n) + 1), expected(static_cast<std::size_t>(n) + 1);
        ASSERT_EQ(ImageGrid::divLineByWeight(actual.data(), n, p0, p1, q0, q1),
                  plainDivLineByWeight(expected.data(), n, p0, p1, q0, q1));
        // Also compared after a refusal, so both must have written the same points before giving
        // up.
        ASSERT_EQ(actual, expected) << "trial " << trial;
        ImageGrid::divLineEvenly(actual.data(), p0, p1, n);
        for (int k = 0; k <= n; ++k) {
            ASSERT_EQ(actual[static_cast<std::size_t>(k)], plainScaled(p0, p1, k, n)) << "trial " << trial;
        }
    }
}

TEST(SamplingEquivalence, PatchesAsWithOneCrossingPerModule) {
    std::mt19937 random(11);
    const ByteArray2D image = noiseImage(random);
    int sampled = 0;
    int stopped = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Quad q = randomQuad(random);
        const int nX = 1 + static_cast<int>(random() % 30);
        const int nY = 1 + static_cast<int>(random() % 30);
        // The largest patch, 30 by 30 at offset (1, 2), ends at cell (30, 31) and just fits. The
        // marker around it reveals writes outside the patch.
        ByteArray2D actual = gridtest::filledGrid(32, 0xAA);
        ByteArray2D expected = gridtest::filledGrid(32, 0xAA);
        std::vector<Point> scratch;
        const auto result =
            ImageGrid::getDivQuadGrid(actual.get(), BinaryImage(image.get(), kImageWidth, kImageHeight), q.tl,
                                      q.tr, q.bl, q.br, nX, nY, 1, 2, scratch);
        const auto plain = plainQuadGrid(expected.get(), image.get(), q.tl, q.tr, q.bl, q.br, nX, nY, 1, 2);
        ASSERT_EQ(result, plain) << "trial " << trial;
        // Covers the whole grid whatever the result, so a patch that stops midway must leave the
        // same cells behind.
        ASSERT_EQ(std::memcmp(actual[0], expected[0], 32 * 32), 0) << "trial " << trial;
        sampled += result == ImageGrid::PatchResult::Sampled ? 1 : 0;
        stopped += result == ImageGrid::PatchResult::Stopped ? 1 : 0;
    }
    // Guards against a run in which nearly every patch fails and the comparison proves little.
    EXPECT_GT(sampled, 1000);
    EXPECT_GT(stopped, 10);
}

TEST(SamplingEquivalence, RegionsAsWithOneCrossingPerModule) {
    std::mt19937 random(13);
    const ByteArray2D image = noiseImage(random);
    int succeeded = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Quad q = randomQuad(random);
        const int nH = 1 + static_cast<int>(random() % 30);
        const int nV = 1 + static_cast<int>(random() % 30);
        // Column lines from the top side to the bottom side, row lines from the left side to the right.
        std::vector<Point> top(static_cast<std::size_t>(nH)), bottom(static_cast<std::size_t>(nH));
        std::vector<Point> left(static_cast<std::size_t>(nV)), right(static_cast<std::size_t>(nV));
        for (int i = 0; i < nH; ++i) {
            // The far corner is left out, unlike in the patches: nH = 4 gives points at 0, 1/4,
            // 1/2 and 3/4 of the side.
            top[static_cast<std::size_t>(i)] = plainScaled(q.tl, q.tr, i, nH);
            bottom[static_cast<std::size_t>(i)] = plainScaled(q.bl, q.br, i, nH);
        }
        for (int j = 0; j < nV; ++j) {
            left[static_cast<std::size_t>(j)] = plainScaled(q.tl, q.bl, j, nV);
            right[static_cast<std::size_t>(j)] = plainScaled(q.tr, q.br, j, nV);
        }
        if (trial % 50 == 0) {
            top[0] = Point(); // a null point fails the region
        }
        ByteArray2D actual = gridtest::filledGrid(32, 0xAA);
        ByteArray2D expected = gridtest::filledGrid(32, 0xAA);
        const bool plain = plainDivRect2(expected.get(), image.get(), top.data(), bottom.data(), left.data(),
                                         right.data(), nH, nV, 2, 1);
        succeeded += plain ? 1 : 0;
        ASSERT_EQ(ImageGrid::getDivRect2(actual.get(), BinaryImage(image.get(), kImageWidth, kImageHeight),
                                         top.data(), bottom.data(), left.data(), right.data(), nH, nV, 2, 1),
                  plain)
            << "trial " << trial;
        // A failed region must match too, including the cells filled before the failing crossing.
        ASSERT_EQ(std::memcmp(actual[0], expected[0], 32 * 32), 0) << "trial " << trial;
    }
    EXPECT_GT(succeeded, 1000);
}

} // namespace
} // namespace kodeon
