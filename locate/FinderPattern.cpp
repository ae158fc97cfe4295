#include "locate/FinderPattern.h"

#include "locate/ColumnBits.h"
#include "locate/SegmentTests.h"
#include "types/BytePositions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KODEON_PAIR_TEST_AVX2 1
#endif

// The per-change work of the scans runs tens of thousands of times per frame; KODEON_HOT_INLINE (from
// locate/Line.h) keeps it inlined.

namespace kodeon {

namespace {

constexpr int kRunWeights[5] = {1, 1, 3, 1, 1};

// ---- The 1 : 1 : 3 : 1 : 1 test on a packed window ----
//
// The five run counters of a window live in one 64-bit word as 12-bit lanes: w0 (the oldest run) in bits
// 0..11, up to w4 (the dark run that has just ended) in bits 48..59. A run longer than 255 pixels is kept as
// 255: a window holding such a run totals 256 or more either way and is rejected, so no answer changes.
constexpr int kLaneBits = 12;
constexpr int kNewestLane = 4 * kLaneBits;
constexpr std::uint64_t kLaneOnes = 0x001001001001001; // 1 in each of the five lanes
constexpr std::uint64_t kLaneGuards = kLaneOnes << 11; // the top bit of each lane
constexpr int kMaxPackedRun = 255;
constexpr int kMaxWindowTotal = 255; // windows of 256 pixels or more are rejected

// The runs each window total accepts, as packed lower and upper bounds (both inclusive), so that the test
// is two subtractions on the packed window. The bounds are the exact integer solutions of the fixed-point
// test with 23 fraction bits: M = (total * 2^23) / 7 and a tolerance of M / 2 + M / 8, so that a run w of
// weight k passes when k M - tolerance <= w * 2^23 <= k M + tolerance. The last entry stands for every
// total above 255 and accepts nothing.
struct RunBounds {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

constexpr std::array<RunBounds, kMaxWindowTotal + 2> makeRunBounds() {
    std::array<RunBounds, kMaxWindowTotal + 2> table{};
    constexpr std::int64_t kOne = std::int64_t{1} << 23;
    for (int total = 0; total <= kMaxWindowTotal + 1; ++total) {
        RunBounds& bounds = table[static_cast<std::size_t>(total)];
        for (int k = 0; k < 5; ++k) {
            std::int64_t low = kMaxPackedRun + 1; // nothing fits
            std::int64_t high = 0;
            if (total <= kMaxWindowTotal) {
                const std::int64_t module = (total * kOne) / 7;
                const std::int64_t tolerance = module / 2 + module / 8;
                const std::int64_t ideal = kRunWeights[k] * module;
                low = (ideal - tolerance + kOne - 1) / kOne; // smallest w with w * 2^23 >= ideal - tolerance
                high = std::min<std::int64_t>((ideal + tolerance) / kOne, kMaxPackedRun);
                if (low > high) {
                    low = kMaxPackedRun + 1;
                    high = 0;
                }
            }
            bounds.low |= static_cast<std::uint64_t>(low) << (k * kLaneBits);
            bounds.high |= static_cast<std::uint64_t>(high) << (k * kLaneBits);
        }
    }
    return table;
}

constexpr std::array<RunBounds, kMaxWindowTotal + 2> kRunBounds = makeRunBounds();

// The sum of the five lanes (at most 5 * 255, so no lane overflows on the way).
KODEON_HOT_INLINE int packedTotal(std::uint64_t window) {
    return static_cast<int>((window * kLaneOnes) >> kNewestLane) & 0xFFF;
}

// Every lane within its bounds: a lane's guard bit survives (w | guard) - low exactly when w >= low, and
// (high | guard) - w exactly when w <= high; no lane borrows from the next, as every lane value lies in
// 0..256.
KODEON_HOT_INLINE bool packedWindowFits(std::uint64_t window, int total) {
    const RunBounds& bounds = kRunBounds[static_cast<std::size_t>(std::min(total, kMaxWindowTotal + 1))];
    const std::uint64_t aboveLow = (window | kLaneGuards) - bounds.low;
    const std::uint64_t belowHigh = (bounds.high | kLaneGuards) - window;
    return (aboveLow & belowHigh & kLaneGuards) == kLaneGuards;
}

// The test on five runs in window order (w[4] is the dark run that has just ended). Each run may differ
// from weight * total / 7 by at most 5/8 of a module, bounds included; negative runs and windows of 256
// pixels or more are rejected.
bool checkWindow(const int (&w)[5]) {
    const int total = w[0] + w[1] + w[2] + w[3] + w[4];
    if (total > kMaxWindowTotal || (w[0] | w[1] | w[2] | w[3] | w[4]) < 0) {
        return false;
    }
    std::uint64_t window = 0;
    for (int k = 0; k < 5; ++k) {
        window |= static_cast<std::uint64_t>(w[k]) << (k * kLaneBits); // each run is at most the total
    }
    return packedWindowFits(window, total);
}

// The run counters of one scan line. A line starts with every counter at 1 and its first (light) run
// counted from position -1, so the light run before the first dark run is one too long and the four
// counters before it hold 1 each. Only the colour changes are visited: the run that ends at a change at
// position j is j - runStart long.
struct RunWindow {
    std::uint64_t runs = kLaneOnes;
    int runStart = -1;

