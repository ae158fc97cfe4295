#pragma once
// The keyboard map the compositor types with, predicted from the X keyboard map of its X server (XWayland
// mirrors the compositor's map). The portal's keysym requests go through that map, and a compositor drops a
// keysym the map lacks without an error, so a text is typed only when every character is on it.
//
// A character counts as on the map when its keysym is on a key of the active layout at a level that needs
// no modifier but Shift and AltGr (the level-three shift): those are the modifiers the compositor adds for
// a keysym itself. The map is read anew on each question, so a layout switch is followed.
//
// Threads: one thread at a time (delivery's). Owns its X connection (opened on first use, opened again
// after the server went away).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct xcb_connection_t;
struct xkb_context;

namespace kodeon {

class PredictedKeymap {
public:
    // `display`: the X display to read (empty: DISPLAY).
    explicit PredictedKeymap(std::string display);
    ~PredictedKeymap();
    PredictedKeymap(const PredictedKeymap&) = delete;
    PredictedKeymap& operator=(const PredictedKeymap&) = delete;

    // Whether every character's keysym is on the map now. False when the map cannot be read (no X server):
    // nothing is known to be typeable then.
    bool covers(std::u32string_view characters);

    // The keysym the portal is asked to press for a character: Tab for U+0009, Return for U+000D and
    // U+000A, xkbcommon's keysym for a printable code point; 0 for none (other control characters,
    // surrogates, code points past U+10FFFF).
    static std::uint32_t keysymFor(char32_t c);

private:
    bool connect();

    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    std::int32_t device_ = -1;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context_;
};

} // namespace kodeon
