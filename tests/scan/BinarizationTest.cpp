#include "scan/FrameBinarizer.h"
#include "scan/ImageProc.h"
#include "tests/scan/ScanFixtures.h"
#include "tests/support/SymbolRenderer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using test::RecordingCallback;

constexpr int kBandLeft = FrameBinarizer::kBandLeft;
constexpr int kBandTop = FrameBinarizer::kBandFirstRow; // the band is centred: the same counted from the top
constexpr int kBandColumns = FrameBinarizer::kBandColumns;
constexpr int kBandRows = FrameBinarizer::kBandRows;

// Otsu's threshold computed literally: every candidate t = 1..254, every level in both class sums; then
// the middle of the gap of unused levels around the winner.
int literalOtsu(const IntArray2D& band) {
    double hist[256] = {};
    for (int j = 0; j < band.columns(); ++j) {
        for (int i = 0; i < band.rows(); ++i) {
            hist[band[j][i]] += 1;
        }
    }
    const int n = band.columns() * band.rows();
    double p[256];
    double w[256];
    double m[256];
    for (int k = 0; k < 256; ++k) {
        p[k] = hist[k] / n;
    }
    w[0] = p[0];
    m[0] = 0;
    for (int k = 1; k < 256; ++k) {
        w[k] = w[k - 1] + p[k];
        m[k] = m[k - 1] + k * p[k];
    }
    double best = 1.7e308;
    int result = 0;
    for (int t = 1; t < 255; ++t) {
        double w0 = w[t];
        if (std::fabs(w0) < 1e-9) {
            w0 = 1e-9;
        }
        double w1 = 1 - w0;
        if (std::fabs(w1) < 1e-9) {
            w1 = 1e-9;
        }
        const double mean0 = m[t] / w0;
        const double mean1 = (m[255] - m[t]) / w1;
        double s0 = 0;
        for (int k = 0; k <= t; ++k) {
            s0 += (k - mean0) * (k - mean0) * p[k];
        }
        double s1 = 0;
        for (int k = t + 1; k < 256; ++k) {
            s1 += (k - mean1) * (k - mean1) * p[k];
        }
        const double within = (s1 / w1) * w1 + (s0 / w0) * w0;
        if (within < best) {
            best = within;
            result = t;
        }
    }
    int below = result;
    while (below >= 0 && hist[below] == 0) {
        --below;
    }
    int above = result + 1;
    while (above < 256 && hist[above] == 0) {
        ++above;
    }
    return below >= 0 && above < 256 ? (below + above) / 2 : result;
}

IntArray2D bandOf(const std::vector<int>& values) {
    IntArray2D band(kBandColumns, kBandRows);
    for (int x = 0; x < kBandColumns; ++x) {
        for (int y = 0; y < kBandRows; ++y) {
            band[x][y] = values[static_cast<std::size_t>(x * kBandRows + y) % values.size()];
        }
    }
    return band;
}

int otsu(const IntArray2D& band) {
    return ImageProc::getMidValueByOSTU(band.get(), band.columns(), band.rows());
}

TEST(Otsu, SpecialBands) {
    struct Case {
        const char* name;
        std::vector<int> values;
        int threshold;
    };
    // Two-level bands split in the middle of their gap; the first minimiser alone (40, 1 and 120) put
    // the threshold on the top of the dark levels, so a pixel a grey level brighter binarized light.
    for (const Case& c : {Case{"grey 1", {1}, 1}, Case{"grey 2", {2}, 2}, Case{"grey 128", {128}, 128},
                          Case{"grey 254", {254}, 254}, Case{"black", {0}, 1}, Case{"white", {255}, 1},
                          Case{"40 and 200", {40, 200}, 120}, Case{"0 and 255", {0, 255}, 127},
                          Case{"three levels", {10, 10, 120, 250}, 185}, Case{"41 and 42", {41, 42}, 41},
                          Case{"noisy dark", {0, 0, 0, 3, 250, 255}, 126}}) {
        EXPECT_EQ(otsu(bandOf(c.values)), c.threshold) << c.name;
    }
}

