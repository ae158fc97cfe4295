#pragma once
// Live video and video files for kodeon-scan: a camera, a GStreamer source or a decodable video file,
// streamed frame by frame. The program's implementation is CaptureVideoStream (the capture graph); tests
// use their own.

#include "settings/CameraSize.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kodeon {

class VideoStream {
public:
    enum class Kind {
        Camera, // text: "" (the first camera), an index or a name
        Source, // text: a GStreamer source in gst-launch syntax
        File,   // text: the path of a video file
    };
    struct Request {
        Kind kind = Kind::Camera;
        std::string text;
        // When the whole run must be over (--timeout): a source that has not started by then is given up
        // (waiting for it to start is part of the run). None: the stream's own start-up limit.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        // What a camera or source is asked for (--camera-size); unset: the settings file's CameraSize.
        std::optional<CameraSize> size;
    };
    enum class End {
        Finished, // the source came to its end
        Stopped,  // shouldStop() said so, or the program was asked to end (SIGINT, SIGTERM)
        NoCamera, // no camera at that index or with that name
        Failed,   // could not start, or failed while streaming; `error` says why
    };
    // Each frame as the engine reads it (640 x 480, BGR, bottom-up); called on another thread, one frame
    // at a time, never after stream() has returned.
    using FrameHandler = std::function<void(const unsigned char* frame, std::size_t length)>;

    virtual ~VideoStream() = default;

    // One line per camera: index, name, device path and formats, separated by tabs. Nothing when there
    // is none.
    virtual void listCameras(std::ostream& out) = 0;

    // Streams until the end, a stop or an error; shouldStop is asked on the calling thread a few times a
    // second.
    virtual End stream(const Request& request, const FrameHandler& onFrame,
                       const std::function<bool()>& shouldStop, std::string& error) = 0;
};

} // namespace kodeon
