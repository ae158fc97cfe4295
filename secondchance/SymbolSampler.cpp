#include "secondchance/SymbolSampler.h"

#include "decode/QRlocatSignInfo.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/VersionInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace kodeon {

namespace {

// The template of an alignment pattern: dark centre, light ring, dark ring (5 x 5 modules).
constexpr int kTemplateCells = 25;
constexpr int kMinTemplateMatches = 22;
// The bottom-right pattern is searched with a looser template: its module size is only estimated.
constexpr int kMinCornerMatches = 20;
// How far from its predicted place the bottom-right alignment pattern is searched, in modules: the
// affine prediction is off by several modules under a strong tilt.
constexpr double kCornerSearchRadius = 6.0;
// The other alignment patterns of large symbols, from a transform that already holds four points.
constexpr double kRefineSearchRadius = 3.0;
// The share of timing modules that makes a dimension estimate stand, and how much more a neighbouring
// version needs to replace it.
constexpr double kTimingAgreement = 0.9;
constexpr double kTimingMargin = 0.1;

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
// Sampling on the grey picture: each module's grey is sharpened against the mean of its four neighbours by
// this factor (undoing most of what blur mixed in from them) and compared with the mean grey of the
// modules within kGreyWindow modules.
constexpr double kSharpen = 1.0;
constexpr int kGreyWindow = 6;

struct Axes {
    double ax, ay; // unit vector from the upper-left towards the upper-right finder
    double bx, by; // unit vector from the upper-left towards the lower-left finder
    double la, lb; // the two distances
};

Axes axesOf(const FinderTriple& f) {
    Axes a{};
    a.ax = f.tr.centre.x - f.tl.centre.x;
    a.ay = f.tr.centre.y - f.tl.centre.y;
    a.bx = f.bl.centre.x - f.tl.centre.x;
    a.by = f.bl.centre.y - f.tl.centre.y;
    a.la = std::hypot(a.ax, a.ay);
    a.lb = std::hypot(a.bx, a.by);
    a.ax /= a.la;
    a.ay /= a.la;
    a.bx /= a.lb;
    a.by /= a.lb;
    return a;
}

// A finder's module size along a direction; its scan estimate when the runs there do not match.
double moduleAlong(const BitImage& bits, const FinderCandidate& c, double ux, double uy) {
    const double width = FinderGeometry::finderWidth(bits, c, ux, uy);
    const double m = width / 7.0;
    return m > 0.5 * c.moduleSize && m < 2.0 * c.moduleSize ? m : c.moduleSize;
}

// Reads the 18 bits of one version information block: bit k at offset (du(k), dv(k)) modules from the
// finder's centre, along the unit vectors (ux, uy) and (vx, vy) scaled by the module sizes mu and mv.
template <class Offset>
std::uint32_t readVersionBlock(const BitImage& bits, PointF centre, double ux, double uy, double mu,
                               double vx, double vy, double mv, Offset offset) {
    std::uint32_t word = 0;
    for (int k = 0; k < 18; ++k) {
        double du = 0;
        double dv = 0;
        offset(k, du, dv);
        const double x = centre.x + ux * du * mu + vx * dv * mv;
        const double y = centre.y + uy * du * mu + vy * dv * mv;
        if (bits.darkAtPoint(x, y) == 1) {
            word |= 1U << k;
        }
    }
    return word;
}

// Upper right: bit k in column dimension - 11 + k % 3, row k / 3: from the finder's centre
// (dimension - 3.5, 3.5) that is k % 3 - 7 modules across and k / 3 - 3 down.
void upperOffset(int k, double& du, double& dv) {
    du = k % 3 - 7;
    dv = k / 3 - 3;
}

// Lower left: bit k in column k / 3, row dimension - 11 + k % 3.
void lowerOffset(int k, double& du, double& dv) {
    du = k / 3 - 3;
    dv = k % 3 - 7;
}

// How far a finder's own module size may set the local scale apart from a side's mean.
constexpr double kMinLocalScale = 0.75;
constexpr double kMaxLocalScale = 1.35;

} // namespace

