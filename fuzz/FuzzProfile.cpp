// Fuzz target: one key write into any profile file, through writePrivateProfileString, and what reading
// finds afterwards.
//
// Input: byte 0, 1, 2 and 3 are the lengths (each % 64) of the section, the key, the value and a second
// key, which follow in that order; the rest is the file as it was before the write. Nothing is written
// outside one temporary directory (FuzzDirectory.h).
//
// Checked against the writer's rules: refused names (empty after trimming blanks, a line break in either,
// ']' in the section, '=' in the key, a key starting with ';' or '[') write nothing and leave the file as
// it was; any other write succeeds, and reading the key back (in any letter case) gives the value cut at
// its first line break, with blanks trimmed; the second key, when it is another key, reads as before; the
// same write again changes nothing.

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDirectory.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string swappedCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Names compare without regard to ASCII letter case.
bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    };
    return lower(a) == lower(b);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readValue(std::string_view section, std::string_view key, const std::string& path) {
    char buffer[256];
    const std::size_t length =
        kodeon::getPrivateProfileString(section, key, "\x01missing", buffer, sizeof buffer, path);
    return std::string(buffer, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& directory = kodeon::fuzz::fuzzDirectory();
    if (size < 4) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t at = 4;
    const auto take = [&](std::size_t length) {
        length = std::min(length % 64, size - at);
        const std::string_view piece(text + at, length);
        at += length;
        return piece;
    };
    const std::string_view section = take(data[0]);
    const std::string_view key = take(data[1]);
    const std::string_view value = take(data[2]);
    const std::string_view otherKey = take(data[3]);
    const std::string before(text + at, size - at);

    const std::string path = directory + "profile.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
    const std::string otherBefore = readValue(section, otherKey, path);

    const std::string_view s = trimmed(section);
    const std::string_view k = trimmed(key);
    const bool refused = s.empty() || k.empty() || s.find_first_of("\r\n]") != std::string_view::npos ||
                         k.find_first_of("\r\n=") != std::string_view::npos || k.front() == ';' ||
                         k.front() == '[';
    const bool written = kodeon::writePrivateProfileString(section, key, value, path);
    if (refused) {
        if (written || slurp(path) != before) {
            kodeon::fuzz::fail("a refused name was written");
        }
        return 0;
    }
    if (!written) {
        kodeon::fuzz::fail("a write into a writable file failed");
    }
    const std::string_view expected = trimmed(value.substr(0, value.find_first_of("\r\n")));
    if (readValue(section, key, path) != expected ||
        readValue(swappedCase(s), swappedCase(k), path) != expected) {
        kodeon::fuzz::fail("the written key does not read back as the writer's rules say");
    }
    if (!sameName(trimmed(otherKey), k) && readValue(section, otherKey, path) != otherBefore) {
        kodeon::fuzz::fail("another key changed");
    }
    const std::string after = slurp(path);
    if (!kodeon::writePrivateProfileString(section, key, value, path) || slurp(path) != after) {
        kodeon::fuzz::fail("writing the same again changed the file");
    }
    return 0;
}
