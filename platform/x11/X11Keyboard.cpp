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

    bool capsLock = false;
    std::vector<xcb_keycode_t> lockKeys;
    if (real) {
        const auto modifiers = modifierKeycodes(c);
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

    const auto sendSynthetic = [&](std::uint8_t type, xcb_keycode_t keycode) {
        xcb_key_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = type;
        event.detail = keycode;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = target.window;
        event.child = XCB_WINDOW_NONE;
        event.same_screen = 1;
        xcb_send_event(c, 1, target.window,
                       type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    };

    std::vector<xcb_keycode_t> used;
    std::size_t i = 0;
    bool first = true;
    while (i < characters.size()) {
        // The next run of characters whose distinct keysyms fit into the spare keycodes.
        std::vector<xcb_keysym_t> syms;
        std::size_t end = i;
        for (; end < characters.size(); ++end) {
            const std::uint32_t s = keysymFor(characters[end]);
            if (s == 0 || std::find(syms.begin(), syms.end(), s) != syms.end()) {
                continue;
            }
            if (syms.size() == map.spare.size()) {
                break;
            }
            syms.push_back(s);
        }
        if (!first) {
            // Let the receivers read the keys typed so far before their keycodes mean something else.
            connection_.sync();
            std::this_thread::sleep_for(kSettle);
        }
        first = false;
        std::vector<xcb_keycode_t> codes(map.spare.begin(),
                                         map.spare.begin() + static_cast<long>(syms.size()));
        bind(c, map, codes, syms);
        for (xcb_keycode_t k : codes) {
            if (std::find(used.begin(), used.end(), k) == used.end()) {
                used.push_back(k);
            }
        }
        for (; i < end; ++i) {
            const std::uint32_t s = keysymFor(characters[i]);
            const auto at = std::find(syms.begin(), syms.end(), s);
            if (s == 0 || at == syms.end()) {
                continue;
            }
            const xcb_keycode_t k = codes[static_cast<std::size_t>(at - syms.begin())];
            if (real) {
                fakeKey(c, XCB_KEY_PRESS, k);
                fakeKey(c, XCB_KEY_RELEASE, k);
            } else {
                sendSynthetic(XCB_KEY_PRESS, k);
                sendSynthetic(XCB_KEY_RELEASE, k);
            }
        }
        xcb_flush(c);
        if (!connection_.ok()) {
            return false;
        }
    }

    // Restore the map once the receivers have read the keys.
    connection_.sync();
    std::this_thread::sleep_for(kSettle);
    std::sort(used.begin(), used.end());
    bind(c, map, used, std::vector<xcb_keysym_t>(used.size(), 0));
    if (capsLock) {
        fakeKey(c, XCB_KEY_PRESS, lockKeys[0]);
        fakeKey(c, XCB_KEY_RELEASE, lockKeys[0]);
    }
    connection_.sync();
    return connection_.ok();
}

} // namespace kodeon
