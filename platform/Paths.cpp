/*
 * Works out folders and files from environment variables, the password database and the file
 * system, and reports failure as an empty string or false. The executable's path passes through
 * directoryOf() into isInstalledLocation(), which gives runsInstalled() its answer. The user's
 * configuration folder is built from an absolute base and created on demand, while the system-wide
 * file is only searched for.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kodeon {

namespace {

// Creates the directory and its missing parents (mode 0700, as for per-user configuration).
bool makeDirectories(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    // The search starts at 1 to skip the root's own slash: "/home/u/.config" tries "/home",
    // "/home/u", then the whole path once no slash is left. EEXIST is accepted because parents
    // usually exist already, or another process may create one meanwhile.
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST also comes back when a plain file holds the name, so only this second look proves
    // that a directory is there.
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> scratch(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with `found` left null, hence both tests. pw_dir points into
    // `scratch`, so the return copies it out in time.
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

} // namespace

std::string moduleFileName() {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink() cuts silently and adds no terminator, so only a length below the buffer size
        // proves the path whole: exactly 1024 bytes means another try with 2048.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2); // the path may have been cut: try again with more room
    }
}

std::string directoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool isWritableDirectory(const std::string& directory) {
    struct stat info {};
    return !directory.empty() && ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string userConfigDirectory(std::string_view program) {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        base = config;
    } else {
        base = homeDirectory();
        if (base.empty()) {
            return {};
        }
        if (base.back() != '/') {
            base += '/';
        }
        base += ".config";
    }
    if (base.back() != '/') {
        base += '/';
    }
    std::string directory = base + std::string(program);
    if (!makeDirectories(directory)) {
        return {};
    }
    return directory + '/';
}

std::string systemConfigFile(std::string_view program, std::string_view file) {
    const char* variable = std::getenv("XDG_CONFIG_DIRS");
    const std::string_view dirs = variable != nullptr && variable[0] != '\0' ? variable : "/etc/xdg";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        std::string dir(dirs.substr(start, colon - start));
        // Moves on before any `continue`, so a skipped entry cannot repeat. For "/a:/b" start goes
        // 0, 3, 6, and 6 is past the size of 5, which ends the loop.
        start = colon + 1;
        if (dir.empty() || dir.front() != '/') {
            continue; // relative entries do not count
        }
        if (dir.back() != '/') {
            dir += '/';
        }
        const std::string path = dir + std::string(program) + '/' + std::string(file);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            return path;
        }
    }
    return {};
}

bool isInstalledLocation(std::string_view executableDirectory, std::string_view installBinDirectory) {
    const auto trimmed = [](std::string_view path) {
        while (!path.empty() && path.back() == '/') {
            path.remove_suffix(1);
        }
        return path;
    };
    const std::string_view executable = trimmed(executableDirectory);
    const std::string_view bin = trimmed(installBinDirectory);
    // "/tmp/stage/usr/bin" matches "/usr/bin", but "/opt/myusr/bin" does not. A bin folder of "/"
    // is trimmed to nothing and gives false.
    if (bin.empty() || bin.front() != '/' || !executable.ends_with(bin)) {
        return false;
    }
    return true; // bin starts with '/', so the match begins at a folder boundary
}

bool runsInstalled() {
#ifdef KODEON_INSTALLED_LAYOUT
    // Worked out on the first call and kept for the life of the process; an executable path that
    // cannot be read counts as not installed.
    static const bool installed = isInstalledLocation(directoryOf(moduleFileName()), KODEON_INSTALL_BINDIR);
    return installed;
#else
    return false;
#endif
}

} // namespace kodeon
