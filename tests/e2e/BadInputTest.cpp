// Frames a camera may deliver that hold no clean symbol: noise, uniform pictures, a symbol cut by the
// border, two symbols, damaged symbols, symbols at a slight angle, and patterns built to look like parts
// of a symbol. Each goes through BufferCB: it must answer S_OK, and whatever is delivered must be the
// text of a symbol in the picture (under the sanitizer build: without a report).

#include "tests/e2e/E2eFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using e2e::Frame;
using test::Mode;
using test::Picture;
using test::Placement;
using test::Symbol;

struct BadFrame {
    Frame frame;
    std::vector<std::string> allowed; // texts that may be delivered
    bool mustDecode = false;          // damage the error correction must absorb
};

struct BadCase {
    const char* name;
    std::function<BadFrame()> make;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kText = "HTTPS://EXAMPLE.ORG/KODEON/4711";
const std::string kOther = "second symbol 0815";

Symbol encoded(const std::string& data, int version, char level, Mode mode = Mode::Byte) {
    auto symbol = test::encodeSymbol(data, version, level, mode);
    EXPECT_TRUE(symbol.has_value()) << data;
    return symbol.value_or(Symbol{});
}

Placement at(int moduleSize, int left = INT_MIN, int top = INT_MIN) {
    Placement placement;
    placement.moduleSize = moduleSize;
    placement.left = left;
    placement.top = top;
    return placement;
}

void fillRect(Picture& picture, int x0, int y0, int x1, int y1, unsigned char grey) {
    for (int y = std::max(y0, 0); y < std::min(y1, Picture::height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, Picture::width); ++x) {
            picture.at(x, y) = grey;
        }
    }
}

Picture uniform(unsigned char grey) {
    Picture picture;
    std::fill(picture.grey.begin(), picture.grey.end(), grey);
    return picture;
}

// Every pixel independent: black or white, or any grey.
Picture pixelNoise(unsigned seed, bool binary) {
    std::mt19937 random(seed);
    Picture picture;
    for (auto& grey : picture.grey) {
        grey = static_cast<unsigned char>(binary ? (random() % 2) * 255 : random() % 256);
    }
    return picture;
}

// Random black and white blocks of a module's size: runs in every proportion, finder-like ones included.
Picture blockNoise(unsigned seed, int block) {
    std::mt19937 random(seed);
    Picture picture;
    for (int y = 0; y < Picture::height; y += block) {
        for (int x = 0; x < Picture::width; x += block) {
            fillRect(picture, x, y, x + block, y + block, random() % 2 ? 0 : 255);
        }
    }
    return picture;
}

// A 7 x 7 finder pattern with its top-left module at (x, y).
void drawFinder(Picture& picture, int x, int y, int moduleSize) {
    const int s = moduleSize;
    fillRect(picture, x, y, x + 7 * s, y + 7 * s, 0);
    fillRect(picture, x + s, y + s, x + 6 * s, y + 6 * s, 255);
    fillRect(picture, x + 2 * s, y + 2 * s, x + 5 * s, y + 5 * s, 0);
}

// The symbol with count modules flipped, none inside a finder pattern.
Symbol flipped(Symbol symbol, int count, unsigned seed) {
    std::mt19937 random(seed);
    const int w = symbol.width;
    const auto inFinder = [w](int x, int y) {
        return (x < 8 && y < 8) || (x >= w - 8 && y < 8) || (x < 8 && y >= w - 8);
    };
    std::vector<int> cells;
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!inFinder(x, y)) {
                cells.push_back(y * w + x);
            }
        }
    }
    std::shuffle(cells.begin(), cells.end(), random);
    for (int i = 0; i < count && i < static_cast<int>(cells.size()); ++i) {
        symbol.dark[static_cast<std::size_t>(cells[static_cast<std::size_t>(i)])] ^= 1;
    }
    return symbol;
}

