/*
 * Reads the arguments from left to right into one StartOptions; the first help, version or error
 * ends the loop. Each source option overwrites what the one before it chose, which is how the last
 * one wins. An error is returned in a fresh object, so nothing read before it survives, while help
 * and version keep the options read so far.
 */
#include "app/StartOptions.h"

#include <charconv>

namespace kodeon {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

void setCamera(StartOptions& options, const std::string& value) {
    int index = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, index);
    // The whole value must be a number from 0 up. "2" is an index; "2a" stops before its end, "-1"
    // is negative and a number too large for int sets ec, so these three become camera names.
    if (!value.empty() && ec == std::errc() && ptr == end && index >= 0) {
        options.source = StartOptions::Source::CameraIndex;
        options.cameraIndex = index;
        options.sourceText.clear();
    } else {
        // cameraIndex is left as it was: after "--camera=2 --camera=Desk" it is still 2, so it has
        // a meaning only when source is not a name or a pipeline.
        options.source = StartOptions::Source::CameraName;
        options.sourceText = value;
    }
}

StartOptions failed(std::string error) {
    StartOptions options;
    options.action = StartOptions::Action::Error;
    options.error = std::move(error);
    return options;
}

} // namespace

StartOptions StartOptions::parse(const std::vector<std::string>& args) {
    StartOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns at once, so arguments after it are not checked: "--help --nonsense" shows the
        // help, "--nonsense --help" is an error.
        if (arg == "--help" || arg == "-h") {
            options.action = Action::Help;
            return options;
        }
        if (arg == "--version" || arg == "-v") {
            options.action = Action::Version;
            return options;
        }
        if (arg == "--log-navigation") {
            options.logNavigation = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--camera") {
            options.source = Source::FirstCamera;
            options.cameraIndex = 0;
            options.sourceText.clear();
        } else if (startsWith(arg, "--camera=")) {
            // 9 is the length of "--camera="; "--source=" is just as long, so its branch cuts at
            // the same place.
            const std::string value = arg.substr(9);
            if (value.empty()) {
                return failed("--camera= needs an index or a name");
            }
            setCamera(options, value);
        } else if (arg == "--source" || startsWith(arg, "--source=")) {
            std::string value;
            if (arg == "--source") {
                if (i + 1 >= args.size()) {
                    return failed("--source needs a pipeline");
                }
                // The next argument is taken whatever it begins with, even a dash, and the step
                // past it keeps the loop from reading it as an option.
                value = args[++i];
            } else {
                value = arg.substr(9);
            }
            // Refuses an empty value and one of blanks and tabs only; any other is stored as
            // given, untrimmed.
            if (value.find_first_not_of(" \t") == std::string::npos) {
                return failed("--source needs a pipeline");
            }
            options.source = Source::Pipeline;
            options.sourceText = value;
        } else if (startsWith(arg, "--")) {
            // Must stay below the known options and above the single-dash test, which would match
            // a double dash too and pass a misspelt option over in silence.
            return failed("unknown option " + arg);
        } else if (startsWith(arg, "-")) {
            // Qt's own options (-platform xcb, -display :1, ...) with their value.
            if (i + 1 < args.size() && !startsWith(args[i + 1], "-")) {
                // For "-display :1" the value ":1" is noted and skipped. In "-reverse --verbose"
                // the next argument starts with a dash, so it is no value and the loop reads it in
                // its turn.
                if (arg == "-display") {
                    options.display = args[i + 1];
                }
                ++i;
            }
        } else {
            return failed("unexpected argument " + arg);
        }
    }
    return options;
}

std::string StartOptions::helpText() {
    // Written by hand: a change to the options in parse needs the same change here.
    return "Usage: kodeon [OPTION]...\n"
           "Reads QR codes from the camera and opens each new text in the browser pane.\n"
           "\n"
           "  --camera[=N|NAME]   the camera by index (0 = first) or by name; the first without a value\n"
           "  --source PIPELINE   a GStreamer source description instead of a camera,\n"
           "                      e.g. 'filesrc location=clip.webm ! decodebin'\n"
           "  --log-navigation    print every navigation of the browser pane on standard error\n"
           "  --verbose           also print the browser engine's own messages (start-up report,\n"
           "                      the pages' console messages) on standard error\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Exit status: 0 when the window was closed or the program was asked to end (SIGTERM,\n"
           "SIGINT, SIGHUP); 1 when there is no X display or it was lost; 2 for a bad argument.\n";
}

} // namespace kodeon
