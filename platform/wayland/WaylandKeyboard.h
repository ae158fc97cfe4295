#pragma once
// Typing into native Wayland windows through the compositor's virtual keyboard
// (zwp_virtual_keyboard_manager_v1, offered by the wlroots compositors), and the compositor's list of
// top-level windows (zwlr_foreign_toplevel_manager_v1) that says which window is active and lets one be
// activated by its title.
//
// - One connection and one virtual keyboard for the object's life (a keyboard that appears on a seat
//   makes the compositor send its keymap to the focused program; doing that once keeps it cheap).
// - typeCharacters: a keymap holding every character of the text (VirtualKeymap; a text with more
//   distinct characters than a keymap holds goes in parts; the same keymap as the last is not sent
//   again, since every program, XWayland included, compiles each new one), then each character's key pressed
//   and released with the modifiers cleared before it, so a modifier the user holds on another keyboard does
//   not change it. The compositor's "activated" events are the only sign of the focus moving: they are
//   read after every key, with a round trip every WindowSystem::kFocusCheckKeys keys; when the active
//   window changes, typing stops there (TargetLost).
// - The window list is the compositor's, updated as its events are read (each call reads them first).
//   It lists XWayland's windows too.
//
// When the compositor goes away every call does nothing (NoDisplay, nothing listed); the object does not
// connect again.
//
// Thread-safe: every call holds the object's lock (typing holds it for the whole text).

#include "platform/NativeTyper.h"
#include "platform/NativeWindows.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace kodeon {

class ToplevelList;

class WaylandKeyboard final : public NativeTyper, public NativeWindows {
public:
    // Connects to `display` (a socket name or an absolute path; empty: $WAYLAND_DISPLAY). Null when
    // there is no compositor to connect to.
    static std::unique_ptr<WaylandKeyboard> connect(const std::string& display = {});
    ~WaylandKeyboard() override;
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // True when the compositor offers a virtual keyboard (and is still there).
    bool hasKeyboard();

    std::string_view name() const override { return "virtual keyboard"; }
    void prepare() override {}
    bool canType(std::u32string_view characters) override;
    TypeResult typeCharacters(std::u32string_view characters) override;

    bool listsWindows() override;
    WindowId activeWindow() override;
    WindowId findWindow(std::string_view title) override;
    bool exists(WindowId window) override;
    bool activate(WindowId window, std::chrono::milliseconds timeout) override;

private:
    explicit WaylandKeyboard(wl_display* display);
    // Reads and handles the compositor's events: a round trip (everything it has sent by now). False when
    // the connection is broken.
    bool roundtrip();
    // Handles the events that have arrived, waiting at most `wait` for some; false when broken.
    bool pump(std::chrono::milliseconds wait);
    bool broken() const;
    bool sendKeymap(const std::string& text);
    std::uint32_t now() const;

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);

    std::mutex lock_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
    std::unique_ptr<ToplevelList> toplevels_;
    std::string sentKeymap_; // the keymap the compositor has for the keyboard

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace kodeon