// The symbol with count modules flipped inside the data area between the finder patterns, away from
// every function pattern of a version 2 to 6 symbol.
Symbol flippedData(Symbol symbol, int count, unsigned seed) {
    std::mt19937 random(seed);
    const int w = symbol.width;
    std::vector<int> cells;
    for (int y = 9; y < w - 9; ++y) {
        for (int x = 9; x < w - 9; ++x) {
            cells.push_back(y * w + x);
        }
    }
    std::shuffle(cells.begin(), cells.end(), random);
    for (int i = 0; i < count; ++i) {
        symbol.dark[static_cast<std::size_t>(cells[static_cast<std::size_t>(i)])] ^= 1;
    }
    return symbol;
}

BadFrame noSymbol(const Picture& picture) {
    return {test::toFrame(picture), {}, false};
}

BadFrame maybe(const Picture& picture, std::vector<std::string> texts) {
    return {test::toFrame(picture), std::move(texts), false};
}

std::vector<BadCase> badCases() {
    std::vector<BadCase> cases = {
        {"AllBlack", [] { return noSymbol(uniform(0)); }},
        {"AllWhite", [] { return noSymbol(uniform(255)); }},
        {"AllMidGrey", [] { return noSymbol(uniform(128)); }},
        {"BlackBand",
         [] {
             // Dark over the whole threshold band, light elsewhere.
             Picture picture = uniform(255);
             fillRect(picture, 0, 200, Picture::width, 280, 0);
             return noSymbol(picture);
         }},
        {"BinaryPixelNoise", [] { return noSymbol(pixelNoise(1, true)); }},
        {"GreyPixelNoise", [] { return noSymbol(pixelNoise(2, false)); }},
        {"BlockNoise3", [] { return noSymbol(blockNoise(3, 3)); }},
        {"BlockNoise5", [] { return noSymbol(blockNoise(4, 5)); }},
        {"BlockNoise8", [] { return noSymbol(blockNoise(5, 8)); }},
        {"StripesOneOneThreeOneOne",
         [] {
             // Vertical bars in finder proportion across the whole picture: hits on every row.
             Picture picture = uniform(255);
             constexpr int kRuns[] = {4, 4, 4, 4, 12, 4, 4, 4, 4, 8};
             for (int x = 0, run = 0; x < Picture::width; ++run) {
                 const int width = kRuns[run % 10];
                 if (run % 2 == 0) {
                     fillRect(picture, x, 0, x + width, Picture::height, 0);
                 }
                 x += width;
             }
             return noSymbol(picture);
         }},
        {"FinderGrid",
         [] {
             // Forty-nine finder patterns: far more than three.
             Picture picture = uniform(255);
             for (int y = 10; y + 28 < Picture::height; y += 70) {
                 for (int x = 10; x + 28 < Picture::width; x += 90) {
                     drawFinder(picture, x, y, 4);
                 }
             }
             return noSymbol(picture);
         }},
        {"FourFinders",
         [] {
             Picture picture = uniform(255);
             for (int corner = 0; corner < 4; ++corner) {
                 drawFinder(picture, corner % 2 ? 400 : 200, corner / 2 ? 300 : 100, 5);
             }
             return noSymbol(picture);
         }},
        {"ThreeFindersInALine",
         [] {
             Picture picture = uniform(255);
             for (int k = 0; k < 3; ++k) {
                 drawFinder(picture, 120 + 140 * k, 220, 5);
             }
             return noSymbol(picture);
         }},
        {"ThreeFindersNothingElse",
         [] {
             Picture picture = uniform(255);
             drawFinder(picture, 220, 140, 5);
             drawFinder(picture, 220 + 140, 140, 5);
             drawFinder(picture, 220, 140 + 140, 5);
             return noSymbol(picture);
         }},
        {"FindersAroundRandomModules",
         [] {
             // A version 4 symbol whose every module outside the finder patterns is random.
             Symbol symbol = encoded(kText, 4, 'M');
             std::mt19937 random(6);
             const int w = symbol.width;
             for (int y = 0; y < w; ++y) {
                 for (int x = 0; x < w; ++x) {
                     if (!((x < 8 && y < 8) || (x >= w - 8 && y < 8) || (x < 8 && y >= w - 8))) {
                         symbol.dark[static_cast<std::size_t>(y * w + x)] = random() % 2;
                     }
                 }
             }
             return noSymbol(test::renderPicture(symbol, at(5)));
         }},
        {"Inverted",
         [] {
             Placement placement = at(5);
             placement.darkGrey = 255;
             placement.lightGrey = 0;
             return maybe(test::renderPicture(encoded(kText, 3, 'M'), placement), {kText});
         }},
        {"ModulesOfTwoPixels",
         [] { return maybe(test::renderPicture(encoded(kText, 3, 'L'), at(2)), {kText}); }},
        {"ModulesOfOnePixel",
         [] { return maybe(test::renderPicture(encoded(kText, 3, 'L'), at(1)), {kText}); }},
        {"ModulesOfTwentyPixels",
         [] { return maybe(test::renderPicture(encoded("K", 1, 'L'), at(20)), {"K"}); }},
        {"LargerThanThePicture",
         [] { return maybe(test::renderPicture(encoded(kText, 3, 'L'), at(18)), {kText}); }},
        {"VersionTen",
         [] {
             const std::string data = e2e::symbolData(Mode::Byte, 200, 7);
             return maybe(test::renderPicture(encoded(data, 10, 'L'), at(5)),
                          {e2e::decodedText(data, Mode::Byte)});
         }},
        {"TwoSymbolsSideBySide",
         [] {
             Picture picture = test::renderPicture(encoded(kText, 3, 'M'), at(4, 60, 180));
             test::drawSymbol(picture, encoded(kOther, 3, 'M'), at(4, 380, 200));
             return maybe(picture, {kText, kOther});
         }},
        {"TwoSymbolsOneAboveTheOther",
         [] {
             Picture picture = test::renderPicture(encoded(kText, 2, 'L'), at(4, 250, 20));
             test::drawSymbol(picture, encoded(kOther, 2, 'L'), at(4, 270, 250));
             return maybe(picture, {kText, kOther});
         }},
        {"TwoSymbolsTouching",
         [] {
             Picture picture = test::renderPicture(encoded(kText, 3, 'M'), at(5, 150, 170));
             test::drawSymbol(picture, encoded(kOther, 3, 'M'), at(5, 150 + 29 * 5, 170));
             return maybe(picture, {kText, kOther});
         }},
        {"FlippedModulesWithinCorrection",
         [] {
             // Eight data modules touch at most eight codewords; each block of 4-H corrects eight.
             const Symbol symbol = flippedData(encoded(kText, 4, 'H'), 8, 8);
             return BadFrame{test::toFrame(test::renderPicture(symbol, at(5))), {kText}, true};
         }},
        {"FlippedModulesEverywhere",
         [] { return maybe(test::renderPicture(flipped(encoded(kText, 4, 'H'), 40, 9), at(5)), {kText}); }},
        {"FlippedModulesBeyondCorrection",
         [] { return maybe(test::renderPicture(flipped(encoded(kText, 4, 'L'), 300, 10), at(5)), {kText}); }},
        {"DarkBlotOverTheData",
         [] {
             const Symbol symbol = encoded(kText, 4, 'H');
             Picture picture = test::renderPicture(symbol, at(6));
             const int left = test::placedLeft(symbol, at(6));
             const int top = test::placedTop(symbol, at(6));
             fillRect(picture, left + 12 * 6, top + 10 * 6, left + 19 * 6, top + 14 * 6, 0);
             return maybe(picture, {kText});
         }},
        {"LightBlotOverTheAlignmentPattern",
         [] {
             const Symbol symbol = encoded(kText, 4, 'H');
             Picture picture = test::renderPicture(symbol, at(6));
             const int left = test::placedLeft(symbol, at(6));
             const int top = test::placedTop(symbol, at(6));
             fillRect(picture, left + 23 * 6, top + 23 * 6, left + 30 * 6, top + 30 * 6, 255);
             return maybe(picture, {kText});
         }},
        {"BlotOverAFinderPattern",
         [] {
             const Symbol symbol = encoded(kText, 4, 'H');
             Picture picture = test::renderPicture(symbol, at(6));
             const int left = test::placedLeft(symbol, at(6));
             const int top = test::placedTop(symbol, at(6));
             fillRect(picture, left + 2 * 6, top + 1 * 6, left + 5 * 6, top + 4 * 6, 255);
             return maybe(picture, {kText});
         }},
    };
    // Cut by each border of the picture, from a few pixels to half the symbol.
    const struct {
        const char* name;
        int left, top;
    } cuts[] = {
        {"CutByLeftBorder1px", -1, INT_MIN},      {"CutByLeftBorder3px", -3, INT_MIN},
        {"CutByLeftBorderHalf", -60, INT_MIN},    {"CutByTopBorder2px", INT_MIN, -2},
        {"CutByTopBorder", INT_MIN, -20},         {"CutByRightBorder", 640 - 100, INT_MIN},
        {"CutByBottomBorder", INT_MIN, 480 - 90}, {"CutByCorner", -30, -30},
        {"CutByTopLeftCorner4px", -4, -4},        {"TouchingLeftBorder", 0, INT_MIN},
        {"TouchingTopLeftCorner", 0, 0},          {"TouchingBottomRightCorner", 640 - 145, 480 - 145}};
    for (const auto& cut : cuts) {
        cases.push_back(
            {cut.name, [cut] {
                 return maybe(test::renderPicture(encoded(kText, 3, 'Q'), at(5, cut.left, cut.top)), {kText});
             }});
    }
    // Turned a little (or a lot) about the picture centre.
    const struct {
        const char* name;
        double degrees;
    } turns[] = {{"Turned1Degree", 1},   {"Turned2Degrees", 2},   {"Turned3Degrees", 3},
                 {"Turned5Degrees", 5},  {"Turned10Degrees", 10}, {"TurnedMinus4Degrees", -4},
                 {"Turned45Degrees", 45}};
    for (const auto& turn : turns) {
        cases.push_back(
            {turn.name, [turn] {
                 return maybe(e2e::renderTurned(encoded(kText, 4, 'M'), 6, turn.degrees, 320, 240), {kText});
             }});
    }
    return cases;
}

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, NothingButTheSymbolsTextIsDelivered) {
    const BadFrame bad = GetParam().make();
    e2e::Scanner scanner;
    ASSERT_EQ(scanner.feed(bad.frame), S_OK);
    EXPECT_EQ(scanner.beeper.tones.size(), scanner.delivery.sent.size());
    for (const auto& sent : scanner.delivery.sent) {
        EXPECT_NE(std::find(bad.allowed.begin(), bad.allowed.end(), sent.decoded()), bad.allowed.end())
            << "delivered \"" << sent.decoded() << "\"";
    }
    if (bad.mustDecode) {
        EXPECT_EQ(scanner.delivery.sent.size(), 1u) << "stops at: " << e2e::whereItStops(bad.frame);
    }
    // The next frame is handled normally.
    ASSERT_EQ(scanner.feed(bad.frame), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Frames, BadInput, testing::ValuesIn(badCases()),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs one frame and checks what came out; returns whether the symbol's text was delivered.
bool deliversOnly(const Frame& frame, const std::vector<std::string>& allowed, const std::string& what) {
    e2e::Scanner scanner;
    EXPECT_EQ(scanner.feed(frame), S_OK) << what;
    EXPECT_EQ(scanner.beeper.tones.size(), scanner.delivery.sent.size()) << what;
    for (const auto& sent : scanner.delivery.sent) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), sent.decoded()), allowed.end())
            << what << ": delivered \"" << sent.decoded() << "\"";
    }
    return !scanner.delivery.sent.empty();
}

