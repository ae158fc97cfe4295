#include "locate/FinderPattern.h"
#include "tests/locate/Printers.h"
#include "tests/support/ReadFixtures.h"
#include "tests/support/SymbolRenderer.h"
#include "types/Array2D.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

ByteArray2D lightImage(int width, int height) {
    ByteArray2D image(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            image[x][y] = 0;
        }
    }
    return image;
}

// Alternating runs starting with a dark one at `from` along row y (or column x when vertical).
void drawRuns(ByteArray2D& image, int line, int from, std::initializer_list<int> runs,
              bool vertical = false) {
    int at = from;
    unsigned char colour = 1;
    for (int run : runs) {
        for (int k = 0; k < run; ++k, ++at) {
            (vertical ? image[line][at] : image[at][line]) = colour;
        }
        colour ^= 1;
    }
}

// The row scan done the plain way: one pixel at a time with a ring of five counters whose current index
// carries over from row to row. The column scan is the same on the transposed image.
std::vector<Line> plainRowScan(const unsigned char* const* image, int width, int height, bool columns) {
    std::vector<Line> hits;
    int current = 0;
    const int lines = columns ? width : height;
    const int length = columns ? height : width;
    for (int line = 0; line < lines; ++line) {
        int runs[5] = {1, 1, 1, 1, 1};
        int previous = 0;
        for (int j = 0; j < length; ++j) {
            const int v = columns ? image[line][j] : image[j][line];
            if (v == previous) {
                ++runs[current];
                continue;
            }
            if (previous == 1 && FinderPattern::checkRunRatio(runs, current)) {
                const int s = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
                hits.push_back(columns ? Line(line, j - s, line, j - 1) : Line(j - s, line, j - 1, line));
            }
            current = (current + 1) % 5;
            runs[current] = 1;
            previous = v;
        }
    }
    return hits;
}

std::vector<Line> rowScan(const ByteArray2D& image) {
    LineList list(500);
    FinderPattern::scanAllPatternLineXX(list, BinaryImage(image.get(), image.columns(), image.rows()));
    return contents(list);
}

std::vector<Line> columnScan(const ByteArray2D& image) {
    LineList list(500);
    FinderPattern::scanAllPatternLineYY(list, BinaryImage(image.get(), image.columns(), image.rows()));
    return contents(list);
}

