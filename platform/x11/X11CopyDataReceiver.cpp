/*
 * Receives copy-data messages whose ClientMessage event carries only numbers, while the contents
 * lie in a property on the sender's window. handleEvent fetches and decodes the contents, records
 * a ticket in pending_ and calls the handler. The sender gets its answer later, when answer is
 * called with that ticket or abortPending gives up on what is left, as the destructor does. lock_
 * guards the connection, the tickets and the pending list, but is not held while the handler runs.
 */
#include "platform/x11/X11CopyDataReceiver.h"

#include "platform/CopyDataFormat.h"
#include "platform/x11/X11CopyData.h"

#include <cstring>

namespace kodeon {

X11CopyDataReceiver::X11CopyDataReceiver(Handler handler, const std::string& display)
    : handler_(std::move(handler)), connection_(display) {
    if (connection_.ok()) {
        messageAtom_ = connection_.atom(X11CopyData::kMessageAtom);
        answerAtom_ = connection_.atom(X11CopyData::kAnswerAtom);
    }
}

X11CopyDataReceiver::~X11CopyDataReceiver() {
    abortPending();
}

bool X11CopyDataReceiver::ok() {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_.ok() && messageAtom_ != XCB_ATOM_NONE;
}

// True means the event belongs to this protocol, even when it is dropped or refused; false leaves
// it to the caller's other handling.
bool X11CopyDataReceiver::handleEvent(const void* xcbGenericEvent) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(xcbGenericEvent);
    // The top bit marks events made with SendEvent, as these are, and is masked off: 0xA1 becomes
    // 0x21, which is XCB_CLIENT_MESSAGE.
    if (generic == nullptr || (generic->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const auto* event = static_cast<const xcb_client_message_event_t*>(xcbGenericEvent);
    Message message;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (messageAtom_ == XCB_ATOM_NONE || event->type != messageAtom_) {
            return false;
        }
        if (event->format != 32 || !connection_.ok()) {
            return true;
        }
        const std::uint32_t serial = event->data.data32[0];
        const xcb_window_t sender = event->data.data32[1];
        const xcb_atom_t property = event->data.data32[2];
        const std::uint32_t size = event->data.data32[3];
        // The announced size is checked before anything is fetched, so it also bounds the property
        // read below.
        if (size > WindowSystem::kMaxCopyDataBytes) {
            sendAnswer(sender, event->window, serial, X11CopyData::kRefused);
            return true;
        }
        const auto content = connection_.getProperty(
            sender, property, static_cast<std::uint32_t>(CopyDataFormat::maxPropertyBytes(size)));
        if (!content) {
            return true; // gone, or a late message whose sender has given up
        }
        std::optional<CopyDataFormat::Message> decoded;
        if (content->type == messageAtom_ && content->format == 8) {
            decoded = CopyDataFormat::decode(content->bytes, size);
            // Serials 3 and 11 share slot 3 of 8. If the property already holds 11 when the event
            // for 3 is handled, it is left in place for the event that belongs to it.
            if (decoded && decoded->serial != serial) {
                return true; // the property already holds a later message
            }
        }
        if (!decoded) {
            sendAnswer(sender, event->window, serial, X11CopyData::kRefused);
            return true;
        }
        // Deleted only now, after the contents are decoded and the serial matches, which is why
        // getProperty was not asked to remove it.
        xcb_delete_property(connection_.get(), sender, property);
        xcb_flush(connection_.get());
        message.ticket = nextTicket_++;
        // When the counter wraps it goes on at 1, so 0 is not given out as a ticket then.
        if (nextTicket_ == 0) {
            nextTicket_ = 1;
        }
        message.window = event->window;
        message.sender = sender;
        message.dwData = event->data.data32[4];
        message.bytes = std::move(decoded->bytes);
        message.segments = std::move(decoded->segments);
        // Recorded before the handler runs, so that the handler can already answer the ticket.
        pending_.push_back({message.ticket, sender, event->window, serial});
    }
    // Called after the lock is released: answer takes the same non-recursive mutex, and a handler
    // that answers at once would otherwise deadlock.
    if (handler_) {
        handler_(message);
    }
    return true;
}

// The entry is erased once answered, so a second call with the same ticket, or one after
// abortPending, sends nothing.
void X11CopyDataReceiver::answer(std::uint32_t ticket) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->ticket == ticket) {
            sendAnswer(it->sender, it->window, it->serial, X11CopyData::kAccepted);
            pending_.erase(it);
            return;
        }
    }
}

void X11CopyDataReceiver::abortPending() {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Pending& p : pending_) {
        sendAnswer(p.sender, p.window, p.serial, X11CopyData::kAborted);
    }
    pending_.clear();
}

std::size_t X11CopyDataReceiver::pendingCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pending_.size();
}

void X11CopyDataReceiver::sendAnswer(xcb_window_t sender, xcb_window_t window, std::uint32_t serial,
                                     std::uint32_t status) {
    if (!connection_.ok()) {
        return;
    }
    xcb_client_message_event_t answer;
    // xcb_send_event sends the event as 32 raw bytes, so the fields not set below must be zero
    // rather than stack contents.
    std::memset(&answer, 0, sizeof answer);
    answer.response_type = XCB_CLIENT_MESSAGE;
    answer.format = 32;
    answer.window = sender;
    answer.type = answerAtom_;
    answer.data.data32[0] = serial;
    answer.data.data32[1] = window;
    answer.data.data32[2] = status;
    // No event mask: the event goes to the client that created the sender's window.
    xcb_send_event(connection_.get(), 0, sender, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&answer));
    xcb_flush(connection_.get());
}

} // namespace kodeon
