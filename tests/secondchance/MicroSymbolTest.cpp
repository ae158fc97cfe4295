// Micro QR symbols in rendered frames: every symbol type with every mode at 3 to 8 pixels per module,
// turned, tilted and mirrored, read by the second chance; the timing patterns and the finder's outline as
// its stages see them.

#include "secondchance/LocalBinarizer.h"
#include "secondchance/MicroSymbolReader.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/support/MicroSymbols.h"
#include "tests/support/SceneRenderer.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

using test::MicroCase;

// The case's picture: module size, angle, tilt and mirroring vary with its index so that the cases
// together cover 3 to 8 pixels per module, every quadrant and both faces.
struct Look {
    double module;
    double angle;
    double tiltX;
    bool mirrored;
};

Look lookOf(std::size_t index) {
    const auto k = static_cast<int>(index);
    return Look{3.0 + k % 6, (k * 47) % 360 * 1.0, k % 4 == 3 ? 25.0 : 0.0, k % 2 == 1};
}

std::vector<unsigned char> frameOf(const test::Symbol& symbol, const Look& look, unsigned seed) {
    test::SceneImage image;
    test::Scene scene;
    scene.module = look.module;
    scene.angle = look.angle;
    scene.tiltX = look.tiltX;
    scene.cx = 300 + seed % 40;
    scene.cy = 230 + seed % 30;
    test::drawScene(image, look.mirrored ? test::transposed(symbol) : symbol, scene);
    test::addNoise(image, 3, seed);
    return test::toFrame(test::toPicture(image));
}

class MicroSymbols : public testing::TestWithParam<MicroCase> {};

TEST_P(MicroSymbols, TheSecondChanceReadsThem) {
    const MicroCase& c = GetParam();
    const auto symbol = test::encodeMicroSymbol(c);
    ASSERT_TRUE(symbol.has_value());
    std::size_t index = 0;
    while (test::microCaseName(test::microCases()[index]) != test::microCaseName(c)) {
        ++index;
    }
    const Look look = lookOf(index);
    SCOPED_TRACE(testing::Message() << look.module << " px, " << look.angle << " degrees, tilt " << look.tiltX
                                    << (look.mirrored ? ", mirrored" : ""));
    const std::vector<unsigned char> frame = frameOf(*symbol, look, static_cast<unsigned>(index) + 1);
    SecondChanceReader reader;
    const DecodedText text = reader.readFrame(frame.data(), frame.size());
    EXPECT_EQ(text.bytes(), c.text);
    EXPECT_EQ(text.symbology(), Symbology::MicroQr);
    EXPECT_EQ(text.reader(), TextReader::SecondChance);
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndMode, MicroSymbols, testing::ValuesIn(test::microCases()),
                         [](const testing::TestParamInfo<MicroCase>& info) {
                             return test::microCaseName(info.param);
                         });

// Each quarter turn of each face, at the smallest and a large module: the outline's four corners, taken in
// turn as the symbol's corner, find the one whose two sides carry timing patterns.
TEST(MicroSymbolTurns, EveryQuarterTurnOfEitherFace) {
    const MicroCase& c = test::microCases()[3]; // M2-M numeric
    const auto symbol = test::encodeMicroSymbol(c);
    ASSERT_TRUE(symbol.has_value());
    SecondChanceReader reader;
    for (const double module : {3.0, 8.0}) {
        for (const bool mirrored : {false, true}) {
            for (int turn = 0; turn < 4; ++turn) {
                SCOPED_TRACE(testing::Message()
                             << module << " px, " << 90 * turn << (mirrored ? " mirrored" : ""));
                const auto frame = frameOf(*symbol, Look{module, 90.0 * turn + 2, 0, mirrored}, 7);
                EXPECT_EQ(reader.readFrame(frame.data(), frame.size()).bytes(), c.text);
            }
        }
    }
}

BitImage bitsOf(const std::vector<unsigned char>& frame) {
    const BitImage grey = LocalBinarizer::greyFromFrame(frame.data(), 640, 480);
    return LocalBinarizer::binarize(grey);
}

