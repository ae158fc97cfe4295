#pragma once
// Delivery into other windows: an accepted result typed into the focused control of the receiving window
// (key mode) or sent to it in one copy-data message (message mode), and the manual send that types the
// last result again into the foreground window.
//
// The receiving window is the window titled receiveAppName when receiveMode is CONF_RECEIVEMODE_APP, else
// the foreground window. The receiver, its focused control and the settings are read when the result is
// accepted, on the calling (streaming) thread. Typing then runs on this object's own delivery thread, one
// text after another in order, so the frame path never waits for it; a full queue drops the newest text
// with a note on the diagnostics stream. Message mode is synchronous on the calling thread, bounded by
// kMessageTimeout, so a receiver that never answers (or one that waits for the streaming thread) costs at
// most that long.
//
// What is typed: the text as Unicode characters (TextConverter), never the three trailing NULs; a line
// feed is typed as a space, so that only the configured suffix presses Return; a tab presses Tab, a
// carriage return Return; other control characters have no key and are left out. Then Tab (dataMode
// CONF_DATAMODE_TAB) or Return (CONF_DATAMODE_ENTER); any other dataMode types no suffix.
//
// Keys reach only the receiving window: the window system stops typing at once when the focus leaves the
// receiving window or the target disappears (WindowSystem::typeCharacters), and a text waiting in the
// queue checks its target again when its turn comes: the receiving window must still exist and, when it
// held the focus as the text was accepted, still hold it (its focused control then is the target).
// A text not typed completely is told of in one line on the diagnostics stream and to the stop listener.
//
// Thread-safe. Nothing is thrown from the delivery calls. The destructor finishes the text being typed,
// drops the rest of the queue and joins the delivery thread.

#include "decode/DecodedText.h"
#include "delivery/ResultDelivery.h"
#include "platform/WindowSystem.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

namespace kodeon {

class CSampleGrabberCB;
class ScanSettings;

// A text that was not typed completely: why, and how many of its characters went out.
struct TypingStopped {
    TypeOutcome outcome = TypeOutcome::TargetLost;
    std::size_t typed = 0;
    std::size_t total = 0;
    friend bool operator==(const TypingStopped&, const TypingStopped&) = default;
};

class WindowDelivery : public ResultDelivery {
public:
    using StopListener = std::function<void(const TypingStopped&)>;

    // How long a copy-data send waits for the receiver's answer.
    static constexpr std::chrono::milliseconds kMessageTimeout{2000};
    // Texts waiting to be typed; one more is dropped.
    static constexpr std::size_t kQueueCapacity = 32;

    // Neither `windows` nor `settings` is owned; both must outlive this object. Notes (a dropped text, a
    // receiver that did not answer) go to `diagnostics`, one line each.
    WindowDelivery(WindowSystem& windows, const ScanSettings& settings, std::ostream& diagnostics);
    ~WindowDelivery() override;
    WindowDelivery(const WindowDelivery&) = delete;
    WindowDelivery& operator=(const WindowDelivery&) = delete;

    // Key mode: receiver and focus now, typing on the delivery thread.
    void sendByKeys(DecodedText text) noexcept override;
    // Message mode: the text's reportedLength() bytes (the decoded bytes and three NULs) in one copy-data
    // message to the receiver, dwData 0; returns when the receiver has answered or after kMessageTimeout.
    void sendByMessage(DecodedText text) noexcept override;
    // The manual send: `last` (the last accepted result, copied under the frame callback's lock) typed into
    // the foreground window's focused control, whatever receiveMode says, with no suffix. Nothing happens
    // for an empty text (nothing accepted yet). Returns at once; the typing runs on the delivery thread.
    void sendManually(const DecodedText& last) noexcept;
    // The manual send of the frame callback's last accepted result (command 32778 of the main window).
    void sendManually(const CSampleGrabberCB& callback) noexcept;

    // Told of every text that was not typed completely, on the delivery thread (it must not wait for the
    // thread that sets it); replaces the listener before. Setting another (or an empty one) waits for a
    // call in progress, so what the old listener uses may go once this returns.
    void setStopListener(StopListener listener);

    // The diagnostics line for a text that was not typed completely.
    static std::string stopNote(const TypingStopped& stopped);

    // The receiving window under the current settings (kNoWindow when there is none).
    WindowId findReceiveWindow();

    // Waits until every queued text has been typed (for tests and an orderly exit).
    void waitUntilIdle();

    // The characters typed for `text`, followed by the suffix for `dataMode`.
    static std::u32string keyCharacters(const DecodedText& text, int dataMode);

private:
    struct Job {
        WindowId receiver; // the window the target was found in
        KeyTarget target;
        std::u32string characters;
    };
    void enqueue(WindowId receiver, KeyTarget target, std::u32string characters);
    void run();
    void type(const Job& job);
    void stopped(const TypingStopped& stopped);
    void note(const std::string& line);

    WindowSystem& windows_;
    const ScanSettings& settings_;
    std::ostream& diagnostics_;
    std::mutex noteLock_;
    std::mutex listenerLock_; // held while the listener runs
    StopListener listener_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kodeon
