/*
 * Runs gst_init_check once and keeps its outcome and error text in one State for the whole
 * process.
 */
#include "platform/gstreamer/GstRuntime.h"

#include <gst/gst.h>

#include <mutex>

namespace kodeon {

namespace {
struct State {
    std::once_flag once;
    bool ok = false;
    std::string error;
};
State& state() {
    static State s;
    return s;
}
} // namespace

bool GstRuntime::ensure() {
    State& s = state();
    // Threads arriving during the first call block until it finishes, so ok and error are complete
    // before they are read.
    std::call_once(s.once, [&s] {
        GError* err = nullptr;
        s.ok = gst_init_check(nullptr, nullptr, &err) == TRUE;
        if (!s.ok) {
            s.error = err != nullptr && err->message != nullptr ? err->message : "gst_init_check failed";
        }
        if (err != nullptr) {
            g_error_free(err);
        }
    });
    return s.ok;
}

// Does not initialise anything itself: the text stays empty until an ensure() has failed.
const std::string& GstRuntime::error() { return state().error; }

std::string GstRuntime::version() {
    if (!ensure()) {
        return {};
    }
    guint major = 0, minor = 0, micro = 0, nano = 0;
    gst_version(&major, &minor, &micro, &nano);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

} // namespace kodeon
