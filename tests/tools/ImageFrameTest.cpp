#include "tools/ImageFrame.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

using Bgr = std::array<unsigned char, 3>;
constexpr Bgr kWhite = {255, 255, 255};

TEST(ImageFrame, FitsKeepingTheAspectRatioAndCentres) {
    struct Case {
        int width, height;
        FitRect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},     {641, 480, {0, 0, 640, 479}}, // shrunk: 480 * 640 / 641 truncated
        {1280, 960, {0, 0, 640, 480}},                                  // exact half
        {1280, 720, {0, 60, 640, 360}},   // wide: full width, centred vertically
        {500, 600, {120, 0, 400, 480}},   // tall: full height, centred horizontally
        {16384, 1, {0, 239, 640, 1}},     // at least one row
        {321, 200, {159, 140, 321, 200}}, // wider than 320: kept at its size
        {320, 240, {0, 0, 640, 480}},     // enlarged twice
        {100, 50, {20, 90, 600, 300}},    // factor min(6, 9) = 6
        {29, 29, {88, 8, 464, 464}},      // factor 16
        {1, 1, {80, 0, 480, 480}},
    };
    for (const Case& c : cases) {
        const FitRect r = ImageFrame::fit(c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
    }
}

TEST(ImageFrame, FullSizeRgbIsFlippedBottomUpInBgrOrder) {
    std::vector<unsigned char> rgb(640 * 480 * 3, 0);
    auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    put(0, 0, 10, 20, 30);   // top-left
    put(639, 479, 1, 2, 3);  // bottom-right
    put(5, 479, 40, 50, 60); // bottom row
    ImageFrame frame;
    frame.assign(rgb.data(), 640, 480, 3);
    ASSERT_EQ(frame.size(), 921600u);
    const unsigned char* f = frame.data();
    // Bottom row first: picture (5, 479) is buffer row 0, column 5.
    EXPECT_EQ(f[5 * 3 + 0], 60);
    EXPECT_EQ(f[5 * 3 + 1], 50);
    EXPECT_EQ(f[5 * 3 + 2], 40);
    EXPECT_EQ(f[639 * 3], 3);
    // Top-left is buffer row 479, column 0.
    const std::size_t top = static_cast<std::size_t>(479) * 640 * 3;
    EXPECT_EQ(f[top + 0], 30);
    EXPECT_EQ(f[top + 1], 20);
    EXPECT_EQ(f[top + 2], 10);
    EXPECT_EQ(frame.bgrAt(0, 0), (Bgr{30, 20, 10}));
    EXPECT_EQ(frame.bgrAt(1, 0), (Bgr{0, 0, 0}));
}

TEST(ImageFrame, GreyIsReplicatedAndAlphaCompositedOnWhite) {
    // One pixel per channel layout, enlarged to 480 x 480 and centred.
    const unsigned char grey[] = {77};
    const unsigned char greyAlpha[] = {0, 128};    // black at half coverage
    const unsigned char rgba[] = {200, 0, 100, 0}; // fully transparent
    const unsigned char rgbaOpaque[] = {200, 0, 100, 255};
    ImageFrame frame;
    frame.assign(grey, 1, 1, 1);
    EXPECT_EQ(frame.bgrAt(320, 240), (Bgr{77, 77, 77}));
    frame.assign(greyAlpha, 1, 1, 2);
    EXPECT_EQ(frame.bgrAt(320, 240), (Bgr{127, 127, 127})); // 255 * 127 / 255
    frame.assign(rgba, 1, 1, 4);
    EXPECT_EQ(frame.bgrAt(320, 240), kWhite);
    frame.assign(rgbaOpaque, 1, 1, 4);
    EXPECT_EQ(frame.bgrAt(320, 240), (Bgr{100, 0, 200}));
    EXPECT_EQ(frame.bgrAt(79, 240), kWhite); // margin left of the 480-wide square
    EXPECT_EQ(frame.bgrAt(80, 0), (Bgr{100, 0, 200}));
    EXPECT_EQ(frame.bgrAt(559, 479), (Bgr{100, 0, 200}));
    EXPECT_EQ(frame.bgrAt(560, 479), kWhite);
}

