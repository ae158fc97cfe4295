#include "scan/FrameFitter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kodeon {

namespace {

// c over white with coverage a (both 0..255), rounded.
inline unsigned overWhite(unsigned c, unsigned a) {
    return (c * a + 255u * (255u - a) + 127u) / 255u;
}

// Red, green and blue of one picture pixel, alpha already composited on white.
template <PixelLayout L> inline std::array<unsigned, 3> readRgb(const unsigned char* p) {
    if constexpr (L == PixelLayout::Grey) {
        return {p[0], p[0], p[0]};
    } else if constexpr (L == PixelLayout::GreyAlpha) {
        const unsigned v = overWhite(p[0], p[1]);
        return {v, v, v};
    } else if constexpr (L == PixelLayout::Rgb) {
        return {p[0], p[1], p[2]};
    } else if constexpr (L == PixelLayout::Bgr) {
        return {p[2], p[1], p[0]};
    } else {
        return {overWhite(p[0], p[3]), overWhite(p[1], p[3]), overWhite(p[2], p[3])};
    }
}

// How one picture pixel along an axis spreads over the fitted pixels when shrinking from `from` to
// `to` pixels (to <= from). Measured in units of 1 / (from * to): picture pixel i spans
// [i * to, (i + 1) * to) and fitted pixel j spans [j * from, (j + 1) * from), so every fitted pixel
// gathers a weight of exactly `from`. A picture pixel overlaps at most two fitted pixels.
struct Spread {
    int first;         // first fitted pixel it overlaps
    unsigned weight;   // its weight there
    unsigned overflow; // its weight in the fitted pixel after `first` (0 when it does not reach it)
};

std::vector<Spread> spreads(int from, int to) {
    std::vector<Spread> out(static_cast<std::size_t>(from));
    for (int i = 0; i < from; ++i) {
        const std::int64_t start = static_cast<std::int64_t>(i) * to;
        const std::int64_t end = start + to;
        const std::int64_t first = start / from;
        const std::int64_t boundary = (first + 1) * from;
        Spread& s = out[static_cast<std::size_t>(i)];
        s.first = static_cast<int>(first);
        if (end <= boundary) {
            s.weight = static_cast<unsigned>(to);
            s.overflow = 0;
        } else {
            s.weight = static_cast<unsigned>(boundary - start);
            s.overflow = static_cast<unsigned>(end - boundary);
        }
    }
    return out;
}

// Start of fitted row ty (counted from the top of the fitted picture) in the bottom-up frame.
inline unsigned char* frameRow(unsigned char* frame, const FitRect& to, int ty) {
    return frame + (static_cast<std::size_t>(FrameFitter::kHeight - 1 - (to.top + ty)) * FrameFitter::kWidth +
                    static_cast<std::size_t>(to.left)) *
                       3;
}

template <PixelLayout L>
void enlarge(const unsigned char* pixels, int width, std::size_t stride, const FitRect& to,
             unsigned char* frame) {
    constexpr int kChannels = FrameFitter::bytesPerPixel(L);
    const int k = to.width / width;
    for (int ty = 0; ty < to.height; ++ty) {
        const unsigned char* row = pixels + static_cast<std::size_t>(ty / k) * stride;
        unsigned char* out = frameRow(frame, to, ty);
        if (L == PixelLayout::Bgr && k == 1) {
            std::memcpy(out, row, static_cast<std::size_t>(to.width) * 3);
            continue;
        }
        for (int tx = 0; tx < to.width; ++tx, out += 3) {
            const auto rgb = readRgb<L>(row + static_cast<std::size_t>(tx / k) * kChannels);
            out[0] = static_cast<unsigned char>(rgb[2]);
            out[1] = static_cast<unsigned char>(rgb[1]);
            out[2] = static_cast<unsigned char>(rgb[0]);
        }
    }
}

template <PixelLayout L>
void sumRow(const unsigned char* row, int width, const std::vector<Spread>& across,
            std::vector<std::uint64_t>& rowSum) {
    constexpr int kChannels = FrameFitter::bytesPerPixel(L);
    for (int x = 0; x < width; ++x) {
        const auto rgb = readRgb<L>(row + static_cast<std::size_t>(x) * kChannels);
        const Spread& s = across[static_cast<std::size_t>(x)];
        std::uint64_t* cell = rowSum.data() + static_cast<std::size_t>(s.first) * 3;
        for (int c = 0; c < 3; ++c) {
            cell[c] += static_cast<std::uint64_t>(rgb[c]) * s.weight;
        }
        if (s.overflow != 0) {
            for (int c = 0; c < 3; ++c) {
                cell[3 + c] += static_cast<std::uint64_t>(rgb[c]) * s.overflow;
            }
        }
    }
}

// BT.601 limited range in 8-bit fixed point (298/256 = 255/219, 409/256 = 1.596, ...), from tables:
// per pixel three additions and four look-ups.
struct YuvTables {
    int luma[256];             // 298 (Y - 16) + 128
    int redV[256];             // 409 (Cr - 128)
    int greenU[256];           // -100 (Cb - 128)
    int greenV[256];           // -208 (Cr - 128)
    int blueU[256];            // 516 (Cb - 128)
    unsigned char clamp[1024]; // (sum >> 8) clamped to 0..255, at index (sum >> 8) + kClampOffset
};
constexpr int kClampOffset = 384; // the sums' range after >> 8 is -171..481

constexpr YuvTables makeYuvTables() {
    YuvTables t{};
    for (int v = 0; v < 256; ++v) {
        t.luma[v] = 298 * (v - 16) + 128;
        t.redV[v] = 409 * (v - 128);
        t.greenU[v] = -100 * (v - 128);
        t.greenV[v] = -208 * (v - 128);
        t.blueU[v] = 516 * (v - 128);
    }
    for (int i = 0; i < 1024; ++i) {
        const int v = i - kClampOffset;
        t.clamp[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
}
constexpr YuvTables kYuv = makeYuvTables();

// Two pixels that share their chroma samples, written blue, green, red; the second only when `both`.
inline void pairToBgr(unsigned y0, unsigned y1, unsigned cb, unsigned cr, unsigned char* out, bool both) {
    const int r = kYuv.redV[cr];
    const int g = kYuv.greenU[cb] + kYuv.greenV[cr];
    const int b = kYuv.blueU[cb];
    const unsigned char* clamp = kYuv.clamp + kClampOffset;
    int c = kYuv.luma[y0];
    out[0] = clamp[(c + b) >> 8];
    out[1] = clamp[(c + g) >> 8];
    out[2] = clamp[(c + r) >> 8];
    if (both) {
        c = kYuv.luma[y1];
        out[3] = clamp[(c + b) >> 8];
        out[4] = clamp[(c + g) >> 8];
        out[5] = clamp[(c + r) >> 8];
    }
}

// One picture row (top-down index y) of a Y'CbCr picture into `out` as BGR.
void convertRow(const YuvPicture& p, int y, unsigned char* out) {
    const int pairs = p.width / 2;
    const bool odd = (p.width & 1) != 0;
    switch (p.layout) {
    case YuvPicture::Layout::I420: {
        const unsigned char* luma = p.planes[0] + static_cast<std::size_t>(y) * p.strides[0];
        const unsigned char* cb = p.planes[1] + static_cast<std::size_t>(y / 2) * p.strides[1];
        const unsigned char* cr = p.planes[2] + static_cast<std::size_t>(y / 2) * p.strides[2];
        for (int i = 0; i < pairs; ++i, luma += 2, out += 6) {
            pairToBgr(luma[0], luma[1], cb[i], cr[i], out, true);
        }
        if (odd) {
            pairToBgr(luma[0], 0, cb[pairs], cr[pairs], out, false);
        }
        break;
    }
    case YuvPicture::Layout::NV12: {
        const unsigned char* luma = p.planes[0] + static_cast<std::size_t>(y) * p.strides[0];
        const unsigned char* chroma = p.planes[1] + static_cast<std::size_t>(y / 2) * p.strides[1];
        for (int i = 0; i < pairs; ++i, luma += 2, chroma += 2, out += 6) {
            pairToBgr(luma[0], luma[1], chroma[0], chroma[1], out, true);
        }
        if (odd) {
            pairToBgr(luma[0], 0, chroma[0], chroma[1], out, false);
        }
        break;
    }
    case YuvPicture::Layout::YUY2: {
        const unsigned char* row = p.planes[0] + static_cast<std::size_t>(y) * p.strides[0];
        for (int i = 0; i < pairs; ++i, row += 4, out += 6) {
            pairToBgr(row[0], row[2], row[1], row[3], out, true);
        }
        if (odd) {
            pairToBgr(row[0], 0, row[1], row[3], out, false);
        }
        break;
    }
    }
}

} // namespace

void FrameFitter::fitInto(const YuvPicture& picture, unsigned char* frame) {
    if (picture.planes[0] == nullptr || picture.width <= 0 || picture.height <= 0) {
        fitInto(nullptr, 0, 0, 0, PixelLayout::Bgr, frame);
        return;
    }
    if (picture.width == kWidth && picture.height == kHeight) {
        for (int y = 0; y < kHeight; ++y) {
            convertRow(picture, y, frame + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 3);
        }
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    converted_.resize(stride * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        convertRow(picture, y, converted_.data() + static_cast<std::size_t>(y) * stride);
    }
    fitInto(converted_.data(), picture.width, picture.height, stride, PixelLayout::Bgr, frame);
}

FitRect FrameFitter::fit(int width, int height) {
    FitRect r;
    if (width <= 0 || height <= 0) {
        return r;
    }
    if (width > kWidth || height > kHeight) {
        if (static_cast<std::int64_t>(width) * kHeight >= static_cast<std::int64_t>(height) * kWidth) {
            r.width = kWidth;
            r.height = static_cast<int>(
                std::max<std::int64_t>(1, static_cast<std::int64_t>(height) * kWidth / width));
        } else {
            r.height = kHeight;
            r.width = static_cast<int>(
                std::max<std::int64_t>(1, static_cast<std::int64_t>(width) * kHeight / height));
        }
    } else {
        const int k = std::min(kWidth / width, kHeight / height);
        r.width = width * k;
        r.height = height * k;
    }
    r.left = (kWidth - r.width) / 2;
    r.top = (kHeight - r.height) / 2;
    return r;
}

void FrameFitter::fitInto(const unsigned char* pixels, int width, int height, std::size_t stride,
                          PixelLayout layout, unsigned char* frame) {
    const FitRect to = fit(width, height);
    if (pixels == nullptr || to.width == 0 || to.width != kWidth || to.height != kHeight) {
        std::memset(frame, 255, kBytes); // the margins (or the whole frame when there is no picture)
    }
    if (pixels == nullptr || to.width == 0) {
        return;
    }
    if (width > kWidth || height > kHeight) {
        shrink(pixels, width, height, stride, layout, to, frame);
        return;
    }
    switch (layout) {
    case PixelLayout::Grey:
        return enlarge<PixelLayout::Grey>(pixels, width, stride, to, frame);
    case PixelLayout::GreyAlpha:
        return enlarge<PixelLayout::GreyAlpha>(pixels, width, stride, to, frame);
    case PixelLayout::Rgb:
        return enlarge<PixelLayout::Rgb>(pixels, width, stride, to, frame);
    case PixelLayout::Rgba:
        return enlarge<PixelLayout::Rgba>(pixels, width, stride, to, frame);
    case PixelLayout::Bgr:
        return enlarge<PixelLayout::Bgr>(pixels, width, stride, to, frame);
    }
}

void FrameFitter::shrink(const unsigned char* pixels, int width, int height, std::size_t stride,
                         PixelLayout layout, const FitRect& to, unsigned char* frame) {
    const std::vector<Spread> across = spreads(width, to.width);
    const std::vector<Spread> down = spreads(height, to.height);
    const std::size_t fittedRow = static_cast<std::size_t>(to.width) * 3;
    sums_.assign(fittedRow * static_cast<std::size_t>(to.height), 0);
    rowSum_.resize(fittedRow);
    for (int y = 0; y < height; ++y) {
        std::fill(rowSum_.begin(), rowSum_.end(), 0);
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
        switch (layout) {
        case PixelLayout::Grey:
            sumRow<PixelLayout::Grey>(row, width, across, rowSum_);
            break;
        case PixelLayout::GreyAlpha:
            sumRow<PixelLayout::GreyAlpha>(row, width, across, rowSum_);
            break;
        case PixelLayout::Rgb:
            sumRow<PixelLayout::Rgb>(row, width, across, rowSum_);
            break;
        case PixelLayout::Rgba:
            sumRow<PixelLayout::Rgba>(row, width, across, rowSum_);
            break;
        case PixelLayout::Bgr:
            sumRow<PixelLayout::Bgr>(row, width, across, rowSum_);
            break;
        }
        const Spread& s = down[static_cast<std::size_t>(y)];
        std::uint64_t* target = sums_.data() + static_cast<std::size_t>(s.first) * fittedRow;
        for (std::size_t i = 0; i < fittedRow; ++i) {
            target[i] += rowSum_[i] * s.weight;
        }
        if (s.overflow != 0) {
            for (std::size_t i = 0; i < fittedRow; ++i) {
                target[fittedRow + i] += rowSum_[i] * s.overflow;
            }
        }
    }
    const std::uint64_t total = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    for (int ty = 0; ty < to.height; ++ty) {
        const std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(ty) * fittedRow;
        unsigned char* out = frameRow(frame, to, ty);
        for (int tx = 0; tx < to.width; ++tx, sum += 3, out += 3) {
            out[0] = static_cast<unsigned char>((sum[2] + total / 2) / total);
            out[1] = static_cast<unsigned char>((sum[1] + total / 2) / total);
            out[2] = static_cast<unsigned char>((sum[0] + total / 2) / total);
        }
    }
}

} // namespace kodeon
