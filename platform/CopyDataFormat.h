#pragma once
// The contents of Kodeon's copy-data property between X11 clients (docs/copy-data.md describes the whole
// protocol): an 8-byte header (the message's serial, the number of segment entries), the segment entries
// (16 bytes each: mode, begin, end, ECI), then the message's bytes. All numbers are 32-bit little-endian.
// Pure functions; thread-safe.

#include "platform/WindowSystem.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kodeon {

class CopyDataFormat {
public:
    static constexpr std::size_t kHeaderBytes = 8;
    static constexpr std::size_t kSegmentBytes = 16;
    // More segment entries than any symbol holds: a property announcing more is malformed.
    static constexpr std::uint32_t kMaxSegments = 1024;
    // The largest property a receiver reads for a message of `size` bytes.
    static std::size_t maxPropertyBytes(std::size_t size) {
        return kHeaderBytes + kMaxSegments * kSegmentBytes + size + 4;
    }

    struct Message {
        std::uint32_t serial = 0;
        std::vector<CopyDataSegment> segments; // only entries that lie within `bytes`
        std::string bytes;
    };

    static std::string encode(std::uint32_t serial, std::string_view bytes,
                              std::span<const CopyDataSegment> segments);

    // The message in `property`, whose bytes were announced as `announcedSize`: bytes beyond that are cut
    // off. Nothing when the property is shorter than its header, its segment entries and the announced
    // bytes, or announces more than kMaxSegments entries.
    static std::optional<Message> decode(std::string_view property, std::uint32_t announcedSize);
};

} // namespace kodeon
