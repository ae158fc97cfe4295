// Symbols at the edges of what the second chance reads: large versions at two-pixel modules on a slant
// (finder runs and widths measured to a pixel, version information seven modules from a finder's centre)
// and symbols so blurred that isolated modules fall below the black-and-white picture's threshold.

#include "decode/QRmodelInfo.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/LocalBinarizer.h"
#include "secondchance/ModuleSampler.h"
#include "secondchance/PerspectiveTransform.h"
#include "secondchance/SecondChanceReader.h"
#include "secondchance/TimingPatterns.h"
#include "secondchance/VersionReader.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace kodeon {
namespace {

constexpr double kPi = 3.14159265358979323846;

int levelIndicator(char level) {
    return level == 'L' ? kEcLevelL : level == 'M' ? kEcLevelM : level == 'Q' ? kEcLevelQ : kEcLevelH;
}

// Text filling about three quarters of the symbol, in byte mode.
std::string textFor(int version, char level) {
    const int bytes = QRmodelInfo(version, levelIndicator(level)).getDataCount() * 3 / 4;
    std::string text = "https://";
    for (int i = 0; static_cast<int>(text.size()) < bytes; ++i) {
        text.push_back(static_cast<char>('a' + (i * 11 + i / 26) % 26));
    }
    return text;
}

struct Fixture {
    test::Symbol symbol;
    std::string text;
    test::SceneImage image;
    BitImage grey;
};

// A symbol drawn upright-centred and turned `angle` degrees, blurred by blurSigma pixels when given.
Fixture render(int version, char level, double module, double angle, double blurSigma = 0) {
    Fixture f;
    f.text = textFor(version, level);
    const auto symbol = test::encodeSymbol(f.text, version, level, test::Mode::Byte);
    EXPECT_TRUE(symbol.has_value());
    f.symbol = symbol.value_or(test::Symbol{});
    test::Scene scene;
    scene.module = module;
    scene.angle = angle;
    test::drawScene(f.image, f.symbol, scene);
    if (blurSigma > 0) {
        test::blur(f.image, blurSigma);
    }
    const test::Picture picture = test::toPicture(f.image);
    f.grey = BitImage(picture.width, picture.height);
    f.grey.pixels.assign(picture.grey.begin(), picture.grey.end());
    return f;
}

// Where the scene puts the point (u, v) of the symbol (modules from its top-left corner).
PointF placed(const test::Symbol& symbol, double module, double angle, double u, double v) {
    const double x = (u - symbol.width / 2.0) * module;
    const double y = (v - symbol.width / 2.0) * module;
    const double r = angle * kPi / 180;
    return {320 + x * std::cos(r) - y * std::sin(r), 240 + x * std::sin(r) + y * std::cos(r)};
}

// The three finder patterns as the scene places them.
FinderTriple trueFinders(const test::Symbol& symbol, double module, double angle) {
    const double far = symbol.width - 3.5;
    FinderTriple t;
    t.tl = {placed(symbol, module, angle, 3.5, 3.5), module, 3};
    t.tr = {placed(symbol, module, angle, far, 3.5), module, 3};
    t.bl = {placed(symbol, module, angle, 3.5, far), module, 3};
    return t;
}

int wrongModules(const ByteArray2D& grid, const test::Symbol& symbol) {
    int wrong = 0;
    for (int x = 0; x < symbol.width; ++x) {
        for (int y = 0; y < symbol.width; ++y) {
            wrong += (grid[x][y] != 0) != symbol.isDark(x, y) ? 1 : 0;
        }
    }
    return wrong;
}

struct SlantCase {
    int version;
    char level;
};

class TwoPixelModulesOnASlant : public testing::TestWithParam<SlantCase> {};

// At two pixels per module and 8 degrees, a diagonal through a finder crosses its rings in runs of one to
// three steps: all three finders are still found, near their true centres.
TEST_P(TwoPixelModulesOnASlant, FindsTheThreeFinders) {
    const Fixture f = render(GetParam().version, GetParam().level, 2, 8);
    const FinderTriple truth = trueFinders(f.symbol, 2, 8);
    const std::vector<FinderCandidate> found =
        FinderLocator::findCandidates(LocalBinarizer::binarize(f.grey));
    for (const PointF at : {truth.tl.centre, truth.tr.centre, truth.bl.centre}) {
        const bool near = std::any_of(found.begin(), found.end(), [&](const FinderCandidate& c) {
            return std::hypot(c.centre.x - at.x, c.centre.y - at.y) < 2.5;
        });
        EXPECT_TRUE(near) << "no candidate near (" << at.x << ", " << at.y << ")";
    }
}

// The version information seven modules from the finders' centres, with the finder widths measured to a
// pixel, is read as the symbol's own version (a module size a few per cent off read a neighbouring column).
TEST_P(TwoPixelModulesOnASlant, ReadsTheVersionInformation) {
    const Fixture f = render(GetParam().version, GetParam().level, 2, 8);
    const BitImage bits = LocalBinarizer::binarize(f.grey);
    EXPECT_EQ(VersionReader::read(bits, FinderGeometry::measure(bits, trueFinders(f.symbol, 2, 8))),
              GetParam().version);
}

TEST_P(TwoPixelModulesOnASlant, ReadsTheText) {
    const Fixture f = render(GetParam().version, GetParam().level, 2, 8);
    SecondChanceReader reader;
    EXPECT_EQ(reader.readGrey(f.grey).bytes(), f.text);
}

INSTANTIATE_TEST_SUITE_P(LargeVersions, TwoPixelModulesOnASlant,
                         testing::Values(SlantCase{34, 'Q'}, SlantCase{37, 'M'}, SlantCase{39, 'H'}),
                         [](const testing::TestParamInfo<SlantCase>& info) {
                             return "Version" + std::to_string(info.param.version) + info.param.level;
                         });

// Blur of half a module: isolated modules are lighter (or darker) than the local threshold at their centre,
// so the black-and-white sample is wrong in scores of modules, while the grey decision, each module
// sharpened against its neighbours, is right nearly everywhere.
TEST(BlurredSymbol, GreySamplingRecoversIsolatedModules) {
    const double module = 4.6;
    const double angle = 17;
    const Fixture f = render(8, 'M', module, angle, 2.4);
    const int n = f.symbol.width;
    const double far = n - 3.5;
    const auto pair = [&](double u, double v) {
        return PerspectiveTransform::Pair{{u, v}, placed(f.symbol, module, angle, u, v)};
    };
    const auto transform = PerspectiveTransform::affine(pair(3.5, 3.5), pair(far, 3.5), pair(3.5, far));
    ASSERT_TRUE(transform.has_value());
    const ByteArray2D grid = ModuleSampler::sampleGrey(f.grey, *transform, n);
    EXPECT_LE(wrongModules(grid, f.symbol), 2);
    EXPECT_EQ(SecondChanceReader::decodeGrid(grid, n).bytes(), f.text);
    EXPECT_GT(wrongModules(ModuleSampler::sample(LocalBinarizer::binarize(f.grey), *transform, n), f.symbol),
              40);
}

// The blurred symbol's timing patterns alternate on the grey picture though not in black and white; grey
// pixel noise between three points at a symbol's corners does not pass, at any module size.
TEST(BlurredSymbol, TimingOnTheGreyPicture) {
    const Fixture f = render(8, 'M', 4.6, 17, 2.4);
    const FinderTriple truth = trueFinders(f.symbol, 4.6, 17);
    EXPECT_TRUE(TimingPatterns::plausibleGrey(f.grey, truth, f.symbol.width));

    BitImage noise(640, 480);
    std::mt19937 rng(11);
    std::normal_distribution<double> grey(128, 40);
    for (std::uint8_t& p : noise.pixels) {
        p = static_cast<std::uint8_t>(std::clamp(grey(rng), 0.0, 255.0));
    }
    for (const double module : {1.5, 2.0, 3.0, 4.0, 6.0}) {
        for (const int dimension : {25, 49, 97}) {
            const double side = (dimension - 7) * module;
            if (side > 420) {
                continue;
            }
            FinderTriple t;
            t.tl = {{100, 30}, module, 3};
            t.tr = {{100 + side, 30}, module, 3};
            t.bl = {{100, 30 + side}, module, 3};
            EXPECT_FALSE(TimingPatterns::plausibleGrey(noise, t, dimension)) << module << " " << dimension;
        }
    }
}

struct BlurCase {
    const char* name;
    int version;
    double module;
    double angle;
    double sigma;
};

class BlurredScene : public testing::TestWithParam<BlurCase> {};

// The whole reader on blurred symbols: the wide neighbourhood keeps at most one of the finders, the near
// one all three, and the matrix is decided on the grey picture.
TEST_P(BlurredScene, ReadsTheText) {
    const BlurCase& c = GetParam();
    const Fixture f = render(c.version, 'M', c.module, c.angle, c.sigma);
    SecondChanceReader reader;
    const DecodedText read = reader.readGrey(f.grey);
    EXPECT_EQ(read.bytes(), f.text);
    EXPECT_EQ(read.reader(), TextReader::SecondChance);
}

INSTANTIATE_TEST_SUITE_P(Blur, BlurredScene,
                         testing::Values(BlurCase{"Version8HalfAModule", 8, 4.6, 14, 2.4},
                                         BlurCase{"Version8NearlyHalfAModule", 8, 4.6, 23, 2.0},
                                         BlurCase{"Version10SmallModules", 10, 3.5, 10, 1.6}),
                         [](const testing::TestParamInfo<BlurCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kodeon
