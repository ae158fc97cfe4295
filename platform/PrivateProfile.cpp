#include "platform/PrivateProfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kodeon {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

enum class FileState { Missing, Regular, Unusable };

struct FileContent {
    FileState state = FileState::Unusable;
    std::string text;
    std::string reason; // why an Unusable file could not be read
};

std::string errorText(int error) {
    return std::strerror(error);
}

// The file at the path: Missing when nothing is there (not even a link); Regular with its content; Unusable
// when it cannot be read, is not a regular file, is a link to nothing, or is larger than kMaxProfileBytes.
FileContent readFile(const std::string& path) {
    FileContent file;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        file.state = errno == ENOENT ? FileState::Missing : FileState::Unusable;
        file.reason = "cannot be read: " + errorText(errno);
        return file;
    }
    // Without blocking: a FIFO with no writer must not stop the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.reason = "cannot be read: " + errorText(errno);
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxProfileBytes) {
        file.reason = S_ISDIR(info.st_mode)    ? "a directory is in the way"
                      : S_ISFIFO(info.st_mode) ? "a FIFO is in the way"
                      : !S_ISREG(info.st_mode) ? "not a regular file"
                                               : "larger than a settings file can be";
        ::close(fd);
        return file;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || file.text.size() + static_cast<std::size_t>(got) > kMaxProfileBytes) {
            file.reason =
                got < 0 ? "cannot be read: " + errorText(errno) : "larger than a settings file can be";
            ::close(fd);
            file.text.clear();
            return file;
        }
        if (got == 0) {
            break;
        }
        file.text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    file.state = FileState::Regular;
    return file;
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t put = ::write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Whether `rest` is "PID-N" exactly: two decimal numbers without leading zeros; the PID into `pid`.
bool parseTemporarySuffix(std::string_view rest, pid_t& pid) {
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    const auto isNumber = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 19 && (digits.size() == 1 || digits.front() != '0') &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view pidText = rest.substr(0, dash);
    if (!isNumber(pidText) || !isNumber(rest.substr(dash + 1)) || pidText.size() > 9) {
        return false;
    }
    pid = 0;
    for (const char c : pidText) {
        pid = pid * 10 + (c - '0');
    }
    return pid > 0;
}

// Removes the new files that writes of processes no longer running left in `directory` (killed between
// writing and renaming): regular files named exactly ".NAME.new-PID-N". A process that still runs, this
// one included, keeps its files; so does one whose existence cannot be told (another user's).
void removeStaleTemporaries(const std::string& directory, const std::string& name) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = "." + name + ".new-";
    const pid_t self = ::getpid();
    while (const dirent* found = ::readdir(dir)) {
        const std::string_view entry = found->d_name;
        pid_t pid = 0;
        if (!entry.starts_with(prefix) || !parseTemporarySuffix(entry.substr(prefix.size()), pid) ||
            pid == self) {
            continue;
        }
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            ::unlinkat(::dirfd(dir), found->d_name, 0);
        }
    }
    ::closedir(dir);
}

ProfileWrite failed(std::string reason) {
    return ProfileWrite{false, std::move(reason)};
}

// Replaces the file at `path` (for a symbolic link: its target) with `content`: a new file in the same
// directory, written, flushed to the disk and renamed over the old one. The old file's permissions (and,
// where allowed, its owner) carry over; a new file gets the usual 0666 less the umask. New files that
// killed writes left behind are removed first.
ProfileWrite writeFile(const std::string& path, std::string_view content) {
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return failed("a symbolic link that cannot be followed: " + errorText(errno));
        }
        target = resolved;
        std::free(resolved);
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return failed(S_ISDIR(old.st_mode) ? "a directory is in the way" : "not a regular file");
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    removeStaleTemporaries(directory, name);

    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = directory + "." + name + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            return failed(errorText(errno));
        }
    }
    if (fd < 0) {
        return failed(errorText(EEXIST));
    }
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
    };
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only the superuser may give a file away; the permissions still carry over.
        }
        step(::fchmod(fd, old.st_mode & 07777) == 0);
    }
    if (error == 0) {
        step(writeAll(fd, content));
    }
    if (error == 0) {
        step(::fsync(fd) == 0);
    }
    step(::close(fd) == 0);
    if (error == 0) {
        step(::rename(temporary.c_str(), target.c_str()) == 0);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failed(errorText(error));
    }
    // The rename itself reaches the disk with the directory.
    const int dir = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ProfileWrite{true, {}};
}

// One line of the file: [begin, end) without its line break; next is where the following line starts
// (next == end for a last line with no line break).
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<Line> splitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t begin = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (begin < content.size()) {
        const std::size_t newline = content.find('\n', begin);
        std::size_t end = newline == std::string_view::npos ? content.size() : newline;
        const std::size_t next = newline == std::string_view::npos ? content.size() : newline + 1;
        if (end > begin && content[end - 1] == '\r') {
            --end; // before a line feed, or a carriage return that ends the file
        }
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

// The section name of a header line "[name]" (anything after the ']' does not count), or nothing for any
// other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(text.substr(1, close - 1));
}

