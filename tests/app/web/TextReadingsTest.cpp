#include "app/web/TextReadings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using namespace std::string_literals;

TEST(TextReadings, RecognisesWellFormedUtf8Only) {
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"plain ASCII", true},
        {"\xE3\x81\x82\xE4\xBD\xA0", true}, // あ你
        {"\xF0\x9F\x98\x80", true},         // U+1F600
        {"\0"s, true},
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xE3\x81", false},         // cut off
        {"\x82\xA0", false},         // Shift JIS あ
        {"\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextReadings::isUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(TextReadings::isUtf8(TextReadings::sanitizeUtf8(c.bytes)));
    }
    EXPECT_EQ(TextReadings::sanitizeUtf8("a\xFF"
                                         "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TextReadings, ReadsShiftJisAndGbkBytes) {
    const TextReadings::Reading japanese = TextReadings::read("\x82\xA0\x8A\xBF\x8E\x9A", "CP932");
    EXPECT_TRUE(japanese.clean);
    EXPECT_EQ(japanese.text, "\xE3\x81\x82\xE6\xBC\xA2\xE5\xAD\x97"); // あ漢字
    const TextReadings::Reading chinese = TextReadings::read("\xC4\xE3\xBA\xC3", "GBK");
    EXPECT_TRUE(chinese.clean);
    EXPECT_EQ(chinese.text, "\xE4\xBD\xA0\xE5\xA5\xBD"); // 你好

    // A byte that starts no character and a pair cut off at the end: U+FFFD each, the rest still read.
    const TextReadings::Reading broken = TextReadings::read("A\xFF"
                                                            "B\x82",
                                                            "CP932");
    EXPECT_FALSE(broken.clean);
    EXPECT_EQ(broken.text, "A\xEF\xBF\xBD"
                           "B\xEF\xBF\xBD");
}

TEST(TextReadings, BestReadingPrefersUtf8ThenCp932ThenGbkThenLatin1) {
    struct Case {
        std::string bytes;
        std::string text;
        std::string charset;
    };
    const Case cases[] = {
        {"\xE4\xBD\xA0", "\xE4\xBD\xA0", "UTF-8"},
        {"\x82\xA0", "\xE3\x81\x82", "CP932"},
        {"\xC4\xE3\xBA\xC3", "\xEF\xBE\x84\xE7\xBE\xB2\xEF\xBE\x83", "CP932"}, // GBK 你好 is also CP932
        {"\xC4\xFE", "\xE5\xAE\x81", "GBK"},                                   // not CP932, GBK 宁
        {"\xA0\xFF\x80", "\xC2\xA0\xC3\xBF\xC2\x80", "ISO-8859-1"},
    };
    for (const Case& c : cases) {
        std::string charset;
        const std::string text = TextReadings::bestReading(c.bytes, &charset);
        EXPECT_EQ(charset, c.charset) << testing::PrintToString(c.bytes);
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
    }
}

// A text whose segments name their character sets is read in them, as the text converter reads it; one
// whose segments name none (or only numbers Kodeon does not take as a set) is left to the guess.
TEST(TextReadings, EciReadingFollowsTheSegmentsCharacterSets) {
    const auto byteSegment = [](std::size_t begin, std::size_t end, int eci) {
        return TextSegment{SegmentMode::Byte, begin, end, begin, end, eci};
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<TextSegment> segments;
        std::optional<std::string> text;
        std::string charset;
    };
    const Case cases[] = {
        // Latin-2 bytes that the guess would read as Latin-1 (¡±).
        {"a designator after a plain segment",
         "abc\xA1\xB1",
         {byteSegment(0, 3, -1), byteSegment(3, 5, 4)},
         "abc\u0104\u0105",
         "ISO-8859-2"},
        {"two sets",
         "\xA1\xD0\xA1",
         {byteSegment(0, 1, 4), byteSegment(1, 2, 7), byteSegment(2, 3, 4)},
         "\u0104\u0430\u0104",
         "ISO-8859-2 + ISO-8859-5"},
        {"Windows-1252", "\x80 5", {byteSegment(0, 3, 23)}, "\u20AC 5", "CP1252"},
        {"no designator", "caf\xE9", {byteSegment(0, 4, -1)}, std::nullopt, ""},
        {"a number that names no set", "caf\xE9", {byteSegment(0, 4, 899)}, std::nullopt, ""},
        {"no segment map", "caf\xE9", {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText text(c.bytes, static_cast<int>(c.bytes.size() + 3), c.segments, c.bytes);
        std::string charset;
        EXPECT_EQ(TextReadings::eciReading(text, &charset), c.text);
        EXPECT_EQ(charset, c.charset);
    }
}

} // namespace
} // namespace kodeon
