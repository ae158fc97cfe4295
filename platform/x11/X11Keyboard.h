#pragma once
// Typing Unicode characters on X11 through XTest (real key events into the focused window) or, when the
// target does not hold the focus, key events addressed to it with SendEvent (synthetic events).
//
// Each character's keysym (Latin-1 as itself, every other code point as 0x01000000 + code point, Tab and
// Return as their function keysyms) is typed with the key that carries it at its first or second (Shift)
// level when the keyboard map has one. Every other character is bound to a spare place: a keycode the map
// leaves empty, at its first or second level. Receivers read the whole map again when told it changed,
// and a busy receiver may do so well after the keys were sent, so a place keeps its character for a while:
// the characters of a text are bound in one go before typing, a place is bound anew only when every place
// is taken and then only kReuseAge after its last key (the place whose character comes again latest in the
// text first), and the map is restored only after kRestoreDelay without typing (restoreIfIdle(), and the
// destructor, which waits for the rest of that delay).
//
// Before typing with XTest, modifier keys the user still holds (the shortcut that started a manual send)
// are waited for, up to kModifierWait, and then released; an active Caps Lock is switched off for the
// typing and on again afterwards. Synthetic events carry their own modifier state.
//
// Not thread-safe: one thread at a time (the caller's lock), on the connection it was made with.

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <chrono>
#include <string_view>
#include <vector>

namespace kodeon {

class X11Keyboard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kModifierWait{1000};
    static constexpr std::chrono::milliseconds kSettle{30};
    static constexpr std::chrono::milliseconds kReuseAge{500};
    static constexpr std::chrono::milliseconds kRestoreDelay{2000};
    static constexpr int kLagFactor = 50; // reuse waits at least this many of the server's round trips

    explicit X11Keyboard(X11Connection& connection) : connection_(connection) {}
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool type(const KeyTarget& target, std::u32string_view characters);

    // Restores the map when nothing was typed for kRestoreDelay. True when nothing is bound any more.
    bool restoreIfIdle();

    // The keysym for a character; 0 when it has no key.
    static std::uint32_t keysymFor(char32_t c);

private:
    struct Slot {
        std::uint8_t keycode;
        int level;
        std::uint32_t keysym = 0;
        Clock::time_point lastUse{};
    };
    void bindKeycodes(std::vector<std::uint8_t> keycodes, std::uint8_t perKeycode);
    void restore();
    void syncAndMeasure();
    std::chrono::milliseconds reuseAge() const;
    std::chrono::milliseconds restoreDelay() const;

    X11Connection& connection_;
    std::vector<Slot> slots_;
    std::uint8_t perKeycode_ = 0;
    Clock::time_point lastTyping_{};
    Clock::duration lag_{};          // the server's recent round trip
    std::uint8_t mapMinKeycode_ = 0; // the map as last read or written by us
    std::vector<std::uint32_t> mapKeysyms_;
};

} // namespace kodeon
