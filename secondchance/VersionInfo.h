#pragma once
// The version information of versions 7 to 40: 6 version bits and 12 check bits of the BCH(18,6) code
// with generator x^12 + x^11 + x^10 + x^9 + x^8 + x^5 + x^2 + 1 (0x1F25), most significant bit first.
// Any two code words differ in at least 8 bits, so a word within 3 bits of one is that word.

#include <array>
#include <cstdint>

namespace kodeon {

class VersionInfo {
public:
    static constexpr int kFirstVersion = 7;
    static constexpr int kLastVersion = 40;
    static constexpr int kMaxWrongBits = 3;

    static constexpr std::uint32_t codeword(int version) {
        std::uint32_t rem = static_cast<std::uint32_t>(version) << 12;
        for (int bit = 17; bit >= 12; --bit) {
            if ((rem >> bit) & 1U) {
                rem ^= 0x1F25U << (bit - 12);
            }
        }
        return (static_cast<std::uint32_t>(version) << 12) | rem;
    }

    // The version whose code word is within kMaxWrongBits bits of the 18-bit word; 0 when none is.
    static int decode(std::uint32_t word);
};

static_assert(VersionInfo::codeword(7) == 0x07C94 && VersionInfo::codeword(40) == 0x28C69);

} // namespace kodeon
