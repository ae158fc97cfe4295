#include "tests/secondchance/PlainReference.h"

#include "secondchance/LocalBinarizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kodeon::test {

namespace {

// For every block, the mean of the block means within reach x reach blocks around it (separable passes:
// rows first, then columns), or -1 where the darkest and lightest pixels there differ by less than
// kMinContrast.
std::vector<int> neighbourhoodThresholds(const std::vector<int>& mean, const std::vector<std::uint8_t>& low,
                                         const std::vector<std::uint8_t>& high, int bw, int bh, int reach,
                                         int minContrast) {
    const int r = reach / 2;
    const std::size_t blocks = mean.size();
    std::vector<int> rowSum(blocks);
    std::vector<std::uint8_t> rowLow(blocks);
    std::vector<std::uint8_t> rowHigh(blocks);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int a = std::max(0, bx - r);
            const int b = std::min(bw - 1, bx + r);
            int s = 0;
            int lo = 255;
            int hi = 0;
            for (int k = a; k <= b; ++k) {
                const std::size_t i = static_cast<std::size_t>(by) * bw + k;
                s += mean[i];
                lo = std::min<int>(lo, low[i]);
                hi = std::max<int>(hi, high[i]);
            }
            const std::size_t o = static_cast<std::size_t>(by) * bw + bx;
            rowSum[o] = s * 16 / (b - a + 1); // mean in 1/16 grey levels
            rowLow[o] = static_cast<std::uint8_t>(lo);
            rowHigh[o] = static_cast<std::uint8_t>(hi);
        }
    }
    std::vector<int> threshold(blocks);
    for (int by = 0; by < bh; ++by) {
        const int a = std::max(0, by - r);
        const int b = std::min(bh - 1, by + r);
        for (int bx = 0; bx < bw; ++bx) {
            int s = 0;
            int lo = 255;
            int hi = 0;
            for (int k = a; k <= b; ++k) {
                const std::size_t i = static_cast<std::size_t>(k) * bw + bx;
                s += rowSum[i];
                lo = std::min<int>(lo, rowLow[i]);
                hi = std::max<int>(hi, rowHigh[i]);
            }
            threshold[static_cast<std::size_t>(by) * bw + bx] =
                hi - lo < minContrast ? -1 : s / (b - a + 1) / 16;
        }
    }
    return threshold;
}

struct BlockGrid {
    std::vector<int> mean;
    std::vector<std::uint8_t> low;
    std::vector<std::uint8_t> high;
    int bw = 0;
    int bh = 0;
};

// Groups of 3 x 3 blocks as one block: their mean, darkest and lightest.
BlockGrid coarser(const BlockGrid& g) {
    BlockGrid c;
    c.bw = (g.bw + 2) / 3;
    c.bh = (g.bh + 2) / 3;
    const std::size_t n = static_cast<std::size_t>(c.bw) * static_cast<std::size_t>(c.bh);
    c.mean.assign(n, 0);
    c.low.assign(n, 255);
    c.high.assign(n, 0);
    std::vector<int> count(n, 0);
    for (int by = 0; by < g.bh; ++by) {
        for (int bx = 0; bx < g.bw; ++bx) {
            const std::size_t i = static_cast<std::size_t>(by) * g.bw + bx;
            const std::size_t o = static_cast<std::size_t>(by / 3) * c.bw + bx / 3;
            c.mean[o] += g.mean[i];
            ++count[o];
            c.low[o] = std::min(c.low[o], g.low[i]);
            c.high[o] = std::max(c.high[o], g.high[i]);
        }
    }
    for (std::size_t o = 0; o < n; ++o) {
        c.mean[o] /= std::max(1, count[o]);
    }
    return c;
}

