#include "tools/ImageFrame.h"

#include <algorithm>

namespace kodeon {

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
    YuvPicture picture;
    picture.layout = YuvPicture::Layout::I420;
    picture.width = width;
    picture.height = height;
    picture.planes[0] = planes;
    picture.planes[1] = planes + lumaSize;
    picture.planes[2] = planes + lumaSize + chromaSize;
    picture.strides[0] = static_cast<std::size_t>(width);
    picture.strides[1] = chromaWidth;
    picture.strides[2] = chromaWidth;
    fitter_.fitInto(picture, frame_.data());
}

std::array<unsigned char, 3> ImageFrame::bgrAt(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {frame_[at], frame_[at + 1], frame_[at + 2]};
}

} // namespace kodeon
