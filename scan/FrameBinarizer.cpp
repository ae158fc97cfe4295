#include "scan/FrameBinarizer.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

// The vector paths. The weighted sum S = 11 B + 59 G + 30 R is exact in integers; grey = S / 100 and
// grey <= threshold is the same as S < 100 * (threshold + 1), so the binary image needs no division. The
// band's grey values divide by multiplying: (S * 41944) >> 22 equals S / 100 for every S in 0..25500.
//
// The band (AVX2) goes in tiles of 8 rows by 32 pixels: each row's 32 values are computed side by side,
// then the 8 x 32 bytes are transposed so that each pixel column's 8 rows are stored with one write. The
// binary image goes in two passes (AVX2, and AVX-512 where the processor has it): first every row, in
// memory order, becomes bit masks, then blocks of the masks are transposed into the pixel columns.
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

// The binary image in two passes over strips of 32 pixel columns:
//  1. Every buffer row, in memory order, becomes one 32-bit mask per strip: bit b set where pixel
//     x0 + tilePixel(b) is dark (the order in which the packing leaves the pixels).
//  2. Per strip, 8 x 8 bit blocks of the masks are transposed into the pixel columns' bits, and each
//     column is written from top to bottom, 32 rows per store.
constexpr int kNarrowStripPixels = 32;
constexpr int kNarrowStrips = FrameBinarizer::kFrameWidth / kNarrowStripPixels;
constexpr int kNarrowBlockRows = 32;
constexpr int kNarrowBlocks = FrameBinarizer::kFrameHeight / kNarrowBlockRows;
static_assert(FrameBinarizer::kFrameWidth % kNarrowStripPixels == 0);
static_assert(FrameBinarizer::kFrameHeight % kNarrowBlockRows == 0);

// One exchange step of the 8 x 8 bit transposition: the bits selected by mask trade places with those
// shift bits above them.
KODEON_AVX2 inline __m256i exchangeBits(__m256i v, int shift, long long mask) {
    const __m256i t =
        _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, shift)), _mm256_set1_epi64x(mask));
    return _mm256_xor_si256(_mm256_xor_si256(v, t), _mm256_slli_epi64(t, shift));
}

// Transposes the 8 x 8 bit block in each 64-bit lane: bit i of byte j moves to bit j of byte i.
KODEON_AVX2 inline __m256i transposeBitBlocks(__m256i x) {
    x = exchangeBits(x, 7, 0x00AA00AA00AA00AA);
    x = exchangeBits(x, 14, 0x0000CCCC0000CCCC);
    return exchangeBits(x, 28, 0x00000000F0F0F0F0);
}

