#include "locate/ColumnBits.h"

#include "locate/Line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace kodeon {

namespace {

KODEON_HOT_INLINE std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr std::uint64_t kNotABitByte = 0xFEFEFEFEFEFEFEFE; // set in a byte that is neither 0 nor 1

// Bits of the n < 64 bytes at p (each 0 or 1); bad collects the bits of bytes that are neither.
KODEON_HOT_INLINE std::uint64_t bitsOfBytes(const unsigned char* p, int n, std::uint64_t& bad) {
    std::uint64_t word = 0;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t bytes = load64(p + i);
            bad |= bytes & kNotABitByte;
            // Multiplying gathers bit 0 of each byte k into bit 56 + k: no two partial products meet.
            word |= ((bytes * 0x0102040810204080) >> 56) << i;
        }
    }
    for (; i < n; ++i) {
        bad |= p[i] & 0xFE;
        word |= static_cast<std::uint64_t>(p[i] != 0) << i;
    }
    return word;
}

// Fills one column's words from its bytes; false when a byte is neither 0 nor 1.
bool fillColumnPortable(std::uint64_t* words, const unsigned char* column, int height) {
    std::uint64_t bad = 0;
    for (int y = 0, k = 0; y < height; y += 64, ++k) {
        words[k] = bitsOfBytes(column + y, std::min(64, height - y), bad);
    }
    return bad == 0;
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KODEON_VECTOR_BITS 1

// 32 bytes at p: bit i set where byte i is dark (greater than 0 as a signed byte; the bytes of a valid
// image are 0 or 1, and the invalid ones are caught by the caller).
__attribute__((target("avx2"))) inline std::uint32_t darkBits32(const unsigned char* p, __m256i& seen) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    seen = _mm256_or_si256(seen, v);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) bool fillColumnAvx2(std::uint64_t* words, const unsigned char* column,
                                                    int height) {
    __m256i seen = _mm256_setzero_si256();
    std::uint64_t bad = 0;
    int y = 0;
    for (; y + 64 <= height; y += 64) {
        const std::uint64_t low = darkBits32(column + y, seen);
        words[y / 64] = low | static_cast<std::uint64_t>(darkBits32(column + y + 32, seen)) << 32;
    }
    if (y < height) {
        std::uint64_t word = 0;
        int i = 0;
        if (y + 32 <= height) {
            word = darkBits32(column + y, seen);
            i = 32;
        }
        words[y / 64] = word | bitsOfBytes(column + y + i, height - y - i, bad) << i;
    }
    return bad == 0 && _mm256_testz_si256(seen, _mm256_set1_epi8(static_cast<char>(0xFE))) != 0;
}

__attribute__((target("avx512f,avx512bw"))) bool fillColumnAvx512(std::uint64_t* words,
                                                                  const unsigned char* column, int height) {
    __m512i seen = _mm512_setzero_si512();
    int y = 0;
    for (; y + 64 <= height; y += 64) {
        const __m512i v = _mm512_loadu_si512(column + y);
        seen = _mm512_or_si512(seen, v);
        words[y / 64] = _mm512_test_epi8_mask(v, v);
    }
    if (y < height) {
        // The last rows with a masked load: the bytes past the column are not read.
        const __mmask64 rest = (~std::uint64_t{0}) >> (64 - (height - y));
        const __m512i v = _mm512_maskz_loadu_epi8(rest, column + y);
        seen = _mm512_or_si512(seen, v);
        words[y / 64] = _mm512_test_epi8_mask(v, v);
    }
    return _mm512_test_epi8_mask(seen, _mm512_set1_epi8(static_cast<char>(0xFE))) == 0;
}

#endif

// Turns a 64 by 64 block of bits about its diagonal: afterwards bit j of block[i] is what bit i of block[j]
// was. Each step swaps the off-diagonal quarters of the blocks of the size before.
void transposeBlock(std::uint64_t (&block)[64]) {
    std::uint64_t mask = 0x00000000FFFFFFFF;
    for (int j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((block[k] >> j) ^ block[k | j]) & mask;
            block[k | j] ^= t;
            block[k] ^= t << j;
        }
    }
}

} // namespace

ColumnBits ColumnBits::transposed() const {
    ColumnBits result(height_, width_);
    std::uint64_t block[64];
    for (int x0 = 0; x0 < width_; x0 += 64) {
        const int columns = std::min(64, width_ - x0);
        for (int k = 0; k < words_; ++k) {
            std::uint64_t any = 0;
            for (int i = 0; i < 64; ++i) {
                block[i] = i < columns ? column(x0 + i)[k] : 0;
                any |= block[i];
            }
            if (any == 0) {
                continue; // an all-light block stays all light (the result starts light)
            }
            transposeBlock(block);
            const int rows = std::min(64, height_ - 64 * k);
            for (int i = 0; i < rows; ++i) {
                result.column(64 * k + i)[x0 / 64] = block[i];
            }
        }
    }
    return result;
}

ColumnBits::ColumnBits(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), words_((height_ + 63) / 64),
      bits_(static_cast<std::size_t>(width_ + 1) * static_cast<std::size_t>(words_), 0) {}

ColumnBits::Fill ColumnBits::widestFill() {
#if KODEON_VECTOR_BITS
    static const Fill widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            return Fill::Avx512;
        }
        if (__builtin_cpu_supports("avx2")) {
            return Fill::Avx2;
        }
        return Fill::Portable;
    }();
    return widest;
#else
    return Fill::Portable;
#endif
}

bool ColumnBits::fill(const unsigned char* const* image) {
    return fill(image, widestFill());
}

bool ColumnBits::fill(const unsigned char* const* image, Fill with) {
    if (with > widestFill()) {
        with = Fill::Portable;
    }
    bool (*fillColumn)(std::uint64_t*, const unsigned char*, int) = fillColumnPortable;
#if KODEON_VECTOR_BITS
    if (with == Fill::Avx512) {
        fillColumn = fillColumnAvx512;
    } else if (with == Fill::Avx2) {
        fillColumn = fillColumnAvx2;
    }
#endif
    bool valid = true;
    for (int x = 0; x < width_; ++x) {
        valid &= fillColumn(column(x), image[x], height_);
    }
    return valid;
}

} // namespace kodeon
