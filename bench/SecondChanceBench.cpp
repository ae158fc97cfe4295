// The frame path with the second chance on: frames the engine reads (which must cost what they cost
// without it), frames without a symbol of growing content (the second chance's whole search runs and
// finds nothing), and frames only the second chance reads (QR Code and Micro QR symbols). SecondChance/* is
// the reader alone.

#include "scan/CSampleGrabberCB.h"
#include "secondchance/SecondChanceReader.h"
#include "settings/ScanSettings.h"
#include "tests/support/MicroSymbols.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

namespace kodeon {
namespace {

// What framePath must find after its loop. Engine also decides in registerAll that a case is
// measured a second time with the second chance off.
enum class Expect { Engine, SecondChance, Nothing };

// Two kinds of case share this type. With version 0, content picks the picture and module, angle
// and tilt are ignored; with a symbol, content is ignored.
struct Case {
    const char* name;
    Expect expect;
    int version; // 0: no symbol
    double module;
    double angle;
    double tilt;
    int content; // no symbol: 0 paper with bars, 1 text page, 2 finder-like blobs, 3 noise, 4 checkerboard,
                 // 5 and 6 a plain wall seen by a noisy camera (grey 128, noise sigma 4 and 12), 7 a dark
                 // room seen by it (grey 25, sigma 12), 8 light text on a dark screen
};

constexpr Case kCases[] = {
    {"engine_v4-M_upright", Expect::Engine, 4, 5, 0, 0, 0},
    {"engine_v9-H_upright", Expect::Engine, 9, 5, 0, 0, 0},
    {"none_paper_with_bars", Expect::Nothing, 0, 0, 0, 0, 0},
    {"none_text_page", Expect::Nothing, 0, 0, 0, 0, 1},
    {"none_finder_like_blobs", Expect::Nothing, 0, 0, 0, 0, 2},
    {"none_noise", Expect::Nothing, 0, 0, 0, 0, 3},
    {"none_checkerboard", Expect::Nothing, 0, 0, 0, 0, 4},
    {"none_wall_noise4", Expect::Nothing, 0, 0, 0, 0, 5},
    {"none_wall_noise12", Expect::Nothing, 0, 0, 0, 0, 6},
    {"none_dark_room", Expect::Nothing, 0, 0, 0, 0, 7},
    {"none_dark_screen_text", Expect::Nothing, 0, 0, 0, 0, 8},
    {"second_v2-M_30deg", Expect::SecondChance, 2, 5, 30, 0, 0},
    {"second_v5-M_tilt30", Expect::SecondChance, 5, 5, 10, 30, 0},
    {"second_v10-M_45deg", Expect::SecondChance, 10, 4, 45, 0, 0},
    {"second_v25-L_upright", Expect::SecondChance, 25, 3, 0, 0, 0},
    {"second_v40-L_upright", Expect::SecondChance, 40, 2, 0, 0, 0},
};

// Micro QR symbols, which only the second chance reads: a symbol type's full numeric or byte case.
struct MicroCase {
    const char* name;
    // Together with mode this must match an entry of test::microCases(), which supplies what is
    // encoded; without a match frameOf throws.
    const char* type;
    test::Mode mode;
    double module;
    double angle;
    double tilt;
};

constexpr MicroCase kMicroCases[] = {
    {"second_micro_M1_20deg", "M1", test::Mode::Numeric, 5, 20, 0},
    {"second_micro_M2-M_upright", "M2-M", test::Mode::Numeric, 4, 0, 0},
    {"second_micro_M3-L_byte_135deg", "M3-L", test::Mode::Byte, 4, 135, 0},
    {"second_micro_M4-Q_tilt25", "M4-Q", test::Mode::Byte, 4, 60, 25},
};

// Draws one finder pattern with its centre at (cx, cy), m pixels per module, turned by angle in
// radians. Pixels outside the pattern keep their value, so no quiet zone is drawn around it.
void finderBlob(test::SceneImage& image, double cx, double cy, double m, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // A turned pattern reaches furthest at its corners, 3.5 * sqrt(2) = 4.95 modules from the
    // centre, so a box of 5 modules to each side holds it at any angle.
    for (int y = static_cast<int>(cy - 5 * m); y <= cy + 5 * m; ++y) {
        for (int x = static_cast<int>(cx - 5 * m); x <= cx + 5 * m; ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
                continue;
            }
            // Turns the pixel's offset back into the pattern's own axes and scales it to modules,
            // so the rings can be tested as upright squares.
            const double u = ((x - cx) * c + (y - cy) * s) / m, v = (-(x - cx) * s + (y - cy) * c) / m;
            const double r = std::max(std::abs(u), std::abs(v));
            if (r < 3.5) {
                // The larger of the two distances makes square rings: dark below 1.5 (the 3 x 3
                // core), light to 2.5, dark to 3.5. A line through the centre crosses them as
                // 1:1:3:1:1.
                image.at(x, y) = (r < 1.5 || r >= 2.5) ? 20 : 235;
            }
        }
    }
}

std::vector<unsigned char> frameOf(const Case& c) {
    test::SceneImage image;
    // The fixed seed gives the same noise and blobs on every call, so framePath and readerAlone
    // measure the same picture, also when the library calls them again to settle the iteration
    // count.
    std::mt19937 rng(5);
    if (c.version == 0) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                double& v = image.at(x, y);
                switch (c.content) {
                case 0:
                    v = y >= 200 && y < 280 && x >= 100 && x < 540 && (x / 12) % 3 == 0 ? 30 : 255;
                    break;
                case 1: // lines of letters: 9 px tall, 3 to 7 px wide, on 14 px lines
                    // Each 14-pixel line shifts the pattern, so letters do not stack into columns.
                    // Every sixth block of 40 pixels stays blank as a gap: x 200 to 239 gives 200
                    // / 40 = 5.
                    v = (y % 14) < 9 && ((x * 7 + (y / 14) * 13) % 11) < 5 && (x / 40) % 6 != 5 ? 30 : 245;
                    break;
                case 3:
                    v = 128 + std::normal_distribution<double>(0, 40)(rng);
                    break;
                case 4:
                    v = ((x / 6 + y / 6) % 2) != 0 ? 20 : 235;
                    break;
                case 5:
                case 6:
                    v = 128 + std::normal_distribution<double>(0, c.content == 5 ? 4 : 12)(rng);
                    break;
                case 7:
                    v = 25 + std::normal_distribution<double>(0, 12)(rng);
                    break;
                case 8:
                    // The pattern of content 1 with its tones swapped, light 210 on dark 25, so
                    // the two cases differ in polarity and contrast but not in shape.
                    v = (y % 14) < 9 && ((x * 7 + (y / 14) * 13) % 11) < 5 && (x / 40) % 6 != 5 ? 210 : 25;
                    break;
                // Content 2 comes here and keeps the image's initial background; its blobs are
                // drawn after the loop, as each spans many pixels.
                default:
                    break;
                }
            }
        }
        if (c.content == 2) {
            for (int k = 0; k < 24; ++k) {
                // Centres lie in x 40 to 599 and y 40 to 439 with modules of 3 to 5 pixels. The
                // widest box reaches 25 pixels, so it stays inside a 640 x 480 frame. The last
                // factor turns 0 to 89 degrees into radians. Blobs may overlap.
                finderBlob(image, 40 + rng() % 560, 40 + rng() % 400, 3 + rng() % 3, (rng() % 90) * 0.01745);
            }
        }
        return test::toFrame(test::toPicture(image));
    }
    std::string text = "https://kodeon.example/";
    const int capacity = c.version * c.version * 2 + 10; // well inside every level's byte capacity
    // The prefix has 23 characters. Version 2 asks for 18 and keeps it whole, since nothing is
    // cut; version 4 is filled up to 42.
    while (static_cast<int>(text.size()) < capacity) {
        text += static_cast<char>('a' + text.size() % 26);
    }
    const char level = c.name[c.name[8] == '-' ? 9 : 10] == 'L' ? 'L' : 'M';
    auto symbol = test::encodeSymbol(text, c.version, level, test::Mode::Byte);
    if (!symbol) {
        // A text that cannot be encoded gets one more try at half its length. Version 40 asks for
        // 3210 bytes, beyond the 2953 the largest symbol holds, and is encoded with 1605.
        symbol = test::encodeSymbol(text.substr(0, text.size() / 2), c.version, level, test::Mode::Byte);
    }
    if (!symbol) {
        throw std::runtime_error("libqrencode could not make the benchmark symbol");
    }
    test::Scene scene;
    scene.module = c.module;
    scene.angle = c.angle;
    scene.tiltX = c.tilt;
    test::drawScene(image, *symbol, scene);
    return test::toFrame(test::toPicture(image));
}

