#pragma once
// Typing Unicode characters on X11 through XTest (real key events into the focused window) or, when the
// target does not hold the focus, key events addressed to it with SendEvent (synthetic events).
//
// Each character's keysym (Latin-1 as itself, every other code point as 0x01000000 + code point, Tab and
// Return as their function keysyms) is typed with the key that carries it at its first or second (Shift)
// level when the keyboard map has one; every other character is bound, for the time of typing, to a spare
// keycode (one the map leaves empty) at its first or second level. The characters of the text are bound
// in one go before typing; only when there are more of them than spare places is a place bound anew (the
// one whose character comes again latest, never one used for the last few characters). Receivers read
// the whole map again when told it changed, and not always before the key events that follow, so every
// change is followed by kSettle for them to do so, and a place is bound anew only kSettle after its last
// key. The map is restored afterwards.
//
// Before typing with XTest, modifier keys the user still holds (the shortcut that started a manual send)
// are waited for, up to kModifierWait, and then released; an active Caps Lock is switched off for the
// typing and on again afterwards. Synthetic events carry their own modifier state.
//
// Not thread-safe: one thread types on the connection at a time (the caller's lock).

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <chrono>
#include <string_view>

namespace kodeon {

class X11Keyboard {
public:
    static constexpr std::chrono::milliseconds kModifierWait{1000};
    // Time the receiving programs get to read a changed keyboard map and the keys typed before it.
    static constexpr std::chrono::milliseconds kSettle{30};

    explicit X11Keyboard(X11Connection& connection) : connection_(connection) {}

    bool type(const KeyTarget& target, std::u32string_view characters);

    // The keysym for a character; 0 when it has no key.
    static std::uint32_t keysymFor(char32_t c);

private:
    X11Connection& connection_;
};

} // namespace kodeon
