#include "tools/ImageFrame.h"

#include <algorithm>

namespace kodeon {

namespace {

inline unsigned char clampByte(int v) {
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

} // namespace

ImageFrame::ImageFrame() : frame_(kBytes, 255) {}

void ImageFrame::assign(const unsigned char* pixels, int width, int height, int channels) {
    constexpr PixelLayout kLayouts[] = {PixelLayout::Grey, PixelLayout::GreyAlpha, PixelLayout::Rgb,
                                        PixelLayout::Rgba};
    if (pixels == nullptr || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        fitter_.fitInto(nullptr, 0, 0, 0, PixelLayout::Rgb, frame_.data());
        return;
    }
    fitter_.fitInto(pixels, width, height,
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(channels),
                    kLayouts[channels - 1], frame_.data());
}

void ImageFrame::begin(int width, int height, int channels) {
    constexpr PixelLayout kLayouts[] = {PixelLayout::Grey, PixelLayout::GreyAlpha, PixelLayout::Rgb,
                                        PixelLayout::Rgba};
    if (channels < 1 || channels > 4) {
        fitter_.begin(0, 0, PixelLayout::Rgb, frame_.data());
        return;
    }
    fitter_.begin(width, height, kLayouts[channels - 1], frame_.data());
}

void ImageFrame::row(const unsigned char* samples) {
    fitter_.addRow(samples);
}

std::pair<int, int> ImageFrame::neededSize(int width, int height) const {
    if (width > kWidth || height > kHeight) {
        const FitRect r = fit(width, height);
        return {r.width, r.height};
    }
    return {width, height};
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
    // One row at a time: a large clip frame is never held converted whole.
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
