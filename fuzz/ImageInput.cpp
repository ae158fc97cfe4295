/*
 * Converts between fuzz input bytes and the binary image they describe, in both directions. Each
 * direction takes scale, origin and column count from imageLayoutOf, so cell k means the same
 * pixels whether it is painted or sampled, and a change to that arithmetic moves both together.
 * Reading paints squares onto a light image, while writing samples one pixel per cell.
 */
#include "fuzz/ImageInput.h"

#include <algorithm>
#include <cstring>

namespace kodeon::fuzz {

ImageLayout imageLayoutOf(const std::uint8_t* data, std::size_t size) {
    std::uint8_t header[kImageHeaderSize] = {};
    std::copy_n(data, std::min(size, kImageHeaderSize), header);
    ImageLayout layout;
    layout.scale = 1 + header[0] % 8;
    layout.left = header[2] * kImageWidth / 256;
    layout.top = header[3] * kImageHeight / 256;
    // Rounded up, so a partly visible last column counts: left 275 and scale 3 give (365 + 2) / 3
    // = 122. As left is at most 637, fit is at least 1, which keeps columns nonzero for the
    // divisions by it.
    const int fit = (kImageWidth - layout.left + layout.scale - 1) / layout.scale;
    layout.columns = header[1] == 0 ? fit : std::min<int>(header[1], fit);
    return layout;
}

ByteArray2D imageFromBytes(const std::uint8_t* data, std::size_t size) {
    ByteArray2D image(kImageWidth, kImageHeight);
    fillImageFromBytes(data, size, image);
    return image;
}

void fillImageFromBytes(const std::uint8_t* data, std::size_t size, ByteArray2D& image) {
    // Clears all columns through the first one, which relies on their lying back to back in
    // memory. A reused image thus keeps nothing of the previous input.
    std::memset(image[0], 0, static_cast<std::size_t>(kImageWidth) * kImageHeight);
    if (size <= kImageHeaderSize) {
        return;
    }
    const ImageLayout layout = imageLayoutOf(data, size);
    const std::uint8_t* cells = data + kImageHeaderSize;
    const std::size_t bits = (size - kImageHeaderSize) * 8;
    const int s = layout.scale;
    for (std::size_t k = 0; k < bits; ++k) {
        const int c = static_cast<int>(k % static_cast<std::size_t>(layout.columns));
        const int r = static_cast<int>(k / static_cast<std::size_t>(layout.columns));
        const int y0 = layout.top + r * s;
        // Rows only grow with k, so the first one below the image ends the loop.
        if (y0 >= kImageHeight) {
            break;
        }
        if (((cells[k / 8] >> (k % 8)) & 1) == 0) {
            continue;
        }
        const int x0 = layout.left + c * s;
        const int x1 = std::min(x0 + s, kImageWidth);
        const int y1 = std::min(y0 + s, kImageHeight);
        for (int x = x0; x < x1; ++x) {
            std::memset(image[x] + y0, 1, static_cast<std::size_t>(y1 - y0));
        }
    }
}

std::vector<std::uint8_t> bytesFromImage(const ByteArray2D& image,
                                         const std::uint8_t (&header)[kImageHeaderSize], int rows) {
    const ImageLayout layout = imageLayoutOf(header, kImageHeaderSize);
    const std::size_t count = static_cast<std::size_t>(layout.columns) * static_cast<std::size_t>(rows);
    // Sized once, then the header copied in: growing a vector made from the 4 header bytes made GCC 12
    // at -O3 report an out-of-bounds copy inside std::vector (-Warray-bounds).
    std::vector<std::uint8_t> bytes(kImageHeaderSize + (count + 7) / 8, 0);
    std::copy_n(header, kImageHeaderSize, bytes.begin());
    for (std::size_t k = 0; k < count; ++k) {
        const int x =
            layout.left + static_cast<int>(k % static_cast<std::size_t>(layout.columns)) * layout.scale;
        const int y =
            layout.top + static_cast<int>(k / static_cast<std::size_t>(layout.columns)) * layout.scale;
        // The caller's row count may run past the bottom edge; such cells stay 0.
        if (x < kImageWidth && y < kImageHeight && image[x][y] != 0) {
            std::uint8_t& byte = bytes[kImageHeaderSize + k / 8];
            byte = static_cast<std::uint8_t>(byte | (1u << (k % 8)));
        }
    }
    return bytes;
}

} // namespace kodeon::fuzz
