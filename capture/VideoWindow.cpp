#include "capture/VideoWindow.h"

#include <X11/Xlib.h>

namespace kodeon {

namespace {

// An owner that is gone or not a window is not worth a fatal X error: any error on this connection while
// the child is made is only noted.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

VideoWindow::VideoWindow(std::uintptr_t owner) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    display_ = display;
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes{};
    const Window parent = static_cast<Window>(owner);
    if (XGetWindowAttributes(display, parent, &attributes) != 0) {
        const int screen = DefaultScreen(display);
        const Window child =
            XCreateSimpleWindow(display, parent, 0, 0, attributes.width > 0 ? attributes.width : 1,
                                attributes.height > 0 ? attributes.height : 1, 0, BlackPixel(display, screen),
                                BlackPixel(display, screen));
        XMapWindow(display, child);
        XSync(display, False);
        window_ = child;
    }
    XSetErrorHandler(previous);
}

VideoWindow::~VideoWindow() {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return;
    }
    if (window_ != 0) {
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
        XDestroyWindow(display, static_cast<Window>(window_)); // fails quietly when the owner went first
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
}

void VideoWindow::place(int x, int y, int width, int height) {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr || window_ == 0 || width <= 0 || height <= 0) {
        return;
    }
    XMoveResizeWindow(display, static_cast<Window>(window_), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(display, False);
}

} // namespace kodeon
