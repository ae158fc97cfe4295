#pragma once
// Test helper: a fresh directory under the system's temporary directory for one test, removed with
// everything in it (also when a test made it unreadable).

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

namespace kodeon::test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::random_device seed;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("kodeon-test-" + std::to_string(seed()));
            if (std::filesystem::create_directory(path_)) {
                break;
            }
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    // The directory, with a final '/'.
    std::string directory() const { return path_.string() + "/"; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

    // Writes the file `name` in the directory and returns its path.
    std::string create(std::string_view name, std::string_view bytes) const {
        const std::string path = file(name);
        write(path, bytes);
        return path;
    }
    std::string create(std::string_view name, const std::vector<unsigned char>& bytes) const {
        return create(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    static void write(const std::string& path, std::string_view content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

// Lets writes beyond `bytes` in any file fail, as on a full disk (SIGXFSZ ignored meanwhile), for the
// lifetime of the object; binds the superuser too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace kodeon::test