// Overloaded on the case type so that framePath and readerAlone can call frameOf(c) for either
// kind.
std::vector<unsigned char> frameOf(const MicroCase& c) {
    for (const test::MicroCase& m : test::microCases()) {
        // The std::string makes this compare the characters; two plain pointers would be compared
        // by address.
        if (std::string(m.type) != c.type || m.mode != c.mode) {
            continue;
        }
        const auto symbol = test::encodeMicroSymbol(m);
        if (!symbol) {
            // A failed encoding leaves the search and ends in the same throw as a case that
            // matched no entry.
            break;
        }
        test::SceneImage image;
        test::Scene scene;
        scene.module = c.module;
        scene.angle = c.angle;
        scene.tiltX = c.tilt;
        test::drawScene(image, *symbol, scene);
        return test::toFrame(test::toPicture(image));
    }
    throw std::runtime_error("libqrencode could not make the benchmark's Micro QR symbol");
}

// The whole frame path with the second chance on (or off, for the frames the engine reads: the two must
// cost the same), speed 1 and delay 0.
template <class C> void framePath(benchmark::State& state, const C& c, bool secondChance, Expect expect) {
    std::vector<unsigned char> frame = frameOf(c);
    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(0);
    CSampleGrabberCB callback(settings);
    // Set before the first frame, so that every timed frame runs in the same mode.
    callback.setSecondChance(secondChance);
    for (auto _ : state) {
        callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
    }
    const DecodedText last = callback.copyLastText();
    // Emptiness is tested first, since a reader means something only for a text that exists; any
    // reader but Engine then counts as the second chance.
    const Expect got = last.empty()                          ? Expect::Nothing
                       : last.reader() == TextReader::Engine ? Expect::Engine
                                                             : Expect::SecondChance;
    // Fails the run when the right text source changes, too: a second_ case that the engine starts
    // to read would no longer measure the second chance's search.
    if (got != expect) {
        state.SkipWithError("the frame was not read by the reader the case expects");
    }
}

