// Symbols in dim light through a camera's gain (a mean grey of 35 to 70 after the camera's gamma, noise of
// sigma 6 to 14) and fine modules through the same noise in bright light: read by the second chance; the
// noise of a plain dim wall binarized without speckle.

#include "secondchance/LocalBinarizer.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

struct DimCase {
    const char* name;
    int version;
    double module;
    double angle;
    double gamma;
    double mean;  // the picture's mean grey after the gamma (0: as drawn, in bright light)
    double sigma; // the camera's noise
    double blur = 0.8;
};

void PrintTo(const DimCase& c, std::ostream* os) {
    *os << c.name;
}

// A symbol (none for an empty text) on a page of grey 200 as a dim room shows it: blurred, through the
// gamma, scaled to the mean, then the noise.
BitImage dimPicture(const DimCase& c, const std::string& text) {
    test::SceneImage image;
    std::fill(image.grey.begin(), image.grey.end(), 200.0);
    if (!text.empty()) {
        const auto symbol = test::encodeSymbol(text, c.version, 'M', test::Mode::Byte);
        EXPECT_TRUE(symbol.has_value());
        test::Scene scene;
        scene.module = c.module;
        scene.angle = c.angle;
        scene.ink = 30;
        scene.paper = 220;
        if (symbol) {
            test::drawScene(image, *symbol, scene);
        }
    }
    test::blur(image, c.blur);
    double sum = 0;
    for (double& v : image.grey) {
        v = 255 * std::pow(std::clamp(v, 0.0, 255.0) / 255, c.gamma);
        sum += v;
    }
    const double scale = c.mean > 0 ? c.mean * static_cast<double>(image.grey.size()) / sum : 1.0;
    for (double& v : image.grey) {
        v *= scale;
    }
    test::addNoise(image, c.sigma, 7);
    const test::Picture picture = test::toPicture(image);
    BitImage grey(picture.width, picture.height);
    grey.pixels.assign(picture.grey.begin(), picture.grey.end());
    return grey;
}

class DimNoisySymbol : public testing::TestWithParam<DimCase> {};

TEST_P(DimNoisySymbol, TheSecondChanceReadsTheText) {
    const DimCase& c = GetParam();
    const std::string text = "dim room " + std::to_string(c.version);
    SecondChanceReader reader;
    EXPECT_EQ(reader.readGrey(dimPicture(c, text)).bytes(), text);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DimNoisySymbol,
                         testing::Values(DimCase{"Version2Mean40Sigma10", 2, 6, 25, 1.8, 40, 10},
                                         DimCase{"Version3Mean60Sigma14", 3, 5, -30, 1.4, 60, 14},
                                         DimCase{"Version5Mean35Sigma12", 5, 4, 10, 2.2, 35, 12},
                                         DimCase{"Version7Mean50Sigma8", 7, 3.5, 35, 1.6, 50, 8},
                                         // Smoothing would merge these modules: the noisy picture is read
                                         // as it is first.
                                         DimCase{"BrightVersion3TwoPixelModulesSigma8", 3, 2, 30, 1, 0, 8,
                                                 0.5}));

// A plain dim wall through that noise has no dark pixels in its black and white (left speckled, it makes
// finder-like runs by the hundred), while the same noise on a busy picture that fills the frame (stripes of
// four pixels) does not make it flat.
TEST(DimNoisyBinarization, PlainWallGivesNoSpeckleAndStripesStay) {
    const BitImage wall = dimPicture(DimCase{"wall", 0, 0, 0, 1.8, 45, 12}, "");
    LocalBinarizer binarizer;
    binarizer.measure(wall);
    BitImage wallBits;
    binarizer.binarizeMeasured(wall, LocalBinarizer::kReach, wallBits);
    EXPECT_EQ(std::count(wallBits.pixels.begin(), wallBits.pixels.end(), 1), 0);
    ASSERT_TRUE(binarizer.useSmoothed(wall));
    binarizer.binarizeMeasured(wall, LocalBinarizer::kReach, wallBits);
    EXPECT_EQ(std::count(wallBits.pixels.begin(), wallBits.pixels.end(), 1), 0);

    test::SceneImage stripes;
    for (int y = 0; y < test::SceneImage::height; ++y) {
        for (int x = 0; x < test::SceneImage::width; ++x) {
            stripes.at(x, y) = (x / 4) % 2 == 0 ? 20 : 90;
        }
    }
    test::addNoise(stripes, 8, 3);
    const test::Picture picture = test::toPicture(stripes);
    BitImage grey(picture.width, picture.height);
    grey.pixels.assign(picture.grey.begin(), picture.grey.end());
    const BitImage bits = LocalBinarizer::binarize(grey);
    int agree = 0;
    for (int x = 0; x < bits.width; ++x) {
        agree += bits.at(x, 240) == ((x / 4) % 2 == 0 ? 1 : 0) ? 1 : 0;
    }
    EXPECT_GT(agree, bits.width * 9 / 10);
}

} // namespace
} // namespace kodeon
