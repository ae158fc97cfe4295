/*
 * Writes an XKB keymap as text in which every character has a key of its own with a single level,
 * so none needs a modifier. The constructor maps characters through keysym and numbers the keys
 * from kFirstKey; key then tells which one to press. Characters beyond kMaxKeys different ones are
 * left out, so longer text goes through split first, with one keymap for each part.
 */
#include "platform/wayland/VirtualKeymap.h"

#include <unordered_set>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace kodeon {

namespace {

// XKB keycodes are Wayland key codes plus 8.
constexpr std::uint32_t kXkbOffset = 8;

} // namespace

std::optional<std::uint32_t> VirtualKeymap::keysym(char32_t character) {
    if (character == U'\t') {
        return XKB_KEY_Tab;
    }
    if (character == U'\r') {
        return XKB_KEY_Return;
    }
    // Refuses the remaining control characters, surrogates and values beyond Unicode. A line feed
    // is among them; only a carriage return gives Return.
    if (character < 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0) ||
        (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) {
        return std::nullopt;
    }
    const xkb_keysym_t sym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(character));
    if (sym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return sym;
}

// Cuts only where a new character would exceed the limit: with a limit of 2, "abac" would give
// "aba" and "c". The parts are views into the caller's text, which must outlive them.
std::vector<std::u32string_view> VirtualKeymap::split(std::u32string_view characters) {
    std::vector<std::u32string_view> parts;
    std::unordered_set<char32_t> seen;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (seen.contains(characters[i])) {
            continue;
        }
        if (seen.size() == kMaxKeys) {
            parts.push_back(characters.substr(begin, i - begin));
            begin = i;
            seen.clear();
        }
        seen.insert(characters[i]);
    }
    if (begin < characters.size()) {
        parts.push_back(characters.substr(begin));
    }
    return parts;
}

VirtualKeymap::VirtualKeymap(std::u32string_view characters) {
    std::string keycodes, symbols;
    std::uint32_t next = kFirstKey;
    for (char32_t c : characters) {
        if (keys_.contains(c) || keys_.size() == kMaxKeys) {
            continue;
        }
        const auto sym = keysym(c);
        if (!sym) {
            continue;
        }
        char name[64];
        // Skipped before a number is taken, so the keys stay consecutive.
        if (xkb_keysym_get_name(*sym, name, sizeof name) <= 0) {
            continue;
        }
        const std::uint32_t key = next++;
        keys_.emplace(c, key);
        // The name carries the Wayland code and the value the XKB one: key 10 is written as <K10>
        // = 18.
        const std::string keyName = "<K" + std::to_string(key) + ">";
        keycodes += "    " + keyName + " = " + std::to_string(key + kXkbOffset) + ";\n";
        symbols += "    key " + keyName + " { [ " + name + " ] };\n";
    }
    // Without any key, next - 1 would put the maximum below the minimum.
    const std::uint32_t last = keys_.empty() ? kFirstKey : next - 1;
    text_ = "xkb_keymap {\n"
            "xkb_keycodes \"kodeon\" {\n"
            "    minimum = " +
            std::to_string(kFirstKey + kXkbOffset) + ";\n    maximum = " + std::to_string(last + kXkbOffset) +
            ";\n" + keycodes +
            "};\n"
            "xkb_types \"kodeon\" {\n"
            "    type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
            "};\n"
            "xkb_compatibility \"kodeon\" { };\n"
            "xkb_symbols \"kodeon\" {\n" +
            symbols +
            "};\n"
            "};\n";
}

// Nothing for a character the constructor skipped.
std::optional<std::uint32_t> VirtualKeymap::key(char32_t character) const {
    if (const auto it = keys_.find(character); it != keys_.end()) {
        return it->second;
    }
    return std::nullopt;
}

} // namespace kodeon