    // A colour change at position j: the run that has just ended enters the window.
    KODEON_HOT_INLINE void change(int j) {
        const int run = std::min(j - runStart, kMaxPackedRun);
        runStart = j;
        runs = (runs >> kLaneBits) | (static_cast<std::uint64_t>(run) << kNewestLane);
    }
    // The window sum S when the window passes the ratio test, 0 otherwise.
    KODEON_HOT_INLINE int hit() const {
        const int total = packedTotal(runs);
        return packedWindowFits(runs, total) ? total : 0;
    }
};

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

// Shift applied to each pattern's corner array (UL, UR, DL) for each rotation index, so that CONER_A
// becomes the pattern's outermost corner.
constexpr int kConerShift[4][3] = {{0, 1, 3}, {3, 0, 2}, {1, 2, 0}, {2, 3, 1}};

// Whether the entries of a list stand in a strict order, by row then column or by column then row, as
// the hits of each scan do; no two entries are then equal.
bool strictlyOrdered(const LineList& list) {
    bool byRow = true;
    bool byColumn = true;
    for (int i = 1; i < list.size() && (byRow || byColumn); ++i) {
        const Line& a = list[i - 1];
        const Line& b = list[i];
        byRow = byRow && std::tie(a.y1, a.x1, a.y2, a.x2) < std::tie(b.y1, b.x1, b.y2, b.x2);
        byColumn = byColumn && std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
    }
    return byRow || byColumn;
}

inline bool insideWindow(int d, int tol) {
    return -tol < d && d < tol;
}

// For each segment of ends: whether its group's middle hit crosses one of the other direction's middle
// hits. Lists that do not hold two ends per centre are not grouped that way: every segment counts.
std::vector<bool> groupsOnPatterns(const LineList& centres, const LineList& ends, const LineList& others) {
    std::vector<bool> found(static_cast<std::size_t>(ends.size()), true);
    if (ends.size() != 2 * centres.size()) {
        return found;
    }
    for (int g = 0; g < centres.size(); ++g) {
        bool crosses = false;
        for (int k = 0; k < others.size() && !crosses; ++k) {
            crosses = isCross(centres[g], others[k]);
        }
        found[static_cast<std::size_t>(2 * g)] = crosses;
        found[static_cast<std::size_t>(2 * g + 1)] = crosses;
    }
    return found;
}

// For a list of horizontal hits in row order (or vertical hits in column order), no two equal, where a
// group breaks exactly at the first entry two or more lines past its last member: for each entry, the
// later entries adjacent to it, in list order (CSR form: the entries adjacent to i are
// adjacent[offsets[i] .. offsets[i + 1])). Adjacent entries lie on the same line or the next one with a
// start within one pixel, so two pointers per line find them in one pass. Empty when the list is not of
// that form.
struct LaterAdjacent {
    std::vector<int> offsets;
    std::vector<int> adjacent;
};

LaterAdjacent laterAdjacent(const LineList& segments) {
    LaterAdjacent result;
    const int n = segments.size();
    if (n == 0) {
        return result;
    }
    const bool rows = segments[0].isHorizontal();
    const auto major = [&](int i) { return rows ? segments[i].y1 : segments[i].x1; };
    const auto minor = [&](int i) { return rows ? segments[i].x1 : segments[i].y1; };
    for (int i = 0; i < n; ++i) {
        const Line& l = segments[i];
        const bool oriented =
            rows ? l.isHorizontal() && !l.isVertical() : l.isVertical() && !l.isHorizontal();
        if (!oriented) {
            return result;
        }
        if (i > 0) {
            const Line& a = segments[i - 1];
            const bool ordered = rows ? std::tie(a.y1, a.x1, a.x2) < std::tie(l.y1, l.x1, l.x2)
                                      : std::tie(a.x1, a.y1, a.y2) < std::tie(l.x1, l.y1, l.y2);
            if (!ordered) {
                return result;
            }
        }
    }
    result.offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    result.adjacent.reserve(static_cast<std::size_t>(n));
    int lineEnd = 0;   // first entry past the line of entry i
    int nextEnd = 0;   // first entry past the line after it
    int nextFirst = 0; // first entry of the next line whose start may be adjacent
    for (int i = 0; i < n; ++i) {
        if (i == lineEnd) {
            while (lineEnd < n && major(lineEnd) == major(i)) {
                ++lineEnd;
            }
            nextFirst = lineEnd;
            nextEnd = lineEnd;
            while (nextEnd < n && major(nextEnd) == major(i) + 1) {
                ++nextEnd;
            }
        }
        for (int k = i + 1; k < lineEnd && minor(k) <= minor(i) + 1; ++k) {
            if (isAdjacent(segments[i], segments[k])) {
                result.adjacent.push_back(k);
            }
        }
        while (nextFirst < nextEnd && minor(nextFirst) < minor(i) - 1) {
            ++nextFirst;
        }
        for (int k = nextFirst; k < nextEnd && minor(k) <= minor(i) + 1; ++k) {
            if (isAdjacent(segments[i], segments[k])) {
                result.adjacent.push_back(k);
            }
        }
        result.offsets[static_cast<std::size_t>(i) + 1] = static_cast<int>(result.adjacent.size());
    }
    return result;
}

} // namespace

FinderPattern::FinderPattern(const Centers& centers, const Coners& ulConers, const Coners& urConers,
                             const Coners& dlConers, const Coners& ulLocConers, const Coners& urLocConers,
                             const Coners& dlLocConers)
    : count_(3) {
    std::copy(centers, centers + 3, centers_);
    std::copy(ulConers, ulConers + 4, ulConers_);
    std::copy(urConers, urConers + 4, urConers_);
    std::copy(dlConers, dlConers + 4, dlConers_);
    std::copy(ulLocConers, ulLocConers + 4, ulLocConers_);
    std::copy(urLocConers, urLocConers + 4, urLocConers_);
    std::copy(dlLocConers, dlLocConers + 4, dlLocConers_);
}

FinderPattern FinderPattern::findPattern(const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return FinderPattern();
    }
    LineList rowCentres(10);
    LineList columnCentres(10);
    LineList rowEnds(50);
    LineList columnEnds(50);
    {
        LineList rowSegments(500);
        LineList columnSegments(500);
        // A busy picture gives thousands of groups: the result lists are made large enough at once
        // instead of growing by their fixed steps (each group adds a centre and two ends).
        const auto reserve = [](LineList& list, int entries, int initial) {
            if (entries > initial) {
                list.reserve(entries);
            }
        };
        // Both scans from one bit copy of the image.
        ColumnBits bits(width, height);
        if (bits.fill(image.columns())) {
            scanRows(rowSegments, bits);
            scanColumns(columnSegments, bits);
        } else {
            scanPlain(rowSegments, image, false);
            scanPlain(columnSegments, image, true);
        }
        reserve(rowCentres, rowSegments.size() / 2, 10);
        reserve(columnCentres, columnSegments.size() / 2, 10);
        reserve(rowEnds, rowSegments.size(), 50);
        reserve(columnEnds, columnSegments.size(), 50);
        findPatternLine(rowCentres, rowEnds, rowSegments);
        findPatternLine(columnCentres, columnEnds, columnSegments);
    }

