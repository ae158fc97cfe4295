#include "scan/ImageProc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kodeon {

namespace {

constexpr int kLevels = 256;
constexpr double kNoVariance = 1.7e308;
constexpr double kMinWeight = 1e-9;

struct Histogram {
    std::array<std::int64_t, kLevels> count{};
    std::array<double, kLevels> p{}; // share of each level
    std::array<double, kLevels> w{}; // share of the levels 0..k
    std::array<double, kLevels> m{}; // first moment of the levels 0..k
};

// The weights (each kept at least kMinWeight away from 0) and the means of the classes 0..t and t+1..255.
struct Split {
    double w0, w1, mean0, mean1;
};

Split splitAt(const Histogram& h, int t) {
    Split c{h.w[t], 0, 0, 0};
    if (std::fabs(c.w0) < kMinWeight) {
        c.w0 = kMinWeight;
    }
    c.w1 = 1 - c.w0;
    if (std::fabs(c.w1) < kMinWeight) {
        c.w1 = kMinWeight;
    }
    c.mean0 = h.m[t] / c.w0;
    c.mean1 = (h.m[kLevels - 1] - h.m[t]) / c.w1;
    return c;
}

// The within-class variance of the classes 0..t and t+1..255, computed in exactly this order.
double withinVariance(const Histogram& h, int t) {
    const auto [w0, w1, mean0, mean1] = splitAt(h, t);
    double s0 = 0;
    for (int k = 0; k <= t; ++k) {
        s0 += (k - mean0) * (k - mean0) * h.p[k];
    }
    double s1 = 0;
    for (int k = t + 1; k < kLevels; ++k) {
        s1 += (k - mean1) * (k - mean1) * h.p[k];
    }
    return (s1 / w1) * w1 + (s0 / w0) * w0;
}

constexpr int kChunk = 64; // values whose run starts fit one 64-bit mask

int countBits(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555;
    word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((word * 0x0101010101010101) >> 56);
}

// The starts of the runs of equal values among v[0 .. n - 1], n <= 64: bit 0, and bit i where v[i]
// differs from v[i - 1]. seen collects the bits of every value.
std::uint64_t runStarts(const std::int32_t* v, int n, std::uint32_t& seen) {
    std::uint64_t starts = 1;
    seen |= static_cast<std::uint32_t>(v[0]);
    int i = 1;
#if defined(__SSE2__)
    __m128i all = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i - 1));
        all = _mm_or_si128(all, current);
        const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(current, previous)));
        starts |= static_cast<std::uint64_t>(~equal & 0xF) << i;
    }
    all = _mm_or_si128(all, _mm_srli_si128(all, 8));
    all = _mm_or_si128(all, _mm_srli_si128(all, 4));
    seen |= static_cast<std::uint32_t>(_mm_cvtsi128_si32(all));
#endif
    for (; i < n; ++i) {
        seen |= static_cast<std::uint32_t>(v[i]);
        starts |= static_cast<std::uint64_t>(v[i] != v[i - 1]) << i;
    }
    return starts;
}

// Counts the values; false when one lies outside 0..255. The values are taken 64 at a time: where they
// form long runs of one grey value (a printed area, a clipped highlight), each run is counted with one
// addition; elsewhere each value is counted, into four partial counts in turn, so that neighbouring
// increments seldom wait for one another.
bool countLevels(const std::int32_t* const* values, int columns, int rows, Histogram& h) {
    std::array<std::array<std::uint32_t, kLevels>, 4> partial{};
    std::uint32_t seen = 0; // a value outside 0..255 sets a bit above the lowest eight
    for (int j = 0; j < columns; ++j) {
        const std::int32_t* column = values[j];
        if (column == nullptr) {
            return false;
        }
        for (int first = 0; first < rows; first += kChunk) {
            const std::int32_t* v = column + first;
            const int n = std::min(kChunk, rows - first);
            std::uint64_t starts = runStarts(v, n, seen);
            if (seen >= static_cast<std::uint32_t>(kLevels)) {
                return false;
            }
            if (4 * countBits(starts) > n) {
                int i = 0;
                for (; i + 4 <= n; i += 4) {
                    ++partial[0][static_cast<std::uint32_t>(v[i])];
                    ++partial[1][static_cast<std::uint32_t>(v[i + 1])];
                    ++partial[2][static_cast<std::uint32_t>(v[i + 2])];
                    ++partial[3][static_cast<std::uint32_t>(v[i + 3])];
                }
                for (; i < n; ++i) {
                    ++partial[0][static_cast<std::uint32_t>(v[i])];
                }
                continue;
            }
            // Neighbouring runs hold different values; alternating counts keep the next but one apart too.
            int side = 0;
            while (starts != 0) {
                const int start = std::countr_zero(starts);
                starts &= starts - 1;
                const int end = starts == 0 ? n : std::countr_zero(starts);
                partial[static_cast<std::size_t>(side)][static_cast<std::uint32_t>(v[start])] +=
                    static_cast<std::uint32_t>(end - start);
                side ^= 1;
            }
        }
    }
    for (int k = 0; k < kLevels; ++k) {
        h.count[k] = std::int64_t{partial[0][k]} + std::int64_t{partial[1][k]} + std::int64_t{partial[2][k]} +
                     std::int64_t{partial[3][k]};
    }
    return true;
}

} // namespace

