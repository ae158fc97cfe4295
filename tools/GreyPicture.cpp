#include "tools/GreyPicture.h"

#include <algorithm>
#include <utility>

namespace kodeon {

namespace {

int divided(int size, int factor) {
    return (size + factor - 1) / factor;
}

std::uint8_t greyOf(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((77 * r + 151 * g + 28 * b) >> 8);
}

// Alpha on white paper.
unsigned onWhite(unsigned value, unsigned alpha) {
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
}

} // namespace

int GreyPicture::reduction(int width, int height) {
    int factor = 1;
    while (std::int64_t{divided(width, factor)} * divided(height, factor) > kMaxPixels) {
        factor *= 2;
    }
    return factor;
}

std::pair<int, int> GreyPicture::neededSize(int width, int height) const {
    const int factor = reduction(width, height);
    return {divided(width, factor), divided(height, factor)};
}

void GreyPicture::begin(int width, int height, int channels) {
    row_ = 0;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        width_ = height_ = channels_ = 0;
        grey_ = BitImage();
        return;
    }
    width_ = width;
    height_ = height;
    channels_ = channels;
    factor_ = reduction(width, height);
    grey_ = BitImage(divided(width, factor_), divided(height, factor_));
    line_.resize(static_cast<std::size_t>(width));
    sums_.assign(factor_ > 1 ? static_cast<std::size_t>(grey_.width) : 0, 0);
}

void GreyPicture::row(const unsigned char* samples) {
    if (row_ >= height_ || samples == nullptr) {
        return;
    }
    const int y = row_++;
    std::uint8_t* out = factor_ == 1 ? grey_.row(y) : line_.data();
    for (int x = 0; x < width_; ++x) {
        const unsigned char* p = samples + static_cast<std::size_t>(x) * channels_;
        switch (channels_) {
        case 1:
            out[x] = p[0];
            break;
        case 2:
            out[x] = static_cast<std::uint8_t>(onWhite(p[0], p[1]));
            break;
        case 3:
            out[x] = greyOf(p[0], p[1], p[2]);
            break;
        default:
            out[x] = greyOf(onWhite(p[0], p[3]), onWhite(p[1], p[3]), onWhite(p[2], p[3]));
            break;
        }
    }
    if (factor_ == 1) {
        return;
    }
    // Area average of factor x factor blocks; the blocks of the last row and column hold what is left.
    for (int x = 0; x < width_; ++x) {
        sums_[static_cast<std::size_t>(x / factor_)] += out[x];
    }
    const int outY = y / factor_;
    const bool lastOfBlock = (y + 1) % factor_ == 0 || y + 1 == height_;
    if (!lastOfBlock) {
        return;
    }
    const int rows = y + 1 - outY * factor_;
    std::uint8_t* target = grey_.row(outY);
    for (int ox = 0; ox < grey_.width; ++ox) {
        const int columns = std::min(factor_, width_ - ox * factor_);
        const std::uint32_t count = static_cast<std::uint32_t>(rows * columns);
        target[ox] = static_cast<std::uint8_t>((sums_[static_cast<std::size_t>(ox)] + count / 2) / count);
    }
    std::fill(sums_.begin(), sums_.end(), 0);
}

BitImage GreyPicture::take() {
    BitImage out = std::move(grey_);
    grey_ = BitImage();
    return out;
}

} // namespace kodeon
