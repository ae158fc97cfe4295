#include "locate/RunScan.h"

#include "locate/RunWindow.h"
#include "types/BytePositions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KODEON_PAIR_TEST_AVX2 1
#endif

// The per-change work of the scans runs tens of thousands of times per frame; KODEON_HOT_INLINE (from
// locate/Line.h) keeps it inlined.

namespace kodeon {

namespace {

using namespace runwindow;

// The number of set bits (without relying on a population-count instruction).
KODEON_HOT_INLINE int countBits(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555;
    word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((word * 0x0101010101010101) >> 56);
}

// Slots a position list needs past its count: appendBitPositions writes eight at a time.
constexpr int kPositionSlack = 8;

// Appends base + i for every set bit i of word to positions[count ..], in increasing order, and returns the
// new count. Eight slots are written at a time whatever the number of bits, so that the loop seldom
// depends on the data; the slots past the returned count hold no positions.
KODEON_HOT_INLINE int appendBitPositions(int* positions, int count, std::uint64_t word, int base) {
    const int bits = countBits(word);
    int* out = positions + count;
    do {
#pragma GCC unroll 8
        for (int i = 0; i < kPositionSlack; ++i) {
            out[i] = base + std::countr_zero(word);
            word &= word - 1;
        }
        out += kPositionSlack;
    } while (word != 0);
    return count + bits;
}

// Every window total that the test accepts, with runs of at least one pixel each, needs a middle (dark) run
// of at least three pixels: a line with no three dark pixels in a row holds no hit and is skipped without
// changing any result.
constexpr int kMinMiddleRun = 3;

constexpr bool middleRunsAtLeast(int minimum) {
    for (std::size_t total = 0; total < kRunBounds.size(); ++total) {
        const RunBounds& bounds = kRunBounds[total];
        bool possible = true;
        int lows = 0;
        int highs = 0;
        for (int k = 0; k < 5; ++k) {
            const int low = std::max(static_cast<int>(bounds.low >> (k * kLaneBits)) & 0xFFF, 1);
            const int high = static_cast<int>(bounds.high >> (k * kLaneBits)) & 0xFFF;
            possible = possible && low <= high;
            lows += low;
            highs += high;
        }
        possible = possible && lows <= static_cast<int>(total) && static_cast<int>(total) <= highs;
        const int middleLow = std::max(static_cast<int>(bounds.low >> (2 * kLaneBits)) & 0xFFF, 1);
        if (possible && middleLow < minimum) {
            return false;
        }
    }
    return true;
}
static_assert(middleRunsAtLeast(kMinMiddleRun));

// Whether a line (words of 64 pixels, the bits past its end 0) holds three dark pixels in a row.
KODEON_HOT_INLINE bool hasDarkTriple(const std::uint64_t* line, int words) {
    std::uint64_t found = 0;
    std::uint64_t before = 0;
    for (int k = 0; k < words; ++k) {
        const std::uint64_t word = line[k];
        found |= word & ((word << 1) | (before >> 63)) & ((word << 2) | (before >> 62));
        before = word;
    }
    return found != 0;
}

// The bounds of kRunBounds for one window total in one word: the lowest and highest run of weight 1 in
// bytes 0 and 1, those of weight 3 in bytes 2 and 3 (a weight that nothing fits as 255 .. 0). Entry 256
// stands for every larger total and accepts nothing.
constexpr std::array<std::uint32_t, kMaxWindowTotal + 2> makeByteBounds() {
    std::array<std::uint32_t, kMaxWindowTotal + 2> table{};
    for (std::size_t total = 0; total < table.size(); ++total) {
        const RunBounds& bounds = kRunBounds[total];
        std::uint32_t packed = 0;
        for (int lane = 0; lane < 3; lane += 2) {
            int low = static_cast<int>(bounds.low >> (lane * kLaneBits)) & 0xFFF;
            int high = static_cast<int>(bounds.high >> (lane * kLaneBits)) & 0xFFF;
            if (low > high) {
                low = 255;
                high = 0;
            }
            packed |= static_cast<std::uint32_t>(low | high << 8) << (8 * lane);
        }
        table[total] = packed;
    }
    return table;
}
constexpr std::array<std::uint32_t, kMaxWindowTotal + 2> kByteBounds = makeByteBounds();

constexpr bool byteBoundsMatch() {
    for (std::size_t total = 0; total < kRunBounds.size(); ++total) {
        for (int k = 0; k < 5; ++k) {
            const int weightLane = kRunWeights[k] == 3 ? 2 : 0;
            // Lanes of the same weight have the same bounds, so the two kept stand for all five.
            if (((kRunBounds[total].low >> (k * kLaneBits)) & 0xFFF) !=
                    ((kRunBounds[total].low >> (weightLane * kLaneBits)) & 0xFFF) ||
                ((kRunBounds[total].high >> (k * kLaneBits)) & 0xFFF) !=
                    ((kRunBounds[total].high >> (weightLane * kLaneBits)) & 0xFFF)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(byteBoundsMatch());

// The ratio tests of one line's count changes, pair by pair; appends the hits in order.
KODEON_HOT_INLINE void pairTests(std::vector<Line>& hits, const int* changes, int count, int line,
                                 bool rows) {
    std::uint64_t runs = kLaneOnes;
    for (int i = 0; i + 1 < count; i += 2) {
        const int lightEnd = changes[i];
        const int darkEnd = changes[i + 1];
        const auto light = static_cast<std::uint64_t>(std::min(lightEnd - changes[i - 1], kMaxPackedRun));
        const auto dark = static_cast<std::uint64_t>(std::min(darkEnd - lightEnd, kMaxPackedRun));
        runs = (runs >> (2 * kLaneBits)) | light << (kNewestLane - kLaneBits) | dark << kNewestLane;
        const int total = darkEnd - changes[i - 4];
        if (packedWindowFits(runs, total)) {
            hits.push_back(rows ? Line(darkEnd - total, line, darkEnd - 1, line)
                                : Line(line, darkEnd - total, line, darkEnd - 1));
        }
    }
}

#if KODEON_PAIR_TEST_AVX2
// All ones in each lane whose run lies outside low .. high.
__attribute__((target("avx2"))) inline __m256i outside(__m256i run, __m256i low, __m256i high) {
    return _mm256_or_si256(_mm256_cmpgt_epi32(low, run), _mm256_cmpgt_epi32(run, high));
}

// The ratio test of scanLines on eight pairs at once: bit j set when the window that ends at pair m + j
// passes (pairs past the last one never do). The window of pair m holds the runs between the changes
// p[2m - 4] .. p[2m + 1]; every run is at least one pixel, and a window of more than 255 pixels is rejected,
// so that no run needs the 255-pixel cap of the packed test.
__attribute__((target("avx2"))) KODEON_HOT_INLINE unsigned pairHits8(const int* changes, int m, int pairs) {
    // Each pair of loads is split into its even and odd entries (light and dark ends). The split leaves the
    // pairs in the lane order 0, 1, 4, 5, 2, 3, 6, 7, the same for every vector, which the mask undoes.
    const int* at = changes + 2 * m;
    __m256i lightEnd;
    __m256i darkEnd;
    __m256i lightEnd1;
    __m256i darkEnd1;
    __m256i start;
    __m256i darkEnd2;
    splitPairs(at, lightEnd, darkEnd);
    splitPairs(at - 2, lightEnd1, darkEnd1);
    splitPairs(at - 4, start, darkEnd2);
    const __m256i total =
        _mm256_min_epi32(_mm256_sub_epi32(darkEnd, start), _mm256_set1_epi32(kMaxWindowTotal + 1));
    const __m256i bounds = _mm256_i32gather_epi32(reinterpret_cast<const int*>(kByteBounds.data()), total, 4);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i low1 = _mm256_and_si256(bounds, byte);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi32(bounds, 8), byte);
    const __m256i low3 = _mm256_and_si256(_mm256_srli_epi32(bounds, 16), byte);
    const __m256i high3 = _mm256_srli_epi32(bounds, 24);
    __m256i bad = outside(_mm256_sub_epi32(darkEnd, lightEnd), low1, high1);
    bad = _mm256_or_si256(bad, outside(_mm256_sub_epi32(lightEnd, darkEnd1), low1, high1));
    bad = _mm256_or_si256(bad, outside(_mm256_sub_epi32(darkEnd1, lightEnd1), low3, high3));
    bad = _mm256_or_si256(bad, outside(_mm256_sub_epi32(lightEnd1, darkEnd2), low1, high1));
    bad = _mm256_or_si256(bad, outside(_mm256_sub_epi32(darkEnd2, start), low1, high1));
    const unsigned lanes = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(bad))) & 0xFFu;
    const unsigned passed = (lanes & 0xC3u) | (lanes & 0x0Cu) << 2 | (lanes & 0x30u) >> 2;
    const int left = pairs - m;
    return left >= 8 ? passed : passed & ((1u << left) - 1);
}

// The ratio tests of one line's count changes, eight pairs at a time; appends the hits in order.
__attribute__((target("avx2,popcnt"))) void pairTestsAvx2(std::vector<Line>& hits, const int* changes,
                                                          int count, int line, bool rows) {
    const int pairs = count / 2;
    for (int m = 0; m < pairs; m += 8) {
        for (unsigned passed = pairHits8(changes, m, pairs); passed != 0; passed &= passed - 1) {
            const int pair = m + std::countr_zero(passed);
            const int darkEnd = changes[2 * pair + 1];
            const int start = changes[2 * pair - 4];
            hits.push_back(rows ? Line(start, line, darkEnd - 1, line)
                                : Line(line, start, line, darkEnd - 1));
        }
    }
}

// appendBitPositions a byte at a time: eight slots are written per byte, whatever its bits.
__attribute__((target("avx2,popcnt"))) KODEON_HOT_INLINE int
appendBitPositionsAvx2(int* positions, int count, std::uint64_t word, int base) {
    return static_cast<int>(appendBytePositionsAvx2(positions + count, word, base) - positions);
}

constexpr int kFewChanges = 32;

// The run scan of one line with AVX2: its changes, then the ratio tests eight pairs at a time.
__attribute__((target("avx2,popcnt"))) void scanLineAvx2(std::vector<Line>& hits, const std::uint64_t* column,
                                                         int words, std::uint64_t lastMask, int* changes,
                                                         int line, bool rows) {
    int count = 0;
    std::uint64_t carry = 0;
    for (int k = 0; k < words; ++k) {
        const std::uint64_t word = column[k];
        std::uint64_t moved = word ^ ((word << 1) | carry);
        carry = word >> 63;
        if (k == words - 1) {
            moved &= lastMask;
        }
        // Sparse words (a usual picture) bit by bit, dense ones (a busy picture) by the byte table.
        if (moved != 0) {
            count = std::popcount(moved) <= kPositionSlack
                        ? appendBitPositions(changes, count, moved, 64 * k)
                        : appendBitPositionsAvx2(changes, count, moved, 64 * k);
        }
    }
    // A line with few changes is tested pair by pair.
    if (count < kFewChanges) {
        pairTests(hits, changes, count, line, rows);
    } else {
        pairTestsAvx2(hits, changes, count, line, rows);
    }
}
#endif

#if KODEON_PAIR_TEST_AVX2
// The run scan of every column of the bits: a change at position j of a column is a bit that differs from
// bit j - 1 (position -1 counts as light). The colours alternate from light, so the changes come in pairs:
// the first ends a light run, the second a dark run, which is where the ratio test is made; an unpaired
// last change ends a light run and needs no test. With the changes listed as p[0], p[1], ... after
// p[-5 .. -1] = -5 .. -1 (the four counters that hold no pixel and the first run, counted from -1), the
// window that ends at change i totals p[i] - p[i - 5], and each pair enters the window with one shift.
// The hits come in the order of the columns, then of their positions; rows gives them as rows of the
// image (the bits being the transposed image). Only where AVX2 runs: the lines go through scanLineAvx2.
void scanLines(LineList& segments, const ColumnBits& bits, bool rows) {
    constexpr int kLead = 8;
    const int width = bits.width();
    const int words = bits.words();
    const int lastBits = bits.height() - 64 * (words - 1);
    const std::uint64_t lastMask = lastBits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lastBits) - 1;
    // The eight-pair test reads up to 16 entries past the last pair.
    constexpr int kPairSlack = 16;
    std::vector<int> list(static_cast<std::size_t>(kLead + 64 * words + kPositionSlack + kPairSlack), 0);
    int* const changes = list.data() + kLead;
    for (int i = 1; i <= 5; ++i) {
        changes[-i] = -i;
    }
    // Collected first so that a busy picture's thousands of hits enter the list in one step.
    std::vector<Line> hits;
    hits.reserve(256);
    for (int x = 0; x < width; ++x) {
        const std::uint64_t* column = bits.column(x);
        if (!hasDarkTriple(column, words)) {
            continue;
        }
        scanLineAvx2(hits, column, words, lastMask, changes, x, rows);
    }
    segments.reserve(segments.size() + static_cast<int>(hits.size()));
    for (const Line& hit : hits) {
        segments.add(hit);
    }
}
#endif

// Row scan on the bits without turning them, for pictures with few changes. The rows are scanned together,
// column by column, each row with its own run counters: a change in row y at column x is a bit that differs
// between columns x - 1 and x. Each row's counters start afresh (the ring position does not affect the test),
// so the hits are those of a row-by-row scan; they are put into row order at the end. At one column the rows
// are independent, so the changes that end a light run and those that end a dark run (and need the ratio
// test) are taken apart.
void scanRowsInPlace(LineList& rowSegments, const ColumnBits& bits) {
    const int width = bits.width();
    const int words = bits.words();
    std::vector<RunWindow> windows(static_cast<std::size_t>(bits.height()));
    std::vector<Line> hits;
    hits.reserve(256);
    for (int x = 0; x < width; ++x) {
        const std::uint64_t* previous = bits.column(x - 1);
        const std::uint64_t* current = bits.column(x);
        std::uint64_t any = 0;
        for (int k = 0; k < words; ++k) {
            any |= previous[k] ^ current[k];
        }
        if (any == 0) {
            continue; // no row changes colour at this column
        }
        for (int k = 0; k < words; ++k) {
            const std::uint64_t changes = previous[k] ^ current[k];
            if (changes == 0) {
                continue;
            }
            for (std::uint64_t light = changes & current[k]; light != 0; light &= light - 1) {
                windows[static_cast<std::size_t>(64 * k + std::countr_zero(light))].change(x);
            }
            for (std::uint64_t dark = changes & previous[k]; dark != 0; dark &= dark - 1) {
                const int y = 64 * k + std::countr_zero(dark);
                RunWindow& window = windows[static_cast<std::size_t>(y)];
                window.change(x);
                const int s = window.hit();
                if (s != 0) {
                    hits.emplace_back(x - s, y, x - 1, y);
                }
            }
        }
    }
    // Within a row the hits are already in x order and no two share their end.
    std::sort(hits.begin(), hits.end(),
              [](const Line& a, const Line& b) { return a.y1 != b.y1 ? a.y1 < b.y1 : a.x2 < b.x2; });
    rowSegments.reserve(rowSegments.size() + static_cast<int>(hits.size()));
    for (const Line& hit : hits) {
        rowSegments.add(hit);
    }
}

// Below this many colour changes along the rows (or the columns), the scans in place cost less than turning
// the bits and testing eight pairs at a time; both give the same hits.
constexpr int kInPlaceRowChanges = 8192;

#if KODEON_PAIR_TEST_AVX2
// Whether the rows change colour about limit times or more, counted on every fourth column (the choice of
// scan only: both give the same hits).
constexpr int kCountedColumnStep = 4;

__attribute__((target("popcnt"))) bool rowChangesReach(const ColumnBits& bits, int limit) {
    int changes = 0;
    for (int x = 0; x < bits.width() && changes < limit; x += kCountedColumnStep) {
        const std::uint64_t* previous = bits.column(x - 1);
        const std::uint64_t* current = bits.column(x);
        for (int k = 0; k < bits.words(); ++k) {
            changes += kCountedColumnStep * std::popcount(previous[k] ^ current[k]);
        }
    }
    return changes >= limit;
}

// Whether the columns change colour about limit times or more, counted like the rows.
__attribute__((target("popcnt"))) bool columnChangesReach(const ColumnBits& bits, int limit) {
    int changes = 0;
    for (int x = 0; x < bits.width() && changes < limit; x += kCountedColumnStep) {
        const std::uint64_t* column = bits.column(x);
        std::uint64_t carry = 0;
        for (int k = 0; k < bits.words(); ++k) {
            changes += kCountedColumnStep * std::popcount(column[k] ^ ((column[k] << 1) | carry));
            carry = column[k] >> 63;
        }
    }
    return changes >= limit;
}
#endif

// Row scan on the bits: for a busy picture the column scan of the transposed image, whose hits come by row,
// then by x.
void scanRows(LineList& rowSegments, const ColumnBits& bits) {
#if KODEON_PAIR_TEST_AVX2
    if (ColumnBits::widestFill() != ColumnBits::Fill::Portable && rowChangesReach(bits, kInPlaceRowChanges)) {
        scanLines(rowSegments, bits.transposed(), true);
        return;
    }
#endif
    scanRowsInPlace(rowSegments, bits);
}

// Column scan on the bits for pictures with few changes, line by line: a change at row y of a column is a bit
// that differs from bit y - 1 (row -1 counts as light). The colours alternate from light, so the changes come
// in pairs: the first ends a light run, the second a dark run, which is where the ratio test is made; an
// unpaired last change ends a light run and needs no test. With the changes listed as p[0], p[1], ... after
// p[-5 .. -1] = -5 .. -1 (the four counters that hold no pixel and the first run, counted from -1), the
// window that ends at change i totals p[i] - p[i - 5], and each pair enters the window with one shift.
void scanColumnsInPlace(LineList& columnSegments, const ColumnBits& bits) {
    constexpr int kLead = 8;
    const int width = bits.width();
    const int words = bits.words();
    const int lastBits = bits.height() - 64 * (words - 1);
    const std::uint64_t lastMask = lastBits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lastBits) - 1;
    std::vector<int> list(static_cast<std::size_t>(kLead + 64 * words + kPositionSlack), 0);
    int* const changes = list.data() + kLead;
    for (int i = 1; i <= 5; ++i) {
        changes[-i] = -i;
    }
    for (int x = 0; x < width; ++x) {
        const std::uint64_t* column = bits.column(x);
        std::uint64_t any = 0;
        for (int k = 0; k < words; ++k) {
            any |= column[k];
        }
        if (any == 0) {
            continue; // an all-light column changes nowhere
        }
        int count = 0;
        std::uint64_t carry = 0;
        for (int k = 0; k < words; ++k) {
            const std::uint64_t word = column[k];
            std::uint64_t moved = word ^ ((word << 1) | carry);
            carry = word >> 63;
            if (k == words - 1) {
                moved &= lastMask;
            }
            if (moved != 0) {
                count = appendBitPositions(changes, count, moved, 64 * k);
            }
        }
        std::uint64_t runs = kLaneOnes;
        for (int i = 0; i + 1 < count; i += 2) {
            const int lightEnd = changes[i];
            const int darkEnd = changes[i + 1];
            const auto light = static_cast<std::uint64_t>(std::min(lightEnd - changes[i - 1], kMaxPackedRun));
            const auto dark = static_cast<std::uint64_t>(std::min(darkEnd - lightEnd, kMaxPackedRun));
            runs = (runs >> (2 * kLaneBits)) | light << (kNewestLane - kLaneBits) | dark << kNewestLane;
            const int total = darkEnd - changes[i - 4];
            if (packedWindowFits(runs, total)) {
                columnSegments.add(Line(x, darkEnd - total, x, darkEnd - 1));
            }
        }
    }
}

void scanColumns(LineList& columnSegments, const ColumnBits& bits) {
#if KODEON_PAIR_TEST_AVX2
    if (ColumnBits::widestFill() != ColumnBits::Fill::Portable &&
        columnChangesReach(bits, kInPlaceRowChanges)) {
        scanLines(columnSegments, bits, false);
        return;
    }
#endif
    scanColumnsInPlace(columnSegments, bits);
}

// The scans pixel by pixel, for images holding bytes other than 0 and 1: a byte equal to the previous
// colour extends the run, any other byte is a change, and only 1 is dark.
void scanPlain(LineList& segments, const BinaryImage& image, bool columns) {
    const int width = image.width();
    const int height = image.height();
    const int lines = columns ? width : height;
    const int length = columns ? height : width;
    for (int line = 0; line < lines; ++line) {
        RunWindow window;
        int previous = 0;
        for (int j = 0; j < length; ++j) {
            const int v = columns ? image[line][j] : image[j][line];
            if (v == previous) {
                continue;
            }
            window.change(j);
            if (previous == 1) {
                const int s = window.hit();
                if (s != 0) {
                    segments.add(columns ? Line(line, j - s, line, j - 1) : Line(j - s, line, j - 1, line));
                }
            }
            previous = v;
        }
    }
}

} // namespace

bool RunScan::checkWindow(const int (&w)[5]) {
    return runwindow::checkWindow(w);
}

void RunScan::scanRows(LineList& rowSegments, const ColumnBits& bits) {
    kodeon::scanRows(rowSegments, bits);
}

void RunScan::scanColumns(LineList& columnSegments, const ColumnBits& bits) {
    kodeon::scanColumns(columnSegments, bits);
}

void RunScan::scanPlain(LineList& segments, const BinaryImage& image, bool columns) {
    kodeon::scanPlain(segments, image, columns);
}

} // namespace kodeon