// The key of a line "key=value" and its value, or nothing for comments and lines without '='.
struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> entry(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == ';') {
        return std::nullopt;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{trim(text.substr(0, equals)), trim(text.substr(equals + 1))};
}

std::size_t copyOut(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const std::size_t count = std::min(text.size(), size - 1);
    if (count > 0) {
        std::memcpy(buffer, text.data(), count);
    }
    buffer[count] = '\0';
    return count;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Whether a section and key can be written so that reading finds them again.
bool writableNames(std::string_view section, std::string_view key) {
    return !section.empty() && !key.empty() && !hasLineBreak(section) && !hasLineBreak(key) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

// What the line break after `line` must become before another line can follow it: nothing when it has a
// proper one; a line feed after a carriage return that ends the file; a whole line break after a last line
// that has none.
std::string_view completion(std::string_view text, const Line& line, std::string_view eol) {
    if (line.next == line.end) {
        return eol;
    }
    return text[line.next - 1] == '\r' ? "\n" : "";
}

// The text with `key` of `section` set to `value` (names trimmed and checked, value cut at its first line
// break): the key's line replaced where it stands, a missing key added after the section's last non-blank
// line, a missing section added at the end.
std::string withEntry(const std::string& text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::vector<Line> lines = splitLines(text);
    // New lines follow the file's own line ends.
    const std::string_view eol =
        !lines.empty() && text.compare(lines.front().end, 2, "\r\n") == 0 ? "\r\n" : "\n";
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    const auto lineText = [&](const Line& line) {
        return std::string_view(text).substr(line.begin, line.end - line.begin);
    };

    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lineText(lines[i]));
        if (name && sameName(*name, section)) {
            header = i;
            break;
        }
    }
    if (!header) {
        std::string updated = text;
        if (!lines.empty()) {
            updated += completion(text, lines.back(), eol);
        }
        updated += "[" + std::string(section) + "]";
        updated += eol;
        updated += keyLine;
        updated += eol;
        return updated;
    }

    std::size_t last = *header; // the section's last non-blank line
    for (std::size_t i = *header + 1; i < lines.size(); ++i) {
        const std::string_view raw = lineText(lines[i]);
        if (sectionName(raw)) {
            break;
        }
        if (const auto found = entry(raw); found && sameName(found->key, key)) {
            return text.substr(0, lines[i].begin) + keyLine + text.substr(lines[i].end);
        }
        if (!trim(raw).empty()) {
            last = i;
        }
    }
    const Line& after = lines[last];
    std::string updated = text.substr(0, after.next);
    updated += completion(text, after, eol);
    updated += keyLine;
    updated += eol;
    updated += text.substr(after.next);
    return updated;
}

} // namespace

std::size_t getPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer, std::size_t size,
                                    const std::string& path) {
    const FileContent file = readFile(path);
    if (file.state != FileState::Regular) {
        return copyOut(defaultValue, buffer, size);
    }
    const std::string_view text = file.text;
    bool inSection = false;
    for (const Line& line : splitLines(text)) {
        const std::string_view raw = text.substr(line.begin, line.end - line.begin);
        if (const auto name = sectionName(raw)) {
            if (inSection) {
                break; // only the first section of that name counts
            }
            inSection = sameName(*name, trim(section));
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (const auto found = entry(raw); found && sameName(found->key, trim(key))) {
            return copyOut(found->value, buffer, size);
        }
    }
    return copyOut(defaultValue, buffer, size);
}

bool writePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
    const ProfileEntry one{key, value};
    return writePrivateProfileStrings(section, std::span(&one, 1), path).written;
}

ProfileWrite writePrivateProfileStrings(std::string_view section, std::span<const ProfileEntry> entries,
                                        const std::string& path, const std::string& startFrom) {
    section = trim(section);
    for (const ProfileEntry& e : entries) {
        if (!writableNames(section, trim(e.key))) {
            return failed("a section or key name that cannot be written");
        }
    }
    FileContent file = readFile(path);
    if (file.state == FileState::Missing && !startFrom.empty()) {
        FileContent seed = readFile(startFrom);
        if (seed.state == FileState::Regular) {
            file.text = std::move(seed.text);
        }
    } else if (file.state != FileState::Regular && file.state != FileState::Missing) {
        // Never replace, or create through, what could not be read.
        return failed(file.reason.empty() ? std::string("cannot be read") : file.reason);
    }
    std::string text = std::move(file.text);
    for (const ProfileEntry& e : entries) {
        text = withEntry(text, section, trim(e.key), e.value.substr(0, e.value.find_first_of("\r\n")));
    }
    return writeFile(path, text);
}

} // namespace kodeon
