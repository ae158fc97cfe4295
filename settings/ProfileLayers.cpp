#include "settings/ProfileLayers.h"

#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kodeon {

namespace {

// What a read returns for a missing key: a value is one line, so it can never be a lone line feed.
constexpr std::string_view kMissing = "\n";

} // namespace

ProfileLayers::ProfileLayers(std::string path) {
    if (!path.empty()) {
        files_.push_back(std::move(path));
    }
}

ProfileLayers::ProfileLayers(std::vector<std::string> paths) : files_(std::move(paths)) {
    std::erase_if(files_, [](const std::string& path) { return path.empty(); });
}

bool ProfileLayers::anyExists() const {
    return std::any_of(files_.begin(), files_.end(),
                       [](const std::string& path) { return pathExists(path); });
}

std::size_t ProfileLayers::getString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue, char* buffer, std::size_t size) const {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size > kMissing.size()) {
        for (std::size_t i = 0; i + 1 < files_.size(); ++i) {
            const std::size_t length =
                getPrivateProfileString(section, key, kMissing, buffer, size, files_[i]);
            if (std::string_view(buffer, length) != kMissing) {
                return length;
            }
        }
    }
    // The last file (or none) answers with the caller's default.
    return getPrivateProfileString(section, key, defaultValue, buffer, size,
                                   files_.empty() ? "" : files_.back());
}

} // namespace kodeon