// Solves the 8 x 8 system a x = b in place by Gaussian elimination with partial pivoting.
bool solve(std::array<std::array<double, 9>, 8>& m, std::array<double, 8>& x) {
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) {
                pivot = r;
            }
        }
        if (std::abs(m[pivot][col]) < 1e-12) {
            return false;
        }
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col) {
                continue;
            }
            const double f = m[r][col] / m[col][col];
            if (f == 0) {
                continue;
            }
            for (int c = col; c < 9; ++c) {
                m[r][c] -= f * m[col][c];
            }
        }
    }
    for (int r = 0; r < 8; ++r) {
        x[r] = m[r][8] / m[r][r];
        if (!std::isfinite(x[r])) {
            return false;
        }
    }
    return true;
}

} // namespace

BitImage PlainReference::grey(const std::uint8_t* frame, int width, int height) {
    BitImage grey(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = frame + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
            grey.row(y)[x] = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8);
        }
    }
    return grey;
}

namespace {

// Each block's range between its darkest and lightest pixel; the range at rank n / 10 in ascending order,
// over every step-th row of blocks.
int tenthRange(const BitImage& grey, int step = 1) {
    constexpr int kBlock = LocalBinarizer::kBlock;
    std::vector<int> ranges;
    for (int y0 = 0; y0 < grey.height; y0 += step * kBlock) {
        for (int x0 = 0; x0 < grey.width; x0 += kBlock) {
            int lo = 255;
            int hi = 0;
            for (int y = y0; y < std::min(y0 + kBlock, grey.height); ++y) {
                for (int x = x0; x < std::min(x0 + kBlock, grey.width); ++x) {
                    lo = std::min<int>(lo, grey.at(x, y));
                    hi = std::max<int>(hi, grey.at(x, y));
                }
            }
            ranges.push_back(hi - lo);
        }
    }
    if (ranges.empty()) {
        return 0;
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges[ranges.size() / 10];
}

BitImage smoothed(const BitImage& grey);

// Whether a picture is noisy: a tenth of its blocks span kQuietRange to kMaxNoiseRange, and smoothing at
// least halves that on every kSampleStep-th row of blocks.
bool noisy(const BitImage& grey) {
    const int raw = tenthRange(grey);
    constexpr int step = LocalBinarizer::kSampleStep;
    return raw >= LocalBinarizer::kQuietRange && raw <= LocalBinarizer::kMaxNoiseRange &&
           2 * tenthRange(smoothed(grey), step) <= tenthRange(grey, step);
}

// The 1-2-1 by 1-2-1 weighted mean of each pixel's 3 x 3 neighbourhood (the picture's edges repeated).
BitImage smoothed(const BitImage& grey) {
    BitImage out(grey.width, grey.height);
    constexpr int kWeight[3] = {1, 2, 1};
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            int sum = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const int px = std::clamp(x + i, 0, grey.width - 1);
                    const int py = std::clamp(y + j, 0, grey.height - 1);
                    sum += kWeight[i + 1] * kWeight[j + 1] * grey.at(px, py);
                }
            }
            out.row(y)[x] = static_cast<std::uint8_t>((sum + 8) >> 4);
        }
    }
    return out;
}

