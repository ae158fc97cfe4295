#pragma once
// The receiving end of Kodeon's copy-data message (docs/copy-data.md), fed from any event loop: the loop
// that owns a window hands every event it gets to handleEvent(); a copy-data message addressed to that
// window is read from the sender's property on this object's own X connection, and the handler gets its
// bytes and (when the sender gave one) its segment map with a ticket. The sender waits until the message
// is answered: answer(ticket) right away or later (once the receiver has acted on it, for example when a
// navigation has started), or abortPending() to release every waiting sender at once (before the
// receiver's thread blocks on something the sender's thread must finish, such as pausing capture).
//
// Bad messages never crash: a property larger than announced is cut at the announced size; one that is
// missing (a late message whose sender has given up) or belongs to another serial is ignored; one of the
// wrong type or shorter than announced, and any message announcing more than 64 KiB, is refused (answered
// as refused); one from a window that has gone is ignored.
//
// Threading: handleEvent, answer and abortPending may be called from any thread (one lock); the handler
// runs on the thread that called handleEvent, without the lock held, so it may call answer().

#include "platform/WindowSystem.h"
#include "platform/x11/X11Connection.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kodeon {

class X11CopyDataReceiver {
public:
    struct Message {
        std::uint32_t ticket = 0;
        WindowId window = kNoWindow; // the window it was addressed to
        WindowId sender = kNoWindow;
        std::uint32_t dwData = 0;
        std::string bytes;                     // exactly the announced number of bytes
        std::vector<CopyDataSegment> segments; // empty when the sender gave none
    };
    using Handler = std::function<void(const Message&)>;

    // Opens its own connection to `display` (empty: $DISPLAY); ok() tells whether that worked.
    explicit X11CopyDataReceiver(Handler handler, const std::string& display = {});
    X11CopyDataReceiver(const X11CopyDataReceiver&) = delete;
    X11CopyDataReceiver& operator=(const X11CopyDataReceiver&) = delete;
    // Answers every pending message as aborted.
    ~X11CopyDataReceiver();

    bool ok();

    // One event of any X connection's loop (an xcb_generic_event_t; Qt's native event filter gets them
    // as "xcb_generic_event_t"). True when it was a copy-data message (handled, refused or ignored);
    // false for every other event, which the caller handles as usual.
    bool handleEvent(const void* xcbGenericEvent);

    // Releases the sender of the message with this ticket (status accepted). Unknown or already answered
    // tickets do nothing.
    void answer(std::uint32_t ticket);
    // Answers every message not yet answered (status aborted).
    void abortPending();
    // Messages handed to the handler and not yet answered.
    std::size_t pendingCount() const;

private:
    struct Pending {
        std::uint32_t ticket;
        xcb_window_t sender;
        xcb_window_t window;
        std::uint32_t serial;
    };
    void sendAnswer(xcb_window_t sender, xcb_window_t window, std::uint32_t serial, std::uint32_t status);

    Handler handler_;
    mutable std::mutex lock_;
    X11Connection connection_;
    xcb_atom_t messageAtom_ = XCB_ATOM_NONE;
    xcb_atom_t answerAtom_ = XCB_ATOM_NONE;
    std::uint32_t nextTicket_ = 1;
    std::vector<Pending> pending_;
};

} // namespace kodeon
