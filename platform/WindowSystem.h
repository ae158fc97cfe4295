#pragma once
// What delivery asks of the window system: the foreground window, a top-level window by its title, the
// control that receives a window's key input, typing characters into it, and sending a copy-data message
// (bytes in one message, answered by the receiver) to a window. The X11 implementation is
// platform/x11/X11WindowSystem; MemoryWindowSystem is the in-memory twin the unit tests drive.
//
// Implementations are safe to call from several threads at once. No call throws for a window-system
// condition (no display, a window that vanished): the call reports it in its result.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kodeon {

// A window of the window system; kNoWindow is none.
using WindowId = std::uint32_t;
inline constexpr WindowId kNoWindow = 0;

// Where typed characters go.
struct KeyTarget {
    WindowId window = kNoWindow;
    // True: `window` holds the keyboard focus, so real key events reach it. False: it does not, and the
    // key events are addressed to it (synthetic events, which some programs ignore).
    bool focused = false;

    explicit operator bool() const { return window != kNoWindow; }
    friend bool operator==(const KeyTarget&, const KeyTarget&) = default;
};

// One entry of a copy-data message's optional segment map: a segment's mode (its QR mode indicator), its
// byte range [begin, end) within the message's bytes, and its ECI assignment number (-1 for none).
struct CopyDataSegment {
    std::uint32_t mode = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::int32_t eci = -1;
    friend bool operator==(const CopyDataSegment&, const CopyDataSegment&) = default;
};

// How typing a text ended.
enum class TypeOutcome {
    Typed,      // every character went out
    TargetLost, // the keys would have reached another window (a focused target's top-level window no
                // longer holds the focus), or the target disappeared part way: typing stopped there (before
                // the first key, when the focus had already gone), the rest was dropped
    NoWindow,   // the target did not exist when typing began: nothing typed
    NoDisplay,  // no window system to talk to (or it went away while typing)
};

struct TypeResult {
    TypeOutcome outcome = TypeOutcome::Typed;
    // The characters sent before typing stopped (all of them when Typed). After TargetLost, the last few
    // of these may have reached the other window: at most WindowSystem::kFocusCheckKeys key presses.
    std::size_t typed = 0;

    explicit operator bool() const { return outcome == TypeOutcome::Typed; }
    friend bool operator==(const TypeResult&, const TypeResult&) = default;
};

enum class SendResult {
    Delivered, // the receiver answered
    NoWindow,  // no such window (it never existed or has gone)
    TimedOut,  // no answer within the time-out
    Refused,   // the receiver refused the message (too large)
    NoDisplay, // no window system to talk to
};

class WindowSystem {
public:
    // The largest copy-data message a receiver accepts.
    static constexpr std::size_t kMaxCopyDataBytes = 64 * 1024;
    // Typing confirms, with a round trip to the window system, that its keys still reach the target at
    // least once every this many key presses (and before the first key, and after every pause).
    static constexpr std::size_t kFocusCheckKeys = 8;

    virtual ~WindowSystem() = default;

    // The window the user works in; kNoWindow when there is none.
    virtual WindowId foregroundWindow() = 0;

    // The top-level window whose title equals `title`, ignoring the case of the ASCII letters; kNoWindow
    // when no window has that title.
    virtual WindowId findTopLevelWindow(std::string_view title) = 0;

    // Where key input for `window` goes: the keyboard focus when it lies inside `window` (focused), else
    // `window` itself (not focused). Empty for kNoWindow or a window that does not exist.
    virtual KeyTarget focusedControl(WindowId window) = 0;

    // Types the characters, in order, into the target: each is a Unicode code point; U+0009 presses Tab
    // and U+000D presses Return. Modifier keys the user still holds do not change what is typed.
    // A focused target is typed into only while the keyboard focus stays inside its top-level window (the
    // application may move it between its own controls) and the target exists; a target that is not
    // focused gets key events addressed to it while it exists. When that changes part way, typing stops
    // at once and the rest is dropped (TargetLost); a focused target that has lost the focus before the
    // first key gets nothing (TargetLost, 0 typed).
    virtual TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) = 0;

    // Sends `bytes` (at most kMaxCopyDataBytes) to `window` in one copy-data message and waits for the
    // receiver's answer, at most `timeout`. `segments` describes the bytes for display (Kodeon's own
    // results carry it; other senders may leave it out).
    virtual SendResult sendCopyData(WindowId window, std::string_view bytes,
                                    std::chrono::milliseconds timeout,
                                    std::span<const CopyDataSegment> segments = {}) = 0;
};

} // namespace kodeon
