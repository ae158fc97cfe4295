#include "platform/x11/X11WindowSystem.h"

#include "platform/CopyDataFormat.h"
#include "platform/WindowTitle.h"
#include "platform/x11/X11CopyData.h"
#include "platform/x11/X11KeyFocus.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace kodeon {

namespace {
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

std::vector<xcb_window_t> windowList(const X11Connection::Property& p) {
    std::vector<xcb_window_t> out(p.bytes.size() / 4);
    std::memcpy(out.data(), p.bytes.data(), out.size() * 4);
    return out;
}
} // namespace

X11WindowSystem::X11WindowSystem(std::string display)
    : display_(std::move(display)), restorer_([this] { restoreWhenIdle(); }) {}

X11WindowSystem::~X11WindowSystem() {
    {
        std::lock_guard<std::mutex> guard(restorerLock_);
        stopping_ = true;
    }
    restorerWake_.notify_all();
    restorer_.join();
    std::lock_guard<std::mutex> guard(keys_.lock);
    keyboard_.reset();
}

void X11WindowSystem::restoreWhenIdle() {
    std::unique_lock<std::mutex> guard(restorerLock_);
    while (!stopping_) {
        restorerWake_.wait_for(guard, std::chrono::milliseconds(250));
        if (stopping_) {
            break;
        }
        guard.unlock();
        {
            std::lock_guard<std::mutex> keys(keys_.lock);
            if (keyboard_ != nullptr) {
                keyboard_->restoreIfIdle();
            }
        }
        guard.lock();
    }
}

X11Connection* X11WindowSystem::connect(Link& link) {
    if (link.connection != nullptr && link.connection->ok()) {
        return link.connection.get();
    }
    const auto now = std::chrono::steady_clock::now();
    if (link.connection != nullptr && now - link.lastAttempt < std::chrono::seconds(1)) {
        return nullptr;
    }
    link.lastAttempt = now;
    if (&link == &query_) {
        senderWindow_ = XCB_WINDOW_NONE;
    } else {
        keyboard_.reset(); // its bindings went with the old connection
    }
    link.connection = std::make_unique<X11Connection>(display_);
    return link.connection->ok() ? link.connection.get() : nullptr;
}

bool X11WindowSystem::available() {
    std::lock_guard<std::mutex> guard(query_.lock);
    return connect(query_) != nullptr;
}

WindowId X11WindowSystem::foregroundWindow() {
    std::lock_guard<std::mutex> guard(query_.lock);
    X11Connection* x = connect(query_);
    if (x == nullptr) {
        return kNoWindow;
    }
    if (const auto active = X11KeyFocus::activeWindow(*x)) {
        return *active != XCB_WINDOW_NONE && x->exists(*active) ? *active : kNoWindow;
    }
    const xcb_window_t at = X11KeyFocus::keyWindow(*x);
    return at != XCB_WINDOW_NONE ? x->topLevelOf(at) : kNoWindow;
}

WindowId X11WindowSystem::findTopLevelWindow(std::string_view title) {
    std::lock_guard<std::mutex> guard(query_.lock);
    X11Connection* x = connect(query_);
    if (x == nullptr) {
        return kNoWindow;
    }
    std::vector<xcb_window_t> candidates;
    if (auto list = x->getProperty(x->root(), x->atom("_NET_CLIENT_LIST"), 1 << 20);
        list && list->format == 32 && !list->bytes.empty()) {
        candidates = windowList(*list);
    } else {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x->get(), xcb_query_tree(x->get(), x->root()), nullptr));
        if (tree != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            candidates.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    for (xcb_window_t w : candidates) {
        if (const auto name = x->title(w); name && WindowTitle::sameTitle(*name, title)) {
            return w;
        }
    }
    return kNoWindow;
}

