#include "tools/ImageFrame.h"

#include <algorithm>

namespace kodeon {

namespace {

// c over white with coverage a (both 0..255), rounded.
inline unsigned overWhite(unsigned c, unsigned a) {
    return (c * a + 255u * (255u - a) + 127u) / 255u;
}

// Red, green and blue of one picture pixel, alpha already composited on white.
inline std::array<unsigned, 3> readRgb(const unsigned char* p, int channels) {
    switch (channels) {
    case 1:
        return {p[0], p[0], p[0]};
    case 2: {
        const unsigned v = overWhite(p[0], p[1]);
        return {v, v, v};
    }
    case 3:
        return {p[0], p[1], p[2]};
    default:
        return {overWhite(p[0], p[3]), overWhite(p[1], p[3]), overWhite(p[2], p[3])};
    }
}

inline unsigned char clampByte(int v) {
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

// How one picture pixel along an axis spreads over the fitted pixels when shrinking from `from` to
// `to` pixels (to <= from). Measured in units of 1 / (from * to): picture pixel i spans
// [i * to, (i + 1) * to) and fitted pixel j spans [j * from, (j + 1) * from), so every fitted pixel
// gathers a weight of exactly `from`. A picture pixel overlaps at most two fitted pixels.
std::vector<ImageFrame::Spread> spreads(int from, int to) {
    std::vector<ImageFrame::Spread> out(static_cast<std::size_t>(from));
    for (int i = 0; i < from; ++i) {
        const std::int64_t start = static_cast<std::int64_t>(i) * to;
        const std::int64_t end = start + to;
        const std::int64_t first = start / from;
        const std::int64_t boundary = (first + 1) * from;
        ImageFrame::Spread& s = out[static_cast<std::size_t>(i)];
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

} // namespace

ImageFrame::ImageFrame() : frame_(kBytes, 255) {}

FitRect ImageFrame::fit(int width, int height) {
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

void ImageFrame::assign(const unsigned char* pixels, int width, int height, int channels) {
    if (pixels == nullptr) {
        begin(0, 0, 0);
        return;
    }
    begin(width, height, channels);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        row(pixels + stride * y);
    }
}

std::pair<int, int> ImageFrame::neededSize(int width, int height) const {
    if (width > kWidth || height > kHeight) {
        const FitRect r = fit(width, height);
        return {r.width, r.height};
    }
    return {width, height};
}

void ImageFrame::begin(int width, int height, int channels) {
    std::fill(frame_.begin(), frame_.end(), static_cast<unsigned char>(255));
    rowsSeen_ = 0;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        width_ = height_ = channels_ = 0; // rows are ignored: the frame stays white
        return;
    }
    width_ = width;
    height_ = height;
    channels_ = channels;
    to_ = fit(width, height);
    shrinking_ = width > kWidth || height > kHeight;
    if (shrinking_) {
        across_ = spreads(width, to_.width);
        down_ = spreads(height, to_.height);
        sums_.assign(static_cast<std::size_t>(to_.width) * 3 * to_.height, 0);
        rowSum_.resize(static_cast<std::size_t>(to_.width) * 3);
    }
}

void ImageFrame::row(const unsigned char* samples) {
    if (samples == nullptr || rowsSeen_ >= height_) {
        return;
    }
    if (shrinking_) {
        shrinkRow(samples);
    } else {
        enlargeRow(samples);
    }
    ++rowsSeen_;
    if (shrinking_ && rowsSeen_ == height_) {
        finishShrink();
    }
}

void ImageFrame::enlargeRow(const unsigned char* samples) {
    const int k = to_.width / width_;
    for (int dy = 0; dy < k; ++dy) {
        const int ty = rowsSeen_ * k + dy;
        unsigned char* out =
            frame_.data() + (static_cast<std::size_t>(kHeight - 1 - (to_.top + ty)) * kWidth + to_.left) * 3;
        for (int tx = 0; tx < to_.width; ++tx, out += 3) {
            const auto rgb = readRgb(samples + static_cast<std::size_t>(tx / k) * channels_, channels_);
            out[0] = static_cast<unsigned char>(rgb[2]);
            out[1] = static_cast<unsigned char>(rgb[1]);
            out[2] = static_cast<unsigned char>(rgb[0]);
        }
    }
}

void ImageFrame::shrinkRow(const unsigned char* samples) {
    const std::size_t fittedRow = static_cast<std::size_t>(to_.width) * 3;
    std::fill(rowSum_.begin(), rowSum_.end(), 0);
    for (int x = 0; x < width_; ++x) {
        const auto rgb = readRgb(samples + static_cast<std::size_t>(x) * channels_, channels_);
        const Spread& s = across_[static_cast<std::size_t>(x)];
        std::uint64_t* cell = rowSum_.data() + static_cast<std::size_t>(s.first) * 3;
        for (int c = 0; c < 3; ++c) {
            cell[c] += static_cast<std::uint64_t>(rgb[c]) * s.weight;
        }
        if (s.overflow != 0) {
            for (int c = 0; c < 3; ++c) {
                cell[3 + c] += static_cast<std::uint64_t>(rgb[c]) * s.overflow;
            }
        }
    }
    const Spread& s = down_[static_cast<std::size_t>(rowsSeen_)];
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

void ImageFrame::finishShrink() {
    const std::size_t fittedRow = static_cast<std::size_t>(to_.width) * 3;
    const std::uint64_t total = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    for (int ty = 0; ty < to_.height; ++ty) {
        const std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(ty) * fittedRow;
        unsigned char* out =
            frame_.data() + (static_cast<std::size_t>(kHeight - 1 - (to_.top + ty)) * kWidth + to_.left) * 3;
        for (int tx = 0; tx < to_.width; ++tx, sum += 3, out += 3) {
            out[0] = static_cast<unsigned char>((sum[2] + total / 2) / total);
            out[1] = static_cast<unsigned char>((sum[1] + total / 2) / total);
            out[2] = static_cast<unsigned char>((sum[0] + total / 2) / total);
        }
    }
}

void ImageFrame::assignYuv420(const unsigned char* planes, int width, int height) {
    if (planes == nullptr || width <= 0 || height <= 0) {
        assign(nullptr, 0, 0, 0);
        return;
    }
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    const std::size_t chromaWidth = (static_cast<std::size_t>(width) + 1) / 2;
    const std::size_t chromaSize = chromaWidth * ((static_cast<std::size_t>(height) + 1) / 2);
    const unsigned char* cb = planes + lumaSize;
    const unsigned char* cr = cb + chromaSize;
    rgb_.resize(static_cast<std::size_t>(width) * 3);
    begin(width, height, 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* luma = planes + static_cast<std::size_t>(y) * width;
        const std::size_t chromaRow = static_cast<std::size_t>(y / 2) * chromaWidth;
        unsigned char* out = rgb_.data();
        for (int x = 0; x < width; ++x, out += 3) {
            // BT.601 limited range in 8-bit fixed point: 298/256 = 255/219, 409/256 = 1.596, ...
            const int c = 298 * (luma[x] - 16) + 128;
            const int d = cb[chromaRow + static_cast<std::size_t>(x / 2)] - 128;
            const int e = cr[chromaRow + static_cast<std::size_t>(x / 2)] - 128;
            out[0] = clampByte((c + 409 * e) >> 8);
            out[1] = clampByte((c - 100 * d - 208 * e) >> 8);
            out[2] = clampByte((c + 516 * d) >> 8);
        }
        row(rgb_.data());
    }
}

std::array<unsigned char, 3> ImageFrame::bgrAt(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {frame_[at], frame_[at + 1], frame_[at + 2]};
}

} // namespace kodeon
