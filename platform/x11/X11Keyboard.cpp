#include "platform/x11/X11Keyboard.h"

#include "platform/x11/X11KeyFocus.h"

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

X11Keyboard::~X11Keyboard() {
    if (std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym != 0; }) &&
        connection_.ok()) {
        // The last keys may still be on their way to a busy receiver.
        std::this_thread::sleep_until(lastTyping_ + restoreDelay());
        restore();
    }
}

std::chrono::milliseconds X11Keyboard::restoreDelay() const {
    return kRestoreDelay + reuseAge() - kReuseAge;
}

bool X11Keyboard::restoreIfIdle() {
    const bool bound = std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym != 0; });
    if (!bound) {
        return true;
    }
    if (Clock::now() - lastTyping_ < restoreDelay() || !connection_.ok()) {
        return false;
    }
    restore();
    return true;
}

void X11Keyboard::restore() {
    KeyboardMap map;
    if (!readMap(connection_.get(), map)) {
        return;
    }
    mapMinKeycode_ = map.minKeycode;
    mapKeysyms_ = std::move(map.keysyms);
    std::vector<std::uint8_t> used;
    for (Slot& slot : slots_) {
        if (slot.keysym != 0) {
            used.push_back(slot.keycode);
            slot.keysym = 0;
        }
    }
    bindKeycodes(used, map.perKeycode);
    connection_.sync();
}