int SymbolSampler::readVersion(const BitImage& bits, const FinderTriple& f) {
    // The blocks lie seven modules from the finder centres, so a module size a few per cent off (widths
    // of two-pixel modules are measured to a quarter of a module) samples a neighbouring column, and a
    // word read that way is within three bits of some version's code word about one time in eight.
    // Hence each version near the finder distance's estimate is tried with the module size that its
    // own dimension gives the finder distance, and the version whose code word both blocks match best
    // is taken. The module size is taken as the side's mean, and once more scaled by the finder's own
    // width against the side's (the scale under perspective); each block counts its better reading.
    const Axes a = axesOf(f);
    const double tlU = moduleAlong(bits, f.tl, a.ax, a.ay);
    const double tlV = moduleAlong(bits, f.tl, a.bx, a.by);
    const double trU = moduleAlong(bits, f.tr, a.ax, a.ay);
    const double trV = moduleAlong(bits, f.tr, a.bx, a.by);
    const double blU = moduleAlong(bits, f.bl, a.ax, a.ay);
    const double blV = moduleAlong(bits, f.bl, a.bx, a.by);
    const double meanU = (tlU + trU) / 2;
    const double meanV = (tlV + blV) / 2;
    const int estimate = static_cast<int>(std::lround(((a.la / meanU + a.lb / meanV) / 2 + 7 - 17) / 4));
    const int spread = 2 + estimate / 5;
    const int first = std::max(VersionInfo::kFirstVersion, estimate - spread);
    const int last = std::min(VersionInfo::kLastVersion, estimate + spread);
    const auto local = [](double own, double mean) {
        return std::clamp(own / mean, kMinLocalScale, kMaxLocalScale);
    };
    const double scales[2][2][2] = {{{1, 1}, {local(trU, meanU), local(trV, meanV)}},
                                    {{1, 1}, {local(blU, meanU), local(blV, meanV)}}};
    int best = 0;
    int bestSum = 0;
    int bestMin = 0;
    for (int v = first; v <= last; ++v) {
        const double between = 4 * v + 17 - 7; // modules between the finder centres
        const std::uint32_t code = VersionInfo::codeword(v);
        int wrong[2] = {18, 18};
        for (int block = 0; block < 2; ++block) {
            const FinderCandidate& c = block == 0 ? f.tr : f.bl;
            for (const auto& scale : scales[block]) {
                const std::uint32_t word =
                    block == 0 ? readVersionBlock(bits, c.centre, a.ax, a.ay, a.la / between * scale[0], a.bx,
                                                  a.by, a.lb / between * scale[1], upperOffset)
                               : readVersionBlock(bits, c.centre, a.ax, a.ay, a.la / between * scale[0], a.bx,
                                                  a.by, a.lb / between * scale[1], lowerOffset);
                wrong[block] = std::min(wrong[block], std::popcount(word ^ code));
            }
        }
        const int sum = wrong[0] + wrong[1];
        const int fewest = std::min(wrong[0], wrong[1]);
        if (fewest > VersionInfo::kMaxWrongBits) {
            continue;
        }
        const bool better =
            best == 0 || sum < bestSum || (sum == bestSum && fewest < bestMin) ||
            (sum == bestSum && fewest == bestMin && std::abs(v - estimate) < std::abs(best - estimate));
        if (better) {
            best = v;
            bestSum = sum;
            bestMin = fewest;
        }
    }
    return best;
}