TEST(Otsu, SampleThatCannotBeUsedGivesFallback) {
    IntArray2D band = bandOf({100});
    EXPECT_EQ(ImageProc::getMidValueByOSTU(nullptr, 320, 48), 128);
    EXPECT_EQ(ImageProc::getMidValueByOSTU(band.get(), 0, 48), 128);
    EXPECT_EQ(ImageProc::getMidValueByOSTU(band.get(), 320, 0), 128);
    EXPECT_EQ(ImageProc::getMidValueByOSTU(band.get(), -1, 48), 128);
    for (int bad : {-1, 256, 1 << 30}) {
        band[7][3] = bad;
        EXPECT_EQ(otsu(band), 128) << bad;
    }
    // A value out of range anywhere in a column, inside a long run or at either end, and in a band whose
    // columns are longer than the stretches the counting takes at a time.
    for (const int rows : {48, 64, 65, 130}) {
        for (const int row : {0, 1, rows / 2, rows - 2, rows - 1}) {
            for (const int bad : {-1, 256, -2147483647 - 1}) {
                IntArray2D sample(5, rows);
                for (int x = 0; x < 5; ++x) {
                    for (int y = 0; y < rows; ++y) {
                        sample[x][y] = x < 3 ? 30 : 200;
                    }
                }
                sample[3][row] = bad;
                EXPECT_EQ(ImageProc::getMidValueByOSTU(sample.get(), 5, rows), 128)
                    << rows << " rows, row " << row << ", value " << bad;
            }
        }
    }
}

TEST(Otsu, MatchesLiteralComputationOnVariedBands) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 900; ++trial) {
        // Mostly the band's own size; now and then columns longer than the counting's 64-value stretches.
        const bool tall = trial % 10 == 9;
        IntArray2D band(tall ? 37 : kBandColumns, tall ? 150 : kBandRows);
        const int kind = trial % 9;
        const int levels = 2 + static_cast<int>(random() % 7);
        std::vector<int> palette(static_cast<std::size_t>(levels));
        for (int& level : palette) {
            level = static_cast<int>(random() % 256);
        }
        std::normal_distribution<double> noise(0.0, 1.0 + static_cast<double>(random() % 40));
        for (int x = 0; x < band.columns(); ++x) {
            for (int y = 0; y < band.rows(); ++y) {
                int value = 0;
                switch (kind) {
                case 0: // anything
                    value = static_cast<int>(random() % 256);
                    break;
                case 1: // a few exact levels
                    value = palette[random() % palette.size()];
                    break;
                case 2: // a few levels with camera noise
                    value = palette[random() % palette.size()] + static_cast<int>(noise(random));
                    break;
                case 3: // a symbol-like picture: dark modules on light paper, lit unevenly
                    value =
                        ((x / 4 + y / 4) % 3 == 0 ? 40 : 190) + x / 16 + static_cast<int>(noise(random) / 4);
                    break;
                case 4: // one level with a few outliers
                    value = random() % 97 == 0 ? static_cast<int>(random() % 256) : palette[0];
                    break;
                case 5: // three evenly spaced, equally filled levels: two splits tie in exact arithmetic
                    value = (palette[0] % 80) + ((x * kBandRows + y) % 3) * (1 + palette[1] % 80);
                    break;
                case 6: // two levels, nearly equally filled
                    value = (x * kBandRows + y) % 1001 < 500 ? palette[0] : palette[1];
                    break;
                case 7: // runs of every length down the columns, across the band's rows
                    value = palette[static_cast<std::size_t>((y / (1 + x % 23) + x / 5) % levels)];
                    break;
                default: // long runs broken by single odd values
                    value =
                        random() % 41 == 0 ? palette[1] : palette[static_cast<std::size_t>((x / 9) % levels)];
                    break;
                }
                band[x][y] = std::clamp(value, 0, 255);
            }
        }
        ASSERT_EQ(otsu(band), literalOtsu(band)) << "trial " << trial;
    }
}

// A frame with random colours (including pure extremes) and the binary image of the literal rule.
std::vector<unsigned char> randomFrame(std::mt19937& random) {
    std::vector<unsigned char> frame(FrameBinarizer::kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const unsigned v = random();
        frame[i] = (v & 0x700) == 0 ? ((v & 1) ? 255 : 0) : static_cast<unsigned char>(v);
    }
    return frame;
}

TEST(Binarization, LiteralRuleOnEveryPixel) {
    std::mt19937 random(7);
    const std::vector<unsigned char> frame = randomFrame(random);
    for (int threshold : {1, 97, 128, 254}) {
        ByteArray2D image(kImageWidth, kImageHeight);
        FrameBinarizer::binarize(frame.data(), threshold, image.get());
        for (int r = 0; r < 480; ++r) {
            for (int x = 0; x < 640; ++x) {
                const unsigned char* pixel = &frame[(static_cast<std::size_t>(r) * 640 + x) * 3];
                const int grey = (59 * pixel[1] + 30 * pixel[2] + 11 * pixel[0]) / 100;
                ASSERT_EQ(image[x][479 - r], grey <= threshold ? 1 : 0) << "x " << x << " r " << r;
            }
        }
    }
}

