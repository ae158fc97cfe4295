#pragma once
// A way of typing into the native Wayland window that holds the keyboard focus, for a Wayland session where
// the user works in a program X11 cannot reach (XWayland reports no X client focused). Two kinds exist: the
// compositor's virtual keyboard (wlroots compositors) and the desktop's RemoteDesktop portal (GNOME, KDE).
// The window system that chooses the path for each delivery owns its typers; delivery never sees which one
// typed.
//
// Threads: prepare() runs on the user-interface thread; canType() and typeCharacters() on delivery's
// thread, one text at a time. Implementations contain their own errors: no call throws for a desktop
// condition (compositor or portal gone, consent refused), the call reports it in its result.

#include "platform/WindowSystem.h"

#include <string_view>

namespace kodeon {

class NativeTyper {
public:
    virtual ~NativeTyper() = default;

    // A short name for the one line on standard error that says which path typed ("virtual keyboard",
    // "RemoteDesktop portal").
    virtual std::string_view name() const = 0;

    // Makes the path ready where that needs the user: the portal asks for consent (a dialog of the
    // desktop's). Called when the user switches key mode on or asks for a manual send, never in the middle
    // of a delivery (a dialog would take the focus from the target). Does not wait for the answer. Paths
    // that need nothing do nothing.
    virtual void prepare() = 0;

    // Whether the path can type every one of these characters now: connected, consent given, and each
    // character on the keymap it types with. False means nothing is to be typed through it (the caller
    // puts the text on the clipboard instead): a half-typed text is worse than none.
    virtual bool canType(std::u32string_view characters) = 0;

    // Types the characters, in order, into the focused native window: each is a Unicode code point;
    // U+0009 presses Tab and U+000D presses Return; modifier keys the user holds do not change what is
    // typed. TargetLost when the path saw the focus move part way (it stops there), NoDisplay when the
    // compositor or the portal went away part way.
    virtual TypeResult typeCharacters(std::u32string_view characters) = 0;
};

} // namespace kodeon
