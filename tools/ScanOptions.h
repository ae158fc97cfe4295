#pragma once
// The command line of kodeon-scan: `kodeon-scan [options] FILE...`.

#include "settings/CameraSize.h"

#include <optional>
#include <string>
#include <vector>

namespace kodeon {

enum class OutputFormat {
    Lines, // each accepted result as one line: the decoded bytes and a newline
    Raw,   // the decoded bytes only, nothing added
    Json,  // JSON Lines: one object per still image and per accepted video result
};

class ScanOptions {
public:
    // The scan speeds (scan every N-th frame) and scan delays (frames) the frame callback knows.
    static constexpr int kSpeeds[] = {1, 2, 3, 6, 10};
    static constexpr int kDelays[] = {0, 10, 20, 30, 40, 60};
    static constexpr int kMaxRepeat = 10000;

    OutputFormat format = OutputFormat::Lines;
    std::optional<int> speed;         // video only; unset: the settings file's value
    std::optional<int> delay;         // video only; unset: the settings file's value
    int repeat = 1;                   // runs per frame for the timing in --json
    bool all = false;                 // --all: every symbol of a still, not only the first
    std::optional<bool> secondChance; // --second-chance / --engine-only; unset: the settings file's key
    bool help = false;
    bool version = false;
    std::vector<std::string> files;

    // Live input instead of files: --camera[=N|NAME] (empty: the first camera) or --source PIPELINE,
    // until SIGINT/SIGTERM, --count results or --timeout seconds.
    std::optional<std::string> camera;
    std::optional<std::string> source;
    bool listCameras = false;
    std::optional<int> count;
    std::optional<double> timeout;
    // --camera-size: what the camera (or the source standing in for one) is asked for; unset: the settings
    // file's CameraSize key, else 640 x 480 for a camera and the source's own size for a source.
    std::optional<CameraSize> cameraSize;

    static constexpr int kMaxCount = 1000000;
    static constexpr double kMaxTimeout = 31536000.0; // a year

    bool live() const { return camera.has_value() || source.has_value(); }

    // --screen: the whole screen, grabbed once, read as one still.
    bool screen = false;

    // Parses the arguments that follow the program name. Returns nothing on a bad argument, with a
    // one-line message in `error`. Files are required unless --help, --version, --list-cameras, --camera,
    // --source or --screen is given; files, live input and the screen do not mix.
    static std::optional<ScanOptions> parse(const std::vector<std::string>& args, std::string& error);

    // The --help text.
    static std::string usage();
};

} // namespace kodeon