TEST(Binarization, VectorPathMatchesPortablePath) {
    if (!FrameBinarizer::hasVectorPath()) {
        GTEST_SKIP() << "this processor has no vector path";
    }
    std::mt19937 random(11);
    for (int trial = 0; trial < 3; ++trial) {
        const std::vector<unsigned char> frame = randomFrame(random);
        for (int threshold : {-5, 0, 1, 2, 50, 100, 128, 200, 254, 255, 256, 1000}) {
            ByteArray2D fast(kImageWidth, kImageHeight);
            ByteArray2D portable(kImageWidth, kImageHeight);
            FrameBinarizer::binarize(frame.data(), threshold, fast.get());
            FrameBinarizer::binarizePortable(frame.data(), threshold, portable.get());
            ASSERT_EQ(std::memcmp(fast[0], portable[0], 640 * 480), 0) << "threshold " << threshold;
        }
        IntArray2D fast(kBandColumns, kBandRows);
        IntArray2D portable(kBandColumns, kBandRows);
        FrameBinarizer::fillBand(frame.data(), fast.get());
        FrameBinarizer::fillBandPortable(frame.data(), portable.get());
        ASSERT_EQ(std::memcmp(fast[0], portable[0], sizeof(std::int32_t) * kBandColumns * kBandRows), 0);
    }
}

// Every path this processor runs, on random frames, on the extremes and on a rendered symbol, against the
// rule written out per pixel (grey <= threshold is dark).
TEST(Binarization, EveryPathFollowsTheLiteralRule) {
    using Path = FrameBinarizer::VectorPath;
    std::mt19937 random(23);
    std::vector<std::vector<unsigned char>> frames = {randomFrame(random), randomFrame(random),
                                                      test::uniformFrame(0, 0, 0),
                                                      test::uniformFrame(255, 255, 255)};
    const auto symbol = test::encodeSymbol("BINARY", 2, 'Q', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    frames.push_back(
        test::toFrame(test::renderPicture(*symbol, test::Placement{.moduleSize = 6, .quarterTurns = 3})));
    int paths = 0;
    for (const Path path : {Path::None, Path::Avx2, Path::Avx512}) {
        if (!FrameBinarizer::supports(path)) {
            continue;
        }
        ++paths;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const std::vector<unsigned char>& frame = frames[f];
            for (int threshold : {-1, 0, 1, 97, 127, 128, 254, 255, 256, 300}) {
                ByteArray2D image(kImageWidth, kImageHeight);
                FrameBinarizer::binarizeOn(path, frame.data(), threshold, image.get());
                int wrong = 0;
                for (int r = 0; r < 480; ++r) {
                    for (int x = 0; x < 640; ++x) {
                        const unsigned char* pixel = &frame[(static_cast<std::size_t>(r) * 640 + x) * 3];
                        const int grey = (59 * pixel[1] + 30 * pixel[2] + 11 * pixel[0]) / 100;
                        wrong += image[x][479 - r] != (grey <= threshold ? 1 : 0) ? 1 : 0;
                    }
                }
                ASSERT_EQ(wrong, 0) << "path " << static_cast<int>(path) << " frame " << f << " threshold "
                                    << threshold;
            }
        }
    }
    EXPECT_GE(paths, 1);
}

TEST(Binarization, BandHoldsGreyOfCentrePixels) {
    std::vector<unsigned char> frame = test::uniformFrame(0, 0, 0);
    // Mark the band's corners with distinct colours.
    const auto paint = [&](int x, int r, unsigned char b, unsigned char g, unsigned char red) {
        unsigned char* pixel = &frame[(static_cast<std::size_t>(r) * 640 + x) * 3];
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = red;
    };
    paint(160, 216, 255, 0, 0);     // grey 28
    paint(479, 216, 0, 255, 0);     // grey 150
    paint(160, 263, 0, 0, 255);     // grey 76
    paint(479, 263, 10, 20, 30);    // grey (110 + 1180 + 900) / 100 = 21
    paint(159, 216, 255, 255, 255); // just outside
    IntArray2D band(kBandColumns, kBandRows);
    FrameBinarizer::fillBand(frame.data(), band.get());
    EXPECT_EQ(band[0][0], 28);
    EXPECT_EQ(band[319][0], 150);
    EXPECT_EQ(band[0][47], 76);
    EXPECT_EQ(band[319][47], 21);
    EXPECT_EQ(band[1][0], 0);
    EXPECT_EQ(FrameBinarizer::grey(&frame[(216 * 640 + 479) * 3]), 150);
}

