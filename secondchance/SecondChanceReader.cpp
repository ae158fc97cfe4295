#include "secondchance/SecondChanceReader.h"

#include "decode/CodeData.h"
#include "decode/DecodeStatus.h"
#include "decode/ModuleMatrix.h"
#include "decode/QRcodeReader.h"
#include "decode/QRdecode.h"
#include "decode/QRmodelInfo.h"
#include "secondchance/AlignmentRefiner.h"
#include "secondchance/DimensionEstimator.h"
#include "secondchance/FinderGeometry.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/LocalBinarizer.h"
#include "secondchance/ModuleSampler.h"
#include "secondchance/TimingPatterns.h"

#include <algorithm>
#include <cstring>

namespace kodeon {

namespace {

// A triple whose timing patterns alternate only on the grey picture is taken when it is nearly a square's
// corners (FinderTriple::score): blur softens modules, not the finders' places and sizes, and the grey
// test of every loose triple between finder-like blobs costs more than it finds.
constexpr double kMaxGreyOnlyScore = 0.3;
// The black-and-white timing test counts runs, which fine noise (a flat, noisy wall thresholded into pixel
// speckle) passes between finder-like speckles of one or two pixels per module; the module-by-module colours
// where the finders' transform puts the timing modules tell the two apart: about a half agree on noise,
// nearly all on a symbol (0.86 on the most blurred one read, 1.0 at a 40-degree tilt). Without this a frame
// of such noise tried eight large symbols, about 15 ms.
constexpr double kMinTimingAgreement = 0.65;
// Light-on-dark finder patterns (confirmed along their column) the probe must count before the picture is
// read light on dark: a symbol's three finders each cross at least one probed row.
constexpr int kMinLightFinders = 3;
// The brightest mean grey of a picture that is read light on dark: a light-on-dark symbol of 21 modules
// filling half the height on a dark ground (grey 40) with light modules (grey 230) averages about 90.
constexpr int kMaxLightOnDarkMean = 100;
// A brighter picture is probed where it holds a dark ground: at least this many flat blocks of at most
// that grey (a dark quiet zone two modules of three pixels wide round a version 1 symbol holds about 20;
// a dark screen or panel many more). Text pages, noise and walls hold none, and are not probed.
constexpr int kMinDarkGround = 12;

// One reading of a matrix (the reader unmasks it in place, so it works on a copy).
DecodedText decodeCopy(const ByteArray2D& grid, int dimension, bool mirrored) {
    ByteArray2D copy(dimension, dimension);
    for (int x = 0; x < dimension; ++x) {
        for (int y = 0; y < dimension; ++y) {
            copy[x][y] = mirrored ? grid[y][x] : grid[x][y];
        }
    }
    ModuleMatrix matrix(copy.release(), dimension, dimension);
    matrix.setType(ModuleMatrix::kQRCode);
    DecodeStatus status;
    std::unique_ptr<CodeData> data;
    {
        QRcodeReader reader(&status, &matrix, kMaxTableVersion);
        data = reader.readData();
    }
    if (data == nullptr || status.isError()) {
        return {};
    }
    QRdecode decoder(&status, data.get(), QRdecode::Options::fullSymbol());
    DecodedText text = decoder.decode();
    text.setReader(TextReader::SecondChance);
    return text;
}

} // namespace

DecodedText SecondChanceReader::decodeGrid(const ByteArray2D& grid, int dimension) {
    if (!grid || dimension < 21 || dimension > 4 * kMaxTableVersion + 17 || (dimension - 17) % 4 != 0) {
        return {};
    }
    DecodedText text = decodeCopy(grid, dimension, false);
    if (!text.isIgnored()) {
        return text;
    }
    text = decodeCopy(grid, dimension, true);
    return text.isIgnored() ? DecodedText{} : text;
}

DecodedText SecondChanceReader::readFrame(const std::uint8_t* frame, std::size_t length) {
    candidates = 0;
    attempts = 0;
    lightOnDark = false;
    if (frame == nullptr || length < kFrameBytes) {
        return {};
    }
    binarizer.measureFrame(frame, kFrameWidth, kFrameHeight, frameGrey);
    return readMeasured(frameGrey);
}

DecodedText SecondChanceReader::readGrey(const BitImage& grey) {
    lightOnDark = false;
    binarizer.measure(grey);
    return readMeasured(grey);
}

DecodedText SecondChanceReader::readMeasured(const BitImage& measured) {
    DecodedText text = readPicture(measured);
    // A noisy picture whose symbol has no more contrast than the noise (dim light) is read once more
    // smoothed.
    if (text.empty() && binarizer.useSmoothed(measured)) {
        const int seen = candidates;
        const int tried = attempts;
        const bool probed = lightOnDark;
        text = readPicture(measured);
        candidates = std::max(candidates, seen);
        attempts += tried;
        lightOnDark = lightOnDark || probed;
    }
    return text;
}

DecodedText SecondChanceReader::readPicture(const BitImage& measured) {
    // The picture the binarizer compares (a noisy one smoothed) is also the one sampled on.
    const BitImage& grey = binarizer.picture(measured);
    binarizer.binarizeMeasured(grey, LocalBinarizer::kReach, bits);
    DecodedText text = readBits(bits, &grey);
    if (!text.empty()) {
        return text;
    }
    // A dark picture (a phone in dark mode, a code printed light on dark) is read light on dark too where a
    // probe counts a symbol's three light-on-dark finder patterns cheaply on the picture at hand (away from
    // the ground blocks, which are light there whatever their grey). Brighter pictures are not probed: busy
    // ones of middle grey or light (noise, a noisy plain wall, a text page) show finder-like runs of both
    // kinds everywhere, the probe alone costs a tenth of the first search there, and reading them light on
    // dark up to three times it.
    lightOnDark = false;
    if (binarizer.meanGrey() <= kMaxLightOnDarkMean ||
        binarizer.darkFlatBlocks(kMaxLightOnDarkMean) >= kMinDarkGround) {
        binarizer.groundBlocks(ground);
        const GroundBlocks flat{ground.data(),
                                (bits.width + LocalBinarizer::kBlock - 1) / LocalBinarizer::kBlock,
                                LocalBinarizer::kBlock};
        lightOnDark = FinderLocator::countLightFinders(bits, kMinLightFinders, flat) >= kMinLightFinders;
    }
    text = readNearer(grey, grey, false);
    if (!text.empty() || !lightOnDark) {
        return text;
    }
    // The light-on-dark reading, on the grey picture's negative where a matrix is sampled on grey.
    lightGrey.width = grey.width;
    lightGrey.height = grey.height;
    lightGrey.pixels.resize(grey.pixels.size());
    std::transform(grey.pixels.begin(), grey.pixels.end(), lightGrey.pixels.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
    const int seen = candidates;
    const int tried = attempts;
    binarizer.binarizeInverted(grey, LocalBinarizer::kReach, bits);
    text = readBits(bits, &lightGrey);
    candidates = std::max(candidates, seen);
    attempts += tried;
    return text.empty() ? readNearer(grey, lightGrey, true) : text;
}

DecodedText SecondChanceReader::readNearer(const BitImage& grey, const BitImage& sampled, bool lightOnDark) {
    // A lone candidate may be the one finder pattern of a blurred symbol that the wide neighbourhood kept:
    // its dark rings grow into the light ones and into the data beside the others.
    const bool lone = candidates == 1;
    if (!lone && (candidates < 2 || !sawSolidFinder)) {
        return {};
    }
    // Finder patterns were seen but nothing read: once more with the nearer neighbourhood, which keeps a
    // finder beside a shadow's edge, fine modules and blurred rings apart.
    const int seen = candidates;
    const int tried = attempts;
    if (lightOnDark) {
        binarizer.binarizeInverted(grey, LocalBinarizer::kNearReach, bits);
    } else {
        binarizer.binarizeMeasured(grey, LocalBinarizer::kNearReach, bits);
    }
    DecodedText text = readBits(bits, &sampled);
    candidates = std::max(candidates, seen);
    attempts += tried;
    return text;
}

DecodedText SecondChanceReader::readBits(const BitImage& bits) {
    return readBits(bits, nullptr);
}

DecodedText SecondChanceReader::readBits(const BitImage& bits, const BitImage* grey) {
    candidates = 0;
    attempts = 0;
    sawSolidFinder = false;
    const std::vector<FinderCandidate> found = FinderLocator::findCandidates(bits);
    candidates = static_cast<int>(found.size());
    sawSolidFinder =
        std::any_of(found.begin(), found.end(), [](const FinderCandidate& c) { return c.hits > 1; });
    if (found.size() < 3) {
        return {};
    }
    for (const FinderTriple& triple : FinderLocator::findTriples(found)) {
        // Each stage takes what the one before it produced: the finders' geometry, measured once, gives the
        // dimension, both give the transform, and the transform the module matrix.
        const FinderGeometry geometry = FinderGeometry::measure(bits, triple);
        const int dimension = DimensionEstimator::estimate(bits, geometry);
        if (dimension == 0) {
            continue;
        }
        // A blurred symbol's timing patterns may alternate only on the grey picture; its matrix is then
        // only sampled there.
        const bool sharp = TimingPatterns::plausible(bits, geometry, dimension) &&
                           TimingPatterns::agreement(bits, geometry, dimension) >= kMinTimingAgreement;
        if (!sharp && (grey == nullptr || triple.score > kMaxGreyOnlyScore ||
                       !TimingPatterns::plausibleGrey(*grey, triple, dimension))) {
            continue;
        }
        // The estimate from the finder distance may be a version off for small symbols under perspective.
        const int tries[3] = {dimension, dimension + 4, dimension - 4};
        const int count = dimension < 45 ? 3 : 1;
        for (int t = 0; t < count && attempts < kMaxAttempts; ++t) {
            const int d = tries[t];
            if (d < 21 || d > 4 * kMaxTableVersion + 17) {
                continue;
            }
            ++attempts;
            const auto transform = AlignmentRefiner::refine(bits, geometry, d);
            if (!transform) {
                continue;
            }
            if (sharp) {
                DecodedText text = decodeGrid(ModuleSampler::sample(bits, *transform, d), d);
                if (!text.isIgnored()) {
                    return text;
                }
            }
            if (grey != nullptr) {
                DecodedText text = decodeGrid(ModuleSampler::sampleGrey(*grey, *transform, d), d);
                if (!text.isIgnored()) {
                    return text;
                }
            }
        }
        if (attempts >= kMaxAttempts) {
            break;
        }
    }
    return {};
}

} // namespace kodeon
