// The frame path on 640 x 480 camera frames rendered from libqrencode symbols: the whole BufferCB (grey,
// threshold, binarization, decode driver, result handling) and its stages one by one.

#include "locate/FinderPattern.h"
#include "locate/ImageGrid.h"
#include "locate/LocatPattern.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameBinarizer.h"
#include "scan/ImageProc.h"
#include "settings/ScanSettings.h"
#include "tests/support/ReadFixtures.h"
#include "tests/support/SymbolRenderer.h"
#include "types/BinaryImage.h"

#include <benchmark/benchmark.h>
#include <stdexcept>
#include <string>
#include <utility>

namespace kodeon {
namespace {

using test::Busy;

// A case with busy set is drawn by busyPicture from busy and moduleSize alone, so its version,
// level and quarterTurns do not shape the picture. Its version must still be 0, because bufferCB
// takes a nonzero version to mean that a text has to come out.
struct FrameCase {
    const char* name;
    int version; // 0: no symbol
    char level;
    int moduleSize;
    int quarterTurns;
    Busy busy = Busy::None;
};

// The fields also choose the stages registered at the end of the file. Of these cases v4-M gets
// the binarization stages, while v4-M_quarter_turn gets the two whole-path figures and no stage of
// its own.
constexpr FrameCase kCases[] = {
    {"no_symbol", 0, 'L', 5, 0},
    {"v1-L", 1, 'L', 5, 0},
    {"v4-M", 4, 'M', 5, 0},
    {"v9-H", 9, 'H', 5, 0},
    {"v4-M_quarter_turn", 4, 'M', 5, 1},
    {"busy_finder_grid_2px", 0, 'L', 2, 0, Busy::FinderGrid},
    {"busy_finder_grid_3px", 0, 'L', 3, 0, Busy::FinderGrid},
    {"busy_finder_grid_5px", 0, 'L', 5, 0, Busy::FinderGrid},
    {"busy_checkerboard_1px", 0, 'L', 1, 0, Busy::Checkerboard},
    {"busy_noise", 0, 'L', 1, 0, Busy::Noise},
};

// Versions other than 1 and 4 fall to the last size, 80 bytes. A new case with a small version
// needs a size of its own here, or its text will not fit the symbol.
std::string payload(int version) {
    // Byte data filling most of the symbol (1-L holds 17 bytes, 4-M 62, 9-H 84).
    const std::size_t size = version == 1 ? 14 : version == 4 ? 50 : 80;
    // The prefix is 23 characters long, so for version 4 the loop adds 27 letters, starting with
    // 'x' (23 % 26 = 23).
    std::string data = "https://kodeon.example/";
    while (data.size() < size) {
        data += static_cast<char>('a' + data.size() % 26);
    }
    data.resize(size);
    return data;
}

test::Picture renderCase(const FrameCase& c) {
    // Tested before the version, since the busy cases carry version 0 too and would otherwise be
    // drawn as the paper with bars.
    if (c.busy != Busy::None) {
        return test::busyPicture(c.busy, c.moduleSize);
    }
    if (c.version == 0) {
        // Paper with some print on it but no symbol: a few dark bars across the centre band.
        test::Picture picture;
        for (int y = 200; y < 280; ++y) {
            for (int x = 100; x < 540; ++x) {
                // Bars 12 pixels wide with 24 light pixels between them. The first covers x 108 to
                // 119 (108 / 12 = 9, divisible by 3) and the next starts at 144.
                if ((x / 12) % 3 == 0) {
                    picture.at(x, y) = 30;
                }
            }
        }
        return picture;
    }
    const auto symbol = test::encodeSymbol(payload(c.version), c.version, c.level, test::Mode::Byte);
    if (!symbol) {
        throw std::runtime_error("libqrencode could not make the benchmark symbol");
    }
    test::Placement placement;
    placement.moduleSize = c.moduleSize;
    placement.quarterTurns = c.quarterTurns;
    return test::renderPicture(*symbol, placement);
}

// The whole frame path, as the capture graph drives it: speed 1 and delay 0, so every frame is scanned
// and every decoded text is accepted.
void bufferCB(benchmark::State& state, const FrameCase& c) {
    // Rendering and conversion happen before the loop, so they stay out of the time; the same
    // frame is then passed in on every iteration.
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(0);
    CSampleGrabberCB callback(settings);
    for (auto _ : state) {
        callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
    }
    const bool decoded = !callback.copyLastText().empty();
    // Checked once after the loop, outside the timing. A wrong outcome turns the run into an
    // error, so the time of a path that stopped early or went too far is not taken for a valid
    // figure.
    if (decoded != (c.version != 0)) {
        state.SkipWithError(decoded ? "a frame without a symbol decoded"
                                    : "the benchmark symbol did not decode");
    }
}

// Grey, threshold band and binarization only: the binary image is dropped instead of decoded.
class BinarizeOnly : public CSampleGrabberCB {
public:
    using CSampleGrabberCB::CSampleGrabberCB;

protected:
    // The array arrives by value and is freed on return, so its release is part of the measured
    // time. Passing the pointer to DoNotOptimize makes the compiler treat the image as used.
    void handleBinaryImage(ByteArray2D image) override { benchmark::DoNotOptimize(image.get()); }
};

void binarize(benchmark::State& state, const FrameCase& c) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    ScanSettings settings{std::string{}};
    BinarizeOnly callback(settings);
    for (auto _ : state) {
        // Enters at SaveBitmap instead of BufferCB, and the overridden handleBinaryImage ends the
        // path, so neither the work around SaveBitmap nor any decoding is in this figure.
        callback.SaveBitmap(frame.data(), static_cast<long>(frame.size()));
    }
}

// The frame path as far as the finder patterns: grey, threshold, binarization and findPattern, without
// the alignment search, the sampling grid and the data decoding.
class UpToFinder : public CSampleGrabberCB {
public:
    using CSampleGrabberCB::CSampleGrabberCB;
    // Overwritten by each frame; upToFinder reads the value the last iteration left.
    int found = 0;

protected:
    void handleBinaryImage(ByteArray2D image) override {
        // The image parameter lives until the function returns, so the pointer given to
        // BinaryImage stays valid for the whole search.
        found = FinderPattern::findPattern(BinaryImage(image.get(), kImageWidth, kImageHeight)).getCount();
    }
};

void upToFinder(benchmark::State& state, const FrameCase& c) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    ScanSettings settings{std::string{}};
    UpToFinder callback(settings);
    for (auto _ : state) {
        callback.SaveBitmap(frame.data(), static_cast<long>(frame.size()));
    }
    // A symbol must give exactly 3 patterns and the plain paper any other number: no_symbol with 1
    // false pattern passes, v4-M with 2 fails. Busy pictures are left out because their
    // finder-like content may give any count.
    if (c.busy == Busy::None && (callback.found == 3) != (c.version != 0)) {
        state.SkipWithError("the finder patterns of the benchmark frame were not found");
    }
}