TEST(CheckRunRatioTest, OneOneThreeOneOneWithinFiveEighthsOfAModule) {
    struct Case {
        int w[5]; // w0 .. w4 in window order; w4 is the dark run that has just ended
        bool accepted;
    };
    const Case cases[] = {
        {{4, 4, 12, 4, 4}, true},
        {{4, 4, 12, 4, 7}, true},  // total 31: 7 is 2.57 off, tolerance 2.77
        {{4, 4, 12, 4, 8}, false}, // total 32: 8 is 3.43 off, tolerance 2.86
        {{1, 1, 3, 1, 1}, true},   // no minimum size
        {{36, 36, 108, 36, 36}, true},
        {{37, 37, 109, 37, 37}, false}, // total 257: too wide for the fixed-point test
        {{30, 30, 140, 30, 25}, false}, // total 255, centre 30.7 too long, tolerance 22.8
        {{3, 3, 3, 3, 3}, false},
        {{4, 4, 4, 4, 4}, false},
        {{2, 2, 6, 2, 3}, true},  // total 15: 3 is 0.86 off, tolerance 1.34
        {{1, 1, 3, 1, 2}, false}, // total 8: 2 is 0.86 off, tolerance 0.71
        // Total 56: a module of exactly 8 pixels and a tolerance of exactly 5; both bounds are inclusive.
        {{8, 8, 19, 8, 13}, true},
        {{7, 8, 19, 8, 14}, false},
        {{8, 9, 18, 8, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w[0] << " " << c.w[1] << " " << c.w[2] << " " << c.w[3] << " " << c.w[4]);
        // The window is read in ring order after `current`; every ring position gives the same answer.
        for (int current = 0; current < 5; ++current) {
            int runs[5];
            for (int k = 0; k < 5; ++k) {
                runs[(current + 1 + k) % 5] = c.w[k];
            }
            EXPECT_EQ(FinderPattern::checkRunRatio(runs, current), c.accepted) << "current " << current;
        }
    }
}

// The ratio test exactly as stated: five counters in ring order after `current`, 23 fraction bits.
bool literalRunRatio(const int runs[5], int current) {
    const int w[5] = {runs[(current + 1) % 5], runs[(current + 2) % 5], runs[(current + 3) % 5],
                      runs[(current + 4) % 5], runs[current]};
    const int weight[5] = {1, 1, 3, 1, 1};
    const int total = w[0] + w[1] + w[2] + w[3] + w[4];
    if (total >= 256) {
        return false;
    }
    const std::int32_t m = (total * (1 << 23)) / 7;
    const std::int32_t h = m / 2;
    const std::int32_t e = m / 8;
    for (int k = 0; k < 5; ++k) {
        const std::int32_t run = w[k] * (1 << 23);
        if (run < weight[k] * m - h - e || run > weight[k] * m + h + e) {
            return false;
        }
    }
    return true;
}

TEST(CheckRunRatioTest, SameAnswersAsTheLiteralTest) {
    int accepted = 0;
    const auto expectSame = [&](const int(&w)[5]) {
        const int current = (w[0] + 3 * w[2]) % 5;
        int runs[5];
        for (int k = 0; k < 5; ++k) {
            runs[(current + 1 + k) % 5] = w[k];
        }
        const bool expected = literalRunRatio(runs, current);
        accepted += expected ? 1 : 0;
        ASSERT_EQ(FinderPattern::checkRunRatio(runs, current), expected)
            << w[0] << " " << w[1] << " " << w[2] << " " << w[3] << " " << w[4];
    };
    // Every window of runs 1..13 (the smallest modules, where rounding decides most).
    for (int a = 1; a <= 13; ++a) {
        for (int b = 1; b <= 13; ++b) {
            for (int c = 1; c <= 13; ++c) {
                for (int d = 1; d <= 13; ++d) {
                    for (int e = 1; e <= 13; ++e) {
                        expectSame({a, b, c, d, e});
                    }
                }
            }
        }
    }
    // Each run swept over its whole range around ideal windows of every module size up to the limit,
    // and windows of random proportions of every size.
    std::mt19937 random(99);
    for (int total = 7; total <= 270; ++total) {
        const int m = total / 7;
        int ideal[5] = {m, m, total - 4 * m, m, m};
        for (int k = 0; k < 5; ++k) {
            int w[5];
            std::copy(ideal, ideal + 5, w);
            for (int v = 1; v <= 2 * total; ++v) {
                w[k] = v;
                expectSame(w);
            }
        }
        for (int trial = 0; trial < 200; ++trial) {
            int w[5];
            for (int k = 0; k < 5; ++k) {
                const int centre = k == 2 ? 3 * total / 7 : total / 7;
                w[k] =
                    std::max(1, centre + static_cast<int>(random() % (total / 7 + 3)) - (total / 7 + 3) / 2);
            }
            expectSame(w);
        }
    }
    EXPECT_GT(accepted, 1000); // the sweep does reach the accepted windows
}

TEST(RowScanTest, HitSpansTheFiveRunWindow) {
    struct Case {
        const char* name;
        int from;
        std::initializer_list<int> runs;
        std::vector<Line> rows; // hits on row 2
    };
    const Case cases[] = {
        {"clean window", 10, {4, 4, 12, 4, 4}, {{10, 2, 37, 2}}},
        {"last run long but within tolerance", 10, {4, 4, 12, 4, 7}, {{10, 2, 40, 2}}},
        {"last run too long", 10, {4, 4, 12, 4, 8}, {}},
        {"smallest window", 10, {1, 1, 3, 1, 1}, {{10, 2, 16, 2}}},
        // The two counters that hold no pixel at the start of the line are part of the window: the hit
        // starts at -2.
        {"window at the line start", 0, {3, 1, 1}, {{-2, 2, 4, 2}}},
        // The dark run touching the far border is never tested.
        {"window ending at the border", 32, {4, 4, 12, 4, 4}, {}},
        {"window ending one before the border", 31, {4, 4, 12, 4, 4}, {{31, 2, 58, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray2D image = lightImage(60, 5);
        drawRuns(image, 2, c.from, c.runs);
        EXPECT_EQ(rowScan(image), c.rows);
        EXPECT_TRUE(columnScan(image).empty());

        // The same runs down column 2 of the transposed image give the vertical hits.
        ByteArray2D transposed = lightImage(5, 60);
        drawRuns(transposed, 2, c.from, c.runs, true);
        std::vector<Line> columns;
        for (const Line& h : c.rows) {
            columns.emplace_back(h.y1, h.x1, h.y2, h.x2);
        }
        EXPECT_EQ(columnScan(transposed), columns);
        EXPECT_TRUE(rowScan(transposed).empty());
    }
}

TEST(RowScanTest, UniformImagesGiveNoHits) {
    for (unsigned char v : {0, 1}) {
        ByteArray2D image(640, 480);
        for (int x = 0; x < 640; ++x) {
            for (int y = 0; y < 480; ++y) {
                image[x][y] = v;
            }
        }
        EXPECT_TRUE(rowScan(image).empty());
        EXPECT_TRUE(columnScan(image).empty());
        EXPECT_EQ(FinderPattern::findPattern(BinaryImage(image.get(), 640, 480)).getCount(), 0);
    }
}

TEST(RowScanTest, HitsOrderedByLineThenPosition) {
    ByteArray2D image = lightImage(80, 6);
    drawRuns(image, 4, 40, {2, 2, 6, 2, 2});
    drawRuns(image, 1, 50, {1, 1, 3, 1, 1});
    drawRuns(image, 4, 2, {3, 3, 9, 3, 3});
    drawRuns(image, 1, 5, {2, 2, 6, 2, 2});
    EXPECT_EQ(rowScan(image),
              (std::vector<Line>{{5, 1, 18, 1}, {50, 1, 56, 1}, {2, 4, 22, 4}, {40, 4, 53, 4}}));
}

// The scans skip uniform stretches several pixels at a time and scan the rows column by column; they must
// give exactly the hits of the plain pixel-by-pixel scan, in the same order.
TEST(RowScanTest, SameHitsAsThePlainScan) {
    std::mt19937 random(12345);
    // Random noise of several densities and sizes, including heights that are no multiple of eight.
    for (const auto& [width, height, percentDark] :
         {std::tuple{640, 480, 50}, std::tuple{97, 37, 30}, std::tuple{33, 300, 70}, std::tuple{9, 9, 50}}) {
        ByteArray2D image(width, height);
        std::uniform_int_distribution<int> percent(0, 99);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                image[x][y] = percent(random) < percentDark ? 1 : 0;
            }
        }
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto rows = rowScan(image);
        const auto columns = columnScan(image);
        if (width == 640) {
            EXPECT_FALSE(rows.empty());
        }
        EXPECT_EQ(rows, plainRowScan(image.get(), width, height, false));
        EXPECT_EQ(columns, plainRowScan(image.get(), width, height, true));
    }
    // Busy pictures: finder grids (hits everywhere), a checkerboard (no line holds three dark pixels in a
    // row, so every line is skipped) and noise.
    for (const auto& [kind, moduleSize] :
         {std::pair{test::Busy::FinderGrid, 2}, std::pair{test::Busy::FinderGrid, 3},
          std::pair{test::Busy::FinderGrid, 5}, std::pair{test::Busy::Checkerboard, 1},
          std::pair{test::Busy::Noise, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << "busy picture " << static_cast<int>(kind) << ", " << moduleSize << " px");
        const ByteArray2D image = test::toBinaryImage(test::busyPicture(kind, moduleSize));
        EXPECT_EQ(rowScan(image), plainRowScan(image.get(), 640, 480, false));
        EXPECT_EQ(columnScan(image), plainRowScan(image.get(), 640, 480, true));
    }
    // Real symbols in several sizes and every turn, some touching the picture's borders.
    for (const auto& [version, level] : {std::pair{1, 'L'}, std::pair{3, 'M'}, std::pair{9, 'H'}}) {
        const auto symbol =
            test::encodeSymbol("HELLO WORLD 0123456789", version, level, test::Mode::Alphanumeric);
        ASSERT_TRUE(symbol);
        for (int turns = 0; turns < 4; ++turns) {
            for (const test::Placement placement :
                 {test::Placement{.moduleSize = 4, .quarterTurns = turns},
                  test::Placement{.moduleSize = 2, .quarterTurns = turns, .left = 0, .top = 0},
                  test::Placement{
                      .moduleSize = 5, .quarterTurns = turns, .left = 640 - 5 * symbol->width, .top = 7},
                  test::Placement{.moduleSize = 7, .quarterTurns = turns, .left = 400, .top = 250}}) {
                SCOPED_TRACE(testing::Message() << "version " << version << " turns " << turns << " module "
                                                << placement.moduleSize);
                const ByteArray2D image = test::toBinaryImage(test::renderPicture(*symbol, placement));
                EXPECT_EQ(rowScan(image), plainRowScan(image.get(), 640, 480, false));
                EXPECT_EQ(columnScan(image), plainRowScan(image.get(), 640, 480, true));
            }
        }
    }
}

// Bytes other than 0 and 1 do not occur in a binary image; where they do, each differing byte is still a
// colour change and only 1 counts as dark, as in the plain scan.
TEST(RowScanTest, OtherByteValuesScanLikeThePlainScan) {
    std::mt19937 random(4321);
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{70, 130}}) {
        ByteArray2D image(width, height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                // Mostly runs of 0 and 1 (so that windows pass), sprinkled with 2, 3 and 255.
                const unsigned v = random();
                image[x][y] = (v & 0xF0) == 0 ? static_cast<unsigned char>(v & 1 ? 2 : (v & 2 ? 3 : 255))
                                              : static_cast<unsigned char>(((x / 3) ^ (y / 3)) & 1);
            }
        }
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto rows = rowScan(image);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows, plainRowScan(image.get(), width, height, false));
        EXPECT_EQ(columnScan(image), plainRowScan(image.get(), width, height, true));
    }
}

} // namespace
} // namespace kodeon
