// Small symbols of modules under two pixels, read from their region at twice the scale, and the
// magnification itself.

#include "secondchance/FinderLocator.h"
#include "secondchance/Magnifier.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

struct TinyCase {
    const char* name;
    int version;
    double module; // pixels
    double angle;
    double cx;
    double cy;
};

void PrintTo(const TinyCase& c, std::ostream* os) {
    *os << c.name;
}

std::string textOf(int version) {
    std::string text = "K";
    for (int i = 0; static_cast<int>(text.size()) < 6 * version; ++i) {
        text.push_back(static_cast<char>('a' + (i * 7) % 26));
    }
    return text;
}

// A camera's view of a small symbol on paper a little lighter than the desk around it: slightly
// blurred, with the sensor's noise.
std::vector<unsigned char> tinyFrame(const test::Symbol& symbol, const TinyCase& c, unsigned seed) {
    test::SceneImage image;
    std::fill(image.grey.begin(), image.grey.end(), 225.0);
    test::Scene scene;
    scene.module = c.module;
    scene.angle = c.angle;
    scene.cx = c.cx;
    scene.cy = c.cy;
    scene.ink = 25;
    scene.paper = 230;
    test::drawScene(image, symbol, scene);
    test::blur(image, 0.5);
    test::addNoise(image, 2, seed);
    return test::toFrame(test::toPicture(image));
}

class TinyModules : public testing::TestWithParam<TinyCase> {};

// Where the first readings see at most a finder or two (the threshold closes one-pixel rings), the
// region of the finder-like places, or of the densest colour changes, is read at twice the scale.
TEST_P(TinyModules, ReadAtTwiceTheScale) {
    const TinyCase c = GetParam();
    const std::string text = textOf(c.version);
    const auto symbol = test::encodeSymbol(text, c.version, 'M', test::Mode::Byte);
    ASSERT_TRUE(symbol.has_value());
    const std::vector<unsigned char> frame = tinyFrame(*symbol, c, 7);
    SecondChanceReader reader;
    EXPECT_EQ(reader.readFrame(frame.data(), frame.size()).bytes(), text);
}

INSTANTIATE_TEST_SUITE_P(Symbols, TinyModules,
                         testing::Values(TinyCase{"Version1At1_65Pixels", 1, 1.65, 20, 250, 200},
                                         TinyCase{"Version2At1_7PixelsTurned", 2, 1.7, 110, 400, 300},
                                         TinyCase{"Version3At1_6PixelsTurned", 3, 1.62, 250, 300, 180},
                                         TinyCase{"Version4At1_75Pixels", 4, 1.75, 350, 330, 260},
                                         TinyCase{"Version5At1_8PixelsTurned", 5, 1.8, 143, 280, 240}),
                         [](const testing::TestParamInfo<TinyCase>& info) { return info.param.name; });

// A patch of random modules as small as those symbols' (no finder patterns) is dense enough to be
// magnified, and gives no text.
TEST(TinyModulesNoSymbol, RandomModulesReadNothing) {
    test::Symbol patch;
    patch.width = 29;
    patch.dark.resize(static_cast<std::size_t>(patch.width) * patch.width);
    std::mt19937 rng(11);
    for (unsigned char& d : patch.dark) {
        d = static_cast<unsigned char>(rng() % 2);
    }
    const std::vector<unsigned char> frame = tinyFrame(patch, {"patch", 3, 1.8, 30, 320, 240}, 3);
    SecondChanceReader reader;
    EXPECT_TRUE(reader.readFrame(frame.data(), frame.size()).empty());
}

// Doubling weights the nearer pixel centre three times the farther one along each axis: a step between
// two columns becomes four columns of 40, 80, 160, 200; a flat picture stays flat, and at the picture's
// edge the edge pixel repeats.
TEST(Magnifier, DoublesByInterpolation) {
    BitImage grey(20, 8);
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            grey.row(y)[x] = x < 10 ? 40 : 200;
        }
    }
    BitImage out;
    Magnifier::magnify(grey, {6, 2, 8, 4}, out);
    ASSERT_EQ(out.width, 16);
    ASSERT_EQ(out.height, 8);
    for (int y = 0; y < out.height; ++y) {
        const std::vector<int> row(out.row(y), out.row(y) + out.width);
        EXPECT_EQ(row,
                  (std::vector<int>{40, 40, 40, 40, 40, 40, 40, 80, 160, 200, 200, 200, 200, 200, 200, 200}))
            << y;
    }
    Magnifier::magnify(grey, {0, 0, 2, 8}, out);
    EXPECT_EQ(out.row(0)[0], 40);
    EXPECT_EQ(out.row(15)[3], 40);
}

// Two narrow finder-like places a side of a small symbol apart give a region about them; a lone one, or
// a neighbourhood busy with 1:1:3:1:1 places (text, texture), gives none.
TEST(Magnifier, RegionAboutTwoFinderLikePlaces) {
    FinderLocator::ScanNotes notes;
    notes.narrowPlaces = {{300, 200}, {330, 205}};
    notes.rowPlaces = notes.narrowPlaces;
    const auto region = Magnifier::region(notes, 640, 480);
    ASSERT_TRUE(region.has_value());
    for (const PointF& p : notes.narrowPlaces) {
        EXPECT_GE(p.x, region->x + 40);
        EXPECT_LE(p.x, region->x + region->width - 40);
        EXPECT_GE(p.y, region->y + 40);
        EXPECT_LE(p.y, region->y + region->height - 40);
    }
    FinderLocator::ScanNotes lone = notes;
    lone.narrowPlaces = {{300, 200}, {302, 202}};
    EXPECT_FALSE(Magnifier::region(lone, 640, 480).has_value());
    FinderLocator::ScanNotes busy = notes;
    for (int k = 0; k < 60; ++k) {
        busy.rowPlaces.push_back(PointF{280.0 + k, 190.0 + k % 20});
    }
    EXPECT_FALSE(Magnifier::region(busy, 640, 480).has_value());
}

} // namespace
} // namespace kodeon
