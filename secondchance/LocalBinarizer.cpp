#include "secondchance/LocalBinarizer.h"

#include <algorithm>
#include <vector>

namespace kodeon {

namespace {

// The pixel loops are built for the processor's widest vectors where it has AVX2, chosen when the
// program loads; the plain build runs everywhere else. Not in a ThreadSanitizer build: the choice is made by
// a resolver that runs while the program is being loaded, before the sanitizer's runtime is ready, and an
// instrumented resolver crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KODEON_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KODEON_VECTOR_CLONES
#endif

KODEON_VECTOR_CLONES void greyRow(const std::uint8_t* in, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        const unsigned b = in[3 * x];
        const unsigned g = in[3 * x + 1];
        const unsigned r = in[3 * x + 2];
        out[x] = static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
    }
}

// Adds one row into the per-column sums, minima and maxima of a block row.
KODEON_VECTOR_CLONES void accumulateRow(const std::uint8_t* row, int width, std::uint16_t* sum,
                                        std::uint8_t* lo, std::uint8_t* hi) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t v = row[x];
        sum[x] = static_cast<std::uint16_t>(sum[x] + v);
        lo[x] = v < lo[x] ? v : lo[x];
        hi[x] = v > hi[x] ? v : hi[x];
    }
}

KODEON_VECTOR_CLONES void thresholdRow(const std::uint8_t* in, const std::uint8_t* level, std::uint8_t* out,
                                       int width) {
    for (int x = 0; x < width; ++x) {
        out[x] = in[x] < level[x] ? 1 : 0;
    }
}

// For every block, the mean of the block means within reach x reach blocks around it (separable passes:
// rows first, then columns), or -1 where the darkest and lightest pixels there differ by less than
// kMinContrast.
std::vector<int> neighbourhoodThresholds(const std::vector<int>& mean, const std::vector<std::uint8_t>& low,
                                         const std::vector<std::uint8_t>& high, int bw, int bh, int reach) {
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
                hi - lo < LocalBinarizer::kMinContrast ? -1 : s / (16 * (b - a + 1));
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

} // namespace

BitImage LocalBinarizer::greyFromFrame(const std::uint8_t* frame, int width, int height) {
    BitImage grey(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        greyRow(frame + static_cast<std::size_t>(height - 1 - y) * rowBytes, grey.row(y), width);
    }
    return grey;
}

BitImage LocalBinarizer::binarize(const BitImage& grey, int reach) {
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
            accumulateRow(grey.row(y), grey.width, colSum.data(), colLow.data(), colHigh.data());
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
            mean[k] = sum / ((y1 - y0) * (x1 - x0));
            low[k] = static_cast<std::uint8_t>(lo);
            high[k] = static_cast<std::uint8_t>(hi);
        }
    }
    // The neighbourhood thresholds, widest last; each block takes the narrowest that is not flat. The wider
    // neighbourhoods are 5 x 5 groups of 3 x 3 and 9 x 9 blocks, so every pass costs the same.
    std::vector<int> threshold = neighbourhoodThresholds(mean, low, high, bw, bh, reach);
    BlockGrid grid{std::move(mean), std::move(low), std::move(high), bw, bh};
    int scale = 1;
    for (int level = 1; level < kLevels; ++level) {
        grid = coarser(grid);
        scale *= 3;
        const std::vector<int> wider =
            neighbourhoodThresholds(grid.mean, grid.low, grid.high, grid.bw, grid.bh, kReach);
        for (int by = 0; by < bh; ++by) {
            for (int bx = 0; bx < bw; ++bx) {
                int& t = threshold[static_cast<std::size_t>(by) * bw + bx];
                if (t < 0) {
                    t = wider[static_cast<std::size_t>(by / scale) * grid.bw + bx / scale];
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
            thresholdRow(grey.row(y), level.data(), bits.row(y), grey.width);
        }
    }
    return bits;
}

} // namespace kodeon