template <class C> void readerAlone(benchmark::State& state, const C& c) {
    std::vector<unsigned char> frame = frameOf(c);
    SecondChanceReader reader;
    for (auto _ : state) {
        // The result is kept from being optimized away but not checked; framePath on the same
        // frame does the checking.
        benchmark::DoNotOptimize(reader.readFrame(frame.data(), frame.size()));
    }
    // The reader's last* values describe its latest call, so the counters show one frame's work
    // and not a sum over the iterations.
    state.counters["candidates"] = reader.lastCandidates();
    state.counters["attempts"] = reader.lastAttempts();
    state.counters["light_on_dark"] = reader.lastLightOnDark() ? 1 : 0;
}

int registerAll() {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("FramePathSecondChance/") + c.name).c_str(),
                                     framePath<Case>, c, true, c.expect)
            ->Unit(benchmark::kMicrosecond);
        // Just these cases can also run with the second chance off, because their expected reader
        // stays the engine; comparing the pair shows what switching it on costs them.
        if (c.expect == Expect::Engine) {
            benchmark::RegisterBenchmark((std::string("FramePathSecondChance/") + c.name + "/off").c_str(),
                                         framePath<Case>, c, false, c.expect)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark((std::string("SecondChance/") + c.name).c_str(), readerAlone<Case>, c)
            ->Unit(benchmark::kMicrosecond);
    }
    // MicroCase has no expect field, so the expected reader is given here as a constant.
    for (const MicroCase& c : kMicroCases) {
        benchmark::RegisterBenchmark((std::string("FramePathSecondChance/") + c.name).c_str(),
                                     framePath<MicroCase>, c, true, Expect::SecondChance)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("SecondChance/") + c.name).c_str(), readerAlone<MicroCase>,
                                     c)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}
// The variable exists so that its initializer registers the benchmarks before the library runs
// them.
const int registered = registerAll();

} // namespace
} // namespace kodeon
