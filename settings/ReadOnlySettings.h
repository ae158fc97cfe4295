#pragma once
// Keys of the configuration file that a user may add by hand and that the program only reads: they are
// never written, so a first start still creates the file with the five keys of ScanSettings alone.
//
// Each value is read with its own buffer of kLongValueBuffer bytes (addresses are longer than the 49
// characters ScanSettings reads). A value that does not have the required form, or that fills the whole
// buffer (it may have been cut), counts as unset, so a typing error in the file falls back to the
// built-in behaviour instead of breaking it.
//
// A plain value type: load it once at start-up on the user-interface thread, then copy or read it:
//     ReadOnlySettings keys;
//     keys.load(ScanSettings::instance().sourceFiles());

#include "settings/CameraSize.h"
#include "settings/ProfileLayers.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kodeon {

class ReadOnlySettings {
public:
    // A value is read into this many bytes; one of kLongValueBuffer - 1 characters or more is not used.
    static constexpr std::size_t kLongValueBuffer = 1024;

    // Reads the keys from the configuration files at `path` (section "KodeonConfig.ini"), each key from
    // the first file that holds it, as the other settings are read; a missing file or key leaves the
    // value unset.
    void load(const ProfileLayers& path);

    // "WebServiceHost": the host (and optional port) of the user's own lookup service, which then
    // replaces the built-in one. Set only when it is a bare host name, IPv4 address or bracketed IPv6
    // address with an optional port 1-65535 and nothing else, so that it cannot change the path or query
    // of the addresses built on it. Empty when unset.
    const std::string& webServiceHost() const { return webServiceHost_; }

    // "ProductSiteAddress": the address opened in the external browser. Set only when it is an absolute
    // http or https URL with a host. Empty when unset.
    const std::string& productSiteAddress() const { return productSiteAddress_; }

    // "SecondChance": whether the second-chance reader reads the frames the engine's own path does not
    // read. "off", "no", "false" or "0" (any case, blanks around them ignored) turn it off; anything else,
    // and no key, leave it on.
    bool secondChance() const { return secondChance_; }

    // "RepeatInView": whether a code held in view is delivered again each time its repeat block runs out
    // (every scan-delay frames; every scanned frame with delay 0) instead of once until it has left the
    // view. Only "on", "yes", "true" or "1" (any case, blanks around them ignored) turn it on; anything
    // else, and no key, leave it off.
    bool repeatInView() const { return repeatInView_; }

    // "CopyToClipboard": whether every accepted result is also put on the clipboard as text for people.
    // Only "on", "yes", "true" or "1" (any case, blanks around them ignored) turn it on; anything else, and
    // no key, leave it off.
    bool copyToClipboard() const { return copyToClipboard_; }

    // "CameraSize": what the camera is asked for: "640x480", "1280x720", "1920x1080" or "max" (the largest
    // size it offers at 15 frames per second or more), in any case, blanks around it ignored. Nothing for
    // anything else and no key: the camera is then asked for 640 x 480.
    const std::optional<CameraSize>& cameraSize() const { return cameraSize_; }

    // The forms the keys accept.
    static bool isHostAndPort(std::string_view value);
    static bool isAbsoluteWebUrl(std::string_view value);
    // False for the words that turn a switch off, true for everything else.
    static bool isOnValue(std::string_view value);
    // True for the words that turn a switch on, false for everything else.
    static bool isOnWord(std::string_view value);

private:
    std::string webServiceHost_;
    std::string productSiteAddress_;
    bool secondChance_ = true;
    bool repeatInView_ = false;
    bool copyToClipboard_ = false;
    std::optional<CameraSize> cameraSize_;
};

} // namespace kodeon
