/*
 * Types decoded texts into other windows through a queue and one worker thread, or sends them as a
 * message directly on the caller's thread. The typing calls look up receiver and target first,
 * turn the text into key characters and hand both to enqueue(); run() takes the jobs in order and
 * type() looks the target up again before typing. lock_ guards the queue and its two flags, while
 * changed_ wakes both the worker and waitUntilIdle(). Caught exceptions end in note(), and a text
 * cut short also reaches the listener through stopped().
 */
#include "delivery/WindowDelivery.h"

#include "delivery/TextConverter.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <vector>

namespace kodeon {

// worker_ is declared last in the class, so the queue, locks and flags that run() uses are
// constructed before the thread starts.
WindowDelivery::WindowDelivery(WindowSystem& windows, const ScanSettings& settings, std::ostream& diagnostics)
    : windows_(windows), settings_(settings), diagnostics_(diagnostics), worker_([this] { run(); }) {}

WindowDelivery::~WindowDelivery() {
    {
        // Set under lock_, so the worker cannot test its wait condition, miss the change and sleep
        // through the notification. A job being typed has already left queue_, so clear() does not
        // touch it and join() waits for it.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    worker_.join();
}

// Works on code points, so one element is one character whatever the source character set. For
// example, "A\nB" with CONF_DATAMODE_ENTER becomes "A B\r".
std::u32string WindowDelivery::keyCharacters(const DecodedText& text, int dataMode) {
    std::u32string out;
    for (char32_t c : TextConverter::codePoints(TextConverter::toUtf8(text))) {
        if (c == U'\n') {
            out += U' ';
        } else if (c == U'\t' || c == U'\r' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))) {
            out += c;
        }
    }
    if (dataMode == CONF_DATAMODE_TAB) {
        out += U'\t';
    } else if (dataMode == CONF_DATAMODE_ENTER) {
        out += U'\r';
    }
    return out;
}

WindowId WindowDelivery::findReceiveWindow() {
    if (settings_.getReceiveMode() == CONF_RECEIVEMODE_APP) {
        return windows_.findTopLevelWindow(settings_.getReceiveAppName());
    }
    return windows_.foregroundWindow();
}

void WindowDelivery::sendByKeys(DecodedText text) noexcept {
    try {
        const int dataMode = settings_.getDataMode();
        const WindowId receiver = findReceiveWindow();
        const KeyTarget target = windows_.focusedControl(receiver);
        // A text without a target is dropped silently, with neither a note nor a listener call.
        if (!target) {
            return;
        }
        enqueue(receiver, target, keyCharacters(text, dataMode));
    } catch (const std::exception& e) {
        note(std::string("kodeon: typing the result failed: ") + e.what());
    } catch (...) {
        note("kodeon: typing the result failed");
    }
}

void WindowDelivery::sendByMessage(DecodedText text) noexcept {
    try {
        const WindowId window = findReceiveWindow();
        if (window == kNoWindow) {
            return;
        }
        const std::string bytes = text.withTrailingNuls();
        std::vector<CopyDataSegment> segments;
        for (const TextSegment& s : text.segments()) {
            segments.push_back({static_cast<std::uint32_t>(s.mode), static_cast<std::uint32_t>(s.begin),
                                static_cast<std::uint32_t>(s.end), s.eci});
        }
        switch (windows_.sendCopyData(window, bytes, kMessageTimeout, segments)) {
        case SendResult::TimedOut:
            note("kodeon: the receiving window did not answer the message within " +
                 std::to_string(kMessageTimeout.count()) + " ms");
            break;
        case SendResult::Refused:
            note("kodeon: the receiving window refused the message");
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        note(std::string("kodeon: sending the result failed: ") + e.what());
    } catch (...) {
        note("kodeon: sending the result failed");
    }
}

void WindowDelivery::sendManually(const DecodedText& last) noexcept {
    try {
        if (last.empty()) {
            return;
        }
        const WindowId receiver = windows_.foregroundWindow();
        const KeyTarget target = windows_.focusedControl(receiver);
        if (!target) {
            return;
        }
        enqueue(receiver, target, keyCharacters(last, CONF_DATAMODE_DEF));
    } catch (const std::exception& e) {
        note(std::string("kodeon: typing the last result failed: ") + e.what());
    } catch (...) {
        note("kodeon: typing the last result failed");
    }
}

// copyLastText() runs before the other overload enters its own try block, so what it throws has to
// be caught here.
void WindowDelivery::sendManually(const CSampleGrabberCB& callback) noexcept {
    try {
        sendManually(callback.copyLastText());
    } catch (...) {
        note("kodeon: typing the last result failed");
    }
}

void WindowDelivery::enqueue(WindowId receiver, KeyTarget target, std::u32string characters) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.size() >= kQueueCapacity) {
            // Dropped below, outside the lock.
            target = {};
        } else {
            queue_.push_back({receiver, target, std::move(characters)});
        }
    }
    // The cleared target marks a full queue. The note is written after lock_ is released, so a
    // slow stream holds up neither the worker nor other callers. The text being typed does not
    // count: 32 can wait behind it.
    if (!target) {
        note("kodeon: " + std::to_string(kQueueCapacity) +
             " texts are still waiting to be typed; the newest is dropped");
        return;
    }
    changed_.notify_all();
}

