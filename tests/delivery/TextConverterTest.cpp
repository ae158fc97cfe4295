/*
 * Checks how a decoded text becomes UTF-8 for people. Each segment's bytes are converted in the
 * character set that its mode or ECI number names, and a text without a map is read as 8-bit.
 * Input that does not convert must yield U+FFFD and leave the characters after it intact. The
 * helpers build texts whose payload equals the delivered bytes; the UTF-16 case with differing
 * bytes calls the constructor itself.
 */
#include "delivery/TextConverter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

// The same half-open range fills both pairs of offsets, which fits because text() makes the
// payload equal to the bytes. The default -1 means that no ECI designator applies.
TextSegment segment(SegmentMode mode, std::size_t begin, std::size_t end, int eci = -1) {
    return {mode, begin, end, begin, end, eci};
}

// The length is three more than the bytes, for the NULs that end a delivered text: "AB" has length
// 5.
DecodedText text(std::string bytes, std::vector<TextSegment> segments) {
    const int length = static_cast<int>(bytes.size() + 3);
    // Copied before bytes is moved from in the return statement.
    std::string payload = bytes;
    return DecodedText(std::move(bytes), length, std::move(segments), std::move(payload));
}

struct Case {
    const char* name;
    DecodedText input;
    std::string utf8;
};

// The damaged inputs show how far one error reaches. In the last row D8 3D is a high surrogate
// with no partner and gives U+FFFD, 20 41 is read as U+2041, and the single 41 left over gives a
// second U+FFFD.
TEST(TextConverterTest, ConvertsEachSegmentByItsMode) {
    const std::vector<Case> cases = {
        {"numeric and alphanumeric",
         text("123AB-C", {segment(SegmentMode::Numeric, 0, 3), segment(SegmentMode::Alphanumeric, 3, 7)}),
         "123AB-C"},
        {"8-bit UTF-8", text("gr\xC3\xBC\xC3\x9F", {segment(SegmentMode::Byte, 0, 6)}), "gr\u00FC\u00DF"},
        {"8-bit Latin-1", text("gr\xFC\xDF", {segment(SegmentMode::Byte, 0, 4)}), "gr\u00FC\u00DF"},
        // CP932, not glibc's SHIFT_JIS: the circled digit is a vendor character.
        {"Kanji with a vendor character",
         text("\x93\xFA\x96\x7B\x87\x40", {segment(SegmentMode::Kanji, 0, 6)}), "\u65E5\u672C\u2460"},
        {"Chinese", text("\xD6\xD0\xCE\xC4", {segment(SegmentMode::Chinese, 0, 4)}), "\u4E2D\u6587"},
        {"a Kanji pair that does not convert, the rest goes on",
         text("\x85\x40\x93\xFA", {segment(SegmentMode::Kanji, 0, 4)}), "\uFFFD\u65E5"},
        {"a Chinese pair that does not convert",
         text("\xA2\xA0\xD6\xD0", {segment(SegmentMode::Chinese, 0, 4)}), "\uFFFD\u4E2D"},
        {"mixed segments, each in its own set",
         text("A\xFC\x93\xFA\xD6\xD0",
              {segment(SegmentMode::Alphanumeric, 0, 1), segment(SegmentMode::Byte, 1, 2),
               segment(SegmentMode::Kanji, 2, 4), segment(SegmentMode::Chinese, 4, 6)}),
         "A\u00FC\u65E5\u4E2D"},
        {"ECI 26 names UTF-8, a broken sequence becomes U+FFFD",
         text("\xC3\xBC\xC3", {segment(SegmentMode::Byte, 0, 3, 26)}), "\u00FC\uFFFD"},
        {"ECI 20 names Shift JIS in a byte segment", text("\x93\xFA", {segment(SegmentMode::Byte, 0, 2, 20)}),
         "\u65E5"},
        {"no segment map: one 8-bit segment", DecodedText::fromBytes("caf\xE9"), "caf\u00E9"},
        {"bytes outside every segment are 8-bit", text("x\x93\xFAy", {segment(SegmentMode::Kanji, 1, 3)}),
         "x\u65E5y"},
        {"a line feed stays", text("a\nb", {segment(SegmentMode::Byte, 0, 3)}), "a\nb"},
        {"a byte that starts no character, the multi-byte characters after it stay",
         text("\xFF\xC7\xD1\xB1\xB9", {segment(SegmentMode::Byte, 0, 5, 30)}), "\uFFFD\uD55C\uAD6D"},
        {"a multi-byte character cut off at the end",
         text("\xC7\xD1\xC7", {segment(SegmentMode::Byte, 0, 3, 30)}), "\uD55C\uFFFD"},
        {"UTF-16 from the symbol's own bytes, not the delivered spaces",
         DecodedText(" A \x0A\xD8\x3D\xDE ", 11, {{SegmentMode::Byte, 0, 8, 0, 8, 25}},
                     std::string("\0A\0\x0A\xD8\x3D\xDE\0", 8)),
         "A\n\U0001F600"},
        {"UTF-16: a lone surrogate and an odd last byte",
         text("\xD8\x3D\x20\x41\x41", {segment(SegmentMode::Byte, 0, 5, 25)}), "\uFFFD\u2041\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextConverter::toUtf8(c.input), c.utf8) << c.name;
    }
}

TEST(TextConverterTest, SegmentRangesOutsideTheTextAreIgnored) {
    // A malformed map never reads outside the bytes.
    const DecodedText t = text("AB", {segment(SegmentMode::Kanji, 1, 9), segment(SegmentMode::Byte, 0, 2)});
    // The Kanji range 1 to 9 runs past the two bytes and is skipped whole, so the byte segment
    // still converts both letters.
    EXPECT_EQ(TextConverter::toUtf8(t), "AB");
}

TEST(TextConverterTest, CodePointsReplaceIllFormedSequences) {
    // Takes one sequence of each length, from one byte to four.
    EXPECT_EQ(TextConverter::codePoints("a\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80"), U"a\u00FC\u65E5\U0001F600");
    // The literal is split because "\x80b" would be read as one hex escape. The cut-off pair E6 97
    // gives a single U+FFFD, not one per byte.
    EXPECT_EQ(TextConverter::codePoints("a\x80"
                                        "b\xE6\x97"),
              U"a\uFFFDb\uFFFD");
    EXPECT_EQ(TextConverter::codePoints("\xED\xA0\x80"), U"\uFFFD"); // a surrogate
    EXPECT_TRUE(TextConverter::isValidUtf8("\xE6\x97\xA5"));
    // C0 AF would spell "/" (2F) in two bytes where one is enough.
    EXPECT_FALSE(TextConverter::isValidUtf8("\xC0\xAF")); // overlong
}

} // namespace
} // namespace kodeon