KeyTarget X11WindowSystem::focusedControl(WindowId window) {
    std::lock_guard<std::mutex> guard(query_.lock);
    X11Connection* x = connect(query_);
    if (x == nullptr || window == kNoWindow || !x->exists(window)) {
        return {};
    }
    const xcb_window_t at = X11KeyFocus::keyWindow(*x);
    if (at != XCB_WINDOW_NONE && x->inside(at, window)) {
        return {at, true};
    }
    return {window, false};
}

TypeResult X11WindowSystem::typeCharacters(const KeyTarget& target, std::u32string_view characters) {
    std::lock_guard<std::mutex> guard(keys_.lock);
    X11Connection* x = connect(keys_);
    if (x == nullptr) {
        return {TypeOutcome::NoDisplay, 0};
    }
    if (keyboard_ == nullptr) {
        keyboard_ = std::make_unique<X11Keyboard>(*x);
    }
    return keyboard_->type(target, characters);
}

SendResult X11WindowSystem::sendCopyData(WindowId window, std::string_view bytes,
                                         std::chrono::milliseconds timeout,
                                         std::span<const CopyDataSegment> segments) {
    if (bytes.size() > kMaxCopyDataBytes) {
        return SendResult::Refused;
    }
    std::lock_guard<std::mutex> guard(query_.lock);
    X11Connection* x = connect(query_);
    if (x == nullptr) {
        return SendResult::NoDisplay;
    }
    if (window == kNoWindow) {
        return SendResult::NoWindow;
    }
    xcb_connection_t* c = x->get();
    if (senderWindow_ == XCB_WINDOW_NONE) {
        const xcb_window_t id = xcb_generate_id(c);
        if (!x->check(xcb_create_window_checked(c, 0, id, x->root(), -1, -1, 1, 1, 0,
                                                XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                                                nullptr))) {
            return x->ok() ? SendResult::NoWindow : SendResult::NoDisplay;
        }
        senderWindow_ = id;
    }
    const xcb_atom_t messageAtom = x->atom(X11CopyData::kMessageAtom);
    const xcb_atom_t answerAtom = x->atom(X11CopyData::kAnswerAtom);
    const std::uint32_t serial = ++serial_;
    const xcb_atom_t property = x->atom(X11CopyData::propertyName(serial));
    const std::string content = CopyDataFormat::encode(serial, bytes, segments);

    // Answers to earlier messages that came too late are dropped first.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) {
        std::free(stale);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, senderWindow_, property, messageAtom, 8,
                        static_cast<std::uint32_t>(content.size()), content.data());
    // Told when the receiver goes away while we wait.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = messageAtom;
    message.data.data32[0] = serial;
    message.data.data32[1] = senderWindow_;
    message.data.data32[2] = property;
    message.data.data32[3] = static_cast<std::uint32_t>(bytes.size());
    message.data.data32[4] = 0; // dwData
    const bool sent = x->check(xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                      reinterpret_cast<const char*>(&message)));
    const auto finish = [&](SendResult result) {
        // A late receiver finds nothing, so it never reads the next text in this property.
        // The round trip makes sure the server has deleted it before this send returns.
        xcb_delete_property(c, senderWindow_, property);
        x->sync();
        return x->ok() ? result : SendResult::NoDisplay;
    };
    if (!sent) {
        return finish(SendResult::NoWindow);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const std::uint8_t type = event->response_type & 0x7F;
            std::optional<SendResult> result;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (answer->type == answerAtom && answer->format == 32 && answer->data.data32[0] == serial) {
                    result = answer->data.data32[2] == X11CopyData::kRefused ? SendResult::Refused
                                                                             : SendResult::Delivered;
                }
            } else if (type == XCB_DESTROY_NOTIFY &&
                       reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window) {
                result = SendResult::NoWindow;
            }
            std::free(event);
            if (result) {
                return finish(*result);
            }
        }
        if (!x->ok()) {
            return SendResult::NoDisplay;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return finish(SendResult::TimedOut);
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

} // namespace kodeon
