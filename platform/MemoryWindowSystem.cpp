/*
 * Simulates a window system in memory: windows, foreground and focus are plain records, and typed
 * characters and sent messages are logged for later reading. One mutex guards all of this state.
 * The public methods take it, while find, inside, topLevelOf and reaches expect it to be held
 * already. Removed windows stay in the list marked dead, and callbacks run with the mutex released
 * so that they may call back in.
 */
#include "platform/MemoryWindowSystem.h"

#include "platform/WindowTitle.h"

namespace kodeon {

WindowId MemoryWindowSystem::addWindow(std::string title) {
    std::lock_guard<std::mutex> guard(lock_);
    // Entries are not erased on removal, so an id is not reused: after windows 1 and 2, the next
    // is 3 even if 2 was removed.
    const WindowId id = static_cast<WindowId>(windows_.size() + 1);
    windows_.push_back({id, kNoWindow, std::move(title), true, {}});
    return id;
}

WindowId MemoryWindowSystem::addChild(WindowId parent) {
    std::lock_guard<std::mutex> guard(lock_);
    const WindowId id = static_cast<WindowId>(windows_.size() + 1);
    windows_.push_back({id, parent, {}, true, {}});
    return id;
}

void MemoryWindowSystem::removeWindow(WindowId window) {
    std::lock_guard<std::mutex> guard(lock_);
    for (Window& w : windows_) {
        // The parent walk ignores the alive flag, so descendants are still found after their
        // parent was marked dead earlier in this loop.
        if (w.id == window || inside(w.id, window)) {
            w.alive = false;
        }
    }
}

void MemoryWindowSystem::setForeground(WindowId window) {
    std::lock_guard<std::mutex> guard(lock_);
    foreground_ = window;
}

void MemoryWindowSystem::setFocus(WindowId window) {
    std::lock_guard<std::mutex> guard(lock_);
    focus_ = window;
}

void MemoryWindowSystem::setCopyDataHandler(WindowId window, CopyDataHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    for (Window& w : windows_) {
        if (w.id == window) {
            w.handler = std::move(handler);
        }
    }
}

void MemoryWindowSystem::onCharacter(std::size_t count, std::function<void()> change) {
    std::lock_guard<std::mutex> guard(lock_);
    // The count is an index within a single typeCharacters call: 2 runs the change before the
    // third character. If the text is too short to reach it, the change stays armed for a later
    // call.
    changeAt_ = count;
    change_ = std::move(change);
}

std::vector<MemoryWindowSystem::Typed> MemoryWindowSystem::typed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return typed_;
}

std::vector<MemoryWindowSystem::Sent> MemoryWindowSystem::sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}

std::u32string MemoryWindowSystem::typedInto(WindowId window) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::u32string all;
    for (const Typed& t : typed_) {
        if (t.target.window == window) {
            all += t.characters;
        }
    }
    return all;
}

const MemoryWindowSystem::Window* MemoryWindowSystem::find(WindowId id) const {
    for (const Window& w : windows_) {
        if (w.id == id && w.alive) {
            return &w;
        }
    }
    return nullptr;
}

// A window counts as inside itself. Dead windows are walked through as well, which removeWindow
// relies on.
bool MemoryWindowSystem::inside(WindowId child, WindowId ancestor) const {
    for (WindowId at = child; at != kNoWindow;) {
        if (at == ancestor) {
            return true;
        }
        WindowId parent = kNoWindow;
        for (const Window& w : windows_) {
            if (w.id == at) {
                parent = w.parent;
            }
        }
        at = parent;
    }
    return false;
}

WindowId MemoryWindowSystem::foregroundWindow() {
    std::lock_guard<std::mutex> guard(lock_);
    return find(foreground_) != nullptr ? foreground_ : kNoWindow;
}

WindowId MemoryWindowSystem::findTopLevelWindow(std::string_view title) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Window& w : windows_) {
        // With equal titles the window added first wins.
        if (w.alive && w.parent == kNoWindow && WindowTitle::sameTitle(w.title, title)) {
            return w.id;
        }
    }
    return kNoWindow;
}

KeyTarget MemoryWindowSystem::focusedControl(WindowId window) {
    std::lock_guard<std::mutex> guard(lock_);
    if (find(window) == nullptr) {
        return {};
    }
    if (find(focus_) != nullptr && inside(focus_, window)) {
        return {focus_, true};
    }
    // Focus lies elsewhere or its window is dead, so the window itself becomes the target, marked
    // as not focused.
    return {window, false};
}

WindowId MemoryWindowSystem::topLevelOf(WindowId window) const {
    for (;;) {
        const Window* w = find(window);
        if (w == nullptr || w->parent == kNoWindow) {
            // A dead window anywhere on the way up gives kNoWindow, because find returns live
            // windows only.
            return w != nullptr ? window : kNoWindow;
        }
        window = w->parent;
    }
}

bool MemoryWindowSystem::reaches(const KeyTarget& target) const {
    if (find(target.window) == nullptr) {
        return false;
    }
    // An unfocused target only has to be alive. A focused one also needs the focus within the same
    // top-level window, though not on the same control.
    return !target.focused || (find(focus_) != nullptr && topLevelOf(focus_) == topLevelOf(target.window));
}

TypeResult MemoryWindowSystem::typeCharacters(const KeyTarget& target, std::u32string_view characters) {
    std::unique_lock<std::mutex> guard(lock_);
    if (find(target.window) == nullptr) {
        return {TypeOutcome::NoWindow, 0};
    }
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (change_ && changeAt_ == i) {
            // Taking the change out first makes it run once and lets it register a successor. The
            // mutex is not recursive, so a change that calls setFocus or removeWindow would
            // deadlock without the unlock.
            const std::function<void()> change = std::move(change_);
            change_ = nullptr;
            guard.unlock();
            change();
            guard.lock();
        }
        // Checked for each character, since the change may have moved the focus or removed the
        // window. The returned count is the number of characters already logged.
        if (!reaches(target)) {
            return {TypeOutcome::TargetLost, i};
        }
        // Consecutive characters for an equal target share one entry, even across calls.
        if (typed_.empty() || !(typed_.back().target == target)) {
            typed_.push_back({target, {}});
        }
        typed_.back().characters += characters[i];
    }
    // For empty text the loop checks nothing, so a lost focus is reported here with a count of 0.
    if (!reaches(target)) {
        return {TypeOutcome::TargetLost, characters.size()};
    }
    return {TypeOutcome::Typed, characters.size()};
}

SendResult MemoryWindowSystem::sendCopyData(WindowId window, std::string_view bytes,
                                            std::chrono::milliseconds,
                                            std::span<const CopyDataSegment> segments) {
    CopyDataHandler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const Window* w = find(window);
        if (w == nullptr) {
            return SendResult::NoWindow;
        }
        if (bytes.size() > kMaxCopyDataBytes) {
            return SendResult::Refused;
        }
        // Logged before the handler runs, so sent() also lists messages that end as TimedOut, but
        // not refused ones.
        sent_.push_back({window, std::string(bytes), {segments.begin(), segments.end()}});
        // A copy stays callable even if the window's handler is replaced once the lock is
        // released.
        handler = w->handler;
    }
    // The handler runs without the lock, as a receiver on another thread would.
    return handler && handler(bytes) ? SendResult::Delivered : SendResult::TimedOut;
}

} // namespace kodeon