// A version 2 symbol of 4-pixel modules slid pixel by pixel from two modules inside each border to half
// out of the picture. With its quiet zone inside (two modules here) it must be read.
TEST(BadInput, SymbolSlidingAcrossEachBorder) {
    const Symbol symbol = encoded(kText, 2, 'L');
    const int side = symbol.width * 4;
    const int centreLeft = (Picture::width - side) / 2;
    const int centreTop = (Picture::height - side) / 2;
    for (int border = 0; border < 4; ++border) {
        for (int in = 8; in >= -side / 2; --in) {
            Placement placement = at(4, centreLeft, centreTop);
            switch (border) {
            case 0:
                placement.left = in;
                break;
            case 1:
                placement.top = in;
                break;
            case 2:
                placement.left = Picture::width - side - in;
                break;
            default:
                placement.top = Picture::height - side - in;
                break;
            }
            const std::string what =
                "border " + std::to_string(border) + ", " + std::to_string(in) + " px in";
            const Frame frame = test::toFrame(test::renderPicture(symbol, placement));
            const bool read = deliversOnly(frame, {kText}, what);
            if (in >= 8) {
                EXPECT_TRUE(read) << what << ": stops at " << e2e::whereItStops(frame);
            }
        }
    }
}

// Small angles in steps of half a degree, at three module sizes and off the centre.
TEST(BadInput, TurnedByFractionsOfADegree) {
    // Read floors: 5 and 7 px modules read at every one of the 33 angles; 4 px at a few of them (10 when
    // the floor was set).
    const struct {
        int moduleSize;
        int floor;
    } sizes[] = {{4, 8}, {5, 33}, {7, 33}};
    const Symbol symbol = encoded(kText, 3, 'M');
    for (const auto& size : sizes) {
        int reads = 0;
        for (int halfDegrees = -16; halfDegrees <= 16; ++halfDegrees) {
            const double degrees = halfDegrees / 2.0;
            const std::string what =
                std::to_string(size.moduleSize) + " px, " + std::to_string(degrees) + " degrees";
            reads += deliversOnly(test::toFrame(e2e::renderTurned(symbol, size.moduleSize, degrees,
                                                                  300.5 + halfDegrees, 250)),
                                  {kText}, what)
                         ? 1
                         : 0;
        }
        EXPECT_GE(reads, size.floor) << size.moduleSize << " px modules";
    }
}

