#pragma once
// Initialisation-style profile files: sections "[name]" holding lines "key=value".
//
// Section and key names compare without regard to (ASCII) case. Blanks around names and values do not
// count. Lines starting with ';' are comments. Lines before the first section belong to no section. When a
// section or a key occurs twice, the first one counts. Lines the functions do not understand are kept as
// they are, byte for byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace kodeon {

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

} // namespace kodeon
