#pragma once
// Global threshold of a grey sample by Otsu's method.

#include <cstdint>

namespace kodeon {

class ImageProc {
public:
    // The threshold when the computation cannot be completed.
    static constexpr int kFallbackThreshold = 128;

    // values[column][row] (the layout of alloc2DInts), every value in 0..255. Picks the t in 1..254 with the
    // smallest within-class variance of the classes 0..t and t+1..255, in double precision; on a tie the
    // smallest t. Returns kFallbackThreshold for a null or empty sample or a value outside 0..255.
    static int getMidValueByOSTU(const std::int32_t* const* values, int columns, int rows);
};

} // namespace kodeon
