/*
 * Packs a message into one flat byte string and unpacks it again, checking sizes before reading.
 * Both directions go through the same two 32-bit helpers and the same offsets, so encode and
 * decode must change together.
 */
#include "platform/CopyDataFormat.h"

namespace kodeon {

namespace {
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}
// The caller must ensure that four bytes exist at the offset. The cast through unsigned char keeps
// a byte such as 0x80 from sign-extending over the higher bytes.
std::uint32_t get32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]))
             << (8 * i);
    }
    return v;
}
} // namespace

std::string CopyDataFormat::encode(std::uint32_t serial, std::string_view bytes,
                                   std::span<const CopyDataSegment> segments) {
    std::string out;
    // Above the limit all entries are dropped, not just the excess; the bytes still go out with a
    // count of 0.
    const std::size_t count = segments.size() <= kMaxSegments ? segments.size() : 0;
    out.reserve(kHeaderBytes + count * kSegmentBytes + bytes.size());
    put32(out, serial);
    put32(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        put32(out, segments[i].mode);
        put32(out, segments[i].begin);
        put32(out, segments[i].end);
        put32(out, static_cast<std::uint32_t>(segments[i].eci));
    }
    out += bytes;
    return out;
}

std::optional<CopyDataFormat::Message> CopyDataFormat::decode(std::string_view property,
                                                              std::uint32_t announcedSize) {
    if (property.size() < kHeaderBytes) {
        return std::nullopt;
    }
    Message m;
    m.serial = get32(property, 0);
    const std::uint32_t count = get32(property, 4);
    if (count > kMaxSegments) {
        return std::nullopt;
    }
    const std::size_t dataAt = kHeaderBytes + std::size_t{count} * kSegmentBytes;
    // The first comparison keeps the unsigned subtraction from wrapping. With two entries the data
    // starts at 8 + 2 * 16 = 40.
    if (property.size() < dataAt || property.size() - dataAt < announcedSize) {
        return std::nullopt;
    }
    m.bytes.assign(property.substr(dataAt, announcedSize));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderBytes + std::size_t{i} * kSegmentBytes;
        CopyDataSegment s{get32(property, at), get32(property, at + 4), get32(property, at + 8),
                          static_cast<std::int32_t>(get32(property, at + 12))};
        // A bad entry is skipped alone and the message survives; an empty range (begin == end) is
        // kept.
        if (s.begin <= s.end && s.end <= announcedSize) {
            m.segments.push_back(s);
        }
    }
    return m;
}

} // namespace kodeon
