/*
 * Wraps an xcb connection in small blocking calls: a request is sent, its reply awaited, and a
 * failure becomes an empty result. When no connection can be made, connection_ stays null, and the
 * methods that call xcb test for that first. A connection that breaks later keeps its pointer
 * until the destructor, and ok() is what notices it. Titles are read through the atom cache and
 * getProperty, and the ancestry questions climb the window tree with one parent request per step.
 */
#include "platform/x11/X11Connection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace kodeon {

namespace {
// xcb allocates replies with malloc and leaves them to the caller, so they need free rather than
// delete.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Each ISO 8859-1 byte is its own code point, so bytes from 0x80 up become two UTF-8 bytes: 0xE9
// gives 0xC3 0xA9. The unsigned loop variable keeps such bytes from turning negative in the
// comparison and the shift.
std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

// The set is shared by all connections and keyed by the full message, so failures on two different
// displays print two lines.
void X11Connection::reportOnce(const std::string& cause) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(cause).second) {
        std::fprintf(stderr, "kodeon: %s\n", cause.c_str());
    }
}

X11Connection::X11Connection(const std::string& display) {
    const char* env = std::getenv("DISPLAY");
    displayName_ = !display.empty() ? display : (env != nullptr ? env : "");
    if (displayName_.empty()) {
        reportOnce("no X display (DISPLAY is not set): nothing is delivered into other windows");
        return;
    }
    int screenNumber = 0;
    connection_ = xcb_connect(displayName_.c_str(), &screenNumber);
    // xcb_connect does not return null on failure but an object in an error state, which still has
    // to be released with xcb_disconnect.
    if (xcb_connection_has_error(connection_) != 0) {
        reportOnce("cannot connect to the X display " + displayName_ +
                   ": nothing is delivered into other windows");
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The setup lists the screens in order and the number comes from the display name: ":0.1"
    // gives 1, so one step is made. With no such screen root_ becomes XCB_WINDOW_NONE.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

X11Connection::~X11Connection() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

bool X11Connection::ok() {
    if (connection_ == nullptr) {
        return false;
    }
    if (xcb_connection_has_error(connection_) != 0) {
        // The flag spares later calls from building the message and taking the process-wide lock
        // again.
        if (!lostReported_) {
            lostReported_ = true;
            reportOnce("lost the connection to the X display " + displayName_ +
                       ": nothing is delivered into other windows");
        }
        return false;
    }
    return true;
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    for (const auto& [n, a] : atoms_) {
        if (n == name) {
            return a;
        }
    }
    if (connection_ == nullptr) {
        return XCB_ATOM_NONE;
    }
    // The 0 asks the server to create the atom if it does not exist yet. A failure is not cached,
    // so the next call asks again.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    atoms_.emplace_back(std::string(name), reply->atom);
    return reply->atom;
}

std::optional<X11Connection::Property> X11Connection::getProperty(xcb_window_t window, xcb_atom_t property,
                                                                  std::uint32_t maxBytes, bool remove) {
    if (connection_ == nullptr || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    // The length is given in 4-byte units, rounded up: 4096 bytes ask for 1024 units, 5 bytes for
    // 2, so up to 3 bytes more than maxBytes can come back. With `remove` the server deletes the
    // property only if this read reached its end.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, remove ? 1 : 0, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, (maxBytes + 3) / 4),
                               &error));
    std::free(error);
    // A missing property is not an X error: the reply arrives, with type None.
    if (reply == nullptr || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    Property p;
    p.type = reply->type;
    p.format = reply->format;
    p.bytesAfter = reply->bytes_after;
    const int length = xcb_get_property_value_length(reply.get());
    if (length > 0) {
        p.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(length));
    }
    return p;
}

std::optional<std::string> X11Connection::title(xcb_window_t window) {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    constexpr std::uint32_t kMaxTitle = 4096;
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    // A failed atom lookup needs no test of its own. getProperty returns nothing for a None
    // property and never returns one whose type is None, so the code falls through to WM_NAME.
    if (auto p = getProperty(window, netName, kMaxTitle); p && p->type == utf8 && p->format == 8) {
        return p->bytes;
    }
    if (auto p = getProperty(window, XCB_ATOM_WM_NAME, kMaxTitle); p && p->format == 8) {
        return p->type == XCB_ATOM_STRING ? latin1ToUtf8(p->bytes) : p->bytes;
    }
    return std::nullopt;
}

xcb_window_t X11Connection::parent(xcb_window_t window) {
    if (connection_ == nullptr || window == XCB_WINDOW_NONE) {
        return XCB_WINDOW_NONE;
    }
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error));
    std::free(error);
    return reply != nullptr ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
}

// The ancestor test comes before the root test, so every window found below the root counts as
// inside it. The depth limit bounds the number of round trips, as the tree can change between
// them.
bool X11Connection::inside(xcb_window_t window, xcb_window_t ancestor) {
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 64; ++depth) {
        if (window == ancestor) {
            return true;
        }
        if (window == root_) {
            return false;
        }
        window = parent(window);
    }
    return false;
}

// With root, frame, client and child nested in that order, the child climbs to the frame, whose
// parent is the root, and the frame is returned. The root itself gives NONE.
xcb_window_t X11Connection::topLevelOf(xcb_window_t window) {
    for (int depth = 0; window != XCB_WINDOW_NONE && window != root_ && depth < 64; ++depth) {
        const xcb_window_t up = parent(window);
        if (up == root_) {
            return window;
        }
        window = up;
    }
    return XCB_WINDOW_NONE;
}

// The attributes serve only as a probe: the server answers with an error for a window it does not
// know.
bool X11Connection::exists(xcb_window_t window) {
    if (connection_ == nullptr || window == XCB_WINDOW_NONE) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), &error));
    std::free(error);
    return reply != nullptr;
}

// The cookie must come from a _checked request; for others the error arrives as an event instead.
// Blocks until the outcome is known.
bool X11Connection::check(xcb_void_cookie_t cookie) {
    if (connection_ == nullptr) {
        return false;
    }
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    // A null error also comes back when the connection broke, so success needs this second test.
    return xcb_connection_has_error(connection_) == 0;
}

void X11Connection::sync() {
    if (connection_ == nullptr) {
        return;
    }
    // The server handles a client's requests in order, so a reply to this small one shows that the
    // earlier ones are done. The focus itself is thrown away.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace kodeon