BitImage binarizeWith(const BitImage& grey, int reach, int minContrast) {
    constexpr int kBlock = LocalBinarizer::kBlock;
    constexpr int kReach = LocalBinarizer::kReach;
    constexpr int kLevels = LocalBinarizer::kLevels;
    BitImage bits(grey.width, grey.height);
    if (grey.width <= 0 || grey.height <= 0) {
        return bits;
    }
    const int bw = (grey.width + kBlock - 1) / kBlock;
    const int bh = (grey.height + kBlock - 1) / kBlock;
    const std::size_t blocks = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
    std::vector<int> mean(blocks);
    std::vector<std::uint8_t> low(blocks);
    std::vector<std::uint8_t> high(blocks);

    const std::size_t w = static_cast<std::size_t>(grey.width);
    std::vector<std::uint16_t> colSum(w);
    std::vector<std::uint8_t> colLow(w);
    std::vector<std::uint8_t> colHigh(w);
    for (int by = 0; by < bh; ++by) {
        const int y0 = by * kBlock;
        const int y1 = std::min(y0 + kBlock, grey.height);
        std::fill(colSum.begin(), colSum.end(), std::uint16_t{0});
        std::fill(colLow.begin(), colLow.end(), std::uint8_t{255});
        std::fill(colHigh.begin(), colHigh.end(), std::uint8_t{0});
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < grey.width; ++x) {
                const std::uint8_t v = grey.at(x, y);
                colSum[static_cast<std::size_t>(x)] =
                    static_cast<std::uint16_t>(colSum[static_cast<std::size_t>(x)] + v);
                colLow[static_cast<std::size_t>(x)] = std::min(colLow[static_cast<std::size_t>(x)], v);
                colHigh[static_cast<std::size_t>(x)] = std::max(colHigh[static_cast<std::size_t>(x)], v);
            }
        }
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock;
            const int x1 = std::min(x0 + kBlock, grey.width);
            int sum = 0;
            int lo = 255;
            int hi = 0;
            for (int x = x0; x < x1; ++x) {
                sum += colSum[static_cast<std::size_t>(x)];
                lo = std::min<int>(lo, colLow[static_cast<std::size_t>(x)]);
                hi = std::max<int>(hi, colHigh[static_cast<std::size_t>(x)]);
            }
            const std::size_t k = static_cast<std::size_t>(by) * bw + bx;
            const int count = (y1 - y0) * (x1 - x0);
            mean[k] = count == kBlock * kBlock ? sum / (kBlock * kBlock) : sum / count;
            low[k] = static_cast<std::uint8_t>(lo);
            high[k] = static_cast<std::uint8_t>(hi);
        }
    }
    // The neighbourhood thresholds, widest last; each block takes the narrowest that is not flat. The wider
    // neighbourhoods are 5 x 5 groups of 3 x 3 and 9 x 9 blocks, so every pass costs the same.
    std::vector<int> threshold = neighbourhoodThresholds(mean, low, high, bw, bh, reach, minContrast);
    BlockGrid grid{std::move(mean), std::move(low), std::move(high), bw, bh};
    int scale = 1;
    bool anyFlat = std::any_of(threshold.begin(), threshold.end(), [](int t) { return t < 0; });
    std::vector<int> column(static_cast<std::size_t>(bw));
    for (int level = 1; level < kLevels && anyFlat; ++level) {
        grid = coarser(grid);
        scale *= 3;
        const std::vector<int> wider =
            neighbourhoodThresholds(grid.mean, grid.low, grid.high, grid.bw, grid.bh, kReach, minContrast);
        for (int bx = 0; bx < bw; ++bx) {
            column[static_cast<std::size_t>(bx)] = bx / scale;
        }
        anyFlat = false;
        for (int by = 0; by < bh; ++by) {
            const int* widerRow = wider.data() + static_cast<std::size_t>(by / scale) * grid.bw;
            int* row = threshold.data() + static_cast<std::size_t>(by) * bw;
            for (int bx = 0; bx < bw; ++bx) {
                if (row[bx] < 0) {
                    row[bx] = widerRow[column[static_cast<std::size_t>(bx)]];
                    anyFlat = anyFlat || row[bx] < 0;
                }
            }
        }
    }

    // Each block row's thresholds spread over its pixels, then one comparison per pixel.
    std::vector<std::uint8_t> level(w);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock;
            const int x1 = std::min(x0 + kBlock, grey.width);
            const int t = threshold[static_cast<std::size_t>(by) * bw + bx]; // -1: flat at every reach
            std::fill(level.begin() + x0, level.begin() + x1,
                      static_cast<std::uint8_t>(std::clamp(t, 0, 255)));
        }
        const int y1 = std::min((by + 1) * kBlock, grey.height);
        for (int y = by * kBlock; y < y1; ++y) {
            for (int x = 0; x < grey.width; ++x) {
                bits.row(y)[x] = grey.at(x, y) < level[static_cast<std::size_t>(x)] ? 1 : 0;
            }
        }
    }
    return bits;
}

} // namespace

