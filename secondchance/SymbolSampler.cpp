#include "secondchance/SymbolSampler.h"

#include "decode/QRlocatSignInfo.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/VersionInfo.h"

#include <algorithm>
#include <array>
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

} // namespace

int SymbolSampler::readVersion(const BitImage& bits, const FinderTriple& f) {
    const Axes a = axesOf(f);
    // Upper right: bit k in column dimension - 11 + k % 3, row k / 3: from the finder's centre
    // (dimension - 3.5, 3.5) that is k % 3 - 7 modules across and k / 3 - 3 down.
    const double trU = moduleAlong(bits, f.tr, a.ax, a.ay);
    const double trV = moduleAlong(bits, f.tr, a.bx, a.by);
    const std::uint32_t upper = readVersionBlock(bits, f.tr.centre, a.ax, a.ay, trU, a.bx, a.by, trV,
                                                 [](int k, double& du, double& dv) {
                                                     du = k % 3 - 7;
                                                     dv = k / 3 - 3;
                                                 });
    const int fromUpper = VersionInfo::decode(upper);
    if (fromUpper != 0) {
        return fromUpper;
    }
    // Lower left: bit k in column k / 3, row dimension - 11 + k % 3.
    const double blU = moduleAlong(bits, f.bl, a.ax, a.ay);
    const double blV = moduleAlong(bits, f.bl, a.bx, a.by);
    const std::uint32_t lower = readVersionBlock(bits, f.bl.centre, a.ax, a.ay, blU, a.bx, a.by, blV,
                                                 [](int k, double& du, double& dv) {
                                                     du = k / 3 - 3;
                                                     dv = k % 3 - 7;
                                                 });
    return VersionInfo::decode(lower);
}

namespace {

// Whether the line from a to b crosses about `expected` runs of about equal length, as a timing pattern
// of `expected` modules does (0.5-pixel steps): most runs within half to one and a half times the mean.
bool alternatesEvenly(const BitImage& bits, PointF a, PointF b, int expected) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = static_cast<int>(length * 2);
    if (expected <= 0 || steps <= 0) {
        return false;
    }
    std::vector<int> runs;
    runs.reserve(static_cast<std::size_t>(expected) * 2);
    int previous = -1;
    for (int k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / steps;
        const int v = bits.darkAtPoint(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        if (v != previous) {
            runs.push_back(0);
            previous = v;
        }
        ++runs.back();
    }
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

} // namespace

bool SymbolSampler::timingPlausible(const BitImage& bits, const FinderTriple& f, int dimension) {
    // Row 6 from the upper-left finder's right edge to the upper-right's left edge (module centres 3 modules
    // below the finder centres and 4 beside them), and column 6 likewise, where the finders' perspective
    // puts them.
    const int expected = dimension - 16;
    const double far = dimension - 7.5;
    const auto transform = FinderGeometry::measure(bits, f).transform(dimension);
    if (!transform) {
        return false;
    }
    const bool row = alternatesEvenly(bits, transform->map(7.5, 6.5), transform->map(far, 6.5), expected);
    return row || alternatesEvenly(bits, transform->map(6.5, 7.5), transform->map(6.5, far), expected);
}

namespace {

// The share of the timing patterns' modules (row and column 6 between the separators) that alternate as
// they should where the transform puts them.
double timingAgreement(const BitImage& bits, const PerspectiveTransform& t, int dimension) {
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

int SymbolSampler::estimateDimension(const BitImage& bits, const FinderTriple& f) {
    const FinderGeometry geometry = FinderGeometry::measure(bits, f);
    const double modules = (geometry.modulesAlongTop() + geometry.modulesAlongLeft()) / 2 + 7;
    const int estimate = static_cast<int>(std::lround((modules - 17) / 4));
    // How well the timing patterns of a version fall on the picture under the finders' perspective.
    const auto agreement = [&](int v) {
        const auto t = geometry.transform(4 * v + 17);
        return t ? timingAgreement(bits, *t, 4 * v + 17) : 0.0;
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
    int best = 0;
    double sumX = 0;
    double sumY = 0;
    int ties = 0;
    for (double dy = -reach; dy <= reach; dy += step) {
        for (double dx = -reach; dx <= reach; dx += step) {
            const double cx = p.x + dx;
            const double cy = p.y + dy;
            // A place stops counting as soon as it can no longer reach the best so far.
            const int allowed = kTemplateCells - std::max(best, minMatches);
            int misses = 0;
            for (const Cell& cell : cells) {
                misses += bits.darkAtPoint(cx + cell.dx, cy + cell.dy) != cell.dark ? 1 : 0;
                if (misses > allowed) {
                    break;
                }
            }
            if (misses > allowed) {
                continue;
            }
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

} // namespace kodeon
