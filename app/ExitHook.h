#pragma once
// The process's last safeguard on every way it ends: main returning, exit() called by a library (Qt's
// platform plugin and Xlib call it themselves when the X display is lost), a signal's clean end. A hook
// registered with std::atexit after the settings record and the frame callback exist runs before their
// destructors: it closes the delivery gate of the capture graphs and waits for the frame in hand, so that
// no streaming thread is inside the callback while the statics it reads are destroyed. The pipelines are
// not stopped there: on a lost display their video sinks would only call exit() again.
//
// Only one thread ends the process: claim() makes the calling thread that one. A frame still inside the
// gate after kFrameWait ends the process at once (std::_Exit, status 1) without the remaining destructors.
//
// Any thread.

#include <chrono>

namespace kodeon {

class ExitHook {
public:
    static constexpr std::chrono::seconds kFrameWait{10};

    // Registers the hook. Once, in main, after ScanSettings::instance() and CSampleGrabberCB::instance().
    static void install();

    // Makes the calling thread the one that ends the process: true when it is (also when it already was),
    // false when another thread claimed the end first.
    static bool claim();
    // Whether a thread (the calling one) claimed the end.
    static bool isClaimed();
    static bool claimedByThisThread();
    // For a thread that found the end claimed by another: waits for that thread to end the process; should
    // it not within kFrameWait and a little more, ends it with `status` itself.
    [[noreturn]] static void awaitEnd(int status);
};

} // namespace kodeon
