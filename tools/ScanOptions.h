#pragma once
// The command line of kodeon-scan: `kodeon-scan [options] FILE...`.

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
    std::optional<int> speed; // video only; unset: the settings file's value
    std::optional<int> delay; // video only; unset: the settings file's value
    int repeat = 1;           // runs per frame for the timing in --json
    std::optional<bool> secondChance; // --second-chance / --engine-only; unset: the settings file's key
    bool help = false;
    bool version = false;
    std::vector<std::string> files;

    // Parses the arguments that follow the program name. Returns nothing on a bad argument, with a
    // one-line message in `error`. Files are required unless --help or --version is given.
    static std::optional<ScanOptions> parse(const std::vector<std::string>& args, std::string& error);

    // The --help text.
    static std::string usage();
};

} // namespace kodeon
