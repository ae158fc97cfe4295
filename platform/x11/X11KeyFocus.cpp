/*
 * Resolves the current input focus to one concrete window, walking down from the root by pointer
 * position when the focus names none, and reads the active window from a root property.
 */
#include "platform/x11/X11KeyFocus.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kodeon {

namespace {
// xcb hands over replies allocated with malloc, so they need free, not delete.
template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// The deepest mapped window under the pointer (the root when it is over none).
xcb_window_t underPointer(X11Connection& x) {
    xcb_window_t at = x.root();
    // Each pass costs a round trip and descends one level; the cap bounds the walk.
    for (int depth = 0; depth < 64; ++depth) {
        Reply<xcb_query_pointer_reply_t> p(
            xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), at), nullptr));
        // If a window vanishes between passes, the failed query leaves its id as the result.
        if (p == nullptr || p->child == XCB_WINDOW_NONE) {
            break;
        }
        at = p->child;
    }
    return at;
}
} // namespace

xcb_window_t X11KeyFocus::keyWindow(X11Connection& x) {
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    if (focus == nullptr || focus->focus == XCB_WINDOW_NONE) {
        return XCB_WINDOW_NONE;
    }
    if (focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == x.root()) {
        return underPointer(x);
    }
    return focus->focus;
}

std::optional<xcb_window_t> X11KeyFocus::activeWindow(X11Connection& x) {
    const auto active = x.getProperty(x.root(), x.atom("_NET_ACTIVE_WINDOW"), 4);
    if (!active || active->format != 32 || active->bytes.size() != 4) {
        return std::nullopt;
    }
    // A stored 0 returns XCB_WINDOW_NONE, distinct from nullopt for an absent or malformed
    // property.
    xcb_window_t w = XCB_WINDOW_NONE;
    std::memcpy(&w, active->bytes.data(), 4);
    return w;
}

} // namespace kodeon
