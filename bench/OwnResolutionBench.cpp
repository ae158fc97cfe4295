// kodeon-scan's reading of a still at its own resolution: the second chance on a 1280 x 720 grey picture
// whose code the 640 x 480 frame shrinks beyond reading (modules of 2.5 to 3 pixels, which the frame
// halves), and on a picture without a code (the whole search runs and finds nothing). The median of the
// repetitions is the figure to compare.

#include "secondchance/SecondChanceReader.h"
#include "tests/support/SymbolRenderer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace kodeon {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Case {
    const char* name;
    int version; // 0: no symbol
    double module;
    double angle; // degrees
    double cx, cy;
};

constexpr Case kCases[] = {
    {"v2-M_3px_upright", 2, 3, 0, 900, 420},
    {"v4-M_2.5px_15deg", 4, 2.5, 15, 400, 300},
    {"v6-M_3px_40deg", 6, 3, 40, 640, 360},
    {"none_paper", 0, 0, 0, 0, 0},
};

// Grey paper (235) with a little sensor noise; the symbol (ink 30) turned about its centre, each pixel the
// mean of 3 x 3 samples.
BitImage render(const Case& c) {
    BitImage grey(kWidth, kHeight);
    std::mt19937 random(20261219);
    std::normal_distribution<double> noise(0, 3);
    std::optional<test::Symbol> symbol;
    if (c.version > 0) {
        symbol = test::encodeSymbol("KODEON FAR " + std::to_string(c.version), c.version, 'M',
                                    test::Mode::Alphanumeric);
    }
    const double turn = c.angle * std::numbers::pi / 180;
    const double cs = std::cos(turn), sn = std::sin(turn);
    const int side = symbol ? symbol->width + 8 : 0; // with the quiet zone
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double sum = 0;
            for (int s = 0; s < 9; ++s) {
                double value = 235;
                if (symbol) {
                    const double px = x + (s % 3 + 0.5) / 3 - c.cx, py = y + (s / 3 + 0.5) / 3 - c.cy;
                    const double u = (px * cs + py * sn) / c.module + side / 2.0;
                    const double v = (-px * sn + py * cs) / c.module + side / 2.0;
                    const int mx = static_cast<int>(std::floor(u)) - 4,
                              my = static_cast<int>(std::floor(v)) - 4;
                    if (mx >= 0 && my >= 0 && mx < symbol->width && my < symbol->width &&
                        symbol->isDark(mx, my)) {
                        value = 30;
                    }
                }
                sum += value;
            }
            grey.row(y)[x] =
                static_cast<std::uint8_t>(std::clamp(std::lround(sum / 9 + noise(random)), 0L, 255L));
        }
    }
    return grey;
}

void ownResolution(benchmark::State& state, const Case& c) {
    const BitImage grey = render(c);
    SecondChanceReader reader;
    if (reader.readGrey(grey).empty() != (c.version == 0)) {
        state.SkipWithError(c.version == 0 ? "a picture without a code gave a text"
                                           : "the code was not read");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.readGrey(grey));
    }
}

const bool registered = [] {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("OwnResolution1280x720/") + c.name).c_str(), ownResolution,
                                     c)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    return true;
}();

} // namespace
} // namespace kodeon
