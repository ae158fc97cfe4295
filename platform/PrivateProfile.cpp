#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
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

// The whole file; an empty text for a file that does not exist; nothing when it exists but cannot be read.
std::optional<std::string> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) {
            return std::string();
        }
        return std::nullopt;
    }
    std::string content;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return content;
}

bool writeFile(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// One line of the file: [begin, end) without its '\r' and '\n'; next is where the following line starts.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

std::vector<Line> splitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t newline = content.find('\n', begin);
        std::size_t end = newline == std::string_view::npos ? content.size() : newline;
        const std::size_t next = newline == std::string_view::npos ? content.size() : newline + 1;
        if (end > begin && content[end - 1] == '\r') {
            --end;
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

} // namespace

std::size_t getPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, char* buffer, std::size_t size,
                                    const std::string& path) {
    const std::optional<std::string> content = readFile(path);
    if (!content) {
        return copyOut(defaultValue, buffer, size);
    }
    const std::string_view text = *content;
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
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.front() == ';' || key.front() == '[') {
        return false;
    }
    value = value.substr(0, value.find_first_of("\r\n"));

    const std::optional<std::string> content = readFile(path);
    if (!content) {
        return false; // never replace a file that could not be read
    }
    const std::string& text = *content;
    const std::vector<Line> lines = splitLines(text);
    // New lines follow the file's own line ends.
    const std::string_view eol = !lines.empty() && lines.front().end < lines.front().next &&
                                         text.compare(lines.front().end, 2, "\r\n") == 0
                                     ? "\r\n"
                                     : "\n";
    const std::string keyLine = std::string(key) + "=" + std::string(value);

    std::optional<std::size_t> header;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name =
            sectionName(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin));
        if (name && sameName(*name, section)) {
            header = i;
            break;
        }
    }

    std::string updated;
    if (!header) {
        updated = text;
        if (!updated.empty() && updated.back() != '\n') {
            updated += eol;
        }
        updated += "[" + std::string(section) + "]";
        updated += eol;
        updated += keyLine;
        updated += eol;
        return writeFile(path, updated);
    }

    std::size_t last = *header; // the section's last non-blank line
    for (std::size_t i = *header + 1; i < lines.size(); ++i) {
        const std::string_view raw =
            std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (sectionName(raw)) {
            break;
        }
        if (const auto found = entry(raw); found && sameName(found->key, key)) {
            updated = text.substr(0, lines[i].begin) + keyLine + text.substr(lines[i].end);
            return writeFile(path, updated);
        }
        if (!trim(raw).empty()) {
            last = i;
        }
    }
    const Line& after = lines[last];
    updated = text.substr(0, after.next);
    if (text[after.next - 1] != '\n') {
        updated += eol; // the section's last line ends the file without a line break
    }
    updated += keyLine;
    updated += eol;
    updated += text.substr(after.next);
    return writeFile(path, updated);
}

} // namespace kodeon
