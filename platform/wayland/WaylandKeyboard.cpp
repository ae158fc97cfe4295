/*
 * Keeps one Wayland connection and uses it both to type through a virtual keyboard and to ask
 * about and activate windows. The constructor binds the compositor's globals in its first round
 * trip and then creates what depends on them. The keyboard and the window list can each be
 * missing, so the public calls test for the one they need. Events are handled in two ways:
 * roundtrip waits until the compositor has answered, while pump takes what arrives within a time
 * limit. The public calls take lock_ first, and the private helpers take no lock of their own.
 */
#include "platform/wayland/WaylandKeyboard.h"

#include "platform/wayland/ToplevelList.h"
#include "platform/wayland/VirtualKeymap.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>

namespace kodeon {

namespace {

constexpr std::uint32_t kKeymapFormatXkbV1 = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;
constexpr std::uint32_t kPressed = WL_KEYBOARD_KEY_STATE_PRESSED;
constexpr std::uint32_t kReleased = WL_KEYBOARD_KEY_STATE_RELEASED;

// A file holding `text` and its NUL, for the compositor to map; -1 when it cannot be made.
int keymapFile(const std::string& text) {
    // An anonymous memory file has no path to clean up: it lives as long as some descriptor or
    // mapping refers to it, so it outlasts the close in sendKeymap.
    const int fd = memfd_create("kodeon-keymap", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const char* at = text.c_str();
    // The NUL counts too: a text of 10 bytes writes 11, the same size that sendKeymap announces.
    std::size_t left = text.size() + 1;
    while (left > 0) {
        // write may take fewer bytes than asked, so `at` and `left` move on by what was taken. An
        // interrupted call is repeated; any other failure closes the file, so a half-written
        // keymap is never handed out.
        const ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            close(fd);
            return -1;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return fd;
}

} // namespace

std::unique_ptr<WaylandKeyboard> WaylandKeyboard::connect(const std::string& display) {
    wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) {
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here the object owns the
    // connection, so the early return below disconnects it through the destructor.
    std::unique_ptr<WaylandKeyboard> keyboard(new WaylandKeyboard(d));
    if (keyboard->broken()) {
        return nullptr;
    }
    return keyboard;
}

WaylandKeyboard::WaylandKeyboard(wl_display* display) : display_(display) {
    // libwayland keeps the pointer to the listener rather than a copy, so the listener has to
    // outlive the registry; hence static.
    static constexpr wl_registry_listener kListener{&WaylandKeyboard::global, &WaylandKeyboard::globalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kListener, this);
    wl_display_roundtrip(display_); // the globals
    // A virtual keyboard is created for a seat, so both globals are needed. They are set by
    // global() during the round trip above and cannot be tested earlier.
    if (keyboardManager_ && seat_) {
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager_, seat_);
    }
    if (toplevelManager_) {
        toplevels_ = std::make_unique<ToplevelList>(toplevelManager_);
    }
    wl_display_roundtrip(display_); // the toplevels, and whether the compositor allowed the keyboard
    wl_display_roundtrip(display_); // each toplevel's details
}

WaylandKeyboard::~WaylandKeyboard() {
    // The list hands out handles that belong to this connection, so it goes first, while its
    // manager and the connection still exist.
    toplevels_.reset();
    if (toplevelManager_) {
        zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager_);
    }
    if (keyboard_) {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    }
    if (keyboardManager_) {
        zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
    }
    if (seat_) {
        wl_seat_destroy(seat_);
    }
    if (registry_) {
        wl_registry_destroy(registry_);
    }
    // Requests wait in a client-side buffer; this writes out the keyboard's destroy request before
    // the socket closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Runs inside the constructor's round trip, once for each global announced. The first global of
// each interface is kept and later ones, such as a second seat, are ignored.
void WaylandKeyboard::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                             std::uint32_t version) {
    auto* self = static_cast<WaylandKeyboard*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
               !self->keyboardManager_) {
        self->keyboardManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
               !self->toplevelManager_) {
        // Binding a higher version than the compositor offers is a protocol error that ends the
        // connection. An offer of 2 binds 2, an offer of 5 binds 3.
        self->toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min<std::uint32_t>(version, 3)));
    }
}

// Does nothing but must be there, since libwayland aborts when an event reaches a null listener
// function.
void WaylandKeyboard::globalRemove(void*, wl_registry*, std::uint32_t) {}

// A display error is fatal and stays set, so once this is true it remains true for the object's
// life.
bool WaylandKeyboard::broken() const {
    return wl_display_get_error(display_) != 0;
}

bool WaylandKeyboard::roundtrip() {
    return !broken() && wl_display_roundtrip(display_) >= 0;
}

bool WaylandKeyboard::pump(std::chrono::milliseconds wait) {
    if (broken()) {
        return false;
    }
    // prepare_read fails while events are still queued, so these are handled first. Polling with
    // events left in the queue could wait for data that has already been read.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            return false;
        }
    }
    // Sends the buffered requests before waiting for their effects. EAGAIN only means the socket
    // is full; the rest stays buffered for a later flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
    // A successful prepare_read must be ended by exactly one read or cancel. read_events ends it
    // even when it fails, so only the timeout and poll error path cancels.
    if (ready > 0) {
        if (wl_display_read_events(display_) < 0) {
            return false;
        }
    } else {
        wl_display_cancel_read(display_);
    }
    // Reading only queues the events; the listeners run here.
    return wl_display_dispatch_pending(display_) >= 0;
}

