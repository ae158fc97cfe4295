#include "platform/x11/X11Keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <xcb/xtest.h>

namespace kodeon {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr std::uint32_t kTabKeysym = 0xFF09;
constexpr std::uint32_t kReturnKeysym = 0xFF0D;

struct KeyboardMap {
    xcb_keycode_t minKeycode = 0;
    std::uint8_t perKeycode = 0;
    std::vector<xcb_keysym_t> keysyms; // perKeycode entries per keycode from minKeycode
    std::vector<xcb_keycode_t> spare;  // keycodes without any keysym
};

bool readMap(xcb_connection_t* c, KeyboardMap& map) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    map.minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (reply == nullptr || reply->keysyms_per_keycode == 0) {
        return false;
    }
    map.perKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    map.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    for (int k = 0; k < count; ++k) {
        const auto begin = map.keysyms.begin() + k * map.perKeycode;
        if (std::all_of(begin, begin + map.perKeycode, [](xcb_keysym_t s) { return s == 0; })) {
            map.spare.push_back(static_cast<xcb_keycode_t>(map.minKeycode + k));
        }
    }
    return true;
}

// Binds keysyms[i] to keycodes[i] on every level (0 unbinds), one request per run of adjacent keycodes.
void bind(xcb_connection_t* c, const KeyboardMap& map, const std::vector<xcb_keycode_t>& keycodes,
          const std::vector<xcb_keysym_t>& keysyms) {
    std::size_t i = 0;
    while (i < keycodes.size()) {
        std::size_t j = i + 1;
        while (j < keycodes.size() && keycodes[j] == keycodes[j - 1] + 1) {
            ++j;
        }
        std::vector<xcb_keysym_t> entries;
        for (std::size_t k = i; k < j; ++k) {
            entries.insert(entries.end(), map.perKeycode, keysyms[k]);
        }
        xcb_change_keyboard_mapping(c, static_cast<std::uint8_t>(j - i), keycodes[i], map.perKeycode,
                                    entries.data());
        i = j;
    }
}

// Keycodes of the modifiers, by modifier index (0 Shift, 1 Lock, 2 Control, 3..7 Mod1..Mod5).
std::vector<std::vector<xcb_keycode_t>> modifierKeycodes(xcb_connection_t* c) {
    std::vector<std::vector<xcb_keycode_t>> out(8);
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (reply == nullptr) {
        return out;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < reply->keycodes_per_modifier; ++k) {
            if (const xcb_keycode_t code = codes[m * reply->keycodes_per_modifier + k]; code != 0) {
                out[static_cast<std::size_t>(m)].push_back(code);
            }
        }
    }
    return out;
}

std::vector<xcb_keycode_t> heldKeys(xcb_connection_t* c, const std::vector<xcb_keycode_t>& candidates) {
    std::vector<xcb_keycode_t> held;
    Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (reply == nullptr) {
        return held;
    }
    for (xcb_keycode_t k : candidates) {
        if ((reply->keys[k / 8] >> (k % 8)) & 1) {
            held.push_back(k);
        }
    }
    return held;
}

std::uint16_t modifierState(xcb_connection_t* c, xcb_window_t root) {
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    return reply != nullptr ? reply->mask : 0;
}

void fakeKey(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t keycode) {
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

} // namespace

std::uint32_t X11Keyboard::keysymFor(char32_t c) {
    if (c == U'\t') {
        return kTabKeysym;
    }
    if (c == U'\r' || c == U'\n') {
        return kReturnKeysym;
    }
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    if (c >= 0x100 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
        return 0x01000000u | c;
    }
    return 0;
}

