// The bit copy of the binary image that the run scans work on, from every fill the processor runs.

#include "locate/ColumnBits.h"

#include "types/Array2D.h"

#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

namespace kodeon {
namespace {

using Fill = ColumnBits::Fill;

// The portable fill is listed unconditionally. A vector fill joins only when its enumerator is no
// greater than widestFill(), so the tests do not run instructions this processor lacks. The
// comparison relies on the enumerators being ordered by width.
std::vector<Fill> fillsOfThisProcessor() {
    std::vector<Fill> fills{Fill::Portable};
    for (const Fill f : {Fill::Avx2, Fill::Avx512}) {
        if (f <= ColumnBits::widestFill()) {
            fills.push_back(f);
        }
    }
    return fills;
}

// Bit y % 64 of word y / 64 of column x is image[x][y] != 0; the bits past the last row and column -1
// are 0.
void expectBitsOf(const ColumnBits& bits, const ByteArray2D& image) {
    // Column -1 can be read like the others and must hold zero words. The x >= 0 test in the bit
    // loop keeps the expected value at 0 there without touching image[-1].
    for (int x = -1; x < bits.width(); ++x) {
        for (int k = 0; k < bits.words(); ++k) {
            std::uint64_t expected = 0;
            for (int b = 0; b < 64 && x >= 0; ++b) {
                const int y = 64 * k + b;
                // With height 65, word 1 gets only bit 0 from the image (y = 64); bits 1 to 63
                // must stay 0.
                if (y < bits.height() && image[x][y] != 0) {
                    expected |= std::uint64_t{1} << b;
                }
            }
            ASSERT_EQ(bits.column(x)[k], expected) << "column " << x << " word " << k;
        }
    }
}

TEST(ColumnBitsTest, EveryFillGivesTheBitsOfTheImage) {
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(77);
    // Heights around the 32- and 64-row steps of the vector fills, and the frame size.
    for (const auto& [width, height] :
         {std::tuple{640, 480}, std::tuple{5, 1}, std::tuple{3, 31}, std::tuple{4, 32}, std::tuple{6, 33},
          std::tuple{7, 63}, std::tuple{2, 64}, std::tuple{9, 65}, std::tuple{11, 95}, std::tuple{13, 96},
          std::tuple{17, 97}, std::tuple{3, 200}}) {
        ByteArray2D image(width, height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                image[x][y] = static_cast<unsigned char>(random() & 1);
            }
        }
        for (const Fill fill : fillsOfThisProcessor()) {
            SCOPED_TRACE(testing::Message()
                         << width << " x " << height << ", fill " << static_cast<int>(fill));
            // A new object for each fill keeps bits written by the previous one from hiding a
            // mistake.
            ColumnBits bits(width, height);
            ASSERT_TRUE(bits.fill(image.get(), fill));
            expectBitsOf(bits, image);
        }
    }
}

TEST(ColumnBitsTest, ABytePastZeroAndOneIsReported) {
    for (const int height : {31, 64, 100, 480}) {
        for (const int row : {0, height / 2, height - 1}) {
            // 2 and 128 have the lowest bit clear, 3 and 255 have it set, so looking at that bit
            // alone cannot tell them from 0 and 1.
            for (const unsigned char value : {2, 3, 128, 255}) {
                ByteArray2D image(3, height);
                for (int x = 0; x < 3; ++x) {
                    for (int y = 0; y < height; ++y) {
                        image[x][y] = static_cast<unsigned char>((x + y) & 1);
                    }
                }
                image[1][row] = value;
                for (const Fill fill : fillsOfThisProcessor()) {
                    ColumnBits bits(3, height);
                    EXPECT_FALSE(bits.fill(image.get(), fill))
                        << "height " << height << " row " << row << " value " << int{value} << " fill "
                        << static_cast<int>(fill);
                }
            }
        }
    }
}

} // namespace
} // namespace kodeon