void WindowDelivery::waitUntilIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

void WindowDelivery::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !queue_.empty() || stopping_; });
        if (stopping_) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so waitUntilIdle() cannot see an empty queue and an
        // idle worker while a text is still in hand. Typing then runs unlocked, which lets
        // enqueue() go on meanwhile.
        busy_ = true;
        guard.unlock();
        try {
            type(job);
        } catch (const std::exception& e) {
            note(std::string("kodeon: typing the result failed: ") + e.what());
        } catch (...) {
            note("kodeon: typing the result failed");
        }
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void WindowDelivery::type(const Job& job) {
    const std::size_t total = job.characters.size();
    // The target as it is now: the receiving window must still be there, and still hold the focus when it
    // held it as the text was accepted (its focused control may have moved, after a Tab for one).
    const KeyTarget now = windows_.focusedControl(job.receiver);
    if (!now) {
        stopped({TypeOutcome::NoWindow, 0, total});
        return;
    }
    if (job.target.focused && !now.focused) {
        stopped({TypeOutcome::TargetLost, 0, total});
        return;
    }
    if (const TypeResult result = windows_.typeCharacters(now, job.characters); !result) {
        stopped({result.outcome, result.typed, total});
    }
}

void WindowDelivery::setStopListener(StopListener listener) {
    std::lock_guard<std::mutex> guard(listenerLock_);
    listener_ = std::move(listener);
}

std::string WindowDelivery::stopNote(const TypingStopped& stopped) {
    // Clamping keeps the unsigned subtraction from wrapping if typed exceeds total. With 4 of 10
    // typed, the line says "6 of 10 characters were not typed".
    const std::string counts = std::to_string(stopped.total - std::min(stopped.typed, stopped.total)) +
                               " of " + std::to_string(stopped.total) + " characters were not typed";
    switch (stopped.outcome) {
    case TypeOutcome::TargetLost:
        return "kodeon: typing stopped: the receiving window lost the keyboard focus or closed; " + counts;
    case TypeOutcome::NoWindow:
        return "kodeon: typing stopped: the receiving window has gone; " + counts;
    case TypeOutcome::NoDisplay:
        return "kodeon: typing stopped: the display cannot be reached; " + counts;
    case TypeOutcome::Typed:
        break;
    }
    return "kodeon: typing stopped; " + counts;
}

void WindowDelivery::stopped(const TypingStopped& stopped) {
    note(stopNote(stopped));
    // The lock is held through the call, so the listener must not call setStopListener() itself.
    // An exception from it is caught in run().
    std::lock_guard<std::mutex> guard(listenerLock_);
    if (listener_) {
        listener_(stopped);
    }
}

void WindowDelivery::note(const std::string& line) {
    // Called from the delivery thread and from callers' threads; the lock keeps each line whole.
    std::lock_guard<std::mutex> guard(noteLock_);
    diagnostics_ << line << '\n';
    diagnostics_.flush();
}

} // namespace kodeon
