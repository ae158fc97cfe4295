#include "settings/CameraSize.h"

#include <cctype>

namespace kodeon {

namespace {

constexpr CameraSize kSizes[] = {CameraSize::of(640, 480), CameraSize::of(1280, 720),
                                 CameraSize::of(1920, 1080), CameraSize::max()};
static_assert(std::size(kSizes) == std::size(CameraSize::kValues));

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<CameraSize> CameraSize::parse(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
        if (equalsIgnoringCase(text, kValues[i])) {
            return kSizes[i];
        }
    }
    return std::nullopt;
}

std::string CameraSize::text() const {
    return largest ? std::string("max") : std::to_string(width) + "x" + std::to_string(height);
}

std::string CameraSize::valueList() {
    std::string list;
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
        list += i == 0 ? "" : i + 1 == std::size(kValues) ? " or " : ", ";
        list += kValues[i];
    }
    return list;
}

} // namespace kodeon
