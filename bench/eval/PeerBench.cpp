// kodeon_peer_bench [SETDIR] [benchmark options]
//
// Kodeon, zxing-cpp (Debian's library, its ReadBarcodes) and ZBar reading the pictures of the evaluation set
// (scripts/eval.sh writes it to build/eval-set; SETDIR or KODEON_EVAL_SET names another) in this process,
// per category. Kodeon reads as kodeon-scan reads a still: a picture of the camera's frame size is the
// frame (BGR, bottom-up) and goes through the whole frame path with the second chance on (grey, threshold,
// engine, second reader); a picture of another size is first fitted into the frame, and the fitting is
// timed with it, and is held as the camera's own picture of the frame (as the capture graph holds a larger
// camera picture), which the second chance reads when the fitted frame gave nothing. zxing-cpp gets the
// picture's RGB pixels at the picture's own size, with its default hints (try harder, rotate, downscale) and
// the QR Code format only; ZBar its grey pixels with only QR Code on.
//
// Every benchmark is one category and one reader; an iteration is one pass over the category's pictures,
// each picture timed on its own. The counters are over the pictures (each picture's time the least of the
// passes): median_us, max_us, pictures, decoded (pictures where the reader gave any text) and symbols (all
// the symbols it reported). In a category of pictures holding several symbols (multi) Kodeon reads as
// kodeon-scan --all does: the frame path, then every symbol of the frame by the second chance, both timed.
// After the run a table puts the readers' medians side by side with Kodeon's ratio to zxing-cpp's, and the
// goals.

#define STB_IMAGE_IMPLEMENTATION
#include "bench/eval/ZbarReader.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameFitter.h"
#include "scan/FullFrame.h"
#include "secondchance/SecondChanceReader.h"
#include "settings/ScanSettings.h"

#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stb_image.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace kodeon {
namespace {

struct Picture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;   // top-down
    std::vector<unsigned char> grey;  // top-down
    std::vector<unsigned char> frame; // the camera frame when the picture has its size, else empty
};

struct Category {
    std::string name;
    std::vector<Picture> pictures;
    bool several = false; // a picture holds several symbols (several expected texts on its line)
};

enum class Reader { Kodeon, Zxing, Zbar };
constexpr const char* kReaderNames[] = {"kodeon", "zxing-cpp", "zbar"};

// Per category and reader: each picture's least time over the passes (microseconds) and what it decoded.
struct Timing {
    std::vector<double> us;
    std::vector<bool> decoded;
    std::vector<double> fitUs; // Kodeon: the part of us that fitted the picture into the frame
};
std::map<std::pair<std::string, Reader>, Timing> timings;

// The picture in the camera's frame layout: BGR, rows bottom-up.
std::vector<unsigned char> toFrame(const Picture& p) {
    std::vector<unsigned char> frame(FrameFitter::kBytes);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* in = p.rgb.data() + static_cast<std::size_t>(y) * p.width * 3;
        unsigned char* out = frame.data() + static_cast<std::size_t>(p.height - 1 - y) * p.width * 3;
        for (int x = 0; x < p.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return frame;
}

std::vector<Category> loadSet(const fs::path& root) {
    std::vector<Category> set;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (fs::exists(entry.path() / "expected.tsv")) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        Category category{folder.filename().string(), {}};
        std::ifstream list(folder / "expected.tsv");
        std::string line;
        while (std::getline(list, line)) {
            Picture p;
            p.name = line.substr(0, line.find('\t'));
            category.several = category.several || std::count(line.begin(), line.end(), '\t') > 1;
            int channels = 0;
            unsigned char* pixels =
                stbi_load((folder / p.name).string().c_str(), &p.width, &p.height, &channels, 3);
            if (pixels == nullptr) {
                continue;
            }
            p.rgb.assign(pixels, pixels + static_cast<std::size_t>(p.width) * p.height * 3);
            stbi_image_free(pixels);
            p.grey.resize(static_cast<std::size_t>(p.width) * p.height);
            for (std::size_t i = 0; i < p.grey.size(); ++i) {
                p.grey[i] = static_cast<unsigned char>(
                    (299 * p.rgb[3 * i] + 587 * p.rgb[3 * i + 1] + 114 * p.rgb[3 * i + 2] + 500) / 1000);
            }
            if (p.width == FrameFitter::kWidth && p.height == FrameFitter::kHeight) {
                p.frame = toFrame(p);
            }
            category.pictures.push_back(std::move(p));
        }
        set.push_back(std::move(category));
    }
    return set;
}

