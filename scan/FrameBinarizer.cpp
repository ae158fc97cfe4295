#include "scan/FrameBinarizer.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KODEON_VECTOR_PATH 1
#include <immintrin.h>
#endif

namespace kodeon {

void FrameBinarizer::fillBandPortable(const unsigned char* frame, std::int32_t* const* band) {
    for (int r = kBandFirstRow; r < kBandFirstRow + kBandRows; ++r) {
        const unsigned char* row = frame + static_cast<std::size_t>(r) * kRowBytes;
        for (int x = kBandLeft; x < kBandLeft + kBandColumns; ++x) {
            band[x - kBandLeft][r - kBandFirstRow] = grey(row + x * kBytesPerPixel);
        }
    }
}

void FrameBinarizer::binarizePortable(const unsigned char* frame, int threshold,
                                      unsigned char* const* image) {
    for (int r = 0; r < kFrameHeight; ++r) {
        const unsigned char* pixel = frame + static_cast<std::size_t>(r) * kRowBytes;
        const int y = kFrameHeight - 1 - r;
        for (int x = 0; x < kFrameWidth; ++x, pixel += kBytesPerPixel) {
            image[x][y] = grey(pixel) <= threshold ? 1 : 0;
        }
    }
}

#if KODEON_VECTOR_PATH

// The vector path (AVX2). Tiles of 8 rows by 32 pixels: each row's 32 results are computed side by side,
// then the 8 x 32 bytes are transposed so that each pixel column's 8 rows are stored with one write.
//
// The weighted sum S = 11 B + 59 G + 30 R is exact in integers; grey = S / 100 and grey <= threshold is the
// same as S < 100 * (threshold + 1), so the binary image needs no division. The band's grey values divide by
// multiplying: (S * 41944) >> 22 equals S / 100 for every S in 0..25500.
namespace {

#define KODEON_AVX2 __attribute__((target("avx2")))

constexpr int kTileRows = 8;
constexpr int kTilePixels = 32;

// S of the 8 pixels starting at p, as 32-bit lanes. Reads p[0..27].
KODEON_AVX2 inline __m256i pixelSums8(const unsigned char* p) {
    // Each pixel's 3 bytes spread to 4, then (11 B + 59 G) and (30 R) in 16 bits, summed to 32 bits.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i weights = _mm256_setr_epi8(11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, //
                                             11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0);
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, spread), weights),
                             _mm256_set1_epi16(1));
}

// S of the 32 pixels starting at p in 16-bit lanes, as two vectors. Reads p[0..99]. Lane order after the
// in-lane packing: see tilePixel.
KODEON_AVX2 inline void pixelSums32(const unsigned char* p, __m256i& low, __m256i& high) {
    low = _mm256_packs_epi32(pixelSums8(p), pixelSums8(p + 24));
    high = _mm256_packs_epi32(pixelSums8(p + 48), pixelSums8(p + 72));
}

// After pixelSums32 and one more in-lane packing to bytes, byte b of a row vector belongs to pixel
// tilePixel(b) of the tile: bytes 16 L + 4 g + i hold pixel 8 g + 4 L + i.
constexpr int tilePixel(int byte) {
    return 8 * ((byte & 15) >> 2) + 4 * (byte >> 4) + (byte & 3);
}

