// The reading sweep as a table: for every version and module size, how many of its 16 frames (4 levels x 4
// quarter turns) the whole frame path reads, how many gave a wrong text, where the others stopped, and the
// smallest margin of the module-count estimate over the frames read (its distance from the nearest
// boundary, in quarters of the interval: 0.5 is a perfect symbol). Clean renders and camera-like frames.
//
// Usage: kodeon_readmatrix [--noisy] [--verbose]

#include "locate/FinderPattern.h"
#include "locate/LocatPattern.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameBinarizer.h"
#include "scan/ImageProc.h"
#include "settings/ScanSettings.h"
#include "tests/support/ReadFixtures.h"
#include "tests/support/Recorders.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace kodeon;

namespace {

struct Outcome {
    bool read = false;
    bool wrong = false;
    DecodeStage stage = DecodeStage::None;
    double margin = 0.5;
};

// Distance of the module-count quotient from the nearest integer, as the driver's finder search sees it.
double countMargin(const std::vector<unsigned char>& frame) {
    IntArray2D band(FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    FrameBinarizer::fillBand(frame.data(), band.get());
    const int threshold =
        ImageProc::getMidValueByOSTU(band.get(), FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    ByteArray2D image(kImageWidth, kImageHeight);
    FrameBinarizer::binarize(frame.data(), threshold, image.get());
    const FinderPattern finder =
        FinderPattern::findPattern(BinaryImage(image.get(), kImageWidth, kImageHeight));
    if (finder.getCount() != 3) {
        return 0.0;
    }
    const double q = LocatPattern::moduleCountQuotient(finder);
    const double fraction = q - std::floor(q);
    return std::min(fraction, 1.0 - fraction);
}

Outcome run(const test::ReadCase& c) {
    Outcome outcome;
    const std::vector<unsigned char> frame = test::readFrame(c);
    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(0);
    CSampleGrabberCB callback(settings);
    test::RecordingDelivery delivery;
    callback.setDelivery(&delivery);
    callback.SaveBitmap(frame.data(), static_cast<long>(frame.size()));
    outcome.stage = callback.getLastStage();
    if (!delivery.sent.empty()) {
        outcome.read = delivery.sent[0].decoded() == test::readData(c);
        outcome.wrong = !outcome.read;
        outcome.margin = countMargin(frame);
    }
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    bool noisy = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        noisy = noisy || std::strcmp(argv[i], "--noisy") == 0;
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
    }
    std::map<std::pair<int, int>, int> reads;
    std::map<std::pair<int, int>, double> margins;
    std::map<std::pair<int, int>, std::string> stops;
    int wrong = 0;
    int total = 0;
    int readCount = 0;
    int upright = 0;
    int uprightRead = 0;
    for (const test::ReadCase& c : test::readSweep(true, noisy)) {
        const Outcome outcome = run(c);
        const auto key = std::make_pair(c.version, c.moduleSize);
        ++total;
        if (c.quarterTurns == 0) {
            ++upright;
            uprightRead += outcome.read ? 1 : 0;
        }
        if (outcome.read) {
            ++reads[key];
            readCount++;
            margins[key] = margins.count(key) ? std::min(margins[key], outcome.margin) : outcome.margin;
        } else {
            reads[key] += 0;
            stops[key] += std::string(stops[key].empty() ? "" : ",") +
                          std::string(stageName(outcome.stage)).substr(0, 3) + std::to_string(c.quarterTurns);
            if (verbose) {
                std::printf("%s: %s\n", c.name().c_str(),
                            outcome.wrong ? "WRONG TEXT" : std::string(stageName(outcome.stage)).c_str());
            }
        }
        wrong += outcome.wrong ? 1 : 0;
    }
    std::printf("%s frames: read %d of %d (upright %d of %d), wrong texts %d\n",
                noisy ? "camera-like" : "clean", readCount, total, uprightRead, upright, wrong);
    std::printf("version |");
    for (int m = 2; m <= 8; ++m) {
        std::printf("  %d px      |", m);
    }
    std::printf("\n");
    for (int v = 1; v <= 9; ++v) {
        std::printf("   %d    |", v);
        for (int m = 2; m <= 8; ++m) {
            const auto key = std::make_pair(v, m);
            if (reads[key] > 0) {
                std::printf(" %2d/16 %.2f |", reads[key], margins[key]);
            } else {
                std::printf(" %2d/16      |", reads[key]);
            }
        }
        std::printf("\n");
    }
    if (verbose) {
        for (const auto& [key, text] : stops) {
            std::printf("v%d %dpx stops: %s\n", key.first, key.second, text.c_str());
        }
    }
    return wrong == 0 ? 0 : 1;
}
