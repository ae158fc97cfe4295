#pragma once
// The whole screen as one picture at its own resolution, for reading the codes a user has on the screen (a
// web page, a video call, a set-up wizard). The desktop's backends (platform/screen) implement it: the X11
// root window, or the desktop's Screenshot portal in a Wayland session.
//
// A grab is an explicit user action: it may wait for the user's consent (the portal asks), so it runs on a
// thread of the caller's own that may block, never on a thread that must stay responsive. One grab at a time
// per object; separate objects may grab on separate threads.

#include "tools/PictureSink.h"

#include <string>

namespace kodeon {

class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // Delivers the screen into `sink` (begin once, then every row from the top). False with a one-line reason
    // in `error` when there is no screen to grab, the user refused, or the picture could not be read; the
    // sink may then have seen part of a picture.
    virtual bool grab(PictureSink& sink, std::string& error) = 0;
};

} // namespace kodeon
