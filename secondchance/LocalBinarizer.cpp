#include "secondchance/LocalBinarizer.h"

#include <algorithm>
#include <vector>

namespace kodeon {

BitImage LocalBinarizer::greyFromFrame(const std::uint8_t* frame, int width, int height) {
    BitImage grey(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = frame + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        std::uint8_t* out = grey.row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned b = in[3 * x];
            const unsigned g = in[3 * x + 1];
            const unsigned r = in[3 * x + 2];
            out[x] = static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
        }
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

    for (int by = 0; by < bh; ++by) {
        const int y0 = by * kBlock;
        const int y1 = std::min(y0 + kBlock, grey.height);
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock;
            const int x1 = std::min(x0 + kBlock, grey.width);
            int sum = 0;
            int lo = 255;
            int hi = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* row = grey.row(y);
                for (int x = x0; x < x1; ++x) {
                    const int v = row[x];
                    sum += v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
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

    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* in = grey.row(y);
        std::uint8_t* out = bits.row(y);
        const int* t = threshold.data() + static_cast<std::size_t>(y / kBlock) * bw;
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock;
            const int x1 = std::min(x0 + kBlock, grey.width);
            const int level = t[bx];
            for (int x = x0; x < x1; ++x) {
                out[x] = in[x] < level ? 1 : 0;
            }
        }
    }
    return bits;
}

} // namespace kodeon
