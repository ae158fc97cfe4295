#include "capture/CaptureSource.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kodeon {

CaptureSource CaptureSource::fromCameraArgument(std::string_view argument) {
    if (argument.empty()) {
        return firstCamera();
    }
    if (std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int index = 0;
        const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), index);
        // An index too large for an int names no device, like any index past the last one.
        return camera(error == std::errc{} && end == argument.data() + argument.size()
                          ? index
                          : std::numeric_limits<int>::max());
    }
    return cameraNamed(std::string(argument));
}

} // namespace kodeon
