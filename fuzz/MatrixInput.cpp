/*
 * Unpacks bytes into a square module matrix and packs a matrix back, with the same cell order both
 * ways. Cell k is column k / len, row k % len, stored in bit k % 8 of byte 1 + k / 8: with len 21,
 * k = 22 is grid[1][1], bit 6 of byte 3. Changing the order on one side alone would scramble the
 * round trip.
 */
#include "fuzz/MatrixInput.h"

#include <cstring>

namespace kodeon::fuzz {

ByteArray2D matrixFromBytes(const std::uint8_t* data, std::size_t size, int& len) {
    len = 0;
    if (size == 0) {
        return {};
    }
    len = matrixSizeOf(data[0]);
    ByteArray2D grid(len, len);
    const std::size_t cells = static_cast<std::size_t>(len) * static_cast<std::size_t>(len);
    std::memset(grid[0], 0, cells);
    const std::size_t bits = (size - 1) * 8;
    const std::size_t filled = bits < cells ? bits : cells;
    for (std::size_t k = 0; k < filled; ++k) {
        const int x = static_cast<int>(k / static_cast<std::size_t>(len));
        const int y = static_cast<int>(k % static_cast<std::size_t>(len));
        grid[x][y] = static_cast<unsigned char>((data[1 + k / 8] >> (k % 8)) & 1);
    }
    return grid;
}

std::vector<std::uint8_t> bytesFromMatrix(unsigned char* const* cells, int len) {
    const std::size_t count = static_cast<std::size_t>(len) * static_cast<std::size_t>(len);
    std::vector<std::uint8_t> bytes(1 + (count + 7) / 8, 0);
    // Inverts matrixSizeOf: 21 gives 0, 53 gives 8.
    bytes[0] = static_cast<std::uint8_t>((len - 21) / 4);
    for (std::size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(k / static_cast<std::size_t>(len));
        const int y = static_cast<int>(k % static_cast<std::size_t>(len));
        if (cells[x][y] != 0) {
            bytes[1 + k / 8] = static_cast<std::uint8_t>(bytes[1 + k / 8] | (1u << (k % 8)));
        }
    }
    return bytes;
}

} // namespace kodeon::fuzz
