#pragma once
// The binary image as bits, for the run scans of the finder-pattern search.
//
// Column x is kept as words of 64 pixels: word k holds rows 64 k .. 64 k + 63, row y in bit y % 64, 1 where
// image[x][y] is dark; the bits past the last row are 0. Column -1 is all light. A colour change along a
// column is a bit that differs from the one before it, a change along a row a bit that differs from the
// same bit of the column before: the scans visit only the changes, 64 pixels at a time.

#include <cstdint>
#include <vector>

namespace kodeon {

class ColumnBits {
public:
    // The instructions that turn bytes into bits, narrowest first.
    enum class Fill { Portable, Avx2, Avx512 };
    // The widest fill this processor runs.
    static Fill widestFill();

    ColumnBits(int width, int height);

    // The bits of image[x][y] (width columns of height bytes) with the widest fill, or with the given one
    // (the portable one where the processor lacks it). False when a byte is neither 0 nor 1: the bits are
    // then not those of the image.
    bool fill(const unsigned char* const* image);
    bool fill(const unsigned char* const* image, Fill with);

    // The bits of the transposed image (height columns of width rows): column y holds row y of this one,
    // so that the rows can be scanned like columns. 64 by 64 blocks of bits are turned at a time.
    ColumnBits transposed() const;

    int width() const { return width_; }
    int height() const { return height_; }
    // Words per column: (height + 63) / 64.
    int words() const { return words_; }
    // The words of column x, for x = -1 .. width - 1.
    const std::uint64_t* column(int x) const {
        return bits_.data() + static_cast<std::size_t>(x + 1) * static_cast<std::size_t>(words_);
    }

private:
    std::uint64_t* column(int x) {
        return bits_.data() + static_cast<std::size_t>(x + 1) * static_cast<std::size_t>(words_);
    }

    int width_;
    int height_;
    int words_;
    std::vector<std::uint64_t> bits_;
};

} // namespace kodeon
