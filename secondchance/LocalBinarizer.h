#pragma once
// Black and white by a local threshold that survives uneven light: the picture is cut into blocks of
// kBlock x kBlock pixels; each block's threshold is the mean grey of the kReach x kReach blocks around it
// (40 x 40 pixels), and where those blocks differ by less than kMinContrast grey levels between their
// darkest and lightest pixel the whole block counts as light (a flat area: paper, a wall, a screen's
// glow), so that noise and soft gradients give no dark specks.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"

#include <cstdint>

namespace kodeon {

class LocalBinarizer {
public:
    static constexpr int kBlock = 8;
    static constexpr int kReach = 5; // blocks per side of the neighbourhood (odd)
    static constexpr int kMinContrast = 24;

    // grey of a camera frame (width x height pixels of 3 bytes, blue, green, red, bottom-up): row-major,
    // top-down, (77 R + 151 G + 28 B) / 256.
    static BitImage greyFromFrame(const std::uint8_t* frame, int width, int height);

    // The black-and-white picture of a grey one (any size; a picture smaller than a block is one block).
    static BitImage binarize(const BitImage& grey);
};

} // namespace kodeon