namespace {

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
    const Axes a = axesOf(f);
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

bool SymbolSampler::timingPlausible(const BitImage& bits, const FinderTriple& f, int dimension) {
    // The lines where the finders' perspective puts them.
    const double far = dimension - 7.5;
    const auto transform = FinderGeometry::measure(bits, f).transform(dimension);
    if (!transform) {
        return false;
    }
    const TimingLines lines{transform->map(7.5, 6.5), transform->map(far, 6.5), transform->map(6.5, 7.5),
                            transform->map(6.5, far)};
    return eitherTimingLine(lines, dimension, [&](PointF a, PointF b, int expected) {
        return alternatesEvenly(bits, a, b, expected);
    });
}

bool SymbolSampler::timingPlausibleGrey(const BitImage& grey, const FinderTriple& f, int dimension) {
    // Only the grey picture is at hand here: the lines from the finders' centres and module sizes.
    return eitherTimingLine(shiftedTimingLines(f), dimension, [&](PointF a, PointF b, int expected) {
        return alternatesEvenlyGrey(grey, a, b, expected);
    });
}

namespace {

// The share of the timing patterns' modules (row and column 6 between the separators) that alternate as
// they should where the transform puts them.
double agreementUnder(const BitImage& bits, const PerspectiveTransform& t, int dimension) {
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

} // namespace

double SymbolSampler::timingAgreement(const BitImage& bits, const FinderTriple& f, int dimension) {
    const auto t = FinderGeometry::measure(bits, f).transform(dimension);
    return t ? agreementUnder(bits, *t, dimension) : 0.0;
}

int SymbolSampler::estimateDimension(const BitImage& bits, const FinderTriple& f) {
    const FinderGeometry geometry = FinderGeometry::measure(bits, f);
    const double modules = (geometry.modulesAlongTop() + geometry.modulesAlongLeft()) / 2 + 7;
    const int estimate = static_cast<int>(std::lround((modules - 17) / 4));
    // How well the timing patterns of a version fall on the picture under the finders' perspective.
    const auto agreement = [&](int v) {
        const auto t = geometry.transform(4 * v + 17);
        return t ? agreementUnder(bits, *t, 4 * v + 17) : 0.0;
    };
    if (estimate >= VersionInfo::kFirstVersion) {
        // The version information is believed only near the estimate: data modules read as version
        // information of a smaller symbol can come within three bits of some code word. Fine modules
        // under a steep tilt can be misread that way too: then the estimate's timing fits clearly better
        // (a test made only where the perspective is known on both sides).
        const int read = readVersion(bits, f);
        if (read != 0 && std::abs(read - estimate) <= 2 + estimate / 5) {
            if (read == estimate || !geometry.fullyMeasured()) {
                return 4 * read + 17;
            }
            const double fit = agreement(read);
            if (fit >= kTimingAgreement || agreement(estimate) <= fit + kTimingMargin) {
                return 4 * read + 17;
            }
        }
    }
    if (estimate < 1 || estimate > VersionInfo::kLastVersion) {
        return 0;
    }
    // At a steep tilt the far finders are a few pixels per module and their widths a version off: the
    // neighbouring version is taken where its timing patterns fall clearly better on the picture.
    int version = estimate;
    const double own = agreement(estimate);
    if (own < kTimingAgreement) {
        double bestAgreement = own + kTimingMargin;
        for (const int v : {estimate - 1, estimate + 1}) {
            if (v >= 1 && v <= VersionInfo::kLastVersion) {
                const double a = agreement(v);
                if (a > bestAgreement) {
                    version = v;
                    bestAgreement = a;
                }
            }
        }
    }
    return 4 * version + 17;
}

std::optional<PointF> SymbolSampler::findAlignment(const BitImage& bits, const PerspectiveTransform& t,
                                                   double u, double v, double radius, double scale,
                                                   int minMatches) {
    const PointF p = t.map(u, v);
    const PointF px = t.map(u + 1, v);
    const PointF py = t.map(u, v + 1);
    const double ex = (px.x - p.x) * scale;
    const double ey = (px.y - p.y) * scale;
    const double fx = (py.x - p.x) * scale;
    const double fy = (py.y - p.y) * scale;
    const double module = std::sqrt(std::abs(ex * fy - ey * fx));
    if (!(module > 0.8) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        return std::nullopt;
    }
    const double reach = radius * module;
    const double step = std::max(1.0, module / 3);
    // The template's cells as offsets from its centre, the ring's (light) first.
    struct Cell {
        double dx, dy;
        std::uint8_t dark;
    };
    std::array<Cell, kTemplateCells> cells{};
    int n = 0;
    for (int ring : {1, 0, 2}) {
        for (int b = -2; b <= 2; ++b) {
            for (int a = -2; a <= 2; ++a) {
                if (std::max(std::abs(a), std::abs(b)) == ring) {
                    cells[static_cast<std::size_t>(n++)] = {a * ex + b * fx, a * ey + b * fy,
                                                            ring == 1 ? std::uint8_t{0} : std::uint8_t{1}};
                }
            }
        }
    }
    // The places form a grid: every row of places has the same offsets across, and every place of a row
    // the same cell rows. The cells' pixel columns are found once per column of places and their pixel
    // rows once per row of places (-1 outside the picture, which counts as light), with exactly the
    // sums of a place-by-place search, so that each place costs only its pixel reads.
    std::vector<double> across;
    std::vector<int> columns; // [place * kTemplateCells + cell]
    across.reserve(64);
    for (double dx = -reach; dx <= reach; dx += step) {
        across.push_back(dx);
    }
    const std::size_t places = across.size();
    columns.resize(places * kTemplateCells);
    for (std::size_t k = 0; k < places; ++k) {
        const double cx = p.x + across[k];
        for (int c = 0; c < kTemplateCells; ++c) {
            const double x = cx + cells[static_cast<std::size_t>(c)].dx;
            columns[k * kTemplateCells + static_cast<std::size_t>(c)] =
                x >= 0 && x < bits.width ? static_cast<int>(x) : -1;
        }
    }
    std::array<const std::uint8_t*, kTemplateCells> rows{};
    int best = 0;
    double sumX = 0;
    double sumY = 0;
    int ties = 0;
    for (double dy = -reach; dy <= reach; dy += step) {
        const double cy = p.y + dy;
        for (int c = 0; c < kTemplateCells; ++c) {
            const double y = cy + cells[static_cast<std::size_t>(c)].dy;
            rows[static_cast<std::size_t>(c)] =
                y >= 0 && y < bits.height ? bits.row(static_cast<int>(y)) : nullptr;
        }
        for (std::size_t k = 0; k < places; ++k) {
            const int* column = columns.data() + k * kTemplateCells;
            // A place stops counting as soon as it can no longer reach the best so far; the first
            // allowed + 1 cells are read in any case.
            const int allowed = kTemplateCells - std::max(best, minMatches);
            const int sure = std::clamp(allowed + 1, 0, kTemplateCells);
            const auto missAt = [&](int c) {
                const std::uint8_t* row = rows[static_cast<std::size_t>(c)];
                const int x = column[c];
                const std::uint8_t dark = row != nullptr && x >= 0 ? row[x] : 0;
                return dark != cells[static_cast<std::size_t>(c)].dark ? 1 : 0;
            };
            int misses = 0;
            int c = 0;
            for (; c < sure; ++c) {
                misses += missAt(c);
            }
            if (misses <= allowed) {
                for (; c < kTemplateCells; ++c) {
                    misses += missAt(c);
                    if (misses > allowed) {
                        break;
                    }
                }
            }
            if (misses > allowed) {
                continue;
            }
            const double cx = p.x + across[k];
            const int matches = kTemplateCells - misses;
            if (matches > best) {
                best = matches;
                sumX = cx;
                sumY = cy;
                ties = 1;
            } else if (matches == best) {
                sumX += cx;
                sumY += cy;
                ++ties;
            }
        }
    }
    static_assert(kMinTemplateMatches <= kTemplateCells);
    if (best < minMatches || ties == 0) {
        return std::nullopt;
    }
    return PointF{sumX / ties, sumY / ties};
}

std::optional<PerspectiveTransform> SymbolSampler::locate(const BitImage& bits, const FinderTriple& f,
                                                          int dimension) {
    if (dimension < 21) {
        return std::nullopt;
    }
    const double far = dimension - 3.5;
    std::vector<PerspectiveTransform::Pair> pairs = {
        {{3.5, 3.5}, f.tl.centre}, {{far, 3.5}, f.tr.centre}, {{3.5, far}, f.bl.centre}};
    // The fourth point from the perspective the finders' widths show (affine where they show none).
    std::optional<PerspectiveTransform> transform = FinderGeometry::measure(bits, f).transform(dimension);
    if (!transform || dimension < 25) {
        return transform;
    }
    // The bottom-right alignment pattern: its centre module is (dimension - 7, dimension - 7), searched
    // with the template the transform gives there (narrowed towards the far side).
    const double corner = dimension - 6.5;
    if (const auto found =
            findAlignment(bits, *transform, corner, corner, kCornerSearchRadius, 1.0, kMinCornerMatches)) {
        pairs.push_back({{corner, corner}, *found});
        if (auto fitted = PerspectiveTransform::fit(pairs)) {
            transform = fitted;
        }
    }
    const int version = (dimension - 17) / 4;
    if (version < 7) {
        return transform;
    }
    // Every other alignment pattern, nearest the upper-left corner first, each near where the transform
    // made from the patterns found so far puts it: the transform improves outwards, which also follows a
    // gently curved surface.
    const auto& coords = QRlocatSignInfo::kAlignmentCoords[static_cast<std::size_t>(version - 1)];
    const int last = coords.count - 1;
    std::vector<std::pair<int, int>> order;
    for (int row = 0; row <= last; ++row) {
        for (int col = 0; col <= last; ++col) {
            const bool skip = (row == 0 && col == 0) || (row == 0 && col == last) ||
                              (row == last && col == 0) || (row == last && col == last && pairs.size() > 3);
            if (!skip) {
                order.emplace_back(row, col);
            }
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& p, const auto& q) { return p.first + p.second < q.first + q.second; });
    for (const auto& [row, col] : order) {
        const double u = coords.values[static_cast<std::size_t>(col)] + 0.5;
        const double v = coords.values[static_cast<std::size_t>(row)] + 0.5;
        if (const auto found =
                findAlignment(bits, *transform, u, v, kRefineSearchRadius, 1.0, kMinTemplateMatches)) {
            pairs.push_back({{u, v}, *found});
            if (pairs.size() >= 4) {
                if (auto fitted = PerspectiveTransform::fit(pairs)) {
                    transform = fitted;
                }
            }
        }
    }
    return transform;
}

ByteArray2D SymbolSampler::sample(const BitImage& bits, const PerspectiveTransform& t, int dimension) {
    ByteArray2D grid(dimension, dimension);
    for (int x = 0; x < dimension; ++x) {
        for (int y = 0; y < dimension; ++y) {
            const PointF p = t.map(x + 0.5, y + 0.5);
            const bool finite =
                std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e6 && std::abs(p.y) < 1e6;
            grid[x][y] = finite ? bits.darkAtPoint(p.x, p.y) : 0;
        }
    }
    return grid;
}

namespace {

// The grey at (x, y) interpolated between the four nearest pixel centres; points outside the picture take
// the nearest edge pixel's.
double greyAt(const BitImage& grey, double x, double y) {
    x = std::clamp(x, 0.5, grey.width - 0.5) - 0.5;
    y = std::clamp(y, 0.5, grey.height - 0.5) - 0.5;
    const int ix = std::min(static_cast<int>(x), grey.width - 2);
    const int iy = std::min(static_cast<int>(y), grey.height - 2);
    const double fx = x - ix;
    const double fy = y - iy;
    const std::uint8_t* top = grey.row(iy) + ix;
    const std::uint8_t* bottom = grey.row(iy + 1) + ix;
    return (top[0] * (1 - fx) + top[1] * fx) * (1 - fy) + (bottom[0] * (1 - fx) + bottom[1] * fx) * fy;
}

} // namespace

ByteArray2D SymbolSampler::sampleGrey(const BitImage& grey, const PerspectiveTransform& t, int dimension) {
    ByteArray2D grid(dimension, dimension);
    if (grey.width < 2 || grey.height < 2 || dimension <= 0) {
        return grid;
    }
    // The module centres' grey with a ring of the quiet zone around: g[(x + 1) * side + y + 1] for module
    // (x, y).
    const int side = dimension + 2;
    std::vector<double> g(static_cast<std::size_t>(side) * side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const PointF p = t.map(x - 0.5, y - 0.5);
            const bool finite =
                std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e6 && std::abs(p.y) < 1e6;
            g[static_cast<std::size_t>(x) * side + y] = finite ? greyAt(grey, p.x, p.y) : 255.0;
        }
    }
    // Sums over the symbol's modules: sums[(x) * (dimension + 1) + y] of the modules left of x and above y.
    const int n = dimension + 1;
    std::vector<double> sums(static_cast<std::size_t>(n) * n, 0.0);
    for (int x = 0; x < dimension; ++x) {
        double column = 0;
        for (int y = 0; y < dimension; ++y) {
            column += g[static_cast<std::size_t>(x + 1) * side + y + 1];
            sums[static_cast<std::size_t>(x + 1) * n + y + 1] =
                sums[static_cast<std::size_t>(x) * n + y + 1] + column;
        }
    }
    const auto at = [&](int x, int y) { return g[static_cast<std::size_t>(x + 1) * side + y + 1]; };
    for (int x = 0; x < dimension; ++x) {
        const int x0 = std::max(0, x - kGreyWindow);
        const int x1 = std::min(dimension, x + kGreyWindow + 1);
        for (int y = 0; y < dimension; ++y) {
            const int y0 = std::max(0, y - kGreyWindow);
            const int y1 = std::min(dimension, y + kGreyWindow + 1);
            const double total =
                sums[static_cast<std::size_t>(x1) * n + y1] - sums[static_cast<std::size_t>(x0) * n + y1] -
                sums[static_cast<std::size_t>(x1) * n + y0] + sums[static_cast<std::size_t>(x0) * n + y0];
            const double mean = total / ((x1 - x0) * (y1 - y0));
            const double own = at(x, y);
            const double around = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
            grid[x][y] = own + kSharpen * (own - around) < mean ? 1 : 0;
        }
    }
    return grid;
}

} // namespace kodeon