    Point crossings[kMaxCrossings];
    int count = 0;
    findLineCross(crossings, count, rowCentres, columnCentres);
    if (count != 3) {
        return FinderPattern();
    }

    Point ordered[3];
    sortPatternPoint(ordered, {crossings[0], crossings[1], crossings[2]});
    const int rotation = checkLeftTopPattern(ordered);

    BoundaryLines ulLines;
    BoundaryLines urLines;
    BoundaryLines dlLines;
    if (!sortPatternLines(ulLines, urLines, dlLines, ordered, rowCentres, rowEnds, columnCentres,
                          columnEnds)) {
        return FinderPattern();
    }

    Point ulConers[4];
    Point urConers[4];
    Point dlConers[4];
    if (!getPatternConers(ulConers, urConers, dlConers, rotation, ordered, ulLines, urLines, dlLines)) {
        return FinderPattern();
    }
    Point ulLocConers[4];
    Point urLocConers[4];
    Point dlLocConers[4];
    if (!getPatternLocConers(ulLocConers, urLocConers, dlLocConers, image, rotation, ordered, ulLines,
                             urLines, dlLines)) {
        return FinderPattern();
    }
    return FinderPattern(ordered, ulConers, urConers, dlConers, ulLocConers, urLocConers, dlLocConers);
}

void FinderPattern::scanAllPatternLineXX(LineList& rowSegments, const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return;
    }
    ColumnBits bits(width, height);
    if (bits.fill(image.columns())) {
        scanRows(rowSegments, bits);
    } else {
        scanPlain(rowSegments, image, false);
    }
}