// Transposes 8 row vectors of 32 bytes in place: afterwards, for k = 0..7 and lane L = 0, 1, the low 8 bytes
// of lane L of m[k] are column 16 L + 2 k of the rows (row j in byte j), the high 8 bytes column 16 L + 2 k
// + 1.
KODEON_AVX2 inline void transpose8x32(__m256i* m) {
#pragma GCC unroll 3
    for (int stage = 0; stage < 3; ++stage) {
        __m256i t[kTileRows];
#pragma GCC unroll 4
        for (int i = 0; i < kTileRows / 2; ++i) {
            t[2 * i] = _mm256_unpacklo_epi8(m[i], m[i + kTileRows / 2]);
            t[2 * i + 1] = _mm256_unpackhi_epi8(m[i], m[i + kTileRows / 2]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < kTileRows; ++i) {
            m[i] = t[i];
        }
    }
}

// The tile's pixel columns after transpose8x32, indexed by row-vector byte b (pixel tilePixel(b)): the 8
// rows of each in the low half of a 128-bit vector.
struct Columns {
    __m128i bytes[kTilePixels]; // indexed by row-vector byte
};

KODEON_AVX2 inline void splitColumns(const __m256i* m, Columns& out) {
#pragma GCC unroll 8
    for (int k = 0; k < kTileRows; ++k) {
        const __m128i lane0 = _mm256_castsi256_si128(m[k]);
        const __m128i lane1 = _mm256_extracti128_si256(m[k], 1);
        out.bytes[2 * k] = lane0;
        out.bytes[2 * k + 1] = _mm_unpackhi_epi64(lane0, lane0);
        out.bytes[16 + 2 * k] = lane1;
        out.bytes[16 + 2 * k + 1] = _mm_unpackhi_epi64(lane1, lane1);
    }
}

KODEON_AVX2 void binarizeAvx2(const unsigned char* frame, int threshold, unsigned char* const* image) {
    // grey <= t is grey < t + 1, that is S < 100 (t + 1); with t + 1 limited to 0..256 this holds for every
    // t, as grey lies in 0..255, and 25,600 still fits the signed 16-bit comparison.
    const __m256i limit16 = _mm256_set1_epi16(static_cast<short>(100 * std::clamp(threshold + 1, 0, 256)));
    const __m256i one = _mm256_set1_epi8(1);
    // The last tile of the bottom row reads 4 bytes past the frame: it reads from a padded copy instead.
    alignas(32) unsigned char tail[128] = {};
    const int tailStart = FrameBinarizer::kFrameBytes - kTilePixels * FrameBinarizer::kBytesPerPixel;
    std::memcpy(tail, frame + tailStart, kTilePixels * FrameBinarizer::kBytesPerPixel);

    for (int r0 = 0; r0 < FrameBinarizer::kFrameHeight; r0 += kTileRows) {
        // Row j of the tile is buffer row r0 + 7 - j, so that byte j of a column is image row y0 + j.
        const int y0 = FrameBinarizer::kFrameHeight - kTileRows - r0;
        for (int x0 = 0; x0 < FrameBinarizer::kFrameWidth; x0 += kTilePixels) {
            __m256i m[kTileRows];
#pragma GCC unroll 8
            for (int j = 0; j < kTileRows; ++j) {
                const int offset = ((r0 + kTileRows - 1 - j) * FrameBinarizer::kFrameWidth + x0) * 3;
                const unsigned char* p = offset == tailStart ? tail : frame + offset;
                __m256i low;
                __m256i high;
                pixelSums32(p, low, high);
                const __m256i dark =
                    _mm256_packs_epi16(_mm256_cmpgt_epi16(limit16, low), _mm256_cmpgt_epi16(limit16, high));
                m[j] = _mm256_and_si256(dark, one);
            }
            transpose8x32(m);
            Columns columns;
            splitColumns(m, columns);
#pragma GCC unroll 32
            for (int b = 0; b < kTilePixels; ++b) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(image[x0 + tilePixel(b)] + y0), columns.bytes[b]);
            }
        }
    }
}

KODEON_AVX2 void fillBandAvx2(const unsigned char* frame, std::int32_t* const* band) {
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<short>(41944));
    for (int r0 = FrameBinarizer::kBandFirstRow;
         r0 < FrameBinarizer::kBandFirstRow + FrameBinarizer::kBandRows; r0 += kTileRows) {
        const int y0 = r0 - FrameBinarizer::kBandFirstRow; // row j of the tile is buffer row r0 + j
        for (int x0 = FrameBinarizer::kBandLeft;
             x0 < FrameBinarizer::kBandLeft + FrameBinarizer::kBandColumns; x0 += kTilePixels) {
            __m256i m[kTileRows];
#pragma GCC unroll 8
            for (int j = 0; j < kTileRows; ++j) {
                __m256i low;
                __m256i high;
                pixelSums32(frame + ((r0 + j) * FrameBinarizer::kFrameWidth + x0) * 3, low, high);
                low = _mm256_srli_epi16(_mm256_mulhi_epu16(low, reciprocal), 6);
                high = _mm256_srli_epi16(_mm256_mulhi_epu16(high, reciprocal), 6);
                m[j] = _mm256_packus_epi16(low, high);
            }
            transpose8x32(m);
            Columns columns;
            splitColumns(m, columns);
#pragma GCC unroll 32
            for (int b = 0; b < kTilePixels; ++b) {
                std::int32_t* cells = band[x0 + tilePixel(b) - FrameBinarizer::kBandLeft] + y0;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells),
                                    _mm256_cvtepu8_epi32(columns.bytes[b]));
            }
        }
    }
}

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

#undef KODEON_AVX2

bool FrameBinarizer::hasVectorPath() {
    static const bool available = detectAvx2();
    return available;
}

void FrameBinarizer::fillBand(const unsigned char* frame, std::int32_t* const* band) {
    if (hasVectorPath()) {
        fillBandAvx2(frame, band);
    } else {
        fillBandPortable(frame, band);
    }
}

void FrameBinarizer::binarize(const unsigned char* frame, int threshold, unsigned char* const* image) {
    if (hasVectorPath()) {
        binarizeAvx2(frame, threshold, image);
    } else {
        binarizePortable(frame, threshold, image);
    }
}

#else

bool FrameBinarizer::hasVectorPath() {
    return false;
}

void FrameBinarizer::fillBand(const unsigned char* frame, std::int32_t* const* band) {
    fillBandPortable(frame, band);
}

void FrameBinarizer::binarize(const unsigned char* frame, int threshold, unsigned char* const* image) {
    binarizePortable(frame, threshold, image);
}

#endif

} // namespace kodeon
