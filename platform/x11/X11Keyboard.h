#pragma once
// Typing Unicode characters on X11 through XTest (real key events into the focused window) or, when the
// target does not hold the focus, key events addressed to it with SendEvent (synthetic events).
//
// Each character's keysym (Latin-1 as itself, every other code point as 0x01000000 + code point, Tab and
// Return as their function keysyms) is typed with the key that carries it at its first or second (Shift)
// level when the keyboard map has one. Every other character is bound to a spare place: a keycode the map
// leaves empty, at its first or second level.
//
// Receivers translate keycodes with the map they last read, and they read it again when told it changed,
// which a busy receiver does well after the keys were sent; a place that changed its character in between
// would be read with the newer map. So:
// - every change of the map is one request for all the keycodes it touches (one MappingNotify; no receiver
//   ever reads half of it), sent before the keys that need it, which the X protocol then delivers after it;
// - the characters of a text are bound in one change before its first key, into places that hold nothing;
//   places keep their characters from text to text;
// - only when every place is taken does a place get a new character: the rest of the text is typed in
//   pieces, each as long as its characters fit the places, with one change before each piece for the places
//   that hold none of its characters (those used longest ago), and only reuseAge() after their last key;
// - the map is restored only restoreDelay() after the last typing (restoreIfIdle(), and the destructor,
//   which waits for the rest of that delay).
// reuseAge() is kReuseAge, or kLagFactor times the slowest recent round trip to the server when that is
// longer, so the wait grows when the machine is busy; restoreDelay() grows with it. X offers no way to learn
// when another client has read its events, so a receiver that stops reading for longer than that can still
// read keys of an earlier piece with a later map; within a text whose characters fit the places nothing is
// ever re-bound.
//
// XTest keys go wherever the focus is when the server handles them, and a whole text goes out in one burst,
// so every WindowSystem::kFocusCheckKeys key presses (and before the first key and after every pause) a
// round trip confirms that they still reach the target: the target exists and, for XTest keys, the key
// window (X11KeyFocus) lies in the target's top-level window and the window manager's active window is the
// one of the start. When that fails typing stops at once and the rest is dropped, so another window gets at
// most kFocusCheckKeys key presses. Key events addressed to the target (SendEvent) only check that it exists.
//
// Before typing with XTest, modifier keys the user still holds (the shortcut that started a manual send)
// are waited for, up to kModifierWait, and then released; an active Caps Lock is switched off for the
// typing and on again afterwards. Synthetic events carry their own modifier state.
//
// Not thread-safe: one thread at a time (the caller's lock), on the connection it was made with.

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <chrono>
#include <optional>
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

    // XTest keys when the focus lies inside the target now; else key events addressed to it, unless it was
    // chosen as holding the focus (target.focused), which then gets nothing (TargetLost).
    TypeResult type(const KeyTarget& target, std::u32string_view characters);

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
    struct Text; // one text's state while it is typed (X11Keyboard.cpp)
    std::optional<TypeResult> chooseKeys(Text& text);
    bool readKeyboard(Text& text);
    void releaseModifiers(Text& text);
    void planKeys(Text& text, std::u32string_view characters);
    void bindFirstCharacters(Text& text);
    void bindNextPiece(Text& text, std::size_t from);
    bool stillReaches(Text& text);
    void press(Text& text, std::uint8_t keycode, bool shifted);
    void sendSynthetic(const Text& text, std::uint8_t type, std::uint8_t keycode, bool shifted);
    std::vector<Slot>::iterator slotFor(std::uint32_t keysym);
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
