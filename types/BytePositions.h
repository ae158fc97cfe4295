#pragma once
// For each byte value, the positions of its set bits, one per byte in increasing order: the table by which
// the finder scans turn a busy word of colour changes into change positions a byte at a time.
// A constant table; usable from any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kodeon {

constexpr std::array<std::uint64_t, 256> makeBytePositions() {
    std::array<std::uint64_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int n = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if ((value >> bit & 1) != 0) {
                table[static_cast<std::size_t>(value)] |= static_cast<std::uint64_t>(bit) << (8 * n++);
            }
        }
    }
    return table;
}

inline constexpr std::array<std::uint64_t, 256> kBytePositions = makeBytePositions();

static_assert(kBytePositions[0] == 0 && kBytePositions[1] == 0 && kBytePositions[0x81] == 0x0700 &&
              kBytePositions[0xFF] == 0x0706050403020100ULL);

} // namespace kodeon
