#pragma once
// What both finder scans (the engine's and the second chance's) use to turn words of colour changes into
// change positions and to test their runs eight windows at a time: for each byte value the positions of its
// set bits, one per byte in increasing order, and where AVX2 runs the table's use a byte at a time and the
// split of sixteen positions into their even and odd entries.
// Constant data and pure functions; usable from any thread.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KODEON_BYTE_POSITIONS_AVX2 1
#else
#define KODEON_BYTE_POSITIONS_AVX2 0
#endif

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

#if KODEON_BYTE_POSITIONS_AVX2
// Writes base + the positions of the set bits of word to out, a byte at a time by the table, and returns one
// past the last position. Eight slots are written per byte whatever its bits, so up to eight entries past the
// last position are overwritten.
__attribute__((target("avx2,popcnt"), always_inline)) inline int*
appendBytePositionsAvx2(int* out, std::uint64_t word, int base) {
    for (int b = 0; b < 8; ++b) {
        const unsigned byte = static_cast<unsigned>(word >> (8 * b)) & 0xFFU;
        const __m256i at =
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kBytePositions[byte])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_add_epi32(at, _mm256_set1_epi32(base + 8 * b)));
        out += std::popcount(byte);
    }
    return out;
}

// The even entries of the 16 ints at p (in the lane order 0, 2, 8, 10, 4, 6, 12, 14) and the odd ones (in the
// lane order 1, 3, 9, 11, 5, 7, 13, 15).
__attribute__((target("avx2"), always_inline)) inline void splitPairs(const int* p, __m256i& even,
                                                                      __m256i& odd) {
    const __m256 low = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    const __m256 high = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)));
    even = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    odd = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}
#endif

} // namespace kodeon
