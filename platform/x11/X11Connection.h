#pragma once
// One connection to the X server (xcb), with the atoms Kodeon uses and the few requests every X11 part
// needs. Requests are checked: an error (a window that has gone) is a result, never a process-wide
// handler, and a lost server only marks the connection broken.
//
// Not thread-safe: one thread at a time (callers hold their own lock). Move-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace kodeon {

class X11Connection {
public:
    // Connects to `display` (empty: $DISPLAY). Check ok() afterwards; a failure is reported on standard
    // error at most once per cause for the whole process.
    explicit X11Connection(const std::string& display = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // True while the connection works (false when it could not be made or the server has gone; the
    // latter is reported once per process).
    bool ok();
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // An atom by name, interned on first use and cached (XCB_ATOM_NONE on failure).
    xcb_atom_t atom(std::string_view name);

    // A window property: its type, format and bytes (for format 32, host-order 32-bit values); nothing
    // when the window has no such property or does not exist.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::string bytes;
        std::uint32_t bytesAfter = 0;
    };
    std::optional<Property> getProperty(xcb_window_t window, xcb_atom_t property, std::uint32_t maxBytes,
                                        bool remove = false);

    // A window's title as UTF-8: _NET_WM_NAME, else WM_NAME (STRING as ISO 8859-1).
    std::optional<std::string> title(xcb_window_t window);

    // The parent of `window` (XCB_WINDOW_NONE for the root or a window that does not exist).
    xcb_window_t parent(xcb_window_t window);
    // True when `window` is `ancestor` or lies inside it.
    bool inside(xcb_window_t window, xcb_window_t ancestor);
    // The root's child that holds `window` (the top-level window or its frame); NONE when there is none.
    xcb_window_t topLevelOf(xcb_window_t window);
    // True when the window exists.
    bool exists(xcb_window_t window);

    // A request's outcome: true when it succeeded.
    bool check(xcb_void_cookie_t cookie);

    // A round trip: every request sent before it has been handled by the server.
    void sync();

    // The display name this connection was made to (for messages).
    const std::string& displayName() const { return displayName_; }

    // Reports `cause` on standard error once per process ("kodeon: <cause>").
    static void reportOnce(const std::string& cause);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::string displayName_;
    bool lostReported_ = false;
    std::vector<std::pair<std::string, xcb_atom_t>> atoms_;
};

} // namespace kodeon