void FinderPattern::scanAllPatternLineYY(LineList& columnSegments, const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return;
    }
    ColumnBits bits(width, height);
    if (bits.fill(image.columns())) {
        scanColumns(columnSegments, bits);
    } else {
        scanPlain(columnSegments, image, true);
    }
}

bool FinderPattern::checkRunRatio(const int runs[5], int current) {
    if (current < 0 || current > 4) {
        return false;
    }
    const int w[5] = {runs[(current + 1) % 5], runs[(current + 2) % 5], runs[(current + 3) % 5],
                      runs[(current + 4) % 5], runs[current]};
    return checkWindow(w);
}

bool FinderPattern::isGroupBreak(const Line& last, const Line& candidate) {
    if (isCross(last, candidate)) {
        return true;
    }
    if (last.isHorizontal()) {
        return std::abs(last.y1 - candidate.y1) > 1;
    }
    return std::abs(last.x1 - candidate.x1) > 1;
}

void FinderPattern::findPatternLine(LineList& centres, LineList& ends, LineList& segments) {
    if (segments.size() < 2) {
        return;
    }
    if (strictlyOrdered(segments)) {
        findPatternLineLinked(centres, ends, segments);
        return;
    }
    // Entries that repeat: the members of an accepted group are removed one by one, each as the first
    // entry equal to it, wherever that lies.
    std::vector<int> group;
    group.reserve(200);
    std::vector<Line> members;
    const auto accept = [&] {
        ends.add(segments[group.front()]);
        ends.add(segments[group.back()]);
        centres.add(segments[group[group.size() / 2]]);
        members.clear();
        for (const int slot : group) {
            members.push_back(segments[slot]);
        }
        for (const Line& member : members) {
            segments.remove(member);
        }
    };
    int seed = 0;
    while (seed < segments.size() - 1) {
        group.clear();
        group.push_back(seed);
        ++seed;
        int j = seed;
        while (j < segments.size()) {
            const Line& last = segments[group.back()];
            const Line& candidate = segments[j];
            const int size = static_cast<int>(group.size());
            if (isAdjacent(last, candidate)) {
                group.push_back(j);
                if (5 * (size + 1) > candidate.getLength() && j == segments.size() - 1) {
                    accept();
                }
                ++j;
                continue;
            }
            if (isGroupBreak(last, candidate) || j == segments.size() - 1) {
                if (6 * size > last.getLength()) {
                    accept();
                }
                break;
            }
            ++j;
        }
    }
}

