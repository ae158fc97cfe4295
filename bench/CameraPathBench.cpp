// A camera at its own resolution, as the capture graph hands a frame on: the camera's I420 picture (as JPEG
// decoding gives it) fitted into the 640 x 480 frame, held as the camera's own picture, and the frame
// callback's whole path with the second chance on: engine, second chance on the fitted frame, and for a frame
// both miss the second chance on the picture in grey. A far code (3-pixel modules, 1.5 in the fitted frame)
// and paper without a code (every stage runs and finds nothing), at 1280 x 720 and 1920 x 1080. The median
// of the repetitions is the figure to compare.

#include "scan/CSampleGrabberCB.h"
#include "scan/FrameFitter.h"
#include "scan/FullFrame.h"
#include "settings/ScanSettings.h"
#include "tests/support/SymbolRenderer.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

struct Picture {
    int width;
    int height;
    std::vector<unsigned char> i420;
};

// Paper (luma 220) with sensor noise, and the symbol (luma 40) at 3 pixels per module right of centre.
Picture render(int width, int height, bool withCode) {
    Picture p{width, height,
              std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3 / 2, 128)};
    std::mt19937 random(20261219);
    std::normal_distribution<double> noise(0, 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        p.i420[i] = static_cast<unsigned char>(std::clamp(220 + static_cast<int>(noise(random)), 16, 235));
    }
    if (withCode) {
        const auto symbol = test::encodeSymbol("KODEON CAMERA PATH", 2, 'M', test::Mode::Alphanumeric);
        const int left = width * 2 / 3, top = height / 2;
        for (int my = 0; my < symbol->width; ++my) {
            for (int mx = 0; mx < symbol->width; ++mx) {
                for (int k = 0; symbol->isDark(mx, my) && k < 9; ++k) {
                    p.i420[static_cast<std::size_t>(top + my * 3 + k / 3) * width + left + mx * 3 + k % 3] =
                        40;
                }
            }
        }
    }
    return p;
}

void cameraPath(benchmark::State& state, int width, int height, bool withCode) {
    const Picture p = render(width, height, withCode);
    FullFrame full;
    full.layout = FullFrame::Layout::I420;
    full.width = width;
    full.height = height;
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    full.planes[0] = p.i420.data();
    full.planes[1] = p.i420.data() + luma;
    full.planes[2] = p.i420.data() + luma * 5 / 4;
    full.strides[0] = static_cast<std::size_t>(width);
    full.strides[1] = full.strides[2] = static_cast<std::size_t>(width) / 2;
    YuvPicture yuv;
    yuv.width = width;
    yuv.height = height;
    for (int i = 0; i < 3; ++i) {
        yuv.planes[i] = full.planes[i];
        yuv.strides[i] = full.strides[i];
    }
    ScanSettings settings{std::string{}};
    CSampleGrabberCB callback(settings);
    callback.setSecondChance(true);
    int accepted = 0;
    callback.setAcceptedObserver([&](const DecodedText&) { ++accepted; });
    FrameFitter fitter;
    std::vector<unsigned char> frame(FrameFitter::kBytes);
    for (auto _ : state) {
        fitter.fitInto(yuv, frame.data());
        const FullFrame::Hold hold(full);
        callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
    }
    if ((accepted > 0) != withCode) {
        state.SkipWithError(withCode ? "the code was not read" : "paper gave a text");
    }
}

const bool registered = [] {
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        for (const bool code : {true, false}) {
            const std::string name = "CameraPath/i420_" + std::to_string(width) + "x" +
                                     std::to_string(height) + (code ? "_far_code" : "_no_code");
            benchmark::RegisterBenchmark(name.c_str(), cameraPath, width, height, code)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    return true;
}();

} // namespace
} // namespace kodeon