KODEON_AVX2 void binarizeAvx2(const unsigned char* frame, int threshold, unsigned char* const* image) {
    // grey <= t is grey < t + 1, that is S < 100 (t + 1); with t + 1 limited to 0..256 this holds for every
    // t, as grey lies in 0..255, and 25,600 still fits the signed 16-bit comparison.
    const __m256i limit16 = _mm256_set1_epi16(static_cast<short>(100 * std::clamp(threshold + 1, 0, 256)));
    // The last strip of the bottom row reads 4 bytes past the frame: it reads from a padded copy instead.
    alignas(32) unsigned char tail[128] = {};
    const int tailStart = FrameBinarizer::kFrameBytes - kNarrowStripPixels * FrameBinarizer::kBytesPerPixel;
    std::memcpy(tail, frame + tailStart, kNarrowStripPixels * FrameBinarizer::kBytesPerPixel);

    // Pass 1: masks[strip][y], y the image row.
    std::unique_ptr<std::uint32_t[]> masks(new std::uint32_t[kNarrowStrips * FrameBinarizer::kFrameHeight]);
    for (int r = 0; r < FrameBinarizer::kFrameHeight; ++r) {
        const int y = FrameBinarizer::kFrameHeight - 1 - r;
        for (int strip = 0; strip < kNarrowStrips; ++strip) {
            const int offset = (r * FrameBinarizer::kFrameWidth + strip * kNarrowStripPixels) * 3;
            __m256i low;
            __m256i high;
            pixelSums32(offset == tailStart ? tail : frame + offset, low, high);
            const __m256i dark =
                _mm256_packs_epi16(_mm256_cmpgt_epi16(limit16, low), _mm256_cmpgt_epi16(limit16, high));
            masks[static_cast<std::size_t>(strip * FrameBinarizer::kFrameHeight + y)] =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(dark));
        }
    }

    // Pass 2. Eight rows' masks (dword j = row j) regrouped so that qword g holds byte g of every row,
    // row j in byte j: within each lane the bytes go to 4 g + j, then the lanes' dwords interleave.
    const __m256i regroupBytes = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, //
                                                  0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i regroupLanes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // A column's 32 bits as 32 bytes: byte i takes byte i / 8 of the bits and keeps bit i % 8.
    const __m256i spreadBytes = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, //
                                                 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bitOfByte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
    const __m256i one = _mm256_set1_epi8(1);
    alignas(32) std::uint32_t columnBits[kNarrowStripPixels];
    for (int strip = 0; strip < kNarrowStrips; ++strip) {
        const std::uint32_t* stripMasks = masks.get() + strip * FrameBinarizer::kFrameHeight;
        for (int block = 0; block < kNarrowBlocks; ++block) {
            // eights[k]: byte b of qword g = mask bit 8 g + b of rows 32 block + 8 k + j (bit j).
            __m256i eights[4];
            for (int k = 0; k < 4; ++k) {
                const __m256i rows = _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(stripMasks + kNarrowBlockRows * block + 8 * k));
                eights[k] = transposeBitBlocks(
                    _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(rows, regroupBytes), regroupLanes));
            }
            // Mask bit c's 32 rows: byte k from eights[k]. After the in-lane interleaving, dword 8 q + 4 L +
            // d of the stored quarters holds mask bit 16 L + 4 q + d.
            const __m256i low01 = _mm256_unpacklo_epi8(eights[0], eights[1]);
            const __m256i high01 = _mm256_unpackhi_epi8(eights[0], eights[1]);
            const __m256i low23 = _mm256_unpacklo_epi8(eights[2], eights[3]);
            const __m256i high23 = _mm256_unpackhi_epi8(eights[2], eights[3]);
            __m256i* out = reinterpret_cast<__m256i*>(columnBits);
            _mm256_store_si256(out, _mm256_unpacklo_epi16(low01, low23));
            _mm256_store_si256(out + 1, _mm256_unpackhi_epi16(low01, low23));
            _mm256_store_si256(out + 2, _mm256_unpacklo_epi16(high01, high23));
            _mm256_store_si256(out + 3, _mm256_unpackhi_epi16(high01, high23));
            for (int c = 0; c < kNarrowStripPixels; ++c) {
                const int slot = 8 * ((c >> 2) & 3) + 4 * (c >> 4) + (c & 3);
                const __m256i bits =
                    _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(columnBits[slot])), spreadBytes);
                const __m256i dark = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bitOfByte), bitOfByte);
                unsigned char* column = image[strip * kNarrowStripPixels + tilePixel(c)];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + kNarrowBlockRows * block),
                                    _mm256_and_si256(dark, one));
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

// The wide vector path (AVX-512 with byte permutes, dot products of bytes and the Galois-field affine
// transform), in two passes over strips of 64 pixel columns:
//  1. Every buffer row, in memory order, becomes one 64-bit mask per strip: bit i set where pixel x0 + i
//     is dark. Each 16 pixels are spread to one pixel per 32-bit lane and weighted in one dot product that
//     starts from -100 (t + 1), so that the lane's sign bit is the result.
//  2. Per strip, 8 x 8 bit blocks of the masks are transposed into the pixel columns' bits, and each
//     column is written from top to bottom, 32 rows per store.
#define KODEON_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vnni,gfni")))

constexpr int kStripPixels = 64;
constexpr int kStrips = FrameBinarizer::kFrameWidth / kStripPixels;
constexpr int kStripBytes = kStripPixels * FrameBinarizer::kBytesPerPixel;
constexpr int kColumnBlockRows = 32;
constexpr int kColumnBlocks = FrameBinarizer::kFrameHeight / kColumnBlockRows;
static_assert(FrameBinarizer::kFrameWidth % kStripPixels == 0);
static_assert(FrameBinarizer::kFrameHeight % kColumnBlockRows == 0);

struct ByteIndices {
    alignas(64) unsigned char bytes[64];
};

// Spreads the 16 pixels starting at byte `first` of a 64-byte vector to one pixel per 32-bit lane: blue,
// green, red and red again (the last one weighted 0).
constexpr ByteIndices makeSpread(int first) {
    ByteIndices s{};
    for (int i = 0; i < 16; ++i) {
        const int pixel = first + 3 * i;
        s.bytes[4 * i] = static_cast<unsigned char>(pixel);
        s.bytes[4 * i + 1] = static_cast<unsigned char>(pixel + 1);
        s.bytes[4 * i + 2] = static_cast<unsigned char>(pixel + 2);
        s.bytes[4 * i + 3] = static_cast<unsigned char>(pixel + 2);
    }
    return s;
}

