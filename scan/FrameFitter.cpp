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
using Spread = FrameFitter::Spread;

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

// Fitted rows [ty, ty + k) from one picture row, each picture pixel k frame pixels wide.
template <PixelLayout L>
void enlargeRow(const unsigned char* row, int k, int ty, const FitRect& to, unsigned char* frame) {
    constexpr int kChannels = FrameFitter::bytesPerPixel(L);
    unsigned char* first = frameRow(frame, to, ty);
    if (L == PixelLayout::Bgr && k == 1) {
        std::memcpy(first, row, static_cast<std::size_t>(to.width) * 3);
        return;
    }
    unsigned char* out = first;
    for (int tx = 0; tx < to.width; ++tx, out += 3) {
        const auto rgb = readRgb<L>(row + static_cast<std::size_t>(tx / k) * kChannels);
        out[0] = static_cast<unsigned char>(rgb[2]);
        out[1] = static_cast<unsigned char>(rgb[1]);
        out[2] = static_cast<unsigned char>(rgb[0]);
    }
    for (int dy = 1; dy < k; ++dy) {
        std::memcpy(frameRow(frame, to, ty + dy), first, static_cast<std::size_t>(to.width) * 3);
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

// Runs f.template operator()<L>() for the layout's L, so that the per-pixel loops are compiled once per
// layout.
template <typename F> void withLayout(PixelLayout layout, F&& f) {
    switch (layout) {
    case PixelLayout::Grey:
        return f.template operator()<PixelLayout::Grey>();
    case PixelLayout::GreyAlpha:
        return f.template operator()<PixelLayout::GreyAlpha>();
    case PixelLayout::Rgb:
        return f.template operator()<PixelLayout::Rgb>();
    case PixelLayout::Rgba:
        return f.template operator()<PixelLayout::Rgba>();
    case PixelLayout::Bgr:
        return f.template operator()<PixelLayout::Bgr>();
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
    // One row at a time: a large picture is never held converted whole.
    converted_.resize(static_cast<std::size_t>(picture.width) * 3);
    begin(picture.width, picture.height, PixelLayout::Bgr, frame);
    for (int y = 0; y < picture.height; ++y) {
        convertRow(picture, y, converted_.data());
        addRow(converted_.data());
    }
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
    if (pixels == nullptr) {
        begin(0, 0, layout, frame);
        return;
    }
    begin(width, height, layout, frame);
    for (int y = 0; y < height; ++y) {
        addRow(pixels + static_cast<std::size_t>(y) * stride);
    }
}

void FrameFitter::begin(int width, int height, PixelLayout layout, unsigned char* frame) {
    frame_ = frame;
    to_ = fit(width, height);
    rowsSeen_ = 0;
    width_ = to_.width == 0 ? 0 : width;
    height_ = to_.width == 0 ? 0 : height;
    layout_ = layout;
    if (to_.width != kWidth || to_.height != kHeight) {
        std::memset(frame, 255, kBytes); // the margins (or the whole frame when there is no picture)
    }
    shrinking_ = width_ > kWidth || height_ > kHeight;
    if (shrinking_) {
        across_ = spreads(width_, to_.width);
        down_ = spreads(height_, to_.height);
        sums_.assign(static_cast<std::size_t>(to_.width) * 3 * static_cast<std::size_t>(to_.height), 0);
        rowSum_.resize(static_cast<std::size_t>(to_.width) * 3);
    }
}

void FrameFitter::addRow(const unsigned char* row) {
    if (row == nullptr || rowsSeen_ >= height_) {
        return;
    }
    const int y = rowsSeen_++;
    if (!shrinking_) {
        const int k = to_.width / width_;
        withLayout(layout_, [&]<PixelLayout L>() { enlargeRow<L>(row, k, y * k, to_, frame_); });
        return;
    }
    std::fill(rowSum_.begin(), rowSum_.end(), 0);
    withLayout(layout_, [&]<PixelLayout L>() { sumRow<L>(row, width_, across_, rowSum_); });
    const std::size_t fittedRow = static_cast<std::size_t>(to_.width) * 3;
    const Spread& s = down_[static_cast<std::size_t>(y)];
    std::uint64_t* target = sums_.data() + static_cast<std::size_t>(s.first) * fittedRow;
    for (std::size_t i = 0; i < fittedRow; ++i) {
        target[i] += rowSum_[i] * s.weight;
    }
    if (s.overflow != 0) {
        for (std::size_t i = 0; i < fittedRow; ++i) {
            target[fittedRow + i] += rowSum_[i] * s.overflow;
        }
    }
    if (rowsSeen_ == height_) {
        finishShrink();
    }
}

void FrameFitter::finishShrink() {
    const std::size_t fittedRow = static_cast<std::size_t>(to_.width) * 3;
    const std::uint64_t total = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    for (int ty = 0; ty < to_.height; ++ty) {
        const std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(ty) * fittedRow;
        unsigned char* out = frameRow(frame_, to_, ty);
        for (int tx = 0; tx < to_.width; ++tx, sum += 3, out += 3) {
            out[0] = static_cast<unsigned char>((sum[2] + total / 2) / total);
            out[1] = static_cast<unsigned char>((sum[1] + total / 2) / total);
            out[2] = static_cast<unsigned char>((sum[0] + total / 2) / total);
        }
    }
}

} // namespace kodeon
