#pragma once
// The program's command line.
//
//   kodeon [--camera[=N|NAME]] [--source PIPELINE] [--log-navigation] [--verbose] [--help] [--version]
//
// --camera picks a camera by index or by name (the first one without a value); --source takes any
// GStreamer source description instead (both also in the form --source=PIPELINE). The last of the two
// wins. --verbose lets the browser engine's own messages through, which are off otherwise. Arguments Qt
// itself understands (-platform, -display, ...) are left to Qt; the display named by -display is noted.
//
// Pure functions; any thread.

#include <string>
#include <vector>

namespace kodeon {

struct StartOptions {
    enum class Source { FirstCamera, CameraIndex, CameraName, Pipeline };
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    Source source = Source::FirstCamera;
    int cameraIndex = 0;
    std::string sourceText; // the camera's name or the pipeline
    bool logNavigation = false;
    bool verbose = false; // the browser engine's own messages on standard error
    std::string display;  // Qt's -display argument, empty when none was given
    std::string error;    // for Action::Error

    // Reads the arguments after the program name.
    static StartOptions parse(const std::vector<std::string>& args);
    static std::string helpText();
};

} // namespace kodeon