// The size follows from the timing patterns' dark modules: 2, 3, 4 and 5 for M1 to M4.
TEST(MicroSymbolStages, TheTimingPatternsGiveTheSize) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        const MicroCase* c = nullptr;
        for (const MicroCase& m : test::microCases()) {
            if (m.version == version) {
                c = &m;
                break;
            }
        }
        ASSERT_NE(c, nullptr);
        const auto symbol = test::encodeMicroSymbol(*c);
        ASSERT_TRUE(symbol.has_value());
        const BitImage bits = bitsOf(frameOf(*symbol, Look{5, 30, 0, false}, 3));
        const auto found = FinderLocator::findCandidates(bits);
        ASSERT_FALSE(found.empty());
        const auto outline = MicroSymbolReader::outline(bits, found[0]);
        ASSERT_TRUE(outline.has_value());
        int placed = 0;
        for (int corner = 0; corner < 4; ++corner) {
            const auto placement = MicroSymbolReader::place(bits, *outline, corner);
            if (placement) {
                ++placed;
                EXPECT_EQ(placement->dimension, 2 * version + 9);
            }
        }
        // The symbol's own corner has timing patterns on both sides (data may look like them elsewhere).
        EXPECT_GE(placed, 1);
    }
}

// Blur merges the timing patterns' light modules into the dark ones in the black-and-white picture; on the
// grey picture they read, and so does the symbol.
TEST(MicroSymbolStages, BlurredTimingPatternsReadOnTheGreyPicture) {
    for (const char* type : {"M2-L", "M4-L"}) {
        SCOPED_TRACE(type);
        const MicroCase* c = nullptr;
        for (const MicroCase& m : test::microCases()) {
            if (std::string(m.type) == type) {
                c = &m;
                break;
            }
        }
        ASSERT_NE(c, nullptr);
        const auto symbol = test::encodeMicroSymbol(*c);
        ASSERT_TRUE(symbol.has_value());
        test::SceneImage image;
        test::Scene scene;
        scene.module = 4;
        scene.angle = 25;
        test::drawScene(image, *symbol, scene);
        test::blur(image, 1.4);
        test::addNoise(image, 3, 9);
        const std::vector<unsigned char> frame = test::toFrame(test::toPicture(image));
        const BitImage grey = LocalBinarizer::greyFromFrame(frame.data(), 640, 480);
        const BitImage bits = LocalBinarizer::binarize(grey);
        const auto found = FinderLocator::findCandidates(bits);
        ASSERT_FALSE(found.empty());
        const auto outline = MicroSymbolReader::outline(bits, found[0]);
        ASSERT_TRUE(outline.has_value());
        int onBits = 0;
        int onGrey = 0;
        for (int corner = 0; corner < 4; ++corner) {
            onBits += MicroSymbolReader::place(bits, *outline, corner).has_value() ? 1 : 0;
            const auto placement = MicroSymbolReader::place(bits, *outline, corner, &grey);
            if (placement) {
                ++onGrey;
                EXPECT_EQ(placement->dimension, symbol->width);
            }
        }
        EXPECT_EQ(onBits, 0);
        EXPECT_GE(onGrey, 1);
        SecondChanceReader reader;
        EXPECT_EQ(reader.readFrame(frame.data(), frame.size()).bytes(), c->text);
    }
}

// A QR Code symbol's finder patterns have no timing patterns along their outer sides; a lone finder
// pattern printed alone (a logo, a target) neither: nothing is read from them.
TEST(MicroSymbolStages, FindersWithoutTimingPatternsReadNothing) {
    test::Symbol lone;
    lone.width = 11;
    lone.dark.assign(121, 0);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            lone.dark[static_cast<std::size_t>(y) * 11 + x] = ring != 2 ? 1 : 0;
        }
    }
    const BitImage bits = bitsOf(frameOf(lone, Look{6, 20, 0, false}, 5));
    const auto found = FinderLocator::findCandidates(bits);
    ASSERT_FALSE(found.empty());
    const auto outline = MicroSymbolReader::outline(bits, found[0]);
    ASSERT_TRUE(outline.has_value());
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_FALSE(MicroSymbolReader::place(bits, *outline, corner).has_value());
    }
    EXPECT_TRUE(MicroSymbolReader::read(bits, nullptr, found).empty());
}

} // namespace
} // namespace kodeon
