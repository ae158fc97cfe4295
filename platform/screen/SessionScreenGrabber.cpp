/*
 * Chooses the portal or the X11 grabber from environment variables and forwards each grab to it.
 * The default constructor runs backendFor on the process environment, then delegates to the
 * constructor that creates the grabber; a caller that passes a Backend bypasses the environment.
 */
#include "platform/screen/SessionScreenGrabber.h"

#include "platform/screen/PortalScreenGrabber.h"
#include "platform/screen/X11ScreenGrabber.h"

#include <cstdlib>
#include <cstring>

namespace kodeon {

SessionScreenGrabber::Backend
SessionScreenGrabber::backendFor(const std::function<const char*(const char*)>& getenv) {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* session = getenv("XDG_SESSION_TYPE");
    // An empty WAYLAND_DISPLAY counts as unset; XDG_SESSION_TYPE then decides.
    if ((wayland != nullptr && wayland[0] != '\0') ||
        (session != nullptr && std::strcmp(session, "wayland") == 0)) {
        return Backend::Portal;
    }
    return Backend::X11;
}

SessionScreenGrabber::SessionScreenGrabber()
    : SessionScreenGrabber(backendFor([](const char* name) { return std::getenv(name); })) {}

SessionScreenGrabber::SessionScreenGrabber(Backend backend) : backend_(backend) {
    if (backend == Backend::Portal) {
        grabber_ = std::make_unique<PortalScreenGrabber>();
    } else {
        grabber_ = std::make_unique<X11ScreenGrabber>();
    }
}

SessionScreenGrabber::~SessionScreenGrabber() = default;

bool SessionScreenGrabber::grab(PictureSink& sink, std::string& error) {
    return grabber_->grab(sink, error);
}

} // namespace kodeon