// One reader, kept across the pictures of a benchmark (as a camera's callback or a peer's scanner would be).
class Reading {
public:
    // every: Kodeon reads every symbol of a picture, as kodeon-scan --all does.
    Reading(Reader reader, bool every) : reader(reader), every(every), settings(std::string{}) {
        settings.setScanSpeed(1);
        settings.setScanDelay(0);
        callback = std::make_unique<CSampleGrabberCB>(settings);
        callback->setSecondChance(true);
        // Whichever reader read it (the frame's stage is the engine's alone).
        callback->setAcceptedObserver([this](const DecodedText&) { accepted = true; });
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // Reads the picture: the number of symbols the reader gave (0: no text).
    int read(const Picture& p) {
        switch (reader) {
        case Reader::Kodeon: {
            const unsigned char* frame = p.frame.data();
            lastFitUs = 0;
            if (p.frame.empty()) {
                const auto start = std::chrono::steady_clock::now();
                fitted.resize(FrameFitter::kBytes);
                fitter.fitInto(p.rgb.data(), p.width, p.height, static_cast<std::size_t>(p.width) * 3,
                               PixelLayout::Rgb, fitted.data());
                frame = fitted.data();
                lastFitUs =
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count();
            }
            const FullFrame full{FullFrame::Layout::Rgb,
                                 p.width,
                                 p.height,
                                 {p.rgb.data()},
                                 {static_cast<std::size_t>(p.width) * 3}};
            const FullFrame::Hold hold(full);
            accepted = false;
            callback->SaveBitmap(frame, static_cast<long>(FrameFitter::kBytes));
            const bool decoded = accepted;
            if (!every) {
                return decoded ? 1 : 0;
            }
            const std::vector<SymbolReading> all = everySymbol.readAllFrame(frame, FrameFitter::kBytes);
            const DecodedText first = callback->copyLastText();
            const bool listed = std::any_of(all.begin(), all.end(),
                                            [&](const SymbolReading& s) { return s.text.sameText(first); });
            return static_cast<int>(all.size()) + (decoded && !listed ? 1 : 0);
        }
        case Reader::Zxing: {
            const ZXing::ImageView view(p.rgb.data(), p.width, p.height, ZXing::ImageFormat::RGB);
            const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
            return static_cast<int>(std::count_if(results.begin(), results.end(),
                                                  [](const ZXing::Result& r) { return r.isValid(); }));
        }
        case Reader::Zbar:
            return zbar.read(p.grey.data(), p.width, p.height);
        }
        return false;
    }

    double lastFitUs = 0;  // Kodeon: how long the last picture's fitting took
    bool accepted = false; // Kodeon: the last picture gave a text

private:
    Reader reader;
    bool every;
    ScanSettings settings;
    std::unique_ptr<CSampleGrabberCB> callback;
    FrameFitter fitter;
    std::vector<unsigned char> fitted;
    ZXing::DecodeHints hints;
    ZbarReader zbar;
    SecondChanceReader everySymbol;
};

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void readCategory(benchmark::State& state, const Category* category, Reader reader) {
    Reading reading(reader, category->several);
    const std::size_t n = category->pictures.size();
    Timing timing{std::vector<double>(n, 1e30), std::vector<bool>(n, false), std::vector<double>(n, 1e30)};
    int symbols = 0;
    for (auto _ : state) {
        symbols = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const int found = reading.read(category->pictures[i]);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            timing.us[i] = std::min(timing.us[i], took.count());
            timing.decoded[i] = found > 0;
            symbols += found;
            timing.fitUs[i] = std::min(timing.fitUs[i], reading.lastFitUs);
        }
    }
    state.counters["pictures"] = static_cast<double>(n);
    state.counters["decoded"] =
        static_cast<double>(std::count(timing.decoded.begin(), timing.decoded.end(), true));
    state.counters["symbols"] = symbols;
    state.counters["median_us"] = median(timing.us);
    state.counters["max_us"] = n ? *std::max_element(timing.us.begin(), timing.us.end()) : 0;
    timings[{category->name, reader}] = std::move(timing);
}

