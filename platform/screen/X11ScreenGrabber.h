#pragma once
// The X11 screen: the root window of the display's default screen (all its monitors), read through xcb's
// GetImage in strips of rows, so that no more than a few megabytes of the server's picture are held at once.
// Delivered as RGB (3 channels) whatever the server's pixel format: TrueColor and DirectColor roots of 15 to
// 32 bits per pixel, either byte order.
//
// Windows that are mapped over the root show as they are: a program that wants its own windows left out
// unmaps them before the grab. Each grab opens its own connection and closes it again, so the object may be
// used from any one thread at a time.

#include "platform/ScreenGrabber.h"

#include <string>

namespace kodeon {

class X11ScreenGrabber final : public ScreenGrabber {
public:
    // Rows fetched per GetImage request: at most this many bytes of pixels.
    static constexpr int kStripBytes = 4 << 20;

    // display: the X display to open; empty means $DISPLAY.
    explicit X11ScreenGrabber(std::string display = {}) : display_(std::move(display)) {}

    bool grab(PictureSink& sink, std::string& error) override;

private:
    std::string display_;
};

} // namespace kodeon