// The three parts of the binarization stage on their own.
void band(benchmark::State& state, const FrameCase& c) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    // Allocated once and refilled on every iteration, so the allocation is not timed.
    IntArray2D values(FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    for (auto _ : state) {
        FrameBinarizer::fillBand(frame.data(), values.get());
        benchmark::DoNotOptimize(values.get());
    }
}

void otsu(benchmark::State& state, const FrameCase& c) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    IntArray2D values(FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    // The band is filled once before the loop, which leaves the threshold computation alone in the
    // time.
    FrameBinarizer::fillBand(frame.data(), values.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ImageProc::getMidValueByOSTU(values.get(), FrameBinarizer::kBandColumns,
                                                              FrameBinarizer::kBandRows));
    }
}

void binaryImage(benchmark::State& state, const FrameCase& c) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    ByteArray2D image(kImageWidth, kImageHeight);
    for (auto _ : state) {
        // A fixed threshold of 128 takes the place of the computed one, so this stage does not
        // depend on the band or on getMidValueByOSTU.
        FrameBinarizer::binarize(frame.data(), 128, image.get());
        benchmark::DoNotOptimize(image.get());
    }
}

// The binary image on each narrower instruction set as well (the one a processor without the widest
// would take).
void binaryImageOn(benchmark::State& state, const FrameCase& c, FrameBinarizer::VectorPath path) {
    std::vector<unsigned char> frame = test::toFrame(renderCase(c));
    ByteArray2D image(kImageWidth, kImageHeight);
    for (auto _ : state) {
        // The path is not checked here. The registration below must ask supports(path) first,
        // since running instructions the processor lacks would end the program.
        FrameBinarizer::binarizeOn(path, frame.data(), 128, image.get());
        benchmark::DoNotOptimize(image.get());
    }
}

// The two run scans on their own (each makes its own bit copy of the image).
void rowScan(benchmark::State& state, const FrameCase& c) {
    // The binary image is made straight from the picture, so this stage does not run
    // FrameBinarizer through the callback.
    const ByteArray2D image = test::toBinaryImage(renderCase(c));
    LineList segments(500);
    for (auto _ : state) {
        // Without the clear, the segments of earlier iterations would stay in the list, and it
        // would grow with the iteration count.
        segments.clear();
        FinderPattern::scanAllPatternLineXX(segments, BinaryImage(image.get(), kImageWidth, kImageHeight));
        benchmark::DoNotOptimize(segments.size());
    }
}

