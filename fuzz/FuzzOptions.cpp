// Fuzz target: the input bytes as kodeon-scan's command line (arguments separated by NUL bytes, at most
// 64), through ScanOptions::parse. No file is opened.
//
// Checked: accepted options hold only the values the help names; they name files, or live input (--camera,
// --source), or nothing to read (--help, --version, --list-cameras), never files with live input, both
// live inputs, or --count/--timeout without live input; a refusal comes with a one-line message.

#include "fuzz/FuzzCheck.h"
#include "tools/ScanOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    std::vector<std::string> args;
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size && args.size() < 64; ++i) {
        if (i == size || data[i] == 0) {
            if (i > start || i < size) {
                args.emplace_back(text + start, i - start);
            }
            start = i + 1;
        }
    }
    std::string error;
    const auto options = ScanOptions::parse(args, error);
    if (!options) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            fuzz::fail("a refusal without a one-line message");
        }
        return 0;
    }
    const auto oneOf = [](const auto& list, int value) {
        return std::find(std::begin(list), std::end(list), value) != std::end(list);
    };
    if ((options->speed && !oneOf(ScanOptions::kSpeeds, *options->speed)) ||
        (options->delay && !oneOf(ScanOptions::kDelays, *options->delay)) || options->repeat < 1 ||
        options->repeat > ScanOptions::kMaxRepeat) {
        fuzz::fail("an accepted value outside its list");
    }
    if (options->files.empty() && !options->help && !options->version && !options->listCameras &&
        !options->live()) {
        fuzz::fail("accepted without files");
    }
    if (options->live() && !options->files.empty()) {
        fuzz::fail("files accepted with live input");
    }
    if (options->camera && options->source) {
        fuzz::fail("a camera and a source accepted together");
    }
    if (options->source && options->source->empty()) {
        fuzz::fail("an empty source accepted");
    }
    if ((options->count || options->timeout) && !options->live()) {
        fuzz::fail("a count or time-out accepted without live input");
    }
    if (options->count && (*options->count < 1 || *options->count > ScanOptions::kMaxCount)) {
        fuzz::fail("a count outside 1 to the largest");
    }
    if (options->timeout && !(*options->timeout > 0.0 && *options->timeout <= ScanOptions::kMaxTimeout)) {
        fuzz::fail("a time-out outside its range");
    }
    if (options->files.size() > args.size()) {
        fuzz::fail("more files than arguments");
    }
    return 0;
}
