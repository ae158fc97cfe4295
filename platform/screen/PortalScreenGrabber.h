#pragma once
// The screen through the desktop's Screenshot portal (org.freedesktop.portal.Screenshot on the session bus),
// the way to the screen in a Wayland session, where the X server (XWayland) holds only X11 programs' windows.
// A grab asks for the whole screen without the portal's interactive choice; the desktop asks the user's
// consent as it sees fit (the first time, or every time) and answers the request's Response signal with the
// picture's file:// URI. GLib's GDBus, no Qt: kodeon-scan uses it too.
//
// The answer is outside input and read with care: only a file:// URI of this machine, only a regular file
// (no symbolic link as its last component, no FIFO or device, opened without blocking) of at most
// kMaxFileBytes, decoded by the program's own still decoder (StillImage: PNG, JPEG, BMP, PNM, each within its
// own limits). The file is left where the portal put it (the desktop's own screenshots folder, or its
// temporary one).
//
// Each grab opens its own bus connection and runs its own GLib main context on the calling thread (it waits
// there for the answer, at most Options::answerTimeout); one grab at a time per object.

#include "platform/ScreenGrabber.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kodeon {

class PortalScreenGrabber final : public ScreenGrabber {
public:
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;

    struct Options {
        std::string busAddress; // empty: the session bus
        // How long the user may take to answer the desktop's consent dialog.
        std::chrono::milliseconds answerTimeout{std::chrono::minutes(2)};
    };

    PortalScreenGrabber() = default;
    explicit PortalScreenGrabber(Options options) : options_(std::move(options)) {}

    bool grab(PictureSink& sink, std::string& error) override;

    // The local file a portal's answer names: the path of a file:// URI with no host or "localhost";
    // nothing for any other URI.
    static std::optional<std::string> localPath(const std::string& uri);
    // Reads the picture file at path into the sink, as described above.
    static bool readPicture(const std::string& path, PictureSink& sink, std::string& error);

private:
    Options options_;
};

} // namespace kodeon