BitImage PlainReference::binarize(const BitImage& grey, int reach) {
    if (noisy(grey)) {
        return binarizeWith(
            grey, reach,
            std::max(LocalBinarizer::kMinContrast, tenthRange(grey) * LocalBinarizer::kFloorPerNoise / 16));
    }
    return binarizeWith(grey, reach, LocalBinarizer::kMinContrast);
}

std::optional<BitImage> PlainReference::binarizeSmoothed(const BitImage& grey, int reach) {
    if (!noisy(grey) || tenthRange(grey) < LocalBinarizer::kNoisyRange) {
        return std::nullopt;
    }
    const BitImage smooth = smoothed(grey);
    return binarizeWith(
        smooth, reach,
        std::max(LocalBinarizer::kMinContrast, tenthRange(smooth) * LocalBinarizer::kFloorPerNoise / 16));
}

std::vector<FinderLocator::RowPattern> PlainReference::rowPatterns(const std::uint8_t* row, int width) {
    std::vector<FinderLocator::RowPattern> patterns;
    int x = 0;
    while (x < width && row[x] == 0) {
        ++x;
    }
    std::vector<int> runs; // the runs so far, the first dark
    while (x < width) {
        const bool dark = row[x] != 0;
        int end = x;
        while (end < width && (row[end] != 0) == dark) {
            ++end;
        }
        runs.push_back(end - x);
        x = end;
        if (dark && runs.size() >= 5) {
            const int r[5] = {runs[runs.size() - 5], runs[runs.size() - 4], runs[runs.size() - 3],
                              runs[runs.size() - 2], runs[runs.size() - 1]};
            if (FinderLocator::isFinderRatio(r)) {
                patterns.push_back({end - r[4] - r[3] - r[2] / 2 - 1, r[0] + r[1] + r[2] + r[3] + r[4]});
            }
        }
    }
    return patterns;
}

std::optional<PointF> PlainReference::findAlignment(const BitImage& bits, const PerspectiveTransform& t,
                                                    double u, double v, double radius, double scale,
                                                    int minMatches) {
    constexpr int kTemplateCells = 25;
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
    if (best < minMatches || ties == 0) {
        return std::nullopt;
    }
    return PointF{sumX / ties, sumY / ties};
}

std::optional<std::array<double, 8>> PlainReference::fit(std::span<const PerspectiveTransform::Pair> pairs) {
    using Pair = PerspectiveTransform::Pair;
    if (pairs.size() < 4) {
        return std::nullopt;
    }
    // Normal equations of the linearised problem: for each pair two rows
    // [u v 1 0 0 0 -u x -v x] h = x and [0 0 0 u v 1 -u y -v y] h = y.
    // Symbol coordinates are scaled to about 1 for conditioning.
    double scale = 1;
    for (const Pair& p : pairs) {
        scale = std::max({scale, std::abs(p.symbol.x), std::abs(p.symbol.y)});
    }
    double pscale = 1;
    for (const Pair& p : pairs) {
        pscale = std::max({pscale, std::abs(p.picture.x), std::abs(p.picture.y)});
    }
    std::array<std::array<double, 9>, 8> m{};
    for (const Pair& p : pairs) {
        const double u = p.symbol.x / scale;
        const double v = p.symbol.y / scale;
        const double x = p.picture.x / pscale;
        const double y = p.picture.y / pscale;
        const double rows[2][9] = {{u, v, 1, 0, 0, 0, -u * x, -v * x, x},
                                   {0, 0, 0, u, v, 1, -u * y, -v * y, y}};
        for (const auto& row : rows) {
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < 9; ++j) {
                    m[i][j] += row[i] * row[j];
                }
            }
        }
    }
    std::array<double, 8> h{};
    if (!solve(m, h)) {
        return std::nullopt;
    }
    // Undo the scaling: picture = pscale * H(symbol / scale).
    const std::array<double, 8> coefficients = {h[0] * pscale / scale, h[1] * pscale / scale, h[2] * pscale,
                                                h[3] * pscale / scale, h[4] * pscale / scale, h[5] * pscale,
                                                h[6] / scale,          h[7] / scale};
    return coefficients;
}

} // namespace kodeon::test
