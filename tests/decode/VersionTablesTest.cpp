/*
 * Holds the QR version tables to known figures from two sides: how a version and level divide
 * codewords into blocks, and which modules of a symbol carry them. Hand-written rows pin single
 * cases, then loops compare whole ranges of versions with codeword totals and with a libqrencode
 * map. The two sides meet in the numbers: version 7 has 196 codewords in the block tests and 196 x
 * 8 = 1568 data modules in the layout tests. Arguments outside the tables must give empty results
 * on both sides.
 */
#include "decode/QRlocatSignInfo.h"
#include "decode/QRmodelInfo.h"
#include "tests/support/DecodeFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

// Where blocks differ in size, the shorter ones come first. For 5-Q, 15 + 15 + 16 + 16 = 62 data
// codewords and 4 x 18 = 72 for error correction make 134, the total of version 5.
TEST(QRmodelInfo, BlockSplits) {
    struct Case {
        int version;
        char level;
        std::vector<int> data;
        int eccPerBlock;
    };
    const Case cases[] = {
        {1, 'L', {19}, 7},
        {1, 'H', {9}, 17},
        {5, 'Q', {15, 15, 16, 16}, 18},
        {7, 'H', {13, 13, 13, 13, 14}, 26},
        {9, 'M', {36, 36, 36, 37, 37}, 22},
        {9, 'H', {12, 12, 12, 12, 13, 13, 13, 13}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "-" << c.level);
        const QRmodelInfo model(c.version, test::indicatorOf(c.level));
        EXPECT_EQ(model.getDataPerBlock(), c.data);
        // Error correction is the same length in each block of a symbol, even where the data
        // lengths differ, so one number repeated per block describes it.
        EXPECT_EQ(model.getEccPerBlock(), std::vector<int>(c.data.size(), c.eccPerBlock));
        EXPECT_EQ(model.getBlockCount(), static_cast<int>(c.data.size()));
        EXPECT_EQ(model.getEccCount(), c.eccPerBlock * static_cast<int>(c.data.size()));
    }
}

// Each row's totals add up to the version's codewords, and the data capacity of every version and level
// is the one of the standard (data codewords).
TEST(QRmodelInfo, DataCapacities) {
    // L, M, Q, H data codewords of versions 1 to 9.
    constexpr int kData[9][4] = {{19, 16, 13, 9},    {34, 28, 22, 16},    {55, 44, 34, 26},
                                 {80, 64, 48, 36},   {108, 86, 62, 46},   {136, 108, 76, 60},
                                 {156, 124, 88, 66}, {194, 154, 110, 86}, {232, 182, 132, 100}};
    // The total depends on the version alone; the level just moves codewords between data and
    // error correction. Version 1 has 19 + 7 at L and 9 + 17 at H, both 26.
    constexpr int kTotals[9] = {26, 44, 70, 100, 134, 172, 196, 242, 292};
    const char levels[] = {'L', 'M', 'Q', 'H'};
    for (int v = 1; v <= 9; ++v) {
        for (int l = 0; l < 4; ++l) {
            SCOPED_TRACE(testing::Message() << v << "-" << levels[l]);
            const QRmodelInfo model(v, test::indicatorOf(levels[l]));
            EXPECT_EQ(model.getVersion(), v);
            EXPECT_EQ(model.getEcIndicator(), test::indicatorOf(levels[l]));
            EXPECT_EQ(model.getDataCount(), kData[v - 1][l]);
            EXPECT_EQ(model.getDataCount() + model.getEccCount(), kTotals[v - 1]);
            EXPECT_EQ(totalCodewordsOf(v), kTotals[v - 1]);
            // Adds up the block list separately, so that the list and getDataCount() cannot drift
            // apart.
            int sum = 0;
            for (int d : model.getDataPerBlock()) {
                sum += d;
            }
            EXPECT_EQ(sum, model.getDataCount());
        }
    }
}

// Each pair puts one argument out of range and keeps the other valid, so both checks are exercised
// on their own.
TEST(QRmodelInfo, OutsideTheTableIsEmpty) {
    for (const auto& [version, indicator] :
         std::vector<std::pair<int, int>>{{0, 1}, {41, 1}, {1, 4}, {1, -1}}) {
        const QRmodelInfo model(version, indicator);
        EXPECT_EQ(model.getBlockCount(), 0);
        EXPECT_EQ(model.getDataCount(), 0);
        EXPECT_TRUE(model.getDataPerBlock().empty());
        EXPECT_TRUE(model.getEccPerBlock().empty());
    }
}

// Counts the cells that equal 1 in the top-left len x len square; a cell with another value is not
// data. A len of 0 gives 0.
int countDataModules(const ByteArray2D& map, int len) {
    int count = 0;
    for (int x = 0; x < len; ++x) {
        for (int y = 0; y < len; ++y) {
            count += map[x][y] == 1 ? 1 : 0;
        }
    }
    return count;
}

