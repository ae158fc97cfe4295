#include "secondchance/SecondChanceReader.h"

#include "decode/QRmodelInfo.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/LocalBinarizer.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

std::string filler(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    }
    return text;
}

// Every version and level: the tables of all forty versions, placement, block split and correction read
// libqrencode's own matrices, as they stand and mirrored.
TEST(SecondChanceDecode, EveryVersionAndLevelFromItsMatrix) {
    for (int version = 1; version <= kMaxTableVersion; ++version) {
        for (char level : {'L', 'M', 'Q', 'H'}) {
            SCOPED_TRACE(testing::Message() << version << "-" << level);
            const int indicator = level == 'L'   ? kEcLevelL
                                  : level == 'M' ? kEcLevelM
                                  : level == 'Q' ? kEcLevelQ
                                                 : kEcLevelH;
            const std::string text =
                filler(static_cast<std::size_t>(QRmodelInfo(version, indicator).getDataCount() - 3));
            const auto symbol = test::encodeSymbol(text, version, level, test::Mode::Byte);
            ASSERT_TRUE(symbol.has_value());
            const int n = symbol->width;
            const ByteArray2D grid = test::toModuleGrid(*symbol);
            const DecodedText read = SecondChanceReader::decodeGrid(grid, n);
            EXPECT_EQ(read.bytes(), text);
            EXPECT_EQ(read.reportedLength(), static_cast<int>(text.size() + 3));
            EXPECT_EQ(read.reader(), TextReader::SecondChance);
            if (version % 13 == 1) {
                ByteArray2D mirrored(n, n);
                for (int x = 0; x < n; ++x) {
                    for (int y = 0; y < n; ++y) {
                        mirrored[x][y] = grid[y][x];
                    }
                }
                EXPECT_EQ(SecondChanceReader::decodeGrid(mirrored, n).bytes(), text);
            }
        }
    }
}

TEST(SecondChanceDecode, MatricesOfNoVersionReadNothing) {
    for (int n : {0, 20, 22, 181}) {
        const ByteArray2D grid(n > 0 ? n : 1, n > 0 ? n : 1);
        EXPECT_TRUE(SecondChanceReader::decodeGrid(grid, n).empty()) << n;
    }
}

struct SceneCase {
    const char* name;
    int version;
    char level;
    test::Scene scene;
    double blurSigma = 0;
    double light = 0; // light lost across the picture
};

void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondChanceScene : public testing::TestWithParam<SceneCase> {};

// Pictures the engine's own path cannot read: each is read, with its exact text, by the second chance.
TEST_P(SecondChanceScene, ReadsTheText) {
    const SceneCase& c = GetParam();
    const int indicator = c.level == 'L'   ? kEcLevelL
                          : c.level == 'M' ? kEcLevelM
                          : c.level == 'Q' ? kEcLevelQ
                                           : kEcLevelH;
    const std::string text =
        "K" + filler(static_cast<std::size_t>(QRmodelInfo(c.version, indicator).getDataCount() / 2));
    const auto symbol = test::encodeSymbol(text, c.version, c.level, test::Mode::Byte);
    ASSERT_TRUE(symbol.has_value());
    test::SceneImage image;
    test::drawScene(image, *symbol, c.scene);
    if (c.blurSigma > 0) {
        test::blur(image, c.blurSigma);
    }
    if (c.light > 0) {
        test::unevenLight(image, c.light, 0);
    }
    const std::vector<unsigned char> frame = test::toFrame(test::toPicture(image));
    SecondChanceReader reader;
    const DecodedText read = reader.readFrame(frame.data(), frame.size());
    EXPECT_EQ(read.bytes(), text);
    EXPECT_EQ(read.reader(), TextReader::SecondChance);
}

test::Scene scene(double module, double angle, double tiltX = 0, double tiltY = 0, double cx = 320,
                  double cy = 240) {
    test::Scene s;
    s.module = module;
    s.angle = angle;
    s.tiltX = tiltX;
    s.tiltY = tiltY;
    s.cx = cx;
    s.cy = cy;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SecondChanceScene,
    testing::Values(SceneCase{"Version1At45Degrees", 1, 'M', scene(6, 45)},
                    SceneCase{"Version3At200Degrees", 3, 'Q', scene(5, 200)},
                    SceneCase{"Version7At30DegreesReadsItsVersionInformation", 7, 'L', scene(4, 30)},
                    SceneCase{"Version10Tilted35Degrees", 10, 'M', scene(4, 10, 35)},
                    SceneCase{"Version4TiltedOnBothAxes", 4, 'H', scene(5, 70, 25, 25)},
                    SceneCase{"Version2InTheTopLeftCorner", 2, 'M', scene(3, 5, 0, 0, 70, 60)},
                    SceneCase{"Version25Upright", 25, 'L', scene(3, 0)},
                    SceneCase{"Version40TwoPixelModules", 40, 'L', scene(2, 0)},
                    SceneCase{"Version5BlurredInFallingLight", 5, 'M', scene(5, 15), 1.2, 0.6}));

