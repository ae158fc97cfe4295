#pragma once
// Fuzz input <-> module matrix.
//
// Byte 0 picks the module count per side: 21 + 4 * (byte % 9), versions 1 to 9. The following bytes are
// the cells, eight per byte with the least significant bit first, column by column (cells[0][0],
// cells[0][1], ...); 1 = dark. Cells the input does not reach are light, bytes beyond the last cell are
// ignored.

#include "types/Array2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodeon::fuzz {

constexpr int kMatrixSizes = 9;

// Module count selected by a first byte.
constexpr int matrixSizeOf(std::uint8_t first) {
    return 21 + 4 * (first % kMatrixSizes);
}

// The matrix an input describes (len x len, len from byte 0); an empty array for an empty input.
ByteArray2D matrixFromBytes(const std::uint8_t* data, std::size_t size, int& len);

// The input that describes a len x len matrix (len one of the nine sizes).
std::vector<std::uint8_t> bytesFromMatrix(unsigned char* const* cells, int len);

} // namespace kodeon::fuzz
