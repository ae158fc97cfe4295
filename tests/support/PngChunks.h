#pragma once
// Test helper: PNG files put together chunk by chunk, for pictures no encoder writes (hostile lengths,
// hand-picked ancillary chunks). The picture data is a zlib stream of stored (uncompressed) blocks.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kodeon::test {

inline std::string bigEndian32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

// The CRC-32 of PNG chunks and zlib's gzip (polynomial 0xEDB88320, reflected).
inline std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// One chunk: its length, type, data and CRC.
inline std::string pngChunk(std::string_view type, std::string_view data) {
    const std::string body = std::string(type) + std::string(data);
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(crc32(body));
}

inline std::string pngHeader(std::uint32_t width, std::uint32_t height, int depth, int colourType) {
    return std::string(kPngSignature) +
           pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + static_cast<char>(depth) +
                                static_cast<char>(colourType) + std::string(3, '\0'));
}

// A zlib stream holding `data` in stored blocks (at most 65,535 bytes each).
inline std::string zlibStored(std::string_view data) {
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    do {
        const std::size_t size = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + size == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(size & 0xFF);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(~size & 0xFF);
        out += static_cast<char>((~size >> 8) & 0xFF);
        out.append(data.substr(at, size));
        at += size;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (const char c : data) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return out + bigEndian32((b << 16) | a);
}

} // namespace kodeon::test
