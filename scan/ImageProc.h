#pragma once
// Global threshold of a grey sample by Otsu's method.

#include <array>
#include <cstdint>

namespace kodeon {

class ImageProc {
public:
    // The threshold when the computation cannot be completed.
    static constexpr int kFallbackThreshold = 128;

    // values[column][row] (the layout of alloc2DInts), every value in 0..255. Finds the t* in 1..254 with
    // the smallest within-class variance of the classes 0..t* and t*+1..255, in double precision (on a tie
    // the smallest), and returns the middle of the gap it lies in: (a + b) / 2 with a the largest level
    // used at or below t* and b the smallest used above it; t* itself when either class is empty (a
    // uniform band of grey g gives g, black and white bands 1). Binarization counts grey <= threshold as
    // dark. Returns kFallbackThreshold for a null or empty sample or a value outside 0..255.
    static int getMidValueByOSTU(const std::int32_t* const* values, int columns, int rows);

    // The middle of the gap of unused levels around the split t (levels 0..t against t+1..255), given the
    // count of each level; t when either side holds no level.
    static int midGap(const std::array<std::int64_t, 256>& count, int t);
};

} // namespace kodeon
