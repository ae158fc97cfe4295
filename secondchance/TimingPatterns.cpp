#include "secondchance/TimingPatterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kodeon {

namespace {

// The timing test on the grey picture: a step changes colour where it passes the local mean by
// kTimingHysteresis grey levels. It takes modules of at least kMinGreyModule pixels (pixel noise alternates
// at the scale of smaller ones), lines whose every fourth step spans at least kMinTimingRange grey levels
// and whose steps stray from the local mean by kMinTimingContrast levels on average (not paper), and
// lines whose pixel-to-pixel change is at most kRoughnessNumerator / kRoughnessDenominator of that mean
// distance (about 0.5 for a blurred timing pattern, 1.4 for grey noise).
constexpr int kTimingHysteresis = 2;
constexpr int kMinGreyModule = 3;
constexpr int kMinTimingRange = 24;
constexpr long kMinTimingContrast = 4;
constexpr long kRoughnessNumerator = 9;
constexpr long kRoughnessDenominator = 10;

// Whether runs (the lengths of the colour runs along a line of `steps` steps) are about `expected` runs of
// about equal length, as a timing pattern of `expected` modules is: most runs within half to one and a half
// times the mean.
bool evenRuns(const std::vector<int>& runs, int steps, int expected) {
    const int count = static_cast<int>(runs.size());
    if (count * 10 < expected * 6 || count * 10 > expected * 14 + 30) {
        return false;
    }
    // The end runs meet the finders' separators: only the inner ones count.
    const double mean = static_cast<double>(steps) / count;
    int even = 0;
    for (int k = 1; k + 1 < count; ++k) {
        even +=
            runs[static_cast<std::size_t>(k)] >= 0.5 * mean && runs[static_cast<std::size_t>(k)] <= 1.6 * mean
                ? 1
                : 0;
    }
    return count <= 2 || even * 10 >= (count - 2) * 7;
}

// The runs of a sequence of colours (0 or 1).
template <class Colour> std::vector<int> runsOf(int steps, int expected, Colour colour) {
    std::vector<int> runs;
    runs.reserve(static_cast<std::size_t>(expected) * 2);
    int previous = -1;
    for (int k = 0; k <= steps; ++k) {
        const int v = colour(k);
        if (v != previous) {
            runs.push_back(0);
            previous = v;
        }
        ++runs.back();
    }
    return runs;
}

// Whether the line from a to b crosses about `expected` runs of about equal length in the black-and-white
// picture (0.5-pixel steps).
bool alternatesEvenly(const BitImage& bits, PointF a, PointF b, int expected) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = static_cast<int>(length * 2);
    if (expected <= 0 || steps <= 0) {
        return false;
    }
    const std::vector<int> runs = runsOf(steps, expected, [&](int k) {
        const double t = static_cast<double>(k) / steps;
        return static_cast<int>(bits.darkAtPoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
    });
    return evenRuns(runs, steps, expected);
}

// The same in the grey picture: a step is dark where it is darker than the mean of the steps within two
// modules of it, with a little hysteresis. Blur merges a timing pattern's modules into a soft wave that a
// threshold of the wider picture does not cut, but its middle still crosses the local mean at every module.
bool alternatesEvenlyGrey(const BitImage& grey, PointF a, PointF b, int expected) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = static_cast<int>(length * 2);
    if (expected <= 0 || steps < kMinGreyModule * 2 * expected) {
        return false;
    }
    const double dx = (b.x - a.x) / steps;
    const double dy = (b.y - a.y) / steps;
    const auto greyAtStep = [&](int k) {
        const double x = a.x + dx * k;
        const double y = a.y + dy * k;
        return x >= 0 && y >= 0 && x < grey.width && y < grey.height
                   ? grey.at(static_cast<int>(x), static_cast<int>(y))
                   : 255;
    };
    // A line over paper (between finder-like blobs) is given up after a look at every fourth step.
    int lowest = 255;
    int highest = 0;
    for (int k = 0; k <= steps; k += 4) {
        const int v = greyAtStep(k);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    if (highest - lowest < kMinTimingRange) {
        return false;
    }
    // sums[k]: the grey of steps 0 to k - 1 (points outside the picture light).
    std::vector<int> sums(static_cast<std::size_t>(steps) + 2, 0);
    for (int k = 0; k <= steps; ++k) {
        sums[static_cast<std::size_t>(k) + 1] = sums[static_cast<std::size_t>(k)] + greyAtStep(k);
    }
    const int reach = std::max(1, static_cast<int>(2.0 * steps / expected));
    const int window = 2 * reach + 1;
    // A blurred line changes gently from pixel to pixel, pixel noise as much as it strays from the mean;
    // both over the steps with a whole window, the distance from the mean times the window's length.
    long contrast = 0;
    long roughness = 0;
    long terms = 0;
    for (int k = reach; k + reach <= steps && k + 2 <= steps; ++k, ++terms) {
        const auto at = [&](int i) {
            return sums[static_cast<std::size_t>(i) + 1] - sums[static_cast<std::size_t>(i)];
        };
        const int v = at(k);
        const int total =
            sums[static_cast<std::size_t>(k + reach) + 1] - sums[static_cast<std::size_t>(k - reach)];
        contrast += std::abs(v * window - total);
        roughness += std::abs(at(k + 2) - v);
    }
    if (contrast < kMinTimingContrast * window * terms ||
        roughness * window * kRoughnessDenominator > contrast * kRoughnessNumerator) {
        return false;
    }
    int dark = 0;
    const std::vector<int> runs = runsOf(steps, expected, [&](int k) {
        const int from = std::max(0, k - reach);
        const int to = std::min(steps, k + reach);
        const int v = sums[static_cast<std::size_t>(k) + 1] - sums[static_cast<std::size_t>(k)];
        const int total = sums[static_cast<std::size_t>(to) + 1] - sums[static_cast<std::size_t>(from)];
        const int count = to - from + 1;
        // v against the mean, in whole numbers: v * count against total, kTimingHysteresis levels apart.
        if (v * count < total - kTimingHysteresis * count) {
            dark = 1;
        } else if (v * count > total + kTimingHysteresis * count) {
            dark = 0;
        }
        return dark;
    });
    return evenRuns(runs, steps, expected);
}

// Row 6 and column 6 between the finders' edges, each as the line from one end module centre to the other.
struct TimingLines {
    PointF rowFrom, rowTo;
    PointF columnFrom, columnTo;
};

// The timing lines where the finders' centres and module sizes put them without perspective: module centres
// 3 modules below (beside) the finder centres and 4 beside (below) them.
TimingLines shiftedTimingLines(const FinderTriple& f) {
    const FinderGeometry::Axes a = FinderGeometry::axes(f);
    const auto shifted = [](const FinderCandidate& c, double ux, double uy, double along, double vx,
                            double vy, double across) {
        return PointF{c.centre.x + (ux * along + vx * across) * c.moduleSize,
                      c.centre.y + (uy * along + vy * across) * c.moduleSize};
    };
    return {shifted(f.tl, a.ax, a.ay, 4, a.bx, a.by, 3), shifted(f.tr, a.ax, a.ay, -4, a.bx, a.by, 3),
            shifted(f.tl, a.bx, a.by, 4, a.ax, a.ay, 3), shifted(f.bl, a.bx, a.by, -4, a.ax, a.ay, 3)};
}

// Whether either timing line alternates as a symbol of the dimension needs (dimension - 16 modules),
// judged by alternates.
template <class Alternates>
bool eitherTimingLine(const TimingLines& l, int dimension, Alternates alternates) {
    const int expected = dimension - 16;
    return alternates(l.rowFrom, l.rowTo, expected) || alternates(l.columnFrom, l.columnTo, expected);
}

} // namespace

