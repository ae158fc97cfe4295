/*
 * Hands the grid to the member that frees it and records its size.
 */
#include "decode/ModuleMatrix.h"

namespace kodeon {

ModuleMatrix::ModuleMatrix(unsigned char** grid, int width_, int height_)
    : cells(grid, width_, height_), width(width_), height(height_) {}

} // namespace kodeon
