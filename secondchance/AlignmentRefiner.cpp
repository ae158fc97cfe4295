#include "secondchance/AlignmentRefiner.h"

#include "decode/QRlocatSignInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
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

// The template's cells as offsets from its centre, the ring's (light) first, for module steps (ex, ey)
// across and (fx, fy) down.
struct Cell {
    double dx, dy;
    std::uint8_t dark;
};
using Template = std::array<Cell, kTemplateCells>;

Template templateCells(double ex, double ey, double fx, double fy) {
    Template cells{};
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
    return cells;
}

// columns[place * kTemplateCells + cell]: the pixel column of each cell of each place of a row of places
// (offsets across from x), -1 outside a picture of width columns.
void placeColumns(std::vector<int>& columns, const std::vector<double>& across, double x0,
                  const Template& cells, int width) {
    const std::size_t places = across.size();
    columns.resize(places * kTemplateCells);
    for (std::size_t k = 0; k < places; ++k) {
        const double cx = x0 + across[k];
        for (int c = 0; c < kTemplateCells; ++c) {
            const double x = cx + cells[static_cast<std::size_t>(c)].dx;
            columns[k * kTemplateCells + static_cast<std::size_t>(c)] =
                x >= 0 && x < width ? static_cast<int>(x) : -1;
        }
    }
}

// The cells of one place whose colour differs from the template's (outside the picture counts as light):
// the first sure cells in any case, then until more than allowed differ.
inline int missesAt(const std::array<const std::uint8_t*, kTemplateCells>& rows, const int* column,
                    const Template& cells, int allowed, int sure) {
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
    return misses;
}

} // namespace

std::optional<PointF> AlignmentRefiner::findAlignment(const BitImage& bits, const PerspectiveTransform& t,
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
    const Template cells = templateCells(ex, ey, fx, fy);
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
    placeColumns(columns, across, p.x, cells, bits.width);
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
            const int misses = missesAt(rows, column, cells, allowed, sure);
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

std::optional<PerspectiveTransform> AlignmentRefiner::refine(const BitImage& bits,
                                                             const FinderGeometry& geometry, int dimension) {
    if (dimension < 21) {
        return std::nullopt;
    }
    const FinderTriple& f = geometry.triple();
    const double far = dimension - 3.5;
    std::vector<PerspectiveTransform::Pair> pairs = {
        {{3.5, 3.5}, f.tl.centre}, {{far, 3.5}, f.tr.centre}, {{3.5, far}, f.bl.centre}};
    // The fourth point from the perspective the finders' widths show (affine where they show none).
    std::optional<PerspectiveTransform> transform = geometry.transform(dimension);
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

} // namespace kodeon