void FinderPattern::findPatternLineLinked(LineList& centres, LineList& ends, LineList& segments) {
    // The same walk as over a list that closes up behind every accepted group, without moving entries:
    // the entries that remain are linked in order and an accepted group is unlinked, so a busy frame
    // (thousands of groups) costs a pass instead of a pass per group. No two entries are equal, so each
    // member is removed in its own slot. Positions in the closed-up list translate as follows: "the next
    // entry" is the next linked one, "the last entry" the one with no successor, and after an accepted
    // group whose first member stood at position s the seed moves to position s + 1 of the closed-up
    // list, the second entry that remains after that member.
    const int n = segments.size();
    const int end = n;
    std::vector<int> next(static_cast<std::size_t>(n));
    std::vector<int> previous(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        next[static_cast<std::size_t>(i)] = i + 1;
        previous[static_cast<std::size_t>(i)] = i - 1;
    }
    int head = 0;
    std::vector<char> removed(static_cast<std::size_t>(n), 0);
    const auto unlink = [&](int i) {
        const int before = previous[static_cast<std::size_t>(i)];
        const int after = next[static_cast<std::size_t>(i)];
        if (before < 0) {
            head = after;
        } else {
            next[static_cast<std::size_t>(before)] = after;
        }
        if (after != end) {
            previous[static_cast<std::size_t>(after)] = before;
        }
        removed[static_cast<std::size_t>(i)] = 1;
    };
    const auto successor = [&](int i) { return i == end ? end : next[static_cast<std::size_t>(i)]; };

    const LaterAdjacent later = laterAdjacent(segments);
    std::vector<int> group;
    group.reserve(200);
    int seed = head;
    while (seed != end && successor(seed) != end) {
        group.clear();
        group.push_back(seed);
        bool accepted = false;
        const auto accept = [&] {
            ends.add(segments[group.front()]);
            ends.add(segments[group.back()]);
            centres.add(segments[group[group.size() / 2]]);
            const int before = previous[static_cast<std::size_t>(group.front())];
            for (const int slot : group) {
                unlink(slot);
            }
            accepted = true;
            // Position s + 1 of the closed-up list.
            const int first = before < 0 ? head : successor(before);
            seed = successor(first);
        };
        const int nextSeed = successor(seed);
        if (!later.offsets.empty()) {
            // The walk below, jumping straight to the first remaining entry adjacent to the last member:
            // the entries before it neither join nor break the group, and when there is none the walk
            // ends at a break or at the last entry, both with the same decision.
            int last = seed;
            while (true) {
                const int size = static_cast<int>(group.size());
                int found = end;
                for (int a = later.offsets[static_cast<std::size_t>(last)];
                     a < later.offsets[static_cast<std::size_t>(last) + 1]; ++a) {
                    const int k = later.adjacent[static_cast<std::size_t>(a)];
                    if (removed[static_cast<std::size_t>(k)] == 0) {
                        found = k;
                        break;
                    }
                }
                if (found == end) {
                    if (6 * size > segments[last].getLength()) {
                        accept();
                    }
                    break;
                }
                group.push_back(found);
                if (successor(found) == end) {
                    if (5 * (size + 1) > segments[found].getLength()) {
                        accept();
                    }
                    break;
                }
                last = found;
            }
            if (!accepted) {
                seed = nextSeed;
            }
            continue;
        }
        int j = nextSeed;
        while (j != end) {
            const Line& last = segments[group.back()];
            const Line& candidate = segments[j];
            const int size = static_cast<int>(group.size());
            const bool lastEntry = successor(j) == end;
            if (isAdjacent(last, candidate)) {
                group.push_back(j);
                if (5 * (size + 1) > candidate.getLength() && lastEntry) {
                    accept();
                    break;
                }
                j = successor(j);
                continue;
            }
            if (isGroupBreak(last, candidate) || lastEntry) {
                if (6 * size > last.getLength()) {
                    accept();
                }
                break;
            }
            j = successor(j);
        }
        if (!accepted) {
            seed = nextSeed;
        }
    }
    std::vector<int> slots;
    for (int i = 0; i < n; ++i) {
        if (removed[static_cast<std::size_t>(i)] != 0) {
            slots.push_back(i);
        }
    }
    segments.removeSlots(slots.data(), static_cast<int>(slots.size()));
}

