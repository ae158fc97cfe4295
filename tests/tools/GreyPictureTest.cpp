#include "tools/GreyPicture.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

// The picture is halved until it holds at most 16,777,216 pixels, and a JPEG is asked for just that size.
TEST(GreyPicture, LargePicturesAreHalvedUntilTheyFit) {
    const struct {
        int width, height, factor, neededWidth, neededHeight;
    } cases[] = {
        {1, 1, 1, 1, 1},
        {1280, 720, 1, 1280, 720},
        {4096, 4096, 1, 4096, 4096},
        {4097, 4096, 2, 2049, 2048},
        {8000, 6000, 2, 4000, 3000},
        {8001, 6001, 2, 4001, 3001},
        {16384, 2048, 2, 8192, 1024},
        {16384, 4096, 2, 8192, 2048},
        {16384, 4097, 4, 4096, 1025},
        {16384, 16384, 4, 4096, 4096},
    };
    GreyPicture picture;
    for (const auto& c : cases) {
        EXPECT_EQ(GreyPicture::reduction(c.width, c.height), c.factor) << c.width << " x " << c.height;
        EXPECT_EQ(picture.neededSize(c.width, c.height), std::make_pair(c.neededWidth, c.neededHeight))
            << c.width << " x " << c.height;
    }
}

// Grey as the second chance makes it from a camera frame, alpha on white paper.
TEST(GreyPicture, EachChannelLayoutGivesTheGreyOfThePixel) {
    const struct {
        int channels;
        std::vector<unsigned char> pixel;
        int grey;
    } cases[] = {
        {1, {93}, 93},          {2, {0, 128}, 127},   // black at half cover on white
        {2, {40, 255}, 40},     {3, {255, 0, 0}, 76}, // 77 / 256 of full red
        {3, {0, 255, 0}, 150},  {3, {255, 255, 255}, 255}, {4, {0, 0, 0, 0}, 255}, // transparent: paper
        {4, {0, 0, 0, 255}, 0},
    };
    for (const auto& c : cases) {
        GreyPicture picture;
        picture.begin(1, 1, c.channels);
        picture.row(c.pixel.data());
        ASSERT_EQ(picture.grey().width, 1);
        EXPECT_EQ(picture.grey().at(0, 0), c.grey) << c.channels << " channels";
    }
}

// A halved picture averages each 2 x 2 block; the last column and row (odd sizes) average what is left.
TEST(GreyPicture, HalvingAveragesBlocksAndTheLastColumnHoldsWhatIsLeft) {
    constexpr int kWidth = 8193;
    constexpr int kHeight = 2049;
    GreyPicture picture;
    picture.begin(kWidth, kHeight, 1);
    std::vector<unsigned char> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            row[x] = static_cast<unsigned char>((x == kWidth - 1 ? 200
                                                 : x % 2 == 0    ? 0
                                                                 : 100) +
                                                (y % 2) * 20);
        }
        picture.row(row.data());
    }
    const BitImage grey = picture.take();
    ASSERT_EQ(grey.width, 4097);
    ASSERT_EQ(grey.height, 1025);
    for (const int y : {0, 511, 1023}) {
        EXPECT_EQ(grey.at(0, y), 60);
        EXPECT_EQ(grey.at(4095, y), 60);
        EXPECT_EQ(grey.at(4096, y), 210);
    }
    EXPECT_EQ(grey.at(0, 1024), 50);
    EXPECT_EQ(grey.at(4096, 1024), 200);
    EXPECT_TRUE(picture.grey().pixels.empty());
}

} // namespace
} // namespace kodeon
