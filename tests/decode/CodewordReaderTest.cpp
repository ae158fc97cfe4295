#include "decode/QRcodeReader.h"
#include "decode/QRmodelInfo.h"
#include "tests/support/DecodeFixtures.h"

#include <gtest/gtest.h>
#include <random>

namespace kodeon {
namespace {

TEST(ReadCodeData, FirstModulesOfVersion1) {
    struct Case {
        int x, y;
        int codeword;
        int value;
    };
    const Case cases[] = {
        {20, 20, 0, 0x80},
        {19, 20, 0, 0x40},
        {20, 19, 0, 0x20},
        {19, 19, 0, 0x10},
        {19, 17, 0, 0x01},
        {20, 16, 1, 0x80},
        {19, 9, 2, 0x01}, // the top of the rightmost pair (the
                          // top-right finder takes rows 0 to 8)
        {18, 9, 3, 0x80}, // the downward pass starts at row 9
        {17, 9, 3, 0x40},
        {0, 12, 25, 0x01}, // the last module: the bottom of the leftmost pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "module (" << c.x << ", " << c.y << ")");
        auto matrix = test::makeLightMatrix(21, 21);
        matrix->getCells()[c.x][c.y] = 1;
        DecodeStatus status;
        QRcodeReader reader(&status, matrix.get());
        reader.readCodeData();
        ASSERT_EQ(reader.getCodewordCount(), 26);
        for (int k = 0; k < 26; ++k) {
            EXPECT_EQ(reader.getCodeword(k).length(), 8);
            EXPECT_EQ(reader.getCodeword(k).toInt(), k == c.codeword ? c.value : 0) << "codeword " << k;
        }
    }
}

// The data modules of every version are read in placement order, 8 to a codeword, first most
// significant; versions 2 to 6 end with a codeword of the 7 remainder bits.
TEST(ReadCodeData, PlacementOrderOfEveryVersion) {
    std::mt19937 random(7);
    for (int version = 1; version <= 9; ++version) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        const int len = 4 * version + 17;
        auto matrix = test::makeLightMatrix(len, len);
        for (int x = 0; x < len; ++x) {
            for (int y = 0; y < len; ++y) {
                matrix->getCells()[x][y] = static_cast<unsigned char>(random() & 1);
            }
        }
        const auto order = test::placementOrder(version);
        const int total = totalCodewordsOf(version);
        ASSERT_EQ(static_cast<int>(order.size()),
                  total * 8 + kRemainderBits[static_cast<std::size_t>(version - 1)]);

        DecodeStatus status;
        QRcodeReader reader(&status, matrix.get());
        EXPECT_EQ(reader.getTotalCodewords(), total);
        reader.readCodeData();
        const int expectedCount = total + (order.size() % 8 != 0 ? 1 : 0);
        ASSERT_EQ(reader.getCodewordCount(), expectedCount);
        for (int k = 0; k < expectedCount; ++k) {
            int value = 0;
            for (int b = 0; b < 8; ++b) {
                const std::size_t i = static_cast<std::size_t>(8 * k + b);
                const int bit = i < order.size() ? matrix->getCells()[order[i].first][order[i].second] : 0;
                value = value << 1 | bit;
            }
            ASSERT_EQ(reader.getCodeword(k).toInt(), value) << "codeword " << k;
        }
    }
}

} // namespace
} // namespace kodeon
