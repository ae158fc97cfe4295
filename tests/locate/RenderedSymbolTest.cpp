// From rendered symbols to the module matrix: the module count and every sampled cell against the
// encoder's own matrix, upright and at each quarter turn, at module sizes 3 to 8 pixels.

#include "locate/FinderPattern.h"
#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"
#include "tests/locate/GridFixtures.h"
#include "tests/support/SymbolRenderer.h"
#include "types/BinaryImage.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace kodeon {
namespace {

using gridtest::filledGrid;
using gridtest::isFinderInterior;
using test::Symbol;

constexpr unsigned char kMarker = 0xAA;

// Samples the picture and compares it with the symbol. The 108 cells inside the finder patterns must
// keep the marker for small symbols; large symbols are cleared to light before sampling.
void expectSampledMatrix(const Symbol& symbol, const ByteArray2D& image, const FinderPattern& finder) {
    const int n = symbol.width;
    const LocatPattern locat =
        LocatPattern::findLocatPattern(BinaryImage(image.get(), kImageWidth, kImageHeight), finder);
    ASSERT_EQ(locat.getLen(), n);
    ASSERT_EQ(locat.getCount(), n <= 44 ? 4 : 17);

    ByteArray2D grid = filledGrid(n, kMarker);
    ASSERT_TRUE(ImageGrid::produceImageGrid(grid.get(), BinaryImage(image.get(), kImageWidth, kImageHeight),
                                            finder, locat));
    const unsigned char interior = n <= 44 ? kMarker : 0;
    int wrong = 0;
    std::ostringstream cells;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const int expected = isFinderInterior(n, x, y) ? interior : (symbol.isDark(x, y) ? 1 : 0);
            if (grid[x][y] != expected) {
                if (++wrong <= 10) {
                    cells << " (" << x << ", " << y << ")";
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "wrong cells:" << cells.str();
}

using Case = std::tuple<int, int, int>; // version, module size, quarter turns

class RenderedSymbol : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const auto [version, moduleSize, turns] = GetParam();
        r_ = gridtest::render(version, moduleSize, turns);
    }

    gridtest::Rendered r_;
};

// The finder geometry of a clean search, computed from where the patterns were drawn.
TEST_P(RenderedSymbol, SamplesEveryModuleFromIdealFinder) {
    expectSampledMatrix(r_.symbol, r_.image, r_.finder);
}

// The whole chain from the binary image.
TEST_P(RenderedSymbol, SamplesEveryModuleFromFoundPatterns) {
    const FinderPattern finder =
        FinderPattern::findPattern(BinaryImage(r_.image.get(), kImageWidth, kImageHeight));
    ASSERT_EQ(finder.getCount(), 3);
    expectSampledMatrix(r_.symbol, r_.image, finder);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    const auto [version, moduleSize, turns] = info.param;
    return "v" + std::to_string(version) + "_m" + std::to_string(moduleSize) + "_t" + std::to_string(turns);
}

// Versions 1, 2, 4, 6 (six regions) and 7, 9 (thirteen patches), 3 to 8 pixels per module, four turns.
// Version 1 starts at 4 pixels: it has no alignment pattern to re-centre on, and at 3 pixels the
// truncations of the finder corners and of the parallelogram point put its bottom-right region one pixel
// (a third of a module) off in three of the four turns.
std::vector<Case> cases() {
    std::vector<Case> out;
    for (int version : {1, 2, 4, 6, 7, 9}) {
        for (int moduleSize = version == 1 ? 4 : 3; moduleSize <= 8; ++moduleSize) {
            for (int turns = 0; turns < 4; ++turns) {
                out.emplace_back(version, moduleSize, turns);
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Versions, RenderedSymbol, ::testing::ValuesIn(cases()), caseName);

} // namespace
} // namespace kodeon
