/*
 * Routes each call by the id it carries: a WindowId with the native bit set goes to the Wayland
 * parts, one without it to the X11 object. An id comes from foregroundWindow() or
 * findTopLevelWindow(), focusedControl() turns it into a KeyTarget, and typeCharacters() reads the
 * same bit again to pick the typist. The Wayland parts may each be null, so their uses are
 * guarded. The diagnostics stream and the last announced path share one lock.
 */
#include "platform/desktop/DesktopWindowSystem.h"

#include "platform/wayland/WaylandKeyboard.h"
#include "platform/x11/X11WindowSystem.h"

#include <cstdlib>
#include <ostream>

namespace kodeon {

DesktopWindowSystem::DesktopWindowSystem(std::unique_ptr<WindowSystem> x11, bool wayland, NativePaths native,
                                         Clipboard clipboard, std::ostream& diagnostics)
    : x11_(std::move(x11)), wayland_(wayland), native_(std::move(native)), clipboard_(std::move(clipboard)),
      diagnostics_(diagnostics) {}

std::unique_ptr<DesktopWindowSystem> DesktopWindowSystem::forSession(std::unique_ptr<NativeTyper> portal,
                                                                     Clipboard clipboard,
                                                                     std::ostream& diagnostics) {
    // A variable that is set but empty counts as no Wayland session.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool wayland = waylandDisplay && *waylandDisplay;
    NativePaths native;
    if (wayland) {
        // One connection can fill both slots, which is why they are shared pointers. Each ability
        // is tested separately: a compositor that lists windows but offers no keyboard still
        // serves searches and activation, while the portal types.
        if (std::shared_ptr<WaylandKeyboard> compositor = WaylandKeyboard::connect()) {
            if (compositor->hasKeyboard()) {
                native.keyboard = compositor;
            }
            if (compositor->listsWindows()) {
                native.windows = compositor;
            }
        }
        native.portal = std::move(portal);
    }
    return std::make_unique<DesktopWindowSystem>(std::make_unique<X11WindowSystem>(), wayland,
                                                 std::move(native), std::move(clipboard), diagnostics);
}

void DesktopWindowSystem::prepareNativeTyping() {
    if (native_.keyboard) {
        native_.keyboard->prepare();
    }
    if (native_.portal) {
        native_.portal->prepare();
    }
}

bool DesktopWindowSystem::nativeWindowsUnlisted() {
    return wayland_ && !native_.windows;
}

WindowId DesktopWindowSystem::foregroundWindow() {
    const WindowId x = x11_->foregroundWindow();
    if (x != kNoWindow || !wayland_) {
        return x;
    }
    // When the list names no active window, the result falls through to kNativeFocus, so in a
    // Wayland session this method never returns kNoWindow.
    if (native_.windows) {
        if (const WindowId active = native_.windows->activeWindow(); active != kNoWindow) {
            return active;
        }
    }
    return kNativeFocus;
}

WindowId DesktopWindowSystem::findTopLevelWindow(std::string_view title) {
    if (const WindowId x = x11_->findTopLevelWindow(title); x != kNoWindow) {
        return x;
    }
    return wayland_ && native_.windows ? native_.windows->findWindow(title) : kNoWindow;
}

KeyTarget DesktopWindowSystem::focusedControl(WindowId window) {
    if (!isNative(window)) {
        return x11_->focusedControl(window);
    }
    if (!wayland_) {
        return {};
    }
    const bool nativeFocused = x11_->foregroundWindow() == kNoWindow;
    // kNativeFocus stands for no listed window, so it must be handled before exists() is asked
    // about the id.
    if (window == kNativeFocus) {
        return {window, nativeFocused};
    }
    if (!native_.windows || !native_.windows->exists(window)) {
        return {};
    }
    // Both conditions are needed: the list must name this window as active, and no X11 window may
    // be in the foreground.
    return {window, nativeFocused && native_.windows->activeWindow() == window};
}

TypeResult DesktopWindowSystem::typeCharacters(const KeyTarget& target, std::u32string_view characters) {
    if (!isNative(target.window)) {
        announce(wayland_ ? "X11 (an XWayland window has the keyboard focus)" : "X11");
        return x11_->typeCharacters(target, characters);
    }
    if (!wayland_) {
        return {TypeOutcome::NoWindow, 0};
    }
    return typeNative(target, characters);
}

TypeResult DesktopWindowSystem::typeNative(const KeyTarget& target, std::u32string_view characters) {
    // The portal is chosen only when there is no virtual keyboard. A keyboard that cannot type the
    // text leads to the clipboard, not to the portal.
    NativeTyper* typer = native_.keyboard ? native_.keyboard.get() : native_.portal.get();
    if (!typer || !typer->canType(characters)) {
        announce(typer ? "the clipboard (the " + std::string(typer->name()) + " cannot type this text)"
                       : "the clipboard (nothing here types into native Wayland windows)");
        // An empty callback and one that returns false end the same way.
        if (!clipboard_ || !clipboard_(characters)) {
            note("kodeon: nothing typed: no clipboard to put the text on either");
            return {TypeOutcome::NoDisplay, 0};
        }
        note("kodeon: " + std::string(kCopiedNote));
        // Reported as typed although no key was pressed: a text of 12 characters gives {Typed,
        // 12}.
        return {TypeOutcome::Typed, characters.size()};
    }
    // kNativeFocus skips activation even when not focused, because it names no particular window
    // that could be activated.
    if (target.window != kNativeFocus && !target.focused) {
        // A window named by its title: it gets the focus first, so that the keys reach it and no other.
        if (!native_.windows || !native_.windows->activate(target.window, kActivateTimeout)) {
            return {TypeOutcome::TargetLost, 0};
        }
        announce("the " + std::string(typer->name()) +
                 " (the receiving window is a native Wayland window, "
                 "activated for typing)");
    } else {
        announce("the " + std::string(typer->name()) + " (a native Wayland window has the keyboard focus)");
    }
    // The typer gets only the text, not the window, so its keys go wherever the focus is; that is
    // why activation has to succeed before this point.
    return typer->typeCharacters(characters);
}

SendResult DesktopWindowSystem::sendCopyData(WindowId window, std::string_view bytes,
                                             std::chrono::milliseconds timeout,
                                             std::span<const CopyDataSegment> segments) {
    if (isNative(window)) {
        return SendResult::NoWindow;
    }
    return x11_->sendCopyData(window, bytes, timeout, segments);
}

// Compares the whole text, reason included, so a new reason on the same path prints again. The
// sequence X11, X11, portal, X11 gives three lines. The comparison and the write share the lock,
// so two threads cannot both print the same change.
void DesktopWindowSystem::announce(const std::string& path) {
    std::lock_guard<std::mutex> guard(noteLock_);
    if (path == lastPath_) {
        return;
    }
    lastPath_ = path;
    diagnostics_ << "kodeon: typing through " << path << '\n';
    diagnostics_.flush();
}

// Unlike announce(), this has no check for repeats: each text that goes to the clipboard gets its
// line. It takes the same non-recursive lock, so it must not be called with noteLock_ held.
void DesktopWindowSystem::note(const std::string& line) {
    std::lock_guard<std::mutex> guard(noteLock_);
    diagnostics_ << line << '\n';
    diagnostics_.flush();
}

} // namespace kodeon
