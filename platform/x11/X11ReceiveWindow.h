#pragma once
// A top-level window of its own, with a title, that receives copy-data messages: for kodeon-receive and
// the tests, which have no toolkit's event loop. Its own connection runs a plain event loop that feeds an
// X11CopyDataReceiver.
//
// Not thread-safe: create it and run its loop on one thread.

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11CopyDataReceiver.h"

#include <chrono>
#include <string>

namespace kodeon {

class X11ReceiveWindow {
public:
    // Creates and maps a 200 x 40 window titled `title` (UTF-8) whose messages go to `handler`.
    X11ReceiveWindow(const std::string& title, X11CopyDataReceiver::Handler handler,
                     const std::string& display = {});
    bool ok();
    WindowId window() const { return window_; }
    X11CopyDataReceiver& receiver() { return receiver_; }

    // Handles events until `timeout` has passed with none (negative: waits for ever); false when the
    // connection has gone.
    bool processEvents(std::chrono::milliseconds timeout);

private:
    X11Connection connection_;
    X11CopyDataReceiver receiver_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

} // namespace kodeon