// Steep tilts, each a miss before but one: the fourth corner from the finders' widths (the alignment
// pattern lies beyond the search around the affine guess), finders whose module sizes differ by more than
// 1.7 times, a dimension a version off (settled by the timing patterns), the timing check and finder
// widths along oblique lines under perspective, and a near side longer in pixels than the diagonal. The
// fine-module one guards the version information: misread there, the timing patterns must overrule it.
INSTANTIATE_TEST_SUITE_P(
    SteepTilts, SecondChanceScene,
    testing::Values(SceneCase{"Version10TiltedBack40Degrees", 10, 'M', scene(3.7, 0, -40)},
                    SceneCase{"Version10OnBothAxesFindersOfUnequalSize", 10, 'M', scene(3.7, 37, 28, 28)},
                    SceneCase{"Version9Tilted40DegreesDimensionFromTheTiming", 9, 'M', scene(3.93, 101, 40)},
                    SceneCase{"Version9FineModulesTilted50Degrees", 9, 'M', scene(2.75, 200, 50)},
                    SceneCase{"Version4Tilted50DegreesTimingUnderPerspective", 4, 'M', scene(5.9, 290, 50)},
                    SceneCase{"Version9FinderEdgesAtAnOblique", 9, 'M', scene(3.93, 0, -31.5, 31.5)},
                    SceneCase{"Version8TiltedBack50Degrees", 8, 'M', scene(4.2, 101, -50)},
                    SceneCase{"Version2NearSideLongerThanTheDiagonal", 2, 'M', scene(8.73, 101, 45, 30)}));

// Version 1 has no alignment pattern, and a tilt of 8 to 12 degrees shows too little in the finders' widths
// to place the fourth corner: the transform through the finders alone puts it a module off, and the far
// quarter of the matrix fails to decode. Each was a miss before the fourth corner was searched.
INSTANTIATE_TEST_SUITE_P(Version1Tilts, SecondChanceScene,
                         testing::Values(SceneCase{"TiltedBack12Degrees", 1, 'L', scene(5, -10, 12, 0)},
                                         SceneCase{"TurnedAndTilted8Degrees", 1, 'M', scene(7, -20, 8, 0)},
                                         SceneCase{"TiltedOnBothAxesFineModules", 1, 'L',
                                                   scene(4, 0, -12, -12)},
                                         SceneCase{"TiltedOnBothAxesTurned", 1, 'M', scene(5, 15, 12, 10)}));

// Pictures without a symbol read nothing: flat, checkerboards, noise, finder-like blobs without a
// symbol between them.
TEST(SecondChanceReader, PicturesWithoutASymbolReadNothing) {
    std::vector<test::SceneImage> pictures(4);
    for (int y = 0; y < test::SceneImage::height; ++y) {
        for (int x = 0; x < test::SceneImage::width; ++x) {
            pictures[1].at(x, y) = ((x / 5 + y / 5) % 2) != 0 ? 20 : 235;
            pictures[3].at(x, y) = 128;
        }
    }
    test::addNoise(pictures[3], 40, 7);
    // Three finder patterns at the corners of a right angle, with nothing between them.
    const auto finderOnly = test::encodeSymbol("x", 1, 'L', test::Mode::Byte);
    ASSERT_TRUE(finderOnly.has_value());
    test::Symbol blank = *finderOnly;
    for (int y = 0; y < blank.width; ++y) {
        for (int x = 0; x < blank.width; ++x) {
            const bool finder =
                (x < 8 && y < 8) || (x >= blank.width - 8 && y < 8) || (x < 8 && y >= blank.width - 8);
            if (!finder) {
                blank.dark[static_cast<std::size_t>(y) * blank.width + x] = 0;
            }
        }
    }
    test::drawScene(pictures[2], blank, scene(6, 20));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<unsigned char> frame = test::toFrame(test::toPicture(pictures[i]));
        SecondChanceReader reader;
        EXPECT_TRUE(reader.readFrame(frame.data(), frame.size()).empty()) << i;
    }
}