void X11Keyboard::bindKeycodes(std::vector<std::uint8_t> keycodes, std::uint8_t perKeycode) {
    if (keycodes.empty() || perKeycode == 0) {
        return;
    }
    // One request for every keycode from the lowest to the highest changed one, so that receivers see one
    // change (one MappingNotify) and never a map that holds only part of it. Keycodes in between that are
    // not ours keep what the map read last holds for them.
    const auto [low, high] = std::minmax_element(keycodes.begin(), keycodes.end());
    const std::uint8_t first = *low;
    const std::size_t count = static_cast<std::size_t>(*high - first) + 1;
    std::vector<xcb_keysym_t> entries(count * perKeycode, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::uint8_t>(first + i);
        const bool changed = std::find(keycodes.begin(), keycodes.end(), k) != keycodes.end();
        xcb_keysym_t* entry = &entries[i * perKeycode];
        if (!changed) {
            const std::size_t at = static_cast<std::size_t>(k - mapMinKeycode_) * perKeycode;
            if (k >= mapMinKeycode_ && at + perKeycode <= mapKeysyms_.size()) {
                std::copy_n(mapKeysyms_.begin() + static_cast<std::ptrdiff_t>(at), perKeycode, entry);
            }
            continue;
        }
        xcb_keysym_t levels[2] = {0, 0};
        for (const Slot& slot : slots_) {
            if (slot.keycode == k) {
                levels[slot.level] = slot.keysym;
            }
        }
        for (std::size_t e = 0; e < perKeycode; ++e) {
            entry[e] = levels[e % 2] != 0 ? levels[e % 2] : levels[0];
        }
    }
    xcb_change_keyboard_mapping(connection_.get(), static_cast<std::uint8_t>(count), first, perKeycode,
                                entries.data());
    const std::size_t at = static_cast<std::size_t>(first - mapMinKeycode_) * perKeycode;
    if (first >= mapMinKeycode_ && at + entries.size() <= mapKeysyms_.size()) {
        std::copy(entries.begin(), entries.end(), mapKeysyms_.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

std::chrono::milliseconds X11Keyboard::reuseAge() const {
    return std::max(kReuseAge, std::chrono::duration_cast<std::chrono::milliseconds>(kLagFactor * lag_));
}

void X11Keyboard::syncAndMeasure() {
    const auto start = Clock::now();
    connection_.sync();
    const auto took = Clock::now() - start;
    // The slowest recent round trip, decaying by half with every measurement below it.
    lag_ = std::max<Clock::duration>(took, lag_ / 2);
}

struct X11Keyboard::Text {
    KeyTarget target;
    bool real = false;                        // XTest keys; else key events addressed to the target
    xcb_window_t home = XCB_WINDOW_NONE;      // the target's top-level window
    std::optional<xcb_window_t> active;       // the window manager's active window as typing began
    std::size_t sinceCheck = kFocusCheckKeys; // key presses since the last check (full: check first)
    KeyboardMap map;
    std::vector<std::vector<xcb_keycode_t>> modifiers;
    xcb_keycode_t shiftKey = 0;
    bool capsLock = false;                              // switched off for the typing, on again afterwards
    std::vector<xcb_keysym_t> keysyms;                  // per character; 0: no key
    std::vector<std::pair<xcb_keycode_t, bool>> ownKey; // per character: a key of the map (and Shift)
    static constexpr std::size_t kFocusCheckKeys = WindowSystem::kFocusCheckKeys;
};

std::vector<X11Keyboard::Slot>::iterator X11Keyboard::slotFor(std::uint32_t keysym) {
    return std::find_if(slots_.begin(), slots_.end(), [keysym](const Slot& x) { return x.keysym == keysym; });
}

// Real key events go wherever the focus is now: used only while the focus lies inside the target.
std::optional<TypeResult> X11Keyboard::chooseKeys(Text& text) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_.get(), &xcb_test_id);
    const bool xtest = ext != nullptr && ext->present;
    if (xtest) {
        const xcb_window_t at = X11KeyFocus::keyWindow(connection_);
        text.real = at != XCB_WINDOW_NONE && connection_.inside(at, text.target.window);
    }
    if (!connection_.exists(text.target.window)) {
        return TypeResult{TypeOutcome::NoWindow, 0};
    }
    if (!text.real && text.target.focused && xtest) {
        // Chosen for holding the focus, which has gone since: the keys would be ignored or land elsewhere.
        return TypeResult{TypeOutcome::TargetLost, 0};
    }
    if (text.real) {
        text.home = connection_.topLevelOf(text.target.window);
        text.active = X11KeyFocus::activeWindow(connection_);
    }
    return std::nullopt;
}

bool X11Keyboard::stillReaches(Text& text) {
    text.sinceCheck = 0;
    if (!connection_.exists(text.target.window)) {
        return false;
    }
    if (!text.real) {
        return true;
    }
    const xcb_window_t at = X11KeyFocus::keyWindow(connection_);
    if (at == XCB_WINDOW_NONE || text.home == XCB_WINDOW_NONE || connection_.topLevelOf(at) != text.home) {
        return false;
    }
    return !text.active || X11KeyFocus::activeWindow(connection_) == text.active;
}

// The map and its spare places: our own bindings that still stand, and every empty keycode.
bool X11Keyboard::readKeyboard(Text& text) {
    KeyboardMap& map = text.map;
    if (!readMap(connection_.get(), map)) {
        return false;
    }
    perKeycode_ = map.perKeycode;
    mapMinKeycode_ = map.minKeycode;
    mapKeysyms_ = map.keysyms;
    text.modifiers = modifierKeycodes(connection_.get());
    text.shiftKey = text.modifiers[0].empty() ? xcb_keycode_t{0} : text.modifiers[0][0];

    const auto entryOf = [&](xcb_keycode_t k) { return &map.keysyms[(k - map.minKeycode) * map.perKeycode]; };
    std::erase_if(slots_, [&](const Slot& slot) {
        return slot.keysym != 0 && entryOf(slot.keycode)[slot.level % map.perKeycode] != slot.keysym;
    });
    for (xcb_keycode_t k : map.spare) {
        for (int level = 0; level < std::min<int>(2, map.perKeycode); ++level) {
            if ((level == 0 || text.shiftKey != 0) &&
                std::none_of(slots_.begin(), slots_.end(),
                             [&](const Slot& s) { return s.keycode == k && s.level == level; })) {
                slots_.push_back({k, level});
            }
        }
    }
    return true;
}

// Modifier keys the user still holds (the shortcut that started a manual send) are waited for, then
// released; an active Caps Lock is switched off.
void X11Keyboard::releaseModifiers(Text& text) {
    xcb_connection_t* c = connection_.get();
    std::vector<xcb_keycode_t> candidates;
    for (std::size_t m = 0; m < text.modifiers.size(); ++m) {
        if (m != 1) { // Lock is a state, not a held key
            candidates.insert(candidates.end(), text.modifiers[m].begin(), text.modifiers[m].end());
        }
    }
    const auto deadline = Clock::now() + kModifierWait;
    std::vector<xcb_keycode_t> held = heldKeys(c, candidates);
    while (!held.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = heldKeys(c, candidates);
    }
    for (xcb_keycode_t k : held) {
        fakeKey(c, XCB_KEY_RELEASE, k);
    }
    const std::vector<xcb_keycode_t>& lockKeys = text.modifiers[1];
    text.capsLock = (modifierState(c, connection_.root()) & XCB_MOD_MASK_LOCK) != 0 && !lockKeys.empty();
    if (text.capsLock) {
        fakeKey(c, XCB_KEY_PRESS, lockKeys[0]);
        fakeKey(c, XCB_KEY_RELEASE, lockKeys[0]);
    }
}

// Each character's keysym, and the key of the map that carries it at its first or second (Shift) level.
void X11Keyboard::planKeys(Text& text, std::u32string_view characters) {
    const KeyboardMap& map = text.map;
    const auto ours = [&](xcb_keycode_t k) {
        return std::any_of(slots_.begin(), slots_.end(), [k](const Slot& s) { return s.keycode == k; });
    };
    const auto existing = [&](std::uint32_t keysym, std::pair<xcb_keycode_t, bool>& key) {
        for (std::size_t k = 0; k * map.perKeycode < map.keysyms.size(); ++k) {
            const auto code = static_cast<xcb_keycode_t>(map.minKeycode + k);
            const xcb_keysym_t* entry = &map.keysyms[k * map.perKeycode];
            for (int level = 0; level < std::min<int>(2, map.perKeycode); ++level) {
                if (entry[level] == keysym && (level == 0 || text.shiftKey != 0) && !ours(code)) {
                    key = {code, level == 1};
                    return;
                }
            }
        }
    };
    text.keysyms.assign(characters.size(), 0);
    text.ownKey.assign(characters.size(), {0, false});
    for (std::size_t i = 0; i < characters.size(); ++i) {
        text.keysyms[i] = keysymFor(characters[i]);
        if (text.keysyms[i] != 0) {
            existing(text.keysyms[i], text.ownKey[i]);
        }
    }
}

// The text's characters into free places, in one change.
void X11Keyboard::bindFirstCharacters(Text& text) {
    std::vector<std::uint8_t> firstCodes;
    for (std::size_t i = 0; i < text.keysyms.size(); ++i) {
        if (text.keysyms[i] == 0 || text.ownKey[i].first != 0 || slotFor(text.keysyms[i]) != slots_.end()) {
            continue;
        }
        const auto free = slotFor(0);
        if (free == slots_.end()) {
            break;
        }
        free->keysym = text.keysyms[i];
        firstCodes.push_back(free->keycode);
    }
    if (!firstCodes.empty()) {
        bindKeycodes(firstCodes, text.map.perKeycode);
        syncAndMeasure();
        std::this_thread::sleep_for(kSettle);
        text.sinceCheck = Text::kFocusCheckKeys;
    }
}

// Every place is taken. The text from `from` on is typed in pieces: as far as its characters fit the
// places, with the places that hold none of them given the new characters in one change. A place gets a
// new character only reuseAge() after its last key, an age that grows with the round trips the server
// takes, so that a receiver still reading earlier keys reads them with the map they were sent with.
void X11Keyboard::bindNextPiece(Text& text, std::size_t from) {
    xcb_flush(connection_.get());
    std::vector<xcb_keysym_t> piece; // the piece's characters that have no place yet
    std::vector<bool> keep(slots_.size(), false);
    std::size_t kept = 0;
    for (std::size_t j = from; j < text.keysyms.size(); ++j) {
        const xcb_keysym_t t = text.keysyms[j];
        if (t == 0 || text.ownKey[j].first != 0) {
            continue;
        }
        const auto held = slotFor(t);
        const bool known = held != slots_.end() ? keep[static_cast<std::size_t>(held - slots_.begin())]
                                                : std::find(piece.begin(), piece.end(), t) != piece.end();
        if (known) {
            continue;
        }
        if (kept + piece.size() + 1 > slots_.size()) {
            break; // does not fit: the next piece begins here
        }
        if (held != slots_.end()) {
            keep[static_cast<std::size_t>(held - slots_.begin())] = true;
            ++kept;
        } else {
            piece.push_back(t);
        }
    }
    std::vector<std::uint8_t> changed;
    Clock::time_point lastOld{};
    std::vector<std::size_t> order(slots_.size()); // the places used longest ago first
    for (std::size_t at = 0; at < order.size(); ++at) {
        order[at] = at;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return slots_[a].lastUse < slots_[b].lastUse; });
    for (std::size_t p = 0, o = 0; p < piece.size() && o < order.size(); ++o) {
        if (const std::size_t at = order[o]; !keep[at]) {
            lastOld = std::max(lastOld, slots_[at].lastUse);
            slots_[at].keysym = piece[p++];
            changed.push_back(slots_[at].keycode);
        }
    }
    std::this_thread::sleep_until(lastOld + reuseAge());
    bindKeycodes(changed, text.map.perKeycode);
    syncAndMeasure();
    std::this_thread::sleep_for(kSettle);
    text.sinceCheck = Text::kFocusCheckKeys;
}