void FinderPattern::findLineCross(Point (&crossings)[kMaxCrossings], int& count, const LineList& rowCentres,
                                  const LineList& columnCentres) {
    count = 0;
    const auto record = [&](const Line& h, const Line& v) {
        if (isCross(h, v)) {
            if (count < kMaxCrossings) {
                crossings[count] = Point(h.getMidPoint().x, v.getMidPoint().y);
            }
            ++count;
        }
    };
    const int rows = rowCentres.size();
    const int columns = columnCentres.size();
    // The look-up below holds for horizontal row centres and vertical column centres (as the scans make
    // them); anything else is crossed pair by pair.
    bool oriented = true;
    for (int i = 0; i < rows && oriented; ++i) {
        oriented = rowCentres[i].isHorizontal() && !rowCentres[i].isVertical();
    }
    for (int k = 0; k < columns && oriented; ++k) {
        oriented = columnCentres[k].isVertical() && !columnCentres[k].isHorizontal();
    }
    if (!oriented || static_cast<std::int64_t>(rows) * columns <= kPlainCrossPairs) {
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < columns; ++k) {
                record(rowCentres[i], columnCentres[k]);
            }
        }
        return;
    }
    // Many centres (a busy picture): only the vertical centres whose column lies strictly inside a
    // horizontal one can cross it, so the columns are looked up in x order. The crossings of each
    // horizontal centre are still recorded in list order, as the plain double loop records them.
    std::vector<int> byColumn(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        byColumn[static_cast<std::size_t>(k)] = k;
    }
    std::sort(byColumn.begin(), byColumn.end(), [&](int a, int b) {
        return std::tie(columnCentres[a].x1, a) < std::tie(columnCentres[b].x1, b);
    });
    std::vector<int> candidates;
    for (int i = 0; i < rows; ++i) {
        const Line& h = rowCentres[i];
        const auto first = std::upper_bound(byColumn.begin(), byColumn.end(), h.x1,
                                            [&](int x, int k) { return x < columnCentres[k].x1; });
        candidates.clear();
        for (auto it = first; it != byColumn.end() && columnCentres[*it].x1 < h.x2; ++it) {
            candidates.push_back(*it);
        }
        std::sort(candidates.begin(), candidates.end());
        for (const int k : candidates) {
            record(h, columnCentres[k]);
        }
    }
}

void FinderPattern::sortPatternPoint(Point (&ordered)[3], const Point (&crossings)[3]) {
    const int d12 = Line(crossings[1], crossings[2]).getLength();
    const int d20 = Line(crossings[2], crossings[0]).getLength();
    const int d01 = Line(crossings[0], crossings[1]).getLength();
    int corner = 0;
    int longest = 0;
    if (d12 > longest) {
        longest = d12;
        corner = 0;
    }
    if (d20 > longest) {
        longest = d20;
        corner = 1;
    }
    if (d01 > longest) {
        corner = 2;
    }
    const Point& u = crossings[corner];
    const Point& v = crossings[corner == 0 ? 1 : 0];
    const Point& w = crossings[corner == 2 ? 1 : 2];
    const int dx1 = v.x - u.x;
    const int dy1 = v.y - u.y;
    const int dx2 = w.x - u.x;
    const int dy2 = w.y - u.y;
    const bool wIsUR =
        (dx1 <= 0 && dy1 >= 0 && dx2 >= 0 && dy2 >= 0) || (dx1 <= 0 && dy1 <= 0 && dx2 <= 0 && dy2 >= 0) ||
        (dx1 >= 0 && dy1 <= 0 && dx2 <= 0 && dy2 <= 0) || (dx1 >= 0 && dy1 >= 0 && dx2 >= 0 && dy2 <= 0);
    ordered[UL] = u;
    ordered[UR] = wIsUR ? w : v;
    ordered[DL] = wIsUR ? v : w;
}

