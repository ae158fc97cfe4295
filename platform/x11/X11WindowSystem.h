#pragma once
// The window system on X11 (xcb). Lookups and copy-data sends run on one connection, typing on another,
// each under its own lock, so a long typing job never holds up a lookup on the streaming thread. A lost or
// missing display makes every call do nothing (reported once per cause on standard error); the connection
// is tried again at most once a second.
//
// - foregroundWindow: _NET_ACTIVE_WINDOW when a window manager keeps it; without one, the top-level
//   window holding the input focus. Focus None means no foreground window; focus PointerRoot (the focus
//   follows the pointer) or on the root window means the top-level window under the pointer
//   (X11KeyFocus).
// - findTopLevelWindow: walks _NET_CLIENT_LIST when a window manager keeps one, else the root window's
//   children; titles are _NET_WM_NAME (UTF-8), else WM_NAME.
// - typeCharacters: X11Keyboard (which checks every WindowSystem::kFocusCheckKeys key presses that its
//   keys still reach the target), kept between texts so that characters stay bound; a thread of this
//   object restores the keyboard map once nothing was typed for X11Keyboard::kRestoreDelay, and the
//   destructor restores it (waiting for the rest of that delay when something was just typed).
// - sendCopyData: docs/copy-data.md; the message lives in a property of this object's own unmapped window.
//
// Thread-safe.

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keyboard.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kodeon {

class X11WindowSystem : public WindowSystem {
public:
    // `display` empty: $DISPLAY. Connects on first use.
    explicit X11WindowSystem(std::string display = {});
    ~X11WindowSystem() override;

    // True when the display can be reached now.
    bool available();

    WindowId foregroundWindow() override;
    WindowId findTopLevelWindow(std::string_view title) override;
    KeyTarget focusedControl(WindowId window) override;
    TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) override;
    SendResult sendCopyData(WindowId window, std::string_view bytes, std::chrono::milliseconds timeout,
                            std::span<const CopyDataSegment> segments = {}) override;

private:
    struct Link {
        std::mutex lock;
        std::unique_ptr<X11Connection> connection;
        std::chrono::steady_clock::time_point lastAttempt{};
    };
    // The link's working connection (made or made again as needed), or null; call with its lock held.
    X11Connection* connect(Link& link);

    void restoreWhenIdle();

    std::string display_;
    Link query_;
    Link keys_;
    std::unique_ptr<X11Keyboard> keyboard_; // on keys_'s connection, under its lock
    std::mutex restorerLock_;
    std::condition_variable restorerWake_;
    bool stopping_ = false;
    std::thread restorer_;
    xcb_window_t senderWindow_ = XCB_WINDOW_NONE; // on query_'s connection
    std::uint32_t serial_ = 0;
};

} // namespace kodeon
