#pragma once
// The in-memory window system: windows with titles, a foreground window, a keyboard focus and copy-data
// receivers, all set by the test, and a record of everything typed and sent. Typing follows the rules of
// WindowSystem::typeCharacters, checked before every character; a test changes the windows part way
// through a text with onCharacter(). Thread-safe (one lock).

#include "platform/WindowSystem.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kodeon {

class MemoryWindowSystem : public WindowSystem {
public:
    // A copy-data receiver: gets the bytes, returns true to answer (false: never answers, the sender times
    // out).
    using CopyDataHandler = std::function<bool(std::string_view bytes)>;

    struct Typed {
        KeyTarget target;
        std::u32string characters;
    };
    struct Sent {
        WindowId window;
        std::string bytes;
        std::vector<CopyDataSegment> segments;
    };

    // A top-level window with this title; its id.
    WindowId addWindow(std::string title);
    // A control inside `parent`.
    WindowId addChild(WindowId parent);
    // The window is gone: lookups miss it, typing into it and sending to it fail.
    void removeWindow(WindowId window);
    void setForeground(WindowId window);
    void setFocus(WindowId window);
    void setCopyDataHandler(WindowId window, CopyDataHandler handler);
    // Runs `change` (without the lock, on the typing thread) once `count` characters of a text have been
    // typed, before the next one: what the user or the target itself does part way (the focus moves, the
    // window closes). Once, for the next text that gets that far.
    void onCharacter(std::size_t count, std::function<void()> change);

    std::vector<Typed> typed() const;
    std::vector<Sent> sent() const;
    // Everything typed into `window`, in order.
    std::u32string typedInto(WindowId window) const;

    WindowId foregroundWindow() override;
    WindowId findTopLevelWindow(std::string_view title) override;
    KeyTarget focusedControl(WindowId window) override;
    TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) override;
    SendResult sendCopyData(WindowId window, std::string_view bytes, std::chrono::milliseconds timeout,
                            std::span<const CopyDataSegment> segments = {}) override;

private:
    struct Window {
        WindowId id;
        WindowId parent;
        std::string title;
        bool alive;
        CopyDataHandler handler;
    };
    const Window* find(WindowId id) const;
    bool inside(WindowId child, WindowId ancestor) const;
    WindowId topLevelOf(WindowId window) const;
    // True while keys for `target` reach it (see WindowSystem::typeCharacters).
    bool reaches(const KeyTarget& target) const;

    mutable std::mutex lock_;
    std::vector<Window> windows_;
    WindowId foreground_ = kNoWindow;
    WindowId focus_ = kNoWindow;
    std::vector<Typed> typed_;
    std::vector<Sent> sent_;
    std::size_t changeAt_ = 0;
    std::function<void()> change_;
};

} // namespace kodeon