int FinderPattern::checkLeftTopPattern(const Point (&ordered)[3]) {
    const int mx = (ordered[UR].x + ordered[DL].x) / 2;
    const int my = (ordered[UR].y + ordered[DL].y) / 2;
    for (int i = 0; i < 3; ++i) {
        if (ordered[i].x < mx && ordered[i].y < my) {
            return i;
        }
    }
    return 3;
}

bool FinderPattern::sortPatternLines(BoundaryLines& ulLines, BoundaryLines& urLines, BoundaryLines& dlLines,
                                     const Point (&ordered)[3], const LineList& rowCentres,
                                     const LineList& rowEnds, const LineList& columnCentres,
                                     const LineList& columnEnds) {
    if (rowCentres.size() == 0) {
        return false;
    }
    const int tol = (2 * rowCentres[0].getLength()) / 3;
    BoundaryLines* lines[3] = {&ulLines, &urLines, &dlLines};
    int matches[3] = {0, 0, 0};

    // The windows test one coordinate only, so besides the segments of the patterns sharing its rows or
    // columns (which lie on the same edge lines) a window can also admit the end segment of a group that
    // belongs to no pattern at all, say a 1 : 1 : 3 : 1 : 1 stretch of the timing and format modules
    // between two patterns. Such a segment still counts as a match, but it must not become a boundary
    // segment: its ends do not lie on the pattern's edges. Groups belong to a pattern when their middle
    // hit crosses one of the other direction (ends hold two segments per group, in group order).
    const std::vector<bool> rowGroupFound = groupsOnPatterns(rowCentres, rowEnds, columnCentres);
    const std::vector<bool> columnGroupFound = groupsOnPatterns(columnCentres, columnEnds, rowCentres);

    for (int i = 0; i < rowEnds.size(); ++i) {
        const Line& s = rowEnds[i];
        for (int p = 0; p < 3; ++p) {
            const Point& q = ordered[p];
            if (insideWindow(s.x1 - q.x, tol)) {
                ++matches[p];
                if (rowGroupFound[static_cast<std::size_t>(i)]) {
                    (s.y1 - q.y < 0 ? lines[p]->upper : lines[p]->lower) = s;
                }
            }
        }
    }
    for (int i = 0; i < columnEnds.size(); ++i) {
        const Line& s = columnEnds[i];
        for (int p = 0; p < 3; ++p) {
            const Point& q = ordered[p];
            if (insideWindow(s.y1 - q.y, tol)) {
                ++matches[p];
                if (columnGroupFound[static_cast<std::size_t>(i)]) {
                    (s.x1 - q.x < 0 ? lines[p]->left : lines[p]->right) = s;
                }
            }
        }
    }
    for (const LineList* list : {&rowCentres, &columnCentres}) {
        for (int i = 0; i < list->size(); ++i) {
            const Line& s = (*list)[i];
            for (int p = 0; p < 3; ++p) {
                if (insideWindow(s.x1 - ordered[p].x, tol)) {
                    ++matches[p];
                }
            }
        }
    }
    return matches[0] >= 6 && matches[1] >= 6 && matches[2] >= 6;
}

bool FinderPattern::getConers(Coners& corners, const BoundaryLines& lines) {
    const Point upperStart = lines.upper.getStartPoint();
    const Point upperEnd = lines.upper.getEndPoint();
    const Point lowerStart = lines.lower.getStartPoint();
    const Point lowerEnd = lines.lower.getEndPoint();
    const Point leftStart = lines.left.getStartPoint();
    const Point leftEnd = lines.left.getEndPoint();
    const Point rightStart = lines.right.getStartPoint();
    const Point rightEnd = lines.right.getEndPoint();
    int status = 0;
    corners[0] = Line::calcCrossPoint(upperStart, lowerStart, leftStart, rightStart, status);
    if (status != 0) {
        return false;
    }
    corners[1] = Line::calcCrossPoint(upperEnd, lowerEnd, leftStart, rightStart, status);
    if (status != 0) {
        return false;
    }
    corners[2] = Line::calcCrossPoint(upperEnd, lowerEnd, leftEnd, rightEnd, status);
    if (status != 0) {
        return false;
    }
    corners[3] = Line::calcCrossPoint(upperStart, lowerStart, leftEnd, rightEnd, status);
    return status == 0;
}

