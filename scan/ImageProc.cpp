#include "scan/ImageProc.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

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

// The within-class variance of the classes 0..t and t+1..255, computed in exactly this order.
double withinVariance(const Histogram& h, int t) {
    double w0 = h.w[t];
    if (std::fabs(w0) < kMinWeight) {
        w0 = kMinWeight;
    }
    double w1 = 1 - w0;
    if (std::fabs(w1) < kMinWeight) {
        w1 = kMinWeight;
    }
    const double mean0 = h.m[t] / w0;
    const double mean1 = (h.m[kLevels - 1] - h.m[t]) / w1;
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

// Counts the values; false when one lies outside 0..255. Four partial counts are kept in turn so that a run
// of one grey value does not make every increment wait for the one before.
bool countLevels(const std::int32_t* const* values, int columns, int rows, Histogram& h) {
    std::array<std::array<std::uint32_t, kLevels>, 4> partial{};
    for (int j = 0; j < columns; ++j) {
        const std::int32_t* column = values[j];
        if (column == nullptr) {
            return false;
        }
        int i = 0;
        for (; i + 4 <= rows; i += 4) {
            const auto v0 = static_cast<std::uint32_t>(column[i]);
            const auto v1 = static_cast<std::uint32_t>(column[i + 1]);
            const auto v2 = static_cast<std::uint32_t>(column[i + 2]);
            const auto v3 = static_cast<std::uint32_t>(column[i + 3]);
            if ((v0 | v1 | v2 | v3) >= static_cast<std::uint32_t>(kLevels)) {
                return false;
            }
            ++partial[0][v0];
            ++partial[1][v1];
            ++partial[2][v2];
            ++partial[3][v3];
        }
        for (; i < rows; ++i) {
            const auto v = static_cast<std::uint32_t>(column[i]);
            if (v >= static_cast<std::uint32_t>(kLevels)) {
                return false;
            }
            ++partial[0][v];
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
        double w0 = h.w[t];
        if (std::fabs(w0) < kMinWeight) {
            w0 = kMinWeight;
        }
        double w1 = 1 - w0;
        if (std::fabs(w1) < kMinWeight) {
            w1 = kMinWeight;
        }
        const double mean0 = h.m[t] / w0;
        const double mean1 = (h.m[kLevels - 1] - h.m[t]) / w1;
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
    return result;
}

} // namespace kodeon