bool TimingPatterns::plausible(const BitImage& bits, const FinderGeometry& geometry, int dimension) {
    // The lines where the finders' perspective puts them.
    const double far = dimension - 7.5;
    const auto transform = geometry.transform(dimension);
    if (!transform) {
        return false;
    }
    const TimingLines lines{transform->map(7.5, 6.5), transform->map(far, 6.5), transform->map(6.5, 7.5),
                            transform->map(6.5, far)};
    return eitherTimingLine(lines, dimension, [&](PointF a, PointF b, int expected) {
        return alternatesEvenly(bits, a, b, expected);
    });
}

bool TimingPatterns::plausibleGrey(const BitImage& grey, const FinderTriple& f, int dimension) {
    // Only the grey picture is at hand here: the lines from the finders' centres and module sizes.
    return eitherTimingLine(shiftedTimingLines(f), dimension, [&](PointF a, PointF b, int expected) {
        return alternatesEvenlyGrey(grey, a, b, expected);
    });
}

double TimingPatterns::agreementUnder(const BitImage& bits, const PerspectiveTransform& t, int dimension) {
    int agree = 0;
    int total = 0;
    for (int k = 8; k <= dimension - 9; ++k) {
        const std::uint8_t want = k % 2 == 0 ? 1 : 0;
        const PointF row = t.map(k + 0.5, 6.5);
        const PointF column = t.map(6.5, k + 0.5);
        agree += (bits.darkAtPoint(row.x, row.y) == want ? 1 : 0) +
                 (bits.darkAtPoint(column.x, column.y) == want ? 1 : 0);
        total += 2;
    }
    return total > 0 ? static_cast<double>(agree) / total : 0;
}

double TimingPatterns::agreement(const BitImage& bits, const FinderGeometry& geometry, int dimension) {
    const auto t = geometry.transform(dimension);
    return t ? agreementUnder(bits, *t, dimension) : 0.0;
}

} // namespace kodeon
