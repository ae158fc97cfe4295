#pragma once
// Grey values, the threshold band and the binary image of one camera frame.
//
// A frame is 640 x 480 pixels of 3 bytes (blue, green, red), stored bottom-up: the first 1,920 bytes are the
// bottom row. Pixel (x, r), with r counted from the bottom, starts at byte (r * 640 + x) * 3. Every function
// here reads exactly the first kFrameBytes bytes.

#include "types/FrameGeometry.h"

#include <cstdint>

namespace kodeon {

class FrameBinarizer {
public:
    static constexpr int kFrameWidth = kodeon::kFrameWidth;
    static constexpr int kFrameHeight = kodeon::kFrameHeight;
    static constexpr int kBytesPerPixel = kFrameBytesPerPixel;
    static constexpr int kRowBytes = kFrameRowBytes;
    static constexpr int kFrameBytes = kodeon::kFrameBytes;
    // The threshold band is the centre 320 x 48 pixels: buffer columns 160..479, buffer rows 216..263.
    static constexpr int kBandLeft = 160;
    static constexpr int kBandFirstRow = 216;
    static constexpr int kBandColumns = 320;
    static constexpr int kBandRows = 48;

    // grey = (59 G + 30 R + 11 B) / 100, truncated; 0..255.
    static int grey(const unsigned char* pixel) {
        return (59 * pixel[1] + 30 * pixel[2] + 11 * pixel[0]) / 100;
    }

    // band[x - 160][r - 216] = grey of buffer pixel (x, r) over the band; band is kBandColumns x kBandRows.
    static void fillBand(const unsigned char* frame, std::int32_t* const* band);

    // image[x][479 - r] = 1 where grey(x, r) <= threshold, else 0, for every pixel: the image is
    // column-major, flipped vertically (y = 0 is the top row of the picture) and not mirrored; 640 x 480. The
    // threshold is the last grey level of the dark class (Otsu's split puts grey <= t in the lower class), so
    // a picture of exactly two levels keeps its dark level dark.
    static void binarize(const unsigned char* frame, int threshold, unsigned char* const* image);

    // The same two without vector instructions; they run where the processor lacks them, and they are the
    // reference the vector path must match byte for byte.
    static void fillBandPortable(const unsigned char* frame, std::int32_t* const* band);
    static void binarizePortable(const unsigned char* frame, int threshold, unsigned char* const* image);

    // The vector instructions the binarization uses, narrowest first: none (the portable path), AVX2, and
    // AVX-512 with byte permutes and the Galois-field affine transform (GFNI).
    enum class VectorPath { None, Avx2, Avx512 };
    // The widest path this processor runs; fillBand and binarize use it.
    static VectorPath vectorPath();
    // Whether this processor runs the path (every wider one includes the narrower ones).
    static bool supports(VectorPath path);
    // binarize on the given path, or on the portable one when the processor lacks it.
    static void binarizeOn(VectorPath path, const unsigned char* frame, int threshold,
                           unsigned char* const* image);

    // Whether fillBand and binarize use vector instructions on this processor.
    static bool hasVectorPath() { return vectorPath() != VectorPath::None; }
};

} // namespace kodeon