TEST(ImageFrame, SmallPicturesBecomeWholeBlocks) {
    // 100 x 50 grey, value = x; fitted with factor 6 at (20, 90).
    std::vector<unsigned char> grey(100 * 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            grey[static_cast<std::size_t>(y) * 100 + x] = static_cast<unsigned char>(x + y);
        }
    }
    ImageFrame frame;
    frame.assign(grey.data(), 100, 50, 1);
    for (const auto& [px, py] : {std::pair{0, 0}, {99, 49}, {37, 12}}) {
        const unsigned char v = static_cast<unsigned char>(px + py);
        for (const int d : {0, 5}) {
            EXPECT_EQ(frame.bgrAt(20 + px * 6 + d, 90 + py * 6 + d), (Bgr{v, v, v})) << px << "," << py;
        }
    }
    EXPECT_EQ(frame.bgrAt(19, 100), kWhite);
    EXPECT_EQ(frame.bgrAt(620, 100), kWhite);
    EXPECT_EQ(frame.bgrAt(300, 89), kWhite);
    EXPECT_EQ(frame.bgrAt(300, 390), kWhite);
}

TEST(ImageFrame, LargePicturesAreAreaAveraged) {
    // 1280 x 960: each frame pixel is the mean of a 2 x 2 block.
    std::vector<unsigned char> rgb(1280 * 960 * 3, 0);
    auto set = [&](int x, int y, unsigned char v) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * 1280 + x) * 3];
        p[0] = v;       // red
        p[1] = 255 - v; // green
        p[2] = 0;
    };
    set(10, 20, 255);
    set(11, 20, 255);
    set(10, 21, 255);
    set(11, 21, 0); // block (5, 10): red mean 191.25, green mean 63.75
    ImageFrame frame;
    frame.assign(rgb.data(), 1280, 960, 3);
    EXPECT_EQ(frame.bgrAt(5, 10), (Bgr{0, 64, 191}));
    EXPECT_EQ(frame.bgrAt(6, 10), (Bgr{0, 0, 0}));

    // 960 x 480 to 640 x 320 (factor 2/3): picture columns 0, 1, 2 spread as 1, 1/2 + 1/2, 1 over
    // frame columns 0 and 1 (weights in thirds of a column). Only column 1 is white.
    std::vector<unsigned char> grey(960 * 480, 0);
    for (int y = 0; y < 480; ++y) {
        grey[static_cast<std::size_t>(y) * 960 + 1] = 255;
    }
    frame.assign(grey.data(), 960, 480, 1);
    EXPECT_EQ(frame.bgrAt(0, 80), (Bgr{85, 85, 85})); // (255 * 1/2) / (3/2), rounded
    EXPECT_EQ(frame.bgrAt(1, 200), (Bgr{85, 85, 85}));
    EXPECT_EQ(frame.bgrAt(2, 200), (Bgr{0, 0, 0}));
    EXPECT_EQ(frame.bgrAt(0, 79), kWhite); // top margin of 80 rows
    EXPECT_EQ(frame.bgrAt(0, 400), kWhite);
}

TEST(ImageFrame, Yuv420IsBt601LimitedRange) {
    // 3 x 3 picture: chroma planes 2 x 2; the odd last row and column share the last chroma sample.
    struct Case {
        unsigned char y, cb, cr;
        Bgr bgr;
    };
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}},        {235, 128, 128, {255, 255, 255}},
        {126, 128, 128, {128, 128, 128}}, {81, 90, 240, {0, 0, 255}}, // red
        {145, 54, 34, {0, 255, 0}},                                   // green
        {41, 240, 110, {255, 0, 0}},                                  // blue
        {0, 0, 0, {0, 135, 0}},                                       // out of range: clamped
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> planes(9 + 4 + 4, 128);
        std::fill(planes.begin(), planes.begin() + 9, 100);
        planes[8] = c.y;      // picture (2, 2)
        planes[9 + 3] = c.cb; // chroma (1, 1) covers picture (2, 2)
        planes[13 + 3] = c.cr;
        ImageFrame frame;
        frame.assignYuv420(planes.data(), 3, 3);
        // Factor 160 (min(213, 160)), so picture (2, 2) covers frame (80 + 320.., 0 + 320..).
        const Bgr got = frame.bgrAt(80 + 2 * 160 + 7, 2 * 160 + 7);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.bgr[i], 2)
                << int(c.y) << "," << int(c.cb) << "," << int(c.cr) << " channel " << i;
        }
        const Bgr neutral = frame.bgrAt(80 + 7, 7); // Y 100 with neutral chroma
        EXPECT_EQ(neutral, (Bgr{98, 98, 98}));
    }
}

} // namespace
} // namespace kodeon