// Scans one frame through the callback and returns its binary image.
ByteArray2D scan(const std::vector<unsigned char>& frame, long length = FrameBinarizer::kFrameBytes) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    callback.SaveBitmap(frame.data(), length);
    if (callback.images.size() != 1) {
        ADD_FAILURE() << "no image";
        return {};
    }
    return std::move(callback.images.front());
}

int darkCount(const ByteArray2D& image) {
    int count = 0;
    for (int x = 0; x < 640; ++x) {
        for (int y = 0; y < 480; ++y) {
            count += image[x][y];
        }
    }
    return count;
}

TEST(SaveBitmap, BottomRowOfBufferIsBottomRowOfImage) {
    std::vector<unsigned char> frame = test::uniformFrame(255, 255, 255);
    std::memset(frame.data(), 0, 1920);
    const ByteArray2D image = scan(frame);
    ASSERT_TRUE(image);
    for (int x = 0; x < 640; ++x) {
        EXPECT_EQ(image[x][479], 1) << x;
    }
    EXPECT_EQ(darkCount(image), 640);
}

TEST(SaveBitmap, UniformFrames) {
    // A uniform band of grey g gives threshold g (1 for black and white). The threshold is the last level
    // of the dark class, so every pixel of grey g is dark, except on a white frame (threshold 1).
    for (const int g : {0, 1, 100, 254, 255}) {
        const ByteArray2D image = scan(test::uniformFrame(g, g, g));
        ASSERT_TRUE(image);
        EXPECT_EQ(darkCount(image), g == 255 ? 0 : 640 * 480) << g;
    }
}

TEST(SaveBitmap, TwoLevelBandKeepsItsDarkLevelDark) {
    // The band is half grey 40, half grey 200: threshold 120, the middle of the gap (the first minimiser,
    // 40, made grey 41 light). A picture of exactly two levels (a navy symbol on white, say) keeps its dark
    // level dark, and a pixel a level or two brighter (camera noise) stays dark as well.
    std::vector<unsigned char> frame = test::uniformFrame(200, 200, 200);
    for (int r = 0; r < 480; ++r) {
        for (int x = 0; x < 640; ++x) {
            const bool inBand =
                x >= kBandLeft && x < kBandLeft + kBandColumns && r >= kBandTop && r < kBandTop + kBandRows;
            int level = 200;
            if (inBand) {
                level = x < 320 ? 40 : 200;
            } else if (r == 0 && x < 20) {
                level = x < 10 ? 40 : 41;
            }
            std::memset(&frame[(static_cast<std::size_t>(r) * 640 + x) * 3], level, 3);
        }
    }
    const ByteArray2D image = scan(frame);
    ASSERT_TRUE(image);
    EXPECT_EQ(darkCount(image), 160 * kBandRows + 20);
    for (int x = 0; x < 21; ++x) {
        EXPECT_EQ(image[x][479], x < 20 ? 1 : 0) << x;
    }
}

TEST(SaveBitmap, RenderedSymbolKeepsOrientation) {
    const auto symbol = test::encodeSymbol("KODEON ORIENTATION", 2, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    test::Placement placement;
    placement.moduleSize = 5;
    placement.quarterTurns = 1;
    placement.left = 200;
    placement.top = 150;
    const test::Picture picture = test::renderPicture(*symbol, placement);
    const ByteArray2D image = scan(test::toFrame(picture));
    ASSERT_TRUE(image);
    const ByteArray2D expected = test::toBinaryImage(picture, 128);
    EXPECT_EQ(std::memcmp(image[0], expected[0], 640 * 480), 0);
}

TEST(SaveBitmap, ShortBufferIsDroppedAndLongerOneRead) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    std::vector<unsigned char> frame = test::uniformFrame(0, 0, 0);
    callback.SaveBitmap(frame.data(), FrameBinarizer::kFrameBytes - 1);
    callback.SaveBitmap(nullptr, FrameBinarizer::kFrameBytes);
    EXPECT_TRUE(callback.images.empty());
    frame.resize(FrameBinarizer::kFrameBytes + 64, 255);
    callback.SaveBitmap(frame.data(), static_cast<long>(frame.size()));
    ASSERT_EQ(callback.images.size(), 1u);
    EXPECT_EQ(darkCount(callback.images.front()), 640 * 480);
}

} // namespace
} // namespace kodeon
