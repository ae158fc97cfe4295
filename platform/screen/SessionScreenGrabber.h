#pragma once
// The screen of the user's session, through the backend that can see it: in a Wayland session
// (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland) the Screenshot portal, since the X server there
// (XWayland) holds only the X11 programs' windows; otherwise the X11 root window of $DISPLAY. The choice is
// made once, from the environment at construction.
//
// Threading and ownership as for the backend it holds (one grab at a time).

#include "platform/ScreenGrabber.h"

#include <functional>
#include <memory>

namespace kodeon {

class SessionScreenGrabber final : public ScreenGrabber {
public:
    enum class Backend { X11, Portal };

    // `getenv` answers a variable's value, or null when it is unset.
    static Backend backendFor(const std::function<const char*(const char*)>& getenv);

    SessionScreenGrabber();
    explicit SessionScreenGrabber(Backend backend);
    ~SessionScreenGrabber() override;

    Backend backend() const { return backend_; }
    bool grab(PictureSink& sink, std::string& error) override;

private:
    Backend backend_;
    std::unique_ptr<ScreenGrabber> grabber_;
};

} // namespace kodeon
