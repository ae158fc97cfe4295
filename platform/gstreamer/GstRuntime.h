#pragma once
// GStreamer for the whole process: initialised once, on first use, from any thread, and never
// deinitialised (GStreamer cannot be started again after gst_deinit, and both the camera and the tone use
// it). Thread-safe.

#include <string>

namespace kodeon {

class GstRuntime {
public:
    // Initialises GStreamer the first time it is called (gst_init_check); later calls return the first
    // call's outcome. False when GStreamer could not be initialised; error() then says why.
    static bool ensure();
    static const std::string& error();
    // GStreamer's version as "major.minor.micro" (empty before a successful ensure()).
    static std::string version();
};

} // namespace kodeon
