#pragma once
// The native Wayland top-level windows a compositor lists (wlroots compositors do; GNOME and KDE list
// none to their programs), for the window system that types into them: which one is active, one found by
// its title, and activating it. Their ids have the top bit set (kNativeWindowBit), which no X11 window id
// has, so that one WindowId names a window of either kind.
//
// Thread-safe; no call throws for a compositor condition (it went away: nothing is listed).

#include "platform/WindowSystem.h"

#include <chrono>
#include <string_view>

namespace kodeon {

inline constexpr WindowId kNativeWindowBit = 0x80000000u;

class NativeWindows {
public:
    virtual ~NativeWindows() = default;

    // True when the compositor lists its windows (the other calls find nothing otherwise).
    virtual bool listsWindows() = 0;
    // The window that has the keyboard focus (the compositor's "activated" one); kNoWindow when none is,
    // or the compositor does not say.
    virtual WindowId activeWindow() = 0;
    // The window whose title equals `title`, ignoring the case of the ASCII letters (WindowTitle); the
    // first one listed when several have it; kNoWindow when none has.
    virtual WindowId findWindow(std::string_view title) = 0;
    // True while the window is listed.
    virtual bool exists(WindowId window) = 0;
    // Asks the compositor to give the window the keyboard focus and waits until it says it has, at most
    // `timeout`. False when it has not by then (or the window has gone).
    virtual bool activate(WindowId window, std::chrono::milliseconds timeout) = 0;
};

} // namespace kodeon
