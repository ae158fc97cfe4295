// The fitting arithmetic itself is covered through the still path (tests/tools/ImageFrameTest.cpp); these
// cases cover what camera frames add: rows with padding and blue-green-red pixels.
#include "scan/FrameFitter.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

// The frame's blue, green, red at picture pixel (x, y), y = 0 at the top.
std::array<unsigned char, 3> at(const std::vector<unsigned char>& frame, int x, int y) {
    const std::size_t i =
        (static_cast<std::size_t>(FrameFitter::kHeight - 1 - y) * FrameFitter::kWidth + x) * 3;
    return {frame[i], frame[i + 1], frame[i + 2]};
}

// The same picture in every layout with padded rows fits exactly as its unpadded RGB form does.
TEST(FrameFitter, PaddedRowsAndBgrPixelsFitLikeTightRgb) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{321, 203}, std::pair{1283, 721}}) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = static_cast<unsigned char>((i * 37 + i / 1000) & 0xFF);
        }
        const std::size_t stride = static_cast<std::size_t>(width) * 3 + 5;
        std::vector<unsigned char> padded(stride * height, 0xEE), bgr(stride * height, 0xEE);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                unsigned char* q = &padded[y * stride + static_cast<std::size_t>(x) * 3];
                unsigned char* r = &bgr[y * stride + static_cast<std::size_t>(x) * 3];
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
                r[0] = p[2], r[1] = p[1], r[2] = p[0];
            }
        }
        FrameFitter fitter;
        std::vector<unsigned char> expected(FrameFitter::kBytes), fromPadded(FrameFitter::kBytes, 1),
            fromBgr(FrameFitter::kBytes, 2);
        fitter.fitInto(rgb.data(), width, height, static_cast<std::size_t>(width) * 3, PixelLayout::Rgb,
                       expected.data());
        fitter.fitInto(padded.data(), width, height, stride, PixelLayout::Rgb, fromPadded.data());
        fitter.fitInto(bgr.data(), width, height, stride, PixelLayout::Bgr, fromBgr.data());
        EXPECT_EQ(fromPadded, expected) << width << "x" << height;
        EXPECT_EQ(fromBgr, expected) << width << "x" << height;
        if (width == 640) {
            // Full size: the top-left picture pixel is the first pixel of the frame's last row.
            EXPECT_EQ(at(expected, 0, 0), (std::array<unsigned char, 3>{rgb[2], rgb[1], rgb[0]}));
        }
    }
}

// One Y'CbCr picture in the three layouts cameras give: the same frame from each, at full size (converted
// straight into the frame) and at an odd size (converted, then fitted).
TEST(FrameFitter, YuvLayoutsGiveTheSameFrame) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{321, 203}}) {
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        std::vector<unsigned char> luma(static_cast<std::size_t>(width) * height);
        std::vector<unsigned char> cb(static_cast<std::size_t>(chromaWidth) * chromaHeight);
        std::vector<unsigned char> cr(cb.size());
        for (std::size_t i = 0; i < luma.size(); ++i) {
            luma[i] = static_cast<unsigned char>(16 + (i * 31 + i / 640) % 220);
        }
        for (std::size_t i = 0; i < cb.size(); ++i) {
            cb[i] = static_cast<unsigned char>(16 + (i * 7) % 225);
            cr[i] = static_cast<unsigned char>(240 - (i * 13) % 225);
        }
        luma[0] = 235; // white at the top-left corner
        cb[0] = cr[0] = 128;
        std::vector<unsigned char> nv12(cb.size() * 2);
        for (std::size_t i = 0; i < cb.size(); ++i) {
            nv12[2 * i] = cb[i];
            nv12[2 * i + 1] = cr[i];
        }
        // 4:2:2 with the chroma of each row pair repeated: the same samples as 4:2:0.
        const std::size_t yuy2Stride = static_cast<std::size_t>(chromaWidth) * 4;
        std::vector<unsigned char> yuy2(yuy2Stride * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* pair = &yuy2[y * yuy2Stride + static_cast<std::size_t>(x / 2) * 4];
                pair[(x % 2) * 2] = luma[static_cast<std::size_t>(y) * width + x];
                pair[1] = cb[static_cast<std::size_t>(y / 2) * chromaWidth + x / 2];
                pair[3] = cr[static_cast<std::size_t>(y / 2) * chromaWidth + x / 2];
            }
        }
        const auto frameOf = [&](YuvPicture::Layout layout) {
            YuvPicture p;
            p.layout = layout;
            p.width = width;
            p.height = height;
            if (layout == YuvPicture::Layout::YUY2) {
                p.planes[0] = yuy2.data();
                p.strides[0] = yuy2Stride;
            } else {
                p.planes[0] = luma.data();
                p.strides[0] = static_cast<std::size_t>(width);
                p.planes[1] = layout == YuvPicture::Layout::NV12 ? nv12.data() : cb.data();
                p.strides[1] =
                    static_cast<std::size_t>(chromaWidth) * (layout == YuvPicture::Layout::NV12 ? 2 : 1);
                p.planes[2] = cr.data();
                p.strides[2] = static_cast<std::size_t>(chromaWidth);
            }
            std::vector<unsigned char> frame(FrameFitter::kBytes);
            FrameFitter().fitInto(p, frame.data());
            return frame;
        };
        const std::vector<unsigned char> i420 = frameOf(YuvPicture::Layout::I420);
        EXPECT_TRUE(frameOf(YuvPicture::Layout::NV12) == i420) << width << "x" << height;
        EXPECT_TRUE(frameOf(YuvPicture::Layout::YUY2) == i420) << width << "x" << height;
        if (width == 640) {
            EXPECT_EQ(at(i420, 0, 0), (std::array<unsigned char, 3>{255, 255, 255}));
        }
    }
}

TEST(FrameFitter, NoPictureGivesWhite) {
    FrameFitter fitter;
    std::vector<unsigned char> frame(FrameFitter::kBytes, 0);
    fitter.fitInto(nullptr, 640, 480, 1920, PixelLayout::Bgr, frame.data());
    EXPECT_EQ(frame, std::vector<unsigned char>(FrameFitter::kBytes, 255));
}

} // namespace
} // namespace kodeon
