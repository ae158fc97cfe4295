#pragma once
// The window system of a Linux desktop, X11 or Wayland: it chooses, for each delivery, the path that
// reaches the window the user works in, so that delivery never learns which one typed.
//
// - No Wayland session: every call goes to the X11 window system.
// - A Wayland session: while XWayland reports an X client window holding the focus, the user works in an
//   XWayland program and the X11 window system serves. With no X client focused, a native Wayland window
//   (or none) has the focus: foregroundWindow() names it, as the compositor's window list says
//   (NativeWindows), or kNativeFocus ("whatever native window has the keyboard focus") when the
//   compositor lists none. Typing into a native window goes through the first typer the compositor
//   offers: the virtual keyboard, else the portal typer when one is given. When neither can type the
//   text, nothing is typed: the text goes to the clipboard (the Clipboard callback) with one line
//   "kodeon: copied: paste with Ctrl+V (Ctrl+Shift+V in a terminal)" on the diagnostics stream, and the
//   call reports every character delivered; when not even the clipboard takes it, NoDisplay, 0 typed.
// - findTopLevelWindow: X11 windows first, then the compositor's native windows. Typing into a named
//   native window that does not hold the focus first asks the compositor to activate it and waits, at
//   most kActivateTimeout, until it says it has; otherwise nothing is typed (TargetLost).
// - Copy-data messages are X11's: a native window gets none (NoWindow).
//
// Which path typed, and why, is one line on the diagnostics stream ("kodeon: typing through <path>
// (<why>)") when a path is first used and whenever it changes.
//
// Thread-safe (the parts are; the path line has its own lock). prepareNativeTyping() runs on the
// user-interface thread.

#include "platform/NativeTyper.h"
#include "platform/NativeWindows.h"
#include "platform/WindowSystem.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

namespace kodeon {

// The native window that has the keyboard focus, whichever it is.
inline constexpr WindowId kNativeFocus = 0xFFFFFFFFu;

class DesktopWindowSystem final : public WindowSystem {
public:
    // Puts a text on the clipboard; called on delivery's thread. False when there is no clipboard to put
    // it on.
    using Clipboard = std::function<bool(std::u32string_view characters)>;

    // How long typing into a named native window waits for the compositor to activate it.
    static constexpr std::chrono::milliseconds kActivateTimeout{1500};

    // The line that tells the user a text went to the clipboard instead.
    static constexpr std::string_view kCopiedNote = "copied: paste with Ctrl+V (Ctrl+Shift+V in a terminal)";

    struct NativePaths {
        std::shared_ptr<NativeTyper> keyboard;  // the compositor's virtual keyboard; null when none
        std::shared_ptr<NativeWindows> windows; // the compositor's window list; null when none
        std::unique_ptr<NativeTyper> portal;    // the desktop portal's typer; null when none
    };

    // `wayland`: a Wayland session. `diagnostics` is not owned and must outlive this object.
    DesktopWindowSystem(std::unique_ptr<WindowSystem> x11, bool wayland, NativePaths native,
                        Clipboard clipboard, std::ostream& diagnostics);

    // The window system of this session: X11 ($DISPLAY) and, when $WAYLAND_DISPLAY is set, the
    // compositor's virtual keyboard and window list when it offers them, and `portal` (may be null).
    static std::unique_ptr<DesktopWindowSystem> forSession(std::unique_ptr<NativeTyper> portal,
                                                           Clipboard clipboard, std::ostream& diagnostics);

    // Readies the native typers that need the user (the portal asks for consent). The one place the
    // program calls it: when the user switches key mode on and before a manual send.
    void prepareNativeTyping();

    // True in a Wayland session whose compositor lists no native windows (a window named by its title
    // can then only be an X11 one).
    bool nativeWindowsUnlisted();

    WindowId foregroundWindow() override;
    WindowId findTopLevelWindow(std::string_view title) override;
    KeyTarget focusedControl(WindowId window) override;
    TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) override;
    SendResult sendCopyData(WindowId window, std::string_view bytes, std::chrono::milliseconds timeout,
                            std::span<const CopyDataSegment> segments = {}) override;

private:
    static bool isNative(WindowId window) { return (window & kNativeWindowBit) != 0; }
    TypeResult typeNative(const KeyTarget& target, std::u32string_view characters);
    void announce(const std::string& path);
    void note(const std::string& line);

    std::unique_ptr<WindowSystem> x11_;
    bool wayland_;
    NativePaths native_;
    Clipboard clipboard_;
    std::ostream& diagnostics_;
    std::mutex noteLock_;
    std::string lastPath_;
};

} // namespace kodeon
