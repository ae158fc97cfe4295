#pragma once
// The machine's video devices as the capture graph counts them: GStreamer's device monitor on
// "Video/Source", V4L2 devices only (the same camera also appears through other providers), sorted by
// device path with numbers compared as numbers (/dev/video2 before /dev/video10). Index 0 is the first.
// A device whose display name cannot be read keeps its place in the list but is never bound.
//
// list() may be called from any thread (it starts and stops a monitor of its own); the rest is pure.

#include "capture/CaptureSource.h"

#include <optional>
#include <string>
#include <vector>

namespace kodeon {

struct CaptureDevice {
    std::string name; // display name; empty when it could not be read
    bool hasName = false;
    std::string path;                 // device node, e.g. /dev/video0
    std::vector<std::string> formats; // e.g. "YUY2 640x480 30/1", "MJPG 1280x720 30/1"
};

class CaptureDevices {
public:
    // The devices now present (empty when there are none or GStreamer cannot start).
    static std::vector<CaptureDevice> list();

    // Sorts by path, numbers as numbers.
    static void sort(std::vector<CaptureDevice>& devices);

    // The position in `devices` that a camera source names: the first camera, an index, or a name (exact
    // match first, then the first case-insensitive prefix). Nothing when no device matches, the index is
    // below 0 or past the end, the device has no readable name, or the source is not a camera.
    static std::optional<std::size_t> select(const std::vector<CaptureDevice>& devices,
                                             const CaptureSource& source);
};

} // namespace kodeon
