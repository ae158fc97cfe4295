#include "secondchance/VersionInfo.h"

#include <bit>

namespace kodeon {

int VersionInfo::decode(std::uint32_t word) {
    word &= 0x3FFFFU;
    for (int v = kFirstVersion; v <= kLastVersion; ++v) {
        if (std::popcount(word ^ codeword(v)) <= kMaxWrongBits) {
            return v;
        }
    }
    return 0;
}

} // namespace kodeon
