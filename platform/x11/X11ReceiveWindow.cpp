#include "platform/x11/X11ReceiveWindow.h"

#include <cstdlib>
#include <poll.h>

namespace kodeon {

X11ReceiveWindow::X11ReceiveWindow(const std::string& title, X11CopyDataReceiver::Handler handler,
                                   const std::string& display)
    : connection_(display), receiver_(std::move(handler), display) {
    if (!connection_.ok()) {
        return;
    }
    xcb_connection_t* c = connection_.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0, 200, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_.atom("_NET_WM_NAME"),
                        connection_.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                        title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(c, window_);
    connection_.sync();
}

bool X11ReceiveWindow::ok() {
    return connection_.ok() && receiver_.ok() && window_ != XCB_WINDOW_NONE;
}

bool X11ReceiveWindow::processEvents(std::chrono::milliseconds timeout) {
    xcb_connection_t* c = connection_.get();
    if (!connection_.ok()) {
        return false;
    }
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            receiver_.handleEvent(event);
            std::free(event);
        }
        if (!connection_.ok()) {
            return false;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (::poll(&fd, 1, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count())) <= 0) {
            return connection_.ok();
        }
    }
}

} // namespace kodeon
