#pragma once
// Initialisation-style profile files: sections "[name]" holding lines "key=value".
//
// Section and key names compare without regard to (ASCII) case. Blanks around names and values do not
// count. Lines starting with ';' are comments. Lines before the first section belong to no section. When a
// section or a key occurs twice, the first one counts. Lines the functions do not understand are kept as
// they are, byte for byte. A line ends at a line feed (a carriage return before it belongs to the line
// break) or at a carriage return that ends the file. A UTF-8 byte order mark at the start is skipped, and
// kept.
//
// Only a regular file (or a symbolic link to one) is read or replaced; anything else at the path (a FIFO,
// a device, a directory, a link to nothing) counts as a file that cannot be read, and is never written
// over or created through. Files are opened without blocking; one larger than kMaxProfileBytes is not read.
//
// Writing never changes the file in place: the new content goes into a new file in the same directory
// (the link target's directory, for a symbolic link), is flushed to the disk and renamed over the old file,
// whose permissions it keeps. On any failure the old file stays as it was, byte for byte. A new file that
// a write killed before its rename left behind (".NAME.new-PID-N", PID no longer running) is removed by
// the next write to that file.
//
// The functions hold no state; calls on different files may run on any threads.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kodeon {

constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;

// Copies the value of `key` in `section` of the file at `path` into `buffer`: at most size - 1 characters,
// then a NUL. When the file cannot be read or the section or key is missing, `defaultValue` is copied
// instead, cut the same way. Returns the number of characters copied, not counting the NUL; with size 0
// (or no buffer) nothing is copied and 0 is returned.
std::size_t getPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer, std::size_t size,
                                    const std::string& path);

// Sets `key` in `section` of the file at `path` to `value`. The key's line is replaced where it stands; a
// missing key is added after the last line of its section, a missing section at the end of the file, a
// missing file is created. Every other line stays as it was. A value is one line: it is cut at its first
// line break, so it can never add lines of its own. Returns false when nothing was written: the file exists
// but cannot be read, it cannot be written, or a name could not be found again in the file (empty, holding
// a line break, a key holding '=' or starting with ';' or '[', a section holding ']').
bool writePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path);

struct ProfileEntry {
    std::string_view key;
    std::string_view value;
};

// The outcome of a write: written, or why nothing was (a short phrase such as "No space left on device"
// or "a directory is in the way").
struct ProfileWrite {
    bool written = false;
    std::string reason;
    explicit operator bool() const { return written; }
};

// Sets several keys of one section in one replacement of the file: its content afterwards is what one
// writePrivateProfileString call per entry, in order, would leave. Not written, and nothing changed, when
// any name is refused or the file cannot be read or written. A file that does not exist yet starts as a
// copy of the regular file at `startFrom` when one is given and there is one.
ProfileWrite writePrivateProfileStrings(std::string_view section, std::span<const ProfileEntry> entries,
                                        const std::string& path, const std::string& startFrom = {});

} // namespace kodeon
