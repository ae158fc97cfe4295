#include "tools/JsonWriter.h"

#include <gtest/gtest.h>
#include <vector>

namespace kodeon {
namespace {

std::string jsonQuoted(std::string_view text) {
    std::string out;
    JsonWriter::appendQuoted(out, text);
    return out;
}

std::string display(const std::vector<unsigned char>& bytes) {
    return JsonWriter::displayText(bytes);
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControls) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {"\x01\x1f"s + "\0"s, R"("\u0001\u001f\u0000")"},
        {"\x7f/", "\"\x7f/\""},               // DEL and '/' need no escape
        {"\xE6\xBC\xA2", "\"\xE6\xBC\xA2\""}, // UTF-8 as it stands
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(jsonQuoted(text), json);
    }
}

TEST(JsonWriter, DisplayTextReplacesEachMaximalIllFormedSubsequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::vector<unsigned char>, std::string> cases[] = {
        {{'A', 'b', 0}, std::string("Ab\0", 3)},
        {{0xC3, 0xA9}, "\xC3\xA9"},                            // é
        {{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},        // U+1F600
        {{0x80}, fffd},                                        // stray continuation byte
        {{0xC3}, fffd},                                        // truncated at the end
        {{0xE6, 0xBC, 'x'}, fffd + "x"},                       // truncated, next byte kept
        {{0xC0, 0x80}, fffd + fffd},                           // overlong: C0 is never a lead byte
        {{0xE0, 0x80, 0x80}, fffd + fffd + fffd},              // overlong three-byte form
        {{0xED, 0xA0, 0x80}, fffd + fffd + fffd},              // surrogate U+D800
        {{0xF4, 0x90, 0x80, 0x80}, fffd + fffd + fffd + fffd}, // above U+10FFFF
        {{0xF5, 'a'}, fffd + "a"},
        {{0xF0, 0x9F, 0x98, 0xC3, 0xA9}, fffd + "\xC3\xA9"},   // one U+FFFD for the cut sequence
        {{0x8A, 0xBF, 0x8E, 0x9A}, fffd + fffd + fffd + fffd}, // Shift JIS is not UTF-8
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(display(bytes), text) << JsonWriter::hex(bytes);
    }
}

TEST(JsonWriter, BuildsOneObjectPerLine) {
    const std::vector<unsigned char> bytes = {0x00, 0x7f, 0xab, 0xff};
    EXPECT_EQ(JsonWriter::hex(bytes), "007fabff");
    JsonWriter record;
    record.text("file", "a \"b\".png").number("frame", -1).boolean("decoded", false).text("text", "x\ny");
    EXPECT_EQ(record.line(),
              "{\"file\":\"a \\\"b\\\".png\",\"frame\":-1,\"decoded\":false,\"text\":\"x\\ny\"}\n");
    EXPECT_EQ(JsonWriter().line(), "{}\n");
}

} // namespace
} // namespace kodeon