// Key events need milliseconds from any fixed start. A steady clock keeps them from jumping with
// the wall clock; the 32-bit value wraps after about 49.7 days.
std::uint32_t WaylandKeyboard::now() const {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count());
}

bool WaylandKeyboard::hasKeyboard() {
    std::lock_guard<std::mutex> guard(lock_);
    return keyboard_ && !broken();
}

// Refuses the whole text if one character has no keysym, whereas typeCharacters would skip that
// character and type the rest. An empty text passes.
bool WaylandKeyboard::canType(std::u32string_view characters) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!keyboard_ || broken()) {
        return false;
    }
    for (char32_t c : characters) {
        if (!VirtualKeymap::keysym(c)) {
            return false;
        }
    }
    return true;
}

bool WaylandKeyboard::sendKeymap(const std::string& text) {
    if (text == sentKeymap_) {
        // The compositor still has it: it sends a keyboard's keymap again to a program whenever the keys
        // it gets come from another keyboard than before.
        zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
        return true;
    }
    const int fd = keymapFile(text);
    if (fd < 0) {
        return false;
    }
    zwp_virtual_keyboard_v1_keymap(keyboard_, kKeymapFormatXkbV1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    close(fd); // the request carries a copy of the descriptor
    // Recorded only once the request is made. After a failed keymapFile the old text stays,
    // matching the keymap the compositor still holds.
    sentKeymap_ = text;
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    return true;
}

TypeResult WaylandKeyboard::typeCharacters(std::u32string_view characters) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!keyboard_ || !roundtrip()) {
        return {TypeOutcome::NoDisplay, 0};
    }
    // The round trip above has brought the count up to date, so only activations from here on
    // count as a moved focus. Without a window list focusMoved stays false and typing is not
    // stopped by it.
    const std::uint64_t activations = toplevels_ ? toplevels_->activations() : 0;
    const auto focusMoved = [&] { return toplevels_ && toplevels_->activations() != activations; };
    std::size_t typed = 0;
    std::size_t sinceCheck = 0;
    for (const std::u32string_view part : VirtualKeymap::split(characters)) {
        const VirtualKeymap keymap(part);
        if (!sendKeymap(keymap.text())) {
            return {TypeOutcome::NoDisplay, typed};
        }
        for (char32_t c : part) {
            if (const auto key = keymap.key(c)) {
                zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
                zwp_virtual_keyboard_v1_key(keyboard_, now(), *key, kPressed);
                zwp_virtual_keyboard_v1_key(keyboard_, now(), *key, kReleased);
            }
            // Characters without a key are counted as well, so the result is a position in the
            // text: stopping after the third character reports 3.
            ++typed;
            // pump with no wait sees only events that have already arrived. The regular round trip
            // limits how many keys can go out before a focus change is noticed.
            const bool ok = ++sinceCheck >= WindowSystem::kFocusCheckKeys
                                ? roundtrip()
                                : pump(std::chrono::milliseconds(0));
            if (sinceCheck >= WindowSystem::kFocusCheckKeys) {
                sinceCheck = 0;
            }
            if (!ok) {
                return {TypeOutcome::NoDisplay, typed};
            }
            if (focusMoved()) {
                return {TypeOutcome::TargetLost, typed};
            }
        }
    }
    // Waits until the compositor has handled the last keys, so that Typed is not reported for
    // requests still in the buffer.
    if (!roundtrip()) {
        return {TypeOutcome::NoDisplay, typed};
    }
    return {TypeOutcome::Typed, typed};
}

bool WaylandKeyboard::listsWindows() {
    std::lock_guard<std::mutex> guard(lock_);
    return toplevels_ && !broken();
}

WindowId WaylandKeyboard::activeWindow() {
    std::lock_guard<std::mutex> guard(lock_);
    return toplevels_ && roundtrip() ? toplevels_->active() : kNoWindow;
}

WindowId WaylandKeyboard::findWindow(std::string_view title) {
    std::lock_guard<std::mutex> guard(lock_);
    return toplevels_ && roundtrip() ? toplevels_->find(title) : kNoWindow;
}

bool WaylandKeyboard::exists(WindowId window) {
    std::lock_guard<std::mutex> guard(lock_);
    return toplevels_ && roundtrip() && toplevels_->handle(window);
}

bool WaylandKeyboard::activate(WindowId window, std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!toplevels_ || !seat_ || !roundtrip()) {
        return false;
    }
    if (toplevels_->isActive(window)) {
        return true;
    }
    auto* handle = toplevels_->handle(window);
    if (!handle) {
        return false;
    }
    zwlr_foreign_toplevel_handle_v1_activate(handle, seat_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each wake-up may be for an unrelated event, so the remaining time is worked out anew: with a
    // timeout of 500 ms and an event after 120 ms, the next wait is 380 ms. Less than a whole
    // millisecond counts as none left.
    while (!toplevels_->isActive(window)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(left) || !toplevels_->handle(window)) {
            // Asks once more instead of returning false, because the last pump may have brought
            // the activation.
            return toplevels_->isActive(window);
        }
    }
    return true;
}

} // namespace kodeon