// The versions category holds two pictures of each version from 1 up: those from the 19th on are 10 to 40.
constexpr std::size_t kFirstLargeVersion = 18;

void printSummary(const std::vector<Category>& set) {
    const auto has = [](const std::string& c, Reader r) { return timings.count({c, r}) != 0; };
    std::printf("\n| category | pictures | kodeon median ms | zxing-cpp median ms | zbar median ms | kodeon "
                "/ zxing-cpp "
                "| kodeon max ms (picture) | kodeon fitting ms |\n|---|---:|---:|---:|---:|---:|---|---:|\n");
    double worst640 = 0;
    std::string worstName;
    for (const Category& c : set) {
        if (!has(c.name, Reader::Kodeon) && !has(c.name, Reader::Zxing) && !has(c.name, Reader::Zbar)) {
            continue;
        }
        const auto med = [&](Reader r) {
            return has(c.name, r) ? median(timings[{c.name, r}].us) / 1000 : 0.0;
        };
        std::string maxCell = "–";
        double fit = 0;
        if (has(c.name, Reader::Kodeon)) {
            const Timing& t = timings[{c.name, Reader::Kodeon}];
            const auto k =
                static_cast<std::size_t>(std::max_element(t.us.begin(), t.us.end()) - t.us.begin());
            char cell[96];
            std::snprintf(cell, sizeof cell, "%.2f (%s)", t.us[k] / 1000, c.pictures[k].name.c_str());
            maxCell = cell;
            fit = median(t.fitUs) / 1000;
            for (std::size_t i = 0; i < t.us.size(); ++i) {
                if (!c.pictures[i].frame.empty() && t.us[i] > worst640) {
                    worst640 = t.us[i];
                    worstName = c.name + "/" + c.pictures[i].name;
                }
            }
        }
        const double kodeon = med(Reader::Kodeon), zxing = med(Reader::Zxing);
        std::printf("| %s | %zu | %.3f | %.3f | %.3f | %.2f | %s | %.3f |\n", c.name.c_str(),
                    c.pictures.size(), kodeon, zxing, med(Reader::Zbar), zxing > 0 ? kodeon / zxing : 0.0,
                    maxCell.c_str(), fit);
    }
    std::printf("\nGoals:\n");
    if (has("real-photos", Reader::Kodeon) && has("real-photos", Reader::Zxing)) {
        const double ratio = median(timings[{"real-photos", Reader::Kodeon}].us) /
                             median(timings[{"real-photos", Reader::Zxing}].us);
        std::printf("  real photos: Kodeon's median %.2f x zxing-cpp's (goal <= 0.35)\n", ratio);
    }
    if (has("versions", Reader::Kodeon)) {
        const std::vector<double>& us = timings[{"versions", Reader::Kodeon}].us;
        if (us.size() > kFirstLargeVersion) {
            const std::vector<double> large(us.begin() + kFirstLargeVersion, us.end());
            std::printf("  versions 10-40: Kodeon's median %.3f ms (goal <= 1.5 ms)\n", median(large) / 1000);
        }
    }
    std::printf("  slowest 640 x 480 frame for Kodeon: %.2f ms, %s (goal: none over 4 ms)\n", worst640 / 1000,
                worstName.c_str());
}

} // namespace
} // namespace kodeon

int main(int argc, char** argv) {
    using namespace kodeon;
    const char* fromEnv = std::getenv("KODEON_EVAL_SET");
    fs::path root = fromEnv ? fromEnv : "build/eval-set";
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            root = argv[i];
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!fs::is_directory(root)) {
        std::cerr << "kodeon_peer_bench: no evaluation set at " << root << " (scripts/eval.sh writes one)\n";
        return 2;
    }
    const std::vector<Category> set = loadSet(root);
    for (const Category& c : set) {
        for (Reader r : {Reader::Kodeon, Reader::Zxing, Reader::Zbar}) {
            benchmark::RegisterBenchmark(("Peer/" + c.name + "/" + kReaderNames[static_cast<int>(r)]).c_str(),
                                         readCategory, &c, r)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(set);
    return 0;
}