// The pixels 0..47 of a strip row are read from its bytes 0, 48 and 96, the pixels 48..63 from byte 16 of
// the strip row's last 64 bytes, so that nothing past the strip row is read.
constexpr ByteIndices kSpread = makeSpread(0);
constexpr ByteIndices kSpreadLast = makeSpread(16);

// Regroups eight 64-bit row masks (qword j = row j) so that qword g holds byte g of every row, row j in
// byte 7 - j: the layout in which the affine transform transposes each 8 x 8 bit block.
constexpr ByteIndices makeGather() {
    ByteIndices g{};
    for (int group = 0; group < 8; ++group) {
        for (int row = 0; row < 8; ++row) {
            g.bytes[8 * group + 7 - row] = static_cast<unsigned char>(8 * row + group);
        }
    }
    return g;
}

constexpr ByteIndices kGather = makeGather();

// After the two in-lane interleavings of four transposed blocks, dword 16 q + 4 L + d of the quarters
// holds pixel column 16 L + 4 q + d.
struct ColumnSlots {
    int slot[kStripPixels];
};

constexpr ColumnSlots makeColumnSlots() {
    ColumnSlots c{};
    for (int q = 0; q < 4; ++q) {
        for (int lane = 0; lane < 4; ++lane) {
            for (int d = 0; d < 4; ++d) {
                c.slot[16 * lane + 4 * q + d] = 16 * q + 4 * lane + d;
            }
        }
    }
    return c;
}

constexpr ColumnSlots kColumnSlots = makeColumnSlots();

// 16 bits, one per pixel of the 16 spread by `spread` from v: set where S < limit (start = -limit), that
// is where the lane's sum is negative. The sign bits are taken either way (a sign-bit move or a compare
// with 0: the two run on different execution ports).
template <bool kBySignMove>
KODEON_AVX512 inline __mmask16 darkBits16(__m512i v, __m512i spread, __m512i start, __m512i weights) {
    const __m512i sum =
        _mm512_dpbusd_epi32(start, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, spread, v), weights);
    if constexpr (kBySignMove) {
        return _mm512_movepi32_mask(sum);
    } else {
        return _mm512_cmplt_epi32_mask(sum, _mm512_setzero_si512());
    }
}