int ImageProc::getMidValueByOSTU(const std::int32_t* const* values, int columns, int rows) {
    if (values == nullptr || columns <= 0 || rows <= 0 ||
        static_cast<std::int64_t>(columns) * rows > std::numeric_limits<std::int32_t>::max()) {
        return kFallbackThreshold;
    }
    Histogram h;
    if (!countLevels(values, columns, rows, h)) {
        return kFallbackThreshold;
    }
    const double n = static_cast<double>(columns) * static_cast<double>(rows);
    for (int k = 0; k < kLevels; ++k) {
        h.p[k] = static_cast<double>(h.count[k]) / n;
    }
    h.w[0] = h.p[0];
    h.m[0] = 0;
    for (int k = 1; k < kLevels; ++k) {
        h.w[k] = h.w[k - 1] + h.p[k];
        h.m[k] = h.m[k - 1] + k * h.p[k];
    }

    // Evaluating withinVariance for all 254 candidates costs 254 x 256 terms. Only the candidates that can
    // win are evaluated; the result is the one of the full loop:
    //  - A candidate t whose level is empty has exactly the variance of t - 1 (every sum gains + 0), so it
    //    can never be strictly better than an earlier candidate.
    //  - The same variance in closed form, q - 2 mean m + mean^2 w per class (q the second moment), costs
    //    O(1) per t and differs from the summed form by rounding only: far less than 1e-6 (1 + q[255])
    //    for values of at most 255. A candidate whose closed form exceeds the smallest one by more than
    //    that margin is strictly worse than the candidate of the smallest one.
    std::array<double, kLevels> q{};
    for (int k = 1; k < kLevels; ++k) {
        q[k] = q[k - 1] + static_cast<double>(k) * k * h.p[k];
    }
    std::array<double, kLevels> closed{};
    double smallest = std::numeric_limits<double>::infinity();
    bool shortlist = true;
    for (int t = 1; t <= kLevels - 2; ++t) {
        const Split split = splitAt(h, t);
        const double mean0 = split.mean0;
        const double mean1 = split.mean1;
        const double s0 = q[t] - 2 * mean0 * h.m[t] + mean0 * mean0 * h.w[t];
        const double s1 = (q[kLevels - 1] - q[t]) - 2 * mean1 * (h.m[kLevels - 1] - h.m[t]) +
                          mean1 * mean1 * (h.w[kLevels - 1] - h.w[t]);
        closed[t] = s0 + s1;
        if (!std::isfinite(closed[t])) {
            shortlist = false;
        } else if (closed[t] < smallest) {
            smallest = closed[t];
        }
    }
    const double limit = smallest + 1e-6 * (1 + q[kLevels - 1]);

    double best = kNoVariance;
    int result = 0;
    for (int t = 1; t <= kLevels - 2; ++t) {
        if (shortlist && ((t > 1 && h.count[t] == 0) || closed[t] > limit)) {
            continue;
        }
        const double within = withinVariance(h, t);
        if (within < best) {
            best = within;
            result = t;
        }
    }
    return midGap(h.count, result);
}

int ImageProc::midGap(const std::array<std::int64_t, 256>& count, int t) {
    // Every candidate inside a gap of unused levels scores the same variance and the first one wins, which
    // would put the threshold on the top of the dark levels: a pixel one grey level brighter than the
    // darkest ones in the band would binarize light. The gap's middle is the split the band supports.
    if (t < 0 || t >= kLevels) {
        return t;
    }
    int below = t;
    while (below >= 0 && count[static_cast<std::size_t>(below)] == 0) {
        --below;
    }
    int above = t + 1;
    while (above < kLevels && count[static_cast<std::size_t>(above)] == 0) {
        ++above;
    }
    if (below < 0 || above >= kLevels) {
        return t; // one class is empty: a uniform band keeps its own level
    }
    return (below + above) / 2;
}

} // namespace kodeon