// Random damage of growing extent, flipped modules and salt-and-pepper pixels, on symbols of both grid
// layouts (version 5 and version 8). Read floor: the two lightest module damages of version 8 (12 and 24
// flipped modules) read. Damage that reaches a timing pattern (any flipped pixel on it, and one flipped
// module already for version 5 here) stops the grid: the measured timing row is the template of the grid.
TEST(BadInput, RandomDamage) {
    for (int version : {5, 8}) {
        const std::string data = e2e::symbolData(Mode::Byte, 40, static_cast<unsigned>(version));
        const std::string text = e2e::decodedText(data, Mode::Byte);
        const Symbol symbol = encoded(data, version, 'Q');
        for (unsigned seed = 1; seed <= 12; ++seed) {
            const int flips = static_cast<int>(seed) * 12;
            const std::string what = "version " + std::to_string(version) + ", seed " + std::to_string(seed);
            const bool read =
                deliversOnly(test::toFrame(test::renderPicture(flipped(symbol, flips, seed), at(5))), {text},
                             what + ", flipped modules");
            if (version == 8 && seed <= 2) {
                EXPECT_TRUE(read) << what << ", flipped modules";
            }

            Picture picture = test::renderPicture(symbol, at(5));
            std::mt19937 random(seed);
            for (int k = 0; k < static_cast<int>(seed) * 2000; ++k) {
                auto& grey = picture.at(static_cast<int>(random() % Picture::width),
                                        static_cast<int>(random() % Picture::height));
                grey = static_cast<unsigned char>(255 - grey);
            }
            deliversOnly(test::toFrame(picture), {text}, what + ", flipped pixels");
        }
    }
}

// Only the first 921,600 bytes of a buffer are a frame; a shorter buffer is not scanned at all.
TEST(BadInput, BufferLengths) {
    const Frame frame = test::toFrame(test::renderPicture(encoded(kText, 3, 'M'), at(5)));
    e2e::Scanner scanner;
    EXPECT_EQ(scanner.callback.BufferCB(0.0, const_cast<unsigned char*>(frame.data()),
                                        static_cast<long>(frame.size()) - 1),
              S_OK);
    EXPECT_EQ(scanner.callback.BufferCB(0.0, const_cast<unsigned char*>(frame.data()), 0), S_OK);
    EXPECT_TRUE(scanner.delivery.sent.empty());

    Frame longer = frame;
    longer.resize(frame.size() + 1920 * 20, 0); // twenty more rows, black
    EXPECT_EQ(scanner.feed(longer), S_OK);
    EXPECT_EQ(scanner.decodedTexts(), std::vector<std::string>{kText});
    EXPECT_EQ(scanner.callback.BufferCB(0.0, nullptr, static_cast<long>(frame.size())), E_POINTER);
}

} // namespace
} // namespace kodeon
