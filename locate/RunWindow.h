#pragma once
// The window of the run scans' 1 : 1 : 3 : 1 : 1 test: the last five run lengths of a scan line packed into
// one 64-bit word, and the test on it as two subtractions against a table of bounds per window total. Used
// by the run scans only (RunScan, both the plain and the AVX2 ones), whose per-change work inlines it.
//
// Value types and constant tables; everything may run on any thread.

#include "locate/Line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kodeon::runwindow {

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
inline bool checkWindow(const int (&w)[5]) {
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

} // namespace kodeon::runwindow