Line FinderPattern::refineToRingInside(const BinaryImage& image, const Line& segment) {
    const int width = image.width();
    const int height = image.height();
    Line result = segment;
    if (!image) {
        return result;
    }
    if (segment.isHorizontal() && segment.y1 >= 0 && segment.y1 < height) {
        const int y = segment.y1;
        const int first = std::max(segment.x1 + 1, 0);
        const int last = std::min(segment.x2 - 1, width - 1);
        for (int x = first; x <= last; ++x) {
            if (image[x][y] == 0) {
                result.x1 = x - 1;
                result.y1 = y;
                break;
            }
        }
        for (int x = last; x >= first; --x) {
            if (image[x][y] == 0) {
                result.x2 = x + 1;
                result.y2 = y;
                break;
            }
        }
    }
    if (segment.isVertical() && segment.x1 >= 0 && segment.x1 < width) {
        const unsigned char* column = image[segment.x1];
        const int first = std::max(segment.y1 + 1, 0);
        const int last = std::min(segment.y2 - 1, height - 1);
        for (int y = first; y <= last; ++y) {
            if (column[y] == 0) {
                result.x1 = segment.x1;
                result.y1 = y - 1;
                break;
            }
        }
        for (int y = last; y >= first; --y) {
            if (column[y] == 0) {
                result.x2 = segment.x2;
                result.y2 = y + 1;
                break;
            }
        }
    }
    return result;
}

bool FinderPattern::getLocConers(Coners& corners, const BinaryImage& image, const BoundaryLines& lines) {
    const auto middle = [&](const Line& s) {
        const Line r = refineToRingInside(image, s);
        return Line((s.x1 + r.x1) / 2, (s.y1 + r.y1) / 2, (s.x2 + r.x2) / 2, (s.y2 + r.y2) / 2);
    };
    const BoundaryLines middles{middle(lines.upper), middle(lines.lower), middle(lines.left),
                                middle(lines.right)};
    return getConers(corners, middles);
}

void FinderPattern::sortOnePatternConer(Coners& corners, int n) {
    const int shift = ((n % 4) + 4) % 4;
    Point rotated[4];
    for (int k = 0; k < 4; ++k) {
        rotated[k] = corners[(k + shift) % 4];
    }
    std::copy(rotated, rotated + 4, corners);
}

bool FinderPattern::getPatternConers(Coners& ulConers, Coners& urConers, Coners& dlConers, int rotation,
                                     const Point (&ordered)[3], const BoundaryLines& ulLines,
                                     const BoundaryLines& urLines, const BoundaryLines& dlLines) {
    (void)ordered;
    if (rotation < 0 || rotation > 3) {
        return false;
    }
    if (!getConers(ulConers, ulLines) || !getConers(urConers, urLines) || !getConers(dlConers, dlLines)) {
        return false;
    }
    sortOnePatternConer(ulConers, kConerShift[rotation][UL]);
    sortOnePatternConer(urConers, kConerShift[rotation][UR]);
    sortOnePatternConer(dlConers, kConerShift[rotation][DL]);
    return true;
}

bool FinderPattern::getPatternLocConers(Coners& ulLocConers, Coners& urLocConers, Coners& dlLocConers,
                                        const BinaryImage& image, int rotation, const Point (&ordered)[3],
                                        const BoundaryLines& ulLines, const BoundaryLines& urLines,
                                        const BoundaryLines& dlLines) {
    (void)ordered;
    if (rotation < 0 || rotation > 3) {
        return false;
    }
    if (!getLocConers(ulLocConers, image, ulLines) || !getLocConers(urLocConers, image, urLines) ||
        !getLocConers(dlLocConers, image, dlLines)) {
        return false;
    }
    sortOnePatternConer(ulLocConers, kConerShift[rotation][UL]);
    sortOnePatternConer(urLocConers, kConerShift[rotation][UR]);
    sortOnePatternConer(dlLocConers, kConerShift[rotation][DL]);
    return true;
}

} // namespace kodeon
