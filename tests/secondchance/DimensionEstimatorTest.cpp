#include "secondchance/DimensionEstimator.h"

#include "secondchance/FinderGeometry.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/LocalBinarizer.h"
#include "secondchance/VersionInfo.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

// Both version information blocks painted into the black-and-white picture where a reader that took the
// symbol for one of `version` would sample them: seven modules from the finder centres at the module size
// that version's dimension gives the finder distance. A word misread that way (data or a neighbouring
// column under the wrong scale) is a valid code word of a version the symbol is not.
void paintVersionBlocks(BitImage& bits, const FinderTriple& f, int version) {
    const FinderGeometry::Axes a = FinderGeometry::axes(f);
    const double between = 4 * version + 17 - 7;
    const double mu = a.la / between;
    const double mv = a.lb / between;
    const std::uint32_t word = VersionInfo::codeword(version);
    for (int k = 0; k < 18; ++k) {
        const std::uint8_t bit = (word >> k) & 1U;
        // Upper right: k % 3 - 7 modules across, k / 3 - 3 down; lower left the same transposed.
        const double offsets[2][2] = {{k % 3 - 7.0, k / 3 - 3.0}, {k / 3 - 3.0, k % 3 - 7.0}};
        for (int block = 0; block < 2; ++block) {
            const PointF c = block == 0 ? f.tr.centre : f.bl.centre;
            const double x = c.x + a.ax * offsets[block][0] * mu + a.bx * offsets[block][1] * mv;
            const double y = c.y + a.ay * offsets[block][0] * mu + a.by * offsets[block][1] * mv;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    bits.row(static_cast<int>(y) + dy)[static_cast<int>(x) + dx] = bit;
                }
            }
        }
    }
}

struct Seen {
    BitImage bits;
    std::vector<FinderTriple> triples;
};

Seen see(const test::Symbol& symbol, double module, double angle) {
    test::Scene scene;
    scene.module = module;
    scene.angle = angle;
    test::SceneImage image;
    test::drawScene(image, symbol, scene);
    const std::vector<unsigned char> frame = test::toFrame(test::toPicture(image));
    Seen s;
    s.bits = LocalBinarizer::binarize(LocalBinarizer::greyFromFrame(frame.data(), 640, 480));
    s.triples = FinderLocator::findTriples(FinderLocator::findCandidates(s.bits));
    return s;
}

// The dimension of the best triple (0 when the picture shows none).
int estimated(const Seen& s) {
    if (s.triples.empty()) {
        return 0;
    }
    const FinderGeometry geometry = FinderGeometry::measure(s.bits, s.triples.front());
    EXPECT_TRUE(geometry.fullyMeasured());
    return DimensionEstimator::estimate(s.bits, geometry);
}

struct VersionCase {
    int version;   // the symbol's
    int painted;   // the version whose version information is painted in (0: none)
    double module; // pixels
    double angle;
    int expected; // modules per side the estimate gives
};

class DimensionEstimatorCase : public testing::TestWithParam<VersionCase> {};

// A version information that reads as a neighbouring version's code word is believed only where the timing
// patterns agree with it: against a flat symbol's timing patterns, with the finders' widths measured along
// both sides, the estimate from the finders stands. The symbol's own version information is read as it is.
TEST_P(DimensionEstimatorCase, VersionInformationAgainstTheTimingPatterns) {
    const VersionCase c = GetParam();
    const auto symbol = test::encodeSymbol("dimension estimate", c.version, 'M', test::Mode::Byte);
    ASSERT_TRUE(symbol.has_value());
    Seen seen = see(*symbol, c.module, c.angle);
    ASSERT_FALSE(seen.triples.empty());
    if (c.painted != 0) {
        paintVersionBlocks(seen.bits, seen.triples.front(), c.painted);
    }
    EXPECT_EQ(estimated(seen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Symbols, DimensionEstimatorCase,
                         testing::Values(VersionCase{10, 0, 5, 0, 57}, VersionCase{10, 11, 5, 0, 57},
                                         VersionCase{9, 8, 5, 23, 53}, VersionCase{12, 0, 4, 31, 65},
                                         VersionCase{12, 13, 4, 31, 65}));

} // namespace
} // namespace kodeon
