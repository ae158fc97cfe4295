#pragma once
// What the capture graph reads from: the first camera (the default), a camera by index or by name, a
// video file, or any GStreamer source in gst-launch syntax ("videotestsrc", "v4l2src device=/dev/video2",
// "filesrc location=clip.webm ! decodebin"). A source fragment comes only from the command line or a
// settings dialog, never from a scanned or received text, and is parsed by GStreamer, never by a shell.
// A file path is set as a property, never written into a pipeline description. Plain value; any thread.

#include "settings/CameraSize.h"

#include <optional>
#include <string>
#include <string_view>

namespace kodeon {

struct CaptureSource {
    enum class Kind {
        FirstCamera, // the first video device
        CameraIndex, // `index` in the sorted device list (0 = the first)
        CameraName,  // `text`: the device named exactly so, else the first whose name starts with it
                     // (either case)
        Pipeline,    // `text`: a source fragment in gst-launch syntax ending in a video pad
        File,        // `text`: a video file that GStreamer can decode
    };

    Kind kind = Kind::FirstCamera;
    int index = 0;
    std::string text;
    // What a camera, or a source fragment standing in for one, is asked for. Unset: a camera is asked for
    // 640 x 480 and a fragment keeps its own size. Not used for files.
    std::optional<CameraSize> size;

    static CaptureSource firstCamera() { return {}; }
    static CaptureSource camera(int index) { return {Kind::CameraIndex, index, {}, {}}; }
    static CaptureSource cameraNamed(std::string name) { return {Kind::CameraName, 0, std::move(name), {}}; }
    static CaptureSource pipeline(std::string fragment) {
        return {Kind::Pipeline, 0, std::move(fragment), {}};
    }
    static CaptureSource file(std::string path) { return {Kind::File, 0, std::move(path), {}}; }
    // The same source asked for `wanted` (nothing: as above).
    CaptureSource at(std::optional<CameraSize> wanted) const {
        CaptureSource sized = *this;
        sized.size = wanted;
        return sized;
    }

    // The value of --camera[=N|NAME]: empty for the first camera, all digits for an index, otherwise a name.
    static CaptureSource fromCameraArgument(std::string_view argument);

    bool isCamera() const {
        return kind == Kind::FirstCamera || kind == Kind::CameraIndex || kind == Kind::CameraName;
    }
};

} // namespace kodeon
