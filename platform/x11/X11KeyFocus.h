#pragma once
// Where real key events go, as the X server decides it, and the window manager's active window: what the
// foreground window, a window's focused control and every typing check are read from.
//
// Stateless; each call makes round trips on the connection it is given (the caller's, under its lock).

#include "platform/x11/X11Connection.h"

#include <optional>

namespace kodeon {

class X11KeyFocus {
public:
    // The window key events reach now: the input focus window; when the focus follows the pointer
    // (PointerRoot) or is the root window itself, the deepest window under the pointer. XCB_WINDOW_NONE
    // when the focus is None (keys are thrown away) or the server cannot be asked.
    static xcb_window_t keyWindow(X11Connection& x);

    // _NET_ACTIVE_WINDOW (XCB_WINDOW_NONE when it names none); nothing when no window manager keeps it.
    static std::optional<xcb_window_t> activeWindow(X11Connection& x);
};

} // namespace kodeon