bool X11Keyboard::type(const KeyTarget& target, std::u32string_view characters) {
    if (!target || !connection_.ok()) {
        return false;
    }
    xcb_connection_t* c = connection_.get();
    const xcb_window_t root = connection_.root();

    // Real key events go wherever the focus is now: use them only while the focus lies inside the target.
    bool real = false;
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
        ext != nullptr && ext->present) {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_window_t at = focus != nullptr ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
        if (at == XCB_INPUT_FOCUS_POINTER_ROOT) {
            // The focus follows the pointer: the deepest window under it.
            at = root;
            for (int depth = 0; depth < 64; ++depth) {
                Reply<xcb_query_pointer_reply_t> p(
                    xcb_query_pointer_reply(c, xcb_query_pointer(c, at), nullptr));
                if (p == nullptr || p->child == XCB_WINDOW_NONE) {
                    break;
                }
                at = p->child;
            }
        }
        real = at != XCB_WINDOW_NONE && connection_.inside(at, target.window);
    }
    if (!real && !connection_.exists(target.window)) {
        return false;
    }

    KeyboardMap map;
    if (!readMap(c, map) || map.spare.empty()) {
        X11Connection::reportOnce("the keyboard map has no spare keycode: nothing can be typed");
        return false;
    }

    const auto modifiers = modifierKeycodes(c);
    bool capsLock = false;
    std::vector<xcb_keycode_t> lockKeys;
    if (real) {
        std::vector<xcb_keycode_t> candidates;
        for (std::size_t m = 0; m < modifiers.size(); ++m) {
            if (m != 1) { // Lock is a state, not a held key
                candidates.insert(candidates.end(), modifiers[m].begin(), modifiers[m].end());
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + kModifierWait;
        std::vector<xcb_keycode_t> held = heldKeys(c, candidates);
        while (!held.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            held = heldKeys(c, candidates);
        }
        for (xcb_keycode_t k : held) {
            fakeKey(c, XCB_KEY_RELEASE, k);
        }
        lockKeys = modifiers[1];
        capsLock = (modifierState(c, root) & XCB_MOD_MASK_LOCK) != 0 && !lockKeys.empty();
        if (capsLock) {
            fakeKey(c, XCB_KEY_PRESS, lockKeys[0]);
            fakeKey(c, XCB_KEY_RELEASE, lockKeys[0]);
        }
    }

    const auto sendSynthetic = [&](std::uint8_t type, xcb_keycode_t keycode, bool shifted) {
        xcb_key_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = type;
        event.detail = keycode;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = target.window;
        event.child = XCB_WINDOW_NONE;
        event.state = shifted ? std::uint16_t{XCB_MOD_MASK_SHIFT} : std::uint16_t{0};
        event.same_screen = 1;
        xcb_send_event(c, 1, target.window,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    };

    // Characters the keyboard map already has at its first or second (Shift) level use their own key.
    const xcb_keycode_t shiftKey = modifiers[0].empty() ? xcb_keycode_t{0} : modifiers[0][0];
    const auto existing = [&](std::uint32_t keysym, xcb_keycode_t& keycode, bool& shifted) {
        for (std::size_t k = 0; k * map.perKeycode < map.keysyms.size(); ++k) {
            const xcb_keysym_t* entry = &map.keysyms[k * map.perKeycode];
            for (int level = 0; level < std::min<int>(2, map.perKeycode); ++level) {
                if (entry[level] == keysym && (level == 0 || shiftKey != 0)) {
                    keycode = static_cast<xcb_keycode_t>(map.minKeycode + k);
                    shifted = level == 1;
                    return true;
                }
            }
        }
        return false;
    };

    // Every other character is bound to a spare keycode. A keycode is bound anew only when all are in
    // use, the one used longest ago first, and only after the receivers have had time to read the keys
    // typed so far: a receiver reads the whole map again when told it changed, so a keycode whose events
    // it has not read yet must keep its meaning.
    struct Slot {
        xcb_keycode_t keycode;
        xcb_keysym_t keysym = 0;
        std::size_t lastUse = 0;
    };
    std::vector<Slot> slots;
    for (xcb_keycode_t k : map.spare) {
        slots.push_back({k});
    }
    std::vector<xcb_keysym_t> keysyms(characters.size());
    std::vector<xcb_keycode_t> firstCodes;
    std::vector<xcb_keysym_t> firstSyms;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        keysyms[i] = keysymFor(characters[i]);
        xcb_keycode_t k = 0;
        bool shifted = false;
        if (keysyms[i] == 0 || existing(keysyms[i], k, shifted) ||
            std::find(firstSyms.begin(), firstSyms.end(), keysyms[i]) != firstSyms.end()) {
            continue;
        }
        if (firstSyms.size() < slots.size()) {
            slots[firstSyms.size()].keysym = keysyms[i];
            firstCodes.push_back(slots[firstSyms.size()].keycode);
            firstSyms.push_back(keysyms[i]);
        }
    }
    // The first bindings in one change: no receiver has events for these keycodes yet.
    bind(c, map, firstCodes, firstSyms);

    const auto press = [&](xcb_keycode_t keycode, bool shifted) {
        if (real) {
            if (shifted) {
                fakeKey(c, XCB_KEY_PRESS, shiftKey);
            }
            fakeKey(c, XCB_KEY_PRESS, keycode);
            fakeKey(c, XCB_KEY_RELEASE, keycode);
            if (shifted) {
                fakeKey(c, XCB_KEY_RELEASE, shiftKey);
            }
        } else {
            sendSynthetic(XCB_KEY_PRESS, keycode, shifted);
            sendSynthetic(XCB_KEY_RELEASE, keycode, shifted);
        }
    };
    bool rebound = false;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const xcb_keysym_t s = keysyms[i];
        xcb_keycode_t keycode = 0;
        bool shifted = false;
        if (s == 0) {
            continue;
        }
        if (existing(s, keycode, shifted)) {
            press(keycode, shifted);
            continue;
        }
        auto slot = std::find_if(slots.begin(), slots.end(), [s](const Slot& x) { return x.keysym == s; });
        if (slot == slots.end()) {
            slot = std::min_element(slots.begin(), slots.end(),
                                    [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
            xcb_flush(c);
            connection_.sync();
            std::this_thread::sleep_for(kSettle);
            slot->keysym = s;
            bind(c, map, {slot->keycode}, {s});
            rebound = true;
        }
        slot->lastUse = i + 1;
        press(slot->keycode, false);
        if (!connection_.ok()) {
            return false;
        }
    }
    xcb_flush(c);

    // Restore the map once the receivers have read the keys.
    std::vector<xcb_keycode_t> used;
    for (const Slot& slot : slots) {
        if (slot.keysym != 0) {
            used.push_back(slot.keycode);
        }
    }
    if (!used.empty()) {
        connection_.sync();
        std::this_thread::sleep_for(rebound ? kSettle * 2 : kSettle);
        std::sort(used.begin(), used.end());
        bind(c, map, used, std::vector<xcb_keysym_t>(used.size(), 0));
    }
    if (capsLock) {
        fakeKey(c, XCB_KEY_PRESS, lockKeys[0]);
        fakeKey(c, XCB_KEY_RELEASE, lockKeys[0]);
    }
    connection_.sync();
    return connection_.ok();
}

} // namespace kodeon