void columnScan(benchmark::State& state, const FrameCase& c) {
    const ByteArray2D image = test::toBinaryImage(renderCase(c));
    LineList segments(500);
    for (auto _ : state) {
        segments.clear();
        // The counterpart of rowScan on the same picture, so the two figures of a case can be
        // compared directly.
        FinderPattern::scanAllPatternLineYY(segments, BinaryImage(image.get(), kImageWidth, kImageHeight));
        benchmark::DoNotOptimize(segments.size());
    }
}

void findPattern(benchmark::State& state, const FrameCase& c) {
    const ByteArray2D image = test::toBinaryImage(renderCase(c));
    for (auto _ : state) {
        // Starts from a finished binary image, unlike upToFinder; the difference between the two
        // is roughly the cost of getting from the frame to that image.
        benchmark::DoNotOptimize(
            FinderPattern::findPattern(BinaryImage(image.get(), kImageWidth, kImageHeight)));
    }
}

// Alignment search and sampling grid together, from the finder result to the sampled matrix.
void alignmentAndGrid(benchmark::State& state, const FrameCase& c) {
    const ByteArray2D image = test::toBinaryImage(renderCase(c));
    const FinderPattern finder =
        FinderPattern::findPattern(BinaryImage(image.get(), kImageWidth, kImageHeight));
    // The side of a QR Code in modules: 21 for version 1, 33 for version 4, 53 for version 9.
    // Version 0 has no such side, so cases without a symbol must not be registered for this stage.
    const int n = 17 + 4 * c.version;
    ByteArray2D grid(n, n);
    for (auto _ : state) {
        const LocatPattern locat =
            LocatPattern::findLocatPattern(BinaryImage(image.get(), kImageWidth, kImageHeight), finder);
        // The length is compared first because grid has room for n x n modules and
        // produceImageGrid receives just its pointer; the short circuit keeps a symbol of another
        // size from being sampled into it.
        if (locat.getLen() != n ||
            !ImageGrid::produceImageGrid(grid.get(), BinaryImage(image.get(), kImageWidth, kImageHeight),
                                         finder, locat)) {
            state.SkipWithError("the benchmark symbol was not sampled");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(grid.get());
    }
}

// The initializer is run for its side effect: it registers the benchmarks during static
// initialization, before they are run. RegisterBenchmark copies the case and the name, so the
// temporary strings may go.
const bool registered = [] {
    for (const FrameCase& c : kCases) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("FramePath/BufferCB/" + name).c_str(), bufferCB, c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FramePath/UpToFindPattern/" + name).c_str(), upToFinder, c)
            ->Unit(benchmark::kMicrosecond);
        if (c.version == 4 && c.quarterTurns == 0) {
            benchmark::RegisterBenchmark(("Stage/Binarize/" + name).c_str(), binarize, c)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Stage/Binarize/Band/" + name).c_str(), band, c)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Stage/Binarize/Otsu/" + name).c_str(), otsu, c)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Stage/Binarize/Image/" + name).c_str(), binaryImage, c)
                ->Unit(benchmark::kMicrosecond);
            using Path = FrameBinarizer::VectorPath;
            for (const auto& [pathName, path] :
                 {std::pair{"portable", Path::None}, std::pair{"avx2", Path::Avx2}}) {
                // Leaves out a path the processor cannot run and the one vectorPath() already
                // names. Where that is Avx2, just the portable figure is added; where it is None,
                // the portable one is skipped and Avx2 is added if supported.
                if (FrameBinarizer::supports(path) && path != FrameBinarizer::vectorPath()) {
                    benchmark::RegisterBenchmark(("Stage/Binarize/Image/" + name + "/" + pathName).c_str(),
                                                 binaryImageOn, c, path)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
        // Just no_symbol passes, which gives the threshold a second picture to compare with v4-M.
        if (c.version == 0 && c.busy == Busy::None) {
            benchmark::RegisterBenchmark(("Stage/Binarize/Otsu/" + name).c_str(), otsu, c)
                ->Unit(benchmark::kMicrosecond);
        }
        if (c.quarterTurns == 0) {
            benchmark::RegisterBenchmark(("Stage/RowScan/" + name).c_str(), rowScan, c)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Stage/ColumnScan/" + name).c_str(), columnScan, c)
                ->Unit(benchmark::kMicrosecond);
        }
        if (c.quarterTurns == 0) {
            benchmark::RegisterBenchmark(("Stage/FindPattern/" + name).c_str(), findPattern, c)
                ->Unit(benchmark::kMicrosecond);
        }
        // alignmentAndGrid needs a finder result and a real module count, so this leaves v1-L,
        // v4-M and v9-H.
        if (c.version != 0 && c.quarterTurns == 0) {
            benchmark::RegisterBenchmark(("Stage/AlignmentAndGrid/" + name).c_str(), alignmentAndGrid, c)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
} // namespace kodeon
