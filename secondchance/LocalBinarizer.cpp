#include "secondchance/LocalBinarizer.h"

#include <algorithm>
#include <vector>

namespace kodeon {

namespace {

// The pixel loops are built for the processor's widest vectors where it has AVX2, chosen when the
// program loads; the plain build runs everywhere else.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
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
KODEON_VECTOR_CLONES void accumulateRow(const std::uint8_t* row, int width, std::uint16_t* sum, std::uint8_t* lo,
                                        std::uint8_t* hi) {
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

} // namespace

BitImage LocalBinarizer::greyFromFrame(const std::uint8_t* frame, int width, int height) {
    BitImage grey(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        greyRow(frame + static_cast<std::size_t>(height - 1 - y) * rowBytes, grey.row(y), width);
    }
    return grey;
}

BitImage LocalBinarizer::binarize(const BitImage& grey) {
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
    // Neighbourhood statistics by separable passes: rows first, then columns.
    constexpr int r = kReach / 2;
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
            // A flat neighbourhood: threshold 0, nothing is darker than it.
            threshold[static_cast<std::size_t>(by) * bw + bx] =
                hi - lo < kMinContrast ? 0 : s / (16 * (b - a + 1));
        }
    }

    // Each block row's thresholds spread over its pixels, then one comparison per pixel.
    std::vector<std::uint8_t> level(w);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock;
            const int x1 = std::min(x0 + kBlock, grey.width);
            const int t = threshold[static_cast<std::size_t>(by) * bw + bx];
            std::fill(level.begin() + x0, level.begin() + x1, static_cast<std::uint8_t>(std::clamp(t, 0, 255)));
        }
        const int y1 = std::min((by + 1) * kBlock, grey.height);
        for (int y = by * kBlock; y < y1; ++y) {
            thresholdRow(grey.row(y), level.data(), bits.row(y), grey.width);
        }
    }
    return bits;
}

} // namespace kodeon
