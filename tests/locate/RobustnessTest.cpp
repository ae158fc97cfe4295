// Finder results with arbitrary or disturbed points: the search and the grid build may fail, but never
// read a pixel outside the image or write a cell outside the matrix (run under the sanitizers).

#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"
#include "tests/locate/GridFixtures.h"
#include "types/BinaryImage.h"

#include <gtest/gtest.h>
#include <random>

namespace kodeon {
namespace {

using gridtest::Rendered;

TEST(Robustness, DisturbedFinderResultsStayInsideTheImage) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> near(-100, 740);
    std::uniform_int_distribution<int> far(-700000000, 700000000);
    std::uniform_int_distribution<int> jitter(-12, 12);
    std::uniform_int_distribution<int> kind(0, 99);
    // Symbols near the image border as well as centred ones, small and large layouts.
    const Rendered symbols[] = {gridtest::render(2, 6, 1), gridtest::render(4, 4, 0),
                                gridtest::render(7, 5, 3), gridtest::render(9, 8, 2)};

    int sampled = 0;
    for (int round = 0; round < 4000; ++round) {
        const Rendered& r = symbols[round % 4];
        // Each point kept, nudged, replaced by an arbitrary one, a far-off one or the null point.
        const auto disturb = [&](const Point& p) {
            const int k = kind(random);
            if (k < 60) {
                return p;
            }
            if (k < 90) {
                return Point(p.x + jitter(random), p.y + jitter(random));
            }
            if (k < 95) {
                return Point(near(random), near(random));
            }
            if (k < 98) {
                return Point(far(random), far(random));
            }
            return Point();
        };
        const auto corners = [&](const FinderPattern::Coners& in, Point(&out)[4]) {
            for (int i = 0; i < 4; ++i) {
                out[i] = disturb(in[i]);
            }
        };
        const FinderPattern& f = r.finder;
        Point centers[3] = {disturb(f.getCenters()[0]), disturb(f.getCenters()[1]),
                            disturb(f.getCenters()[2])};
        Point ul[4], ur[4], dl[4], ulLoc[4], urLoc[4], dlLoc[4];
        corners(f.getULConers(), ul);
        corners(f.getURConers(), ur);
        corners(f.getDLConers(), dl);
        corners(f.getULLocConers(), ulLoc);
        corners(f.getURLocConers(), urLoc);
        corners(f.getDLLocConers(), dlLoc);
        const FinderPattern finder(centers, ul, ur, dl, ulLoc, urLoc, dlLoc);

        const LocatPattern locat =
            LocatPattern::findLocatPattern(BinaryImage(r.image.get(), kImageWidth, kImageHeight), finder);
        const int n = locat.getLen();
        if (n < 10 || n > 200) {
            continue; // the driver stops below 10; larger grids would only cost memory here
        }
        ByteArray2D grid(n, n);
        sampled += ImageGrid::produceImageGrid(
                       grid.get(), BinaryImage(r.image.get(), kImageWidth, kImageHeight), finder, locat)
                       ? 1
                       : 0;
    }
    // Most disturbances are small: many grids are still built.
    EXPECT_GT(sampled, 400);
}

} // namespace
} // namespace kodeon
