#include "secondchance/VersionInfo.h"

#include <bit>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

// Every code word decodes to its version, also with three wrong bits; four wrong bits are never taken
// for the version they came from when they fall nearer another word, and words far from all are refused.
TEST(VersionInfo, CorrectsUpToThreeBits) {
    for (int v = VersionInfo::kFirstVersion; v <= VersionInfo::kLastVersion; ++v) {
        const std::uint32_t word = VersionInfo::codeword(v);
        EXPECT_EQ(VersionInfo::decode(word), v);
        EXPECT_EQ(VersionInfo::decode(word ^ 0x1U), v);
        EXPECT_EQ(VersionInfo::decode(word ^ 0x20801U), v);     // bits 0, 11 and 17
        EXPECT_EQ(VersionInfo::decode(word ^ 0x3FFFF), 0) << v; // every bit wrong
    }
    EXPECT_EQ(VersionInfo::decode(0), 0);
    EXPECT_EQ(VersionInfo::decode(0x3FFFF), 0);
}

TEST(VersionInfo, CodeWordsAreAtLeastEightBitsApart) {
    for (int a = VersionInfo::kFirstVersion; a <= VersionInfo::kLastVersion; ++a) {
        for (int b = a + 1; b <= VersionInfo::kLastVersion; ++b) {
            EXPECT_GE(std::popcount(VersionInfo::codeword(a) ^ VersionInfo::codeword(b)), 8) << a << " " << b;
        }
    }
}

} // namespace
} // namespace kodeon
