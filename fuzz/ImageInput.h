#pragma once
// Fuzz input <-> 640 x 480 binary image, as a coarse bitmap scaled up so that the shapes a symbol is made
// of survive mutation (one flipped bit is one flipped square of pixels).
//
// Header (4 bytes; missing bytes count as 0):
//   byte 0: scale, 1 + byte % 8 pixels per bitmap cell;
//   byte 1: bitmap columns (0 = as many as cover the image width from the left edge);
//   byte 2: left edge of the bitmap, byte * 640 / 256 pixels;
//   byte 3: top edge of the bitmap, byte * 480 / 256 pixels.
// Then the cells, eight per byte with the least significant bit first, row by row (cell (c, r) is bit
// r * columns + c); 1 = dark. Cell (c, r) covers the pixels [left + c * scale, + scale) x [top + r * scale,
// + scale), clipped to the image. Every pixel no cell covers is light.

#include "types/Array2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodeon::fuzz {

constexpr std::size_t kImageHeaderSize = 4;

struct ImageLayout {
    int scale = 1;
    int columns = 0;
    int left = 0;
    int top = 0;
};

// The layout the header of an input describes.
ImageLayout imageLayoutOf(const std::uint8_t* data, std::size_t size);

// The binary image an input describes (kImageWidth columns x kImageHeight rows, column-major).
ByteArray2D imageFromBytes(const std::uint8_t* data, std::size_t size);
// The same into an image of that size.
void fillImageFromBytes(const std::uint8_t* data, std::size_t size, ByteArray2D& image);

// The input of the given header bytes whose bitmap samples `rows` rows of cells from image (each cell
// takes the pixel at its top-left corner). The image is the input's exactly when it is light outside the
// bitmap and uniform inside each cell.
std::vector<std::uint8_t> bytesFromImage(const ByteArray2D& image,
                                         const std::uint8_t (&header)[kImageHeaderSize], int rows);

} // namespace kodeon::fuzz