// A plain wall seen by a noisy camera: the local threshold turns the noise into speckle of one or two pixels,
// among which finder-like triples with timing-like runs between them turn up. Their timing modules agree
// with the alternation no better than chance, so no transform is sampled (each would be a large symbol's
// sampling and decoding, eight of them a frame).
TEST(SecondChanceReader, NoisyPlainWallTriesNoSymbol) {
    for (const double sigma : {8.0, 12.0, 16.0}) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            test::SceneImage wall;
            for (int y = 0; y < test::SceneImage::height; ++y) {
                for (int x = 0; x < test::SceneImage::width; ++x) {
                    wall.at(x, y) = 128;
                }
            }
            test::addNoise(wall, sigma, seed);
            const std::vector<unsigned char> frame = test::toFrame(test::toPicture(wall));
            SecondChanceReader reader;
            EXPECT_TRUE(reader.readFrame(frame.data(), frame.size()).empty()) << sigma << " " << seed;
            EXPECT_EQ(reader.lastAttempts(), 0) << sigma << " " << seed;
        }
    }
}

// Speckle (grey noise, fine print) makes 1:1:3:1:1 runs that single scanned rows take for finder patterns;
// three of them are no symbol's corners and are not worth a transform, while a finder seen by several rows
// still makes a triple with two such weak ones.
TEST(FinderLocator, SpeckleMakesNoTriple) {
    const auto corners = [](int hits) {
        return std::vector<FinderCandidate>{{{100, 100}, 3, hits}, {{200, 100}, 3, 1}, {{100, 200}, 3, 1}};
    };
    EXPECT_TRUE(FinderLocator::findTriples(corners(1)).empty());
    EXPECT_EQ(FinderLocator::findTriples(corners(3)).size(), 1U);
}

TEST(SecondChanceReader, ShortOrMissingFramesReadNothing) {
    SecondChanceReader reader;
    const std::vector<unsigned char> frame(SecondChanceReader::kFrameBytes - 1, 0);
    EXPECT_TRUE(reader.readFrame(frame.data(), frame.size()).empty());
    EXPECT_TRUE(reader.readFrame(nullptr, SecondChanceReader::kFrameBytes).empty());
    EXPECT_TRUE(reader.readGrey(BitImage(0, 0)).empty());
    EXPECT_TRUE(reader.readGrey(BitImage(3, 2)).empty());
}

// The local threshold keeps a symbol in a shadow dark-on-light, where one global level would make the
// shadowed half all dark; flat areas give no dark pixels at all.
TEST(LocalBinarizer, ThresholdFollowsTheLight) {
    BitImage grey(64, 16);
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            const bool stripe = (x / 4) % 2 == 0;
            const int light = x < 32 ? 230 : 90; // the right half in shadow
            grey.pixels[static_cast<std::size_t>(y) * grey.width + x] =
                static_cast<std::uint8_t>(stripe ? light / 4 : light);
        }
    }
    const BitImage bits = LocalBinarizer::binarize(grey);
    for (int x = 0; x < grey.width; ++x) {
        EXPECT_EQ(bits.at(x, 8), (x / 4) % 2 == 0 ? 1 : 0) << x;
    }
    BitImage flat(40, 40);
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) {
        flat.pixels[i] = static_cast<std::uint8_t>(120 + (i * 7) % 11); // faint texture
    }
    const BitImage none = LocalBinarizer::binarize(flat);
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 1), 0);
}

// Every pixel's grey, the row ends included (widths that are not a multiple of the eight pixels done at a
// time), and the bottom-up rows turned top-down.
TEST(LocalBinarizer, GreyOfEveryPixel) {
    for (const int width : {1, 9, 10, 17, 23}) {
        const int height = 3;
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<std::uint8_t>((i * 97 + 13) % 256);
        }
        const BitImage grey = LocalBinarizer::greyFromFrame(frame.data(), width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p =
                    frame.data() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
                EXPECT_EQ(grey.at(x, y), (77 * p[2] + 151 * p[1] + 28 * p[0]) >> 8)
                    << width << " " << x << " " << y;
            }
        }
    }
}

} // namespace
} // namespace kodeon
