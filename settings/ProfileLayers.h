#pragma once
// The configuration files one program reads, in order: each key is read from the first file that holds
// it, so a key missing from the user's copy comes from the system-wide file, and an administrator's later
// change to that file still applies to every key the user never saved.
//
// A plain value type (a list of paths); reading holds no state, so copies may be read on any thread.
// Converts from one path, for the layouts that read a single file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kodeon {

class ProfileLayers {
public:
    ProfileLayers() = default;
    // One file (none when the path is empty).
    ProfileLayers(std::string path); // NOLINT(google-explicit-constructor): one file is one layer
    ProfileLayers(const char* path) : ProfileLayers(std::string(path != nullptr ? path : "")) {} // NOLINT
    // Files in order of precedence; empty paths are dropped.
    explicit ProfileLayers(std::vector<std::string> paths);

    bool empty() const { return files_.empty(); }
    const std::vector<std::string>& files() const { return files_; }
    // Whether any of the files exists.
    bool anyExists() const;

    // As getPrivateProfileString, key by key over the files: the value of `key` in `section` of the first
    // file that can be read and holds the key; `defaultValue` when none does.
    std::size_t getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          char* buffer, std::size_t size) const;

private:
    std::vector<std::string> files_;
};

} // namespace kodeon
