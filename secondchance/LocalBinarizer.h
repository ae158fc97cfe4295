#pragma once
// Black and white by a local threshold that survives uneven light: the picture is cut into blocks of
// kBlock x kBlock pixels; each block's threshold is the mean grey of the 5 x 5 blocks around it (40 x 40
// pixels). Where those blocks differ by less than kMinContrast grey levels between their darkest and
// lightest pixel (inside a large module, or a flat area) the next wider neighbourhood decides (15 x 15
// and 45 x 45 blocks); flat at every reach (paper, a wall, a screen's glow) the block counts as light, so
// that noise and soft gradients give no dark specks.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"

#include <cstdint>

namespace kodeon {

class LocalBinarizer {
public:
    static constexpr int kBlock = 8;
    static constexpr int kReach = 5; // blocks per side of the neighbourhood (odd)
    // Neighbourhoods of 5 x 5 blocks, of 5 x 5 groups of 3 x 3 blocks, of 5 x 5 groups of 9 x 9 blocks.
    static constexpr int kLevels = 3;
    static constexpr int kMinContrast = 24;

    // grey of a camera frame (width x height pixels of 3 bytes, blue, green, red, bottom-up): row-major,
    // top-down, (77 R + 151 G + 28 B) / 256.
    static BitImage greyFromFrame(const std::uint8_t* frame, int width, int height);

    // The black-and-white picture of a grey one (any size; a picture smaller than a block is one block).
    // reach: blocks per side of the nearest neighbourhood (odd); kNearReach follows sharp shadow edges and
    // fine modules more closely, at the price of blotches in blur and noise.
    static BitImage binarize(const BitImage& grey, int reach = kReach);
    static constexpr int kNearReach = 3;
};

} // namespace kodeon
