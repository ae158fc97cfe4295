/*
 * Decides whether a text can be typed through the compositor by looking its characters up in the X
 * server's current keyboard map. covers() connects if needed, reads the map and the active layout,
 * gathers the keysyms reachable with the allowed modifiers and tests the text against that set.
 * keysymFor() supplies the keysym for that test and is usable without a connection. Only the
 * connection and its device id are kept between calls.
 */
#include "platform/portal/PredictedKeymap.h"

#include <unordered_set>
#include <utility>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace kodeon {
namespace {

// The most modifier masks asked for one level; a level has one or two in practice.
constexpr std::size_t kMasksPerLevel = 8;

struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

// The modifiers a compositor presses itself for a keysym's level: Shift and the level-three shift (AltGr,
// Mod5 on the usual maps).
xkb_mod_mask_t levelModifiers(xkb_keymap* keymap) {
    // With Shift at index 0 and Mod5 at index 7 the mask is 1 | 128 = 0x81. A name the map lacks
    // is skipped, as its invalid index cannot be used as a shift count.
    xkb_mod_mask_t mask = 0;
    for (const char* name : {XKB_MOD_NAME_SHIFT, "Mod5", "LevelThree"}) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        if (index != XKB_MOD_INVALID) {
            mask |= xkb_mod_mask_t{1} << index;
        }
    }
    return mask;
}

// Every keysym of the layout reachable with the level modifiers alone.
std::unordered_set<xkb_keysym_t> reachableKeysyms(xkb_keymap* keymap, xkb_layout_index_t layout) {
    std::unordered_set<xkb_keysym_t> keysyms;
    const xkb_mod_mask_t allowed = levelModifiers(keymap);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
    // The test for 0 ends the loop if the last keycode is the largest value and ++key wraps
    // around.
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= last && key != 0; ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        // Such a key has no symbols, and `layouts - 1` below would wrap around.
        if (layouts == 0) {
            continue;
        }
        // A key with fewer layouts than the map repeats its last one, as the compositor's lookup does.
        const xkb_layout_index_t keyLayout = layout < layouts ? layout : layouts - 1;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, keyLayout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            xkb_mod_mask_t masks[kMasksPerLevel];
            const std::size_t count =
                xkb_keymap_key_get_mods_for_level(keymap, key, keyLayout, level, masks, kMasksPerLevel);
            // The lowest level counts without looking at its masks. A higher level needs at least
            // one mask made up of allowed modifiers alone.
            bool reachable = level == 0;
            for (std::size_t m = 0; m < count && !reachable; ++m) {
                // With 0x81 allowed, mask 0x80 leaves 0 and passes, while 0x82 leaves 0x02 and
                // fails.
                reachable = (masks[m] & ~allowed) == 0;
            }
            if (!reachable) {
                continue;
            }
            const xkb_keysym_t* syms = nullptr;
            // A level can carry no keysym or several; the array belongs to the keymap and is not
            // freed here.
            const int n = xkb_keymap_key_get_syms_by_level(keymap, key, keyLayout, level, &syms);
            for (int s = 0; s < n; ++s) {
                keysyms.insert(syms[s]);
            }
        }
    }
    return keysyms;
}

} // namespace

// Opens no connection yet. Creating the context can fail, which connect() checks for.
PredictedKeymap::PredictedKeymap(std::string display)
    : display_(std::move(display)), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref) {}

PredictedKeymap::~PredictedKeymap() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

std::uint32_t PredictedKeymap::keysymFor(char32_t c) {
    if (c == U'\t') {
        return XKB_KEY_Tab;
    }
    if (c == U'\r' || c == U'\n') {
        return XKB_KEY_Return;
    }
    // Comes after the tab and line-end cases, which lie in the control range rejected here.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return 0;
    }
    // Latin-1 characters keep their number (U+0041 gives 0x41); one without a keysym of its own
    // gets 0x01000000 plus its code point, so U+1F600 gives 0x0101F600.
    return xkb_utf32_to_keysym(c);
}

// Reuses a working connection and replaces a broken one. connection_ is set only after each step
// has succeeded, so when it is not null, device_ is valid too.
bool PredictedKeymap::connect() {
    if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0) {
        return true;
    }
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (!context_) {
        return false;
    }
    xcb_connection_t* c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
    // xcb_connect() returns an object even when it fails, so the error is asked for separately and
    // the object is disconnected in that case too.
    if (xcb_connection_has_error(c) != 0 ||
        xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr) == 0) {
        xcb_disconnect(c);
        return false;
    }
    device_ = xkb_x11_get_core_keyboard_device_id(c);
    if (device_ < 0) {
        xcb_disconnect(c);
        return false;
    }
    connection_ = c;
    return true;
}

bool PredictedKeymap::covers(std::u32string_view characters) {
    // An empty text needs no key, so it is covered even without an X server.
    if (characters.empty()) {
        return true;
    }
    if (!connect()) {
        return false;
    }
    const std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return false;
    }
    // The keymap lists all layouts; the state is needed to learn which one is active.
    const std::unique_ptr<xkb_state, StateDeleter> state(
        xkb_x11_state_new_from_device(keymap.get(), connection_, device_));
    if (!state) {
        return false;
    }
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    const std::unordered_set<xkb_keysym_t> keysyms = reachableKeysyms(keymap.get(), layout);
    for (const char32_t c : characters) {
        const std::uint32_t keysym = keysymFor(c);
        // One missing character rejects the whole text, so a caller does not start on a text that
        // would lose characters midway.
        if (keysym == 0 || !keysyms.contains(keysym)) {
            return false;
        }
    }
    return true;
}

} // namespace kodeon
