#pragma once
// The one owner of the camera frame's size: 640 x 480 pixels of 3 bytes (blue, green, red), and the binary
// image and pictures of the same size made from it.

#include <cstddef>

namespace kodeon {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr int kFrameBytesPerPixel = 3;
constexpr int kFrameRowBytes = kFrameWidth * kFrameBytesPerPixel;
constexpr int kFrameBytes = kFrameRowBytes * kFrameHeight; // 921,600

// The binary image of a scanned frame: 640 columns by 480 rows, image[x][y] with y = 0 at the top of the
// picture; 1 = dark, 0 = light.
constexpr int kImageWidth = kFrameWidth;
constexpr int kImageHeight = kFrameHeight;

} // namespace kodeon
