#pragma once
// The size a camera is asked for: 640 x 480 (the frame itself, the default), 1280 x 720, 1920 x 1080, or
// the largest size the camera offers at 15 frames per second or more. Whatever the camera gives, the engine
// reads the 640 x 480 frame fitted from it; a larger picture serves the second chance's reading at the
// camera's own resolution. A plain value type; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kodeon {

struct CameraSize {
    int width = 640;
    int height = 480;
    bool largest = false; // "max": width and height are then only the fallback

    // The values, as the settings file and kodeon-scan --camera-size write them.
    static constexpr std::string_view kValues[] = {"640x480", "1280x720", "1920x1080", "max"};
    // The least frame rate a size must have to count as offered for "max".
    static constexpr int kLeastRate = 15;

    static constexpr CameraSize frame() { return {}; }
    static constexpr CameraSize of(int width, int height) { return {width, height, false}; }
    static constexpr CameraSize max() { return {640, 480, true}; }

    // One of kValues, in any case, blanks around it ignored; nothing for anything else.
    static std::optional<CameraSize> parse(std::string_view text);
    // The value's text: "1280x720", "max".
    std::string text() const;
    // "640x480", "1280x720", "1920x1080" or "max", as one line for messages.
    static std::string valueList();

    bool operator==(const CameraSize&) const = default;
};

} // namespace kodeon