void X11Keyboard::sendSynthetic(const Text& text, std::uint8_t type, std::uint8_t keycode, bool shifted) {
    xcb_key_press_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = type;
    event.detail = keycode;
    event.time = XCB_CURRENT_TIME;
    event.root = connection_.root();
    event.event = text.target.window;
    event.child = XCB_WINDOW_NONE;
    event.state = shifted ? std::uint16_t{XCB_MOD_MASK_SHIFT} : std::uint16_t{0};
    event.same_screen = 1;
    xcb_send_event(connection_.get(), 1, text.target.window,
                   type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
}

void X11Keyboard::press(Text& text, std::uint8_t keycode, bool shifted) {
    xcb_connection_t* c = connection_.get();
    text.sinceCheck += shifted && text.real ? 2 : 1;
    if (!text.real) {
        sendSynthetic(text, XCB_KEY_PRESS, keycode, shifted);
        sendSynthetic(text, XCB_KEY_RELEASE, keycode, shifted);
        return;
    }
    if (shifted) {
        fakeKey(c, XCB_KEY_PRESS, text.shiftKey);
    }
    fakeKey(c, XCB_KEY_PRESS, keycode);
    fakeKey(c, XCB_KEY_RELEASE, keycode);
    if (shifted) {
        fakeKey(c, XCB_KEY_RELEASE, text.shiftKey);
    }
}

TypeResult X11Keyboard::type(const KeyTarget& target, std::u32string_view characters) {
    if (!connection_.ok()) {
        return {TypeOutcome::NoDisplay, 0};
    }
    if (!target) {
        return {TypeOutcome::NoWindow, 0};
    }
    Text text;
    text.target = target;
    if (const auto refused = chooseKeys(text)) {
        return *refused;
    }
    if (!readKeyboard(text)) {
        return {connection_.ok() ? TypeOutcome::NoWindow : TypeOutcome::NoDisplay, 0};
    }
    if (text.real) {
        releaseModifiers(text);
    }
    planKeys(text, characters);
    bindFirstCharacters(text);

    TypeResult result{TypeOutcome::Typed, characters.size()};
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const xcb_keysym_t s = text.keysyms[i];
        if (s == 0) {
            continue;
        }
        std::uint8_t keycode = text.ownKey[i].first;
        bool shifted = text.ownKey[i].second;
        if (keycode == 0) {
            auto slot = slotFor(s);
            if (slot == slots_.end()) {
                if (slots_.empty()) {
                    X11Connection::reportOnce(
                        "the keyboard map has no spare keycode: some characters cannot be typed");
                    continue;
                }
                bindNextPiece(text, i);
                slot = slotFor(s);
            }
            slot->lastUse = Clock::now();
            keycode = slot->keycode;
            shifted = slot->level == 1;
        }
        // At most kFocusCheckKeys key presses between two confirmations that the keys reach the target.
        if (text.sinceCheck + (shifted && text.real ? 2 : 1) > Text::kFocusCheckKeys && !stillReaches(text)) {
            result = {connection_.ok() ? TypeOutcome::TargetLost : TypeOutcome::NoDisplay, i};
            break;
        }
        press(text, keycode, shifted);
        if (!connection_.ok()) {
            return {TypeOutcome::NoDisplay, i};
        }
    }
    if (text.capsLock) {
        fakeKey(connection_.get(), XCB_KEY_PRESS, text.modifiers[1][0]);
        fakeKey(connection_.get(), XCB_KEY_RELEASE, text.modifiers[1][0]);
    }
    connection_.sync();
    lastTyping_ = Clock::now();
    if (!connection_.ok()) {
        return {TypeOutcome::NoDisplay, result.typed};
    }
    return result;
}

} // namespace kodeon