TEST(QRlocatSignInfo, DataModuleCounts) {
    struct Case {
        int version;
        int modules;
    };
    // Total codewords x 8 plus the remainder bits.
    const Case cases[] = {{1, 208},  {2, 359},          {6, 172 * 8 + 7}, {7, 1568},
                          {9, 2336}, {14, 581 * 8 + 3}, {15, 5243}};
    // The bare numbers follow the same sum: version 2 has 44 x 8 + 7 = 359 and version 15 has 655
    // x 8 + 3 = 5243, while versions 1, 7 and 9 have no remainder bits.
    for (const Case& c : cases) {
        QRlocatSignInfo info(c.version);
        const ByteArray2D map = info.getDataZoneInfo();
        EXPECT_EQ(countDataModules(map, info.getLen()), c.modules) << "version " << c.version;
    }
}

// The map marks exactly the modules libqrencode uses for data and error correction.
TEST(QRlocatSignInfo, MapMatchesLibqrencode) {
    for (int version = 1; version <= 15; ++version) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        QRlocatSignInfo info(version);
        // Must hold before the loops run, because this length bounds the indexes into both maps.
        ASSERT_EQ(info.getLen(), 4 * version + 17);
        const ByteArray2D map = info.getDataZoneInfo();
        const auto area = test::dataArea(version);
        for (int x = 0; x < info.getLen(); ++x) {
            for (int y = 0; y < info.getLen(); ++y) {
                // Stops the test at the first differing module; a shifted pattern would otherwise
                // print hundreds of failures.
                ASSERT_EQ(map[x][y], area[x][y]) << "module (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(QRlocatSignInfo, AlignmentCentres) {
    struct Case {
        int version;
        int count;
        std::vector<Point> first; // the leading centres, in order
    };
    const Case cases[] = {
        {1, 0, {}},
        {2, 1, {{18, 18}}},
        {6, 1, {{34, 34}}},
        {7, 6, {{6, 22}, {22, 6}, {22, 22}, {22, 38}, {38, 22}, {38, 38}}},
        {13, 6, {{6, 34}, {34, 6}, {34, 34}, {34, 62}, {62, 34}, {62, 62}}},
        {14,
         13,
         {{6, 26},
          {26, 6},
          {26, 26},
          {26, 46},
          {46, 26},
          {46, 46},
          {46, 66},
          {66, 46},
          {66, 66},
          {6, 46},
          {46, 6},
          {26, 66},
          {66, 26}}},
        {15, 13, {{6, 26}, {26, 6}, {26, 26}, {26, 48}, {48, 26}, {48, 48}, {48, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        QRlocatSignInfo info(c.version);
        info.getLocatSignPoint();
        // The centres lie on a grid of coordinates without the three finder corners: version 7
        // uses 6, 22 and 38, so 9 - 3 = 6, and version 14 uses four coordinates, so 16 - 3 = 13. A
        // wrong count ends the test before the array is indexed.
        ASSERT_EQ(info.getPatternCount(), c.count);
        // Order matters here, and a row may list fewer centres than its count: version 15 names 7
        // of 13.
        for (std::size_t k = 0; k < c.first.size(); ++k) {
            EXPECT_EQ(info.getPatternCenters()[k], c.first[k]) << "centre " << k;
        }
    }
}

// In version 7 the square centred on (6, 22) covers 4 to 8 by 20 to 24 and crosses the timing line
// at x = 6. All 25 modules must stay out of the data zone.
TEST(QRlocatSignInfo, AlignmentSquareOverlapsTheTimingColumn) {
    QRlocatSignInfo info(7);
    const ByteArray2D map = info.getDataZoneInfo();
    for (int x = 4; x <= 8; ++x) {
        for (int y = 20; y <= 24; ++y) {
            EXPECT_EQ(map[x][y], 0) << x << ", " << y;
        }
    }
    // The neighbours just outside the square are data again. The last two use x = 7, since at x =
    // 6 they would be timing modules.
    EXPECT_EQ(map[3][22], 1);
    EXPECT_EQ(map[9][22], 1);
    EXPECT_EQ(map[7][19], 1);
    EXPECT_EQ(map[7][25], 1);
}

TEST(QRlocatSignInfo, OutsideVersionsHaveAnEmptyLayout) {
    for (int version : {0, 41, -3}) { // the layouts cover versions 1 to 40
        QRlocatSignInfo info(version);
        EXPECT_EQ(info.getLen(), 0);
        const ByteArray2D map = info.getDataZoneInfo();
        // The map tests true even for an unknown version, so emptiness has to be read from
        // getLen().
        EXPECT_TRUE(static_cast<bool>(map));
        EXPECT_EQ(info.getPatternCount(), 0);
    }
}

} // namespace
} // namespace kodeon