KODEON_AVX512 void binarizeAvx512(const unsigned char* frame, int threshold, unsigned char* const* image) {
    // grey <= t is S < 100 (t + 1), as in the AVX2 path.
    const __m512i start = _mm512_set1_epi32(-100 * std::clamp(threshold + 1, 0, 256));
    const __m512i weights = _mm512_set1_epi32(11 | 59 << 8 | 30 << 16);
    const __m512i spread = _mm512_load_si512(kSpread.bytes);
    const __m512i spreadLast = _mm512_load_si512(kSpreadLast.bytes);

    // Pass 1: the 64-bit mask of strip s and image row y is the four 16-bit words from masks[4 (480 s + y)],
    // lowest first (x86 is little-endian).
    constexpr int kWordsPerMask = 4;
    std::unique_ptr<std::uint16_t[]> masks(
        new std::uint16_t[kWordsPerMask * kStrips * FrameBinarizer::kFrameHeight]);
    for (int r = 0; r < FrameBinarizer::kFrameHeight; ++r) {
        const unsigned char* row = frame + static_cast<std::size_t>(r) * FrameBinarizer::kRowBytes;
        const int y = FrameBinarizer::kFrameHeight - 1 - r;
        for (int strip = 0; strip < kStrips; ++strip) {
            const unsigned char* p = row + strip * kStripBytes;
            std::uint16_t* out = masks.get() + kWordsPerMask * (strip * FrameBinarizer::kFrameHeight + y);
            _store_mask16(out, darkBits16<true>(_mm512_loadu_si512(p), spread, start, weights));
            _store_mask16(out + 1, darkBits16<false>(_mm512_loadu_si512(p + 48), spread, start, weights));
            _store_mask16(out + 2, darkBits16<true>(_mm512_loadu_si512(p + 96), spread, start, weights));
            _store_mask16(out + 3,
                          darkBits16<false>(_mm512_loadu_si512(p + 128), spreadLast, start, weights));
        }
    }

    // Pass 2, per strip.
    const __m512i gather = _mm512_load_si512(kGather.bytes);
    // Byte i of every qword is 1 << i: with a block as the matrix, the affine transform yields in byte i the
    // bits of the block's column i.
    const __m512i unitBits = _mm512_set1_epi64(0x8040201008040201);
    const __m256i ones = _mm256_set1_epi8(1);
    alignas(64) std::uint32_t columnBits[kColumnBlocks][kStripPixels];
    for (int strip = 0; strip < kStrips; ++strip) {
        const std::uint16_t* stripMasks = masks.get() + kWordsPerMask * strip * FrameBinarizer::kFrameHeight;
        for (int block = 0; block < kColumnBlocks; ++block) {
            // Eight rows k of the block transposed: byte c = the 8 rows of pixel column c.
            __m512i eights[4];
            for (int k = 0; k < 4; ++k) {
                const __m512i rows =
                    _mm512_loadu_si512(stripMasks + kWordsPerMask * (kColumnBlockRows * block + 8 * k));
                eights[k] = _mm512_gf2p8affine_epi64_epi8(
                    unitBits, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, gather, rows), 0);
            }
            // Column c's 32 bits: byte k from eights[k].
            const __m512i low01 = _mm512_unpacklo_epi8(eights[0], eights[1]);
            const __m512i high01 = _mm512_unpackhi_epi8(eights[0], eights[1]);
            const __m512i low23 = _mm512_unpacklo_epi8(eights[2], eights[3]);
            const __m512i high23 = _mm512_unpackhi_epi8(eights[2], eights[3]);
            std::uint32_t* out = columnBits[block];
            _mm512_store_si512(out, _mm512_unpacklo_epi16(low01, low23));
            _mm512_store_si512(out + 16, _mm512_unpackhi_epi16(low01, low23));
            _mm512_store_si512(out + 32, _mm512_unpacklo_epi16(high01, high23));
            _mm512_store_si512(out + 48, _mm512_unpackhi_epi16(high01, high23));
        }
        for (int c = 0; c < kStripPixels; ++c) {
            unsigned char* column = image[strip * kStripPixels + c];
            const int slot = kColumnSlots.slot[c];
            for (int block = 0; block < kColumnBlocks; ++block) {
                const __mmask32 bits = _cvtu32_mask32(columnBits[block][slot]);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + kColumnBlockRows * block),
                                    _mm256_maskz_mov_epi8(bits, ones));
            }
        }
    }
}

#undef KODEON_AVX512

FrameBinarizer::VectorPath detectVectorPath() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni") &&
        __builtin_cpu_supports("gfni")) {
        return FrameBinarizer::VectorPath::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return FrameBinarizer::VectorPath::Avx2;
    }
    return FrameBinarizer::VectorPath::None;
}

} // namespace

#undef KODEON_AVX2

FrameBinarizer::VectorPath FrameBinarizer::vectorPath() {
    static const VectorPath best = detectVectorPath();
    return best;
}

bool FrameBinarizer::supports(VectorPath path) {
    return path <= vectorPath();
}

void FrameBinarizer::fillBand(const unsigned char* frame, std::int32_t* const* band) {
    // The band is small: the AVX2 path serves the wider processors as well.
    if (vectorPath() != VectorPath::None) {
        fillBandAvx2(frame, band);
    } else {
        fillBandPortable(frame, band);
    }
}

void FrameBinarizer::binarizeOn(VectorPath path, const unsigned char* frame, int threshold,
                                unsigned char* const* image) {
    switch (supports(path) ? path : VectorPath::None) {
    case VectorPath::Avx512:
        binarizeAvx512(frame, threshold, image);
        break;
    case VectorPath::Avx2:
        binarizeAvx2(frame, threshold, image);
        break;
    case VectorPath::None:
        binarizePortable(frame, threshold, image);
        break;
    }
}

#else

FrameBinarizer::VectorPath FrameBinarizer::vectorPath() {
    return VectorPath::None;
}

bool FrameBinarizer::supports(VectorPath path) {
    return path == VectorPath::None;
}

void FrameBinarizer::fillBand(const unsigned char* frame, std::int32_t* const* band) {
    fillBandPortable(frame, band);
}

void FrameBinarizer::binarizeOn(VectorPath, const unsigned char* frame, int threshold,
                                unsigned char* const* image) {
    binarizePortable(frame, threshold, image);
}

#endif

void FrameBinarizer::binarize(const unsigned char* frame, int threshold, unsigned char* const* image) {
    binarizeOn(vectorPath(), frame, threshold, image);
}

} // namespace kodeon
