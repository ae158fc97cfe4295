#pragma once
// The module matrix of a located symbol: one sample per module centre where the transform puts it, in the
// black-and-white picture, or decided on the grey picture for symbols that blur has softened.
//
// Stateless; every function may run on any thread.

#include "secondchance/BitImage.h"
#include "secondchance/PerspectiveTransform.h"
#include "types/Array2D.h"

namespace kodeon {

class ModuleSampler {
public:
    // dimension x dimension cells [x][y], 1 = dark, sampled at the module centres (light outside the
    // picture).
    static ByteArray2D sample(const BitImage& bits, const PerspectiveTransform& transform, int dimension);

    // The same matrix decided on the grey picture: each module's grey, interpolated at its centre and
    // sharpened against its four neighbours (blur mixes them in), against the mean grey of the modules
    // around it. Reads symbols whose isolated modules blur below the picture's threshold.
    static ByteArray2D sampleGrey(const BitImage& grey, const PerspectiveTransform& transform, int dimension);
};

} // namespace kodeon
