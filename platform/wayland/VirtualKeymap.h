#pragma once
// The keymap a virtual keyboard types a text with: one key for each distinct character, its only level
// the character's keysym (Tab and Return for U+0009 and U+000D), so that no modifier is ever needed and
// none the user holds changes what a key gives. Written as XKB keymap text, which the compositor compiles
// and passes on to the focused program before the keys that follow it.
//
// A keymap holds at most kMaxKeys keys (the keycodes XWayland's programs can see, 8-255, less the ones
// below the first usable one); a text with more distinct characters is typed in parts, each with its
// own keymap (VirtualKeymap::split).
//
// A small value type; not thread-safe to share while it is being built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kodeon {

class VirtualKeymap {
public:
    // Wayland key codes (evdev codes: the XKB keycode less 8) of the keymap's keys start here, past the
    // codes compositors may give a meaning of their own (Escape, Ctrl+Alt+Backspace and the like are
    // bound to low codes by some).
    static constexpr std::uint32_t kFirstKey = 1;
    static constexpr std::size_t kMaxKeys = 240;

    // The keysym a character is typed with; nullopt for a code point no keysym stands for (a surrogate,
    // beyond U+10FFFF, or a control character other than Tab and Return).
    static std::optional<std::uint32_t> keysym(char32_t character);

    // The text in consecutive parts, each with at most kMaxKeys distinct characters.
    static std::vector<std::u32string_view> split(std::u32string_view characters);

    // The keymap for these characters (at most kMaxKeys distinct ones with a keysym; the others are left
    // out and have no key).
    explicit VirtualKeymap(std::u32string_view characters);

    // The XKB keymap text (NUL-terminated in memory, as the compositor reads it).
    const std::string& text() const { return text_; }
    // The Wayland key code of a character, nullopt when it has no key here.
    std::optional<std::uint32_t> key(char32_t character) const;

private:
    std::string text_;
    std::unordered_map<char32_t, std::uint32_t> keys_;
};

} // namespace kodeon
