#include "app/web/QueryString.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace kodeon {
namespace {

using namespace std::string_literals;

TEST(QueryString, DecodesToRawBytesAndRefusesMalformedEscapes) {
    struct Case {
        std::string encoded;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"a%26b%20c", "a&b c"},
        {"%82%a0%82%A2", "\x82\xA0\x82\xA2"}, // Shift JIS bytes stay bytes, either case of hex digits
        {"a+b", "a b"},                       // a form's space
        {"%2B", "+"},
        {"%00x%00", "\0x\0"s},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"abc%", std::nullopt},
        {"%G1", std::nullopt},
        {"%1G", std::nullopt},
        {"%%41", std::nullopt},
        {"% 41", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueryString::decode(c.encoded), c.bytes) << c.encoded;
    }
}

TEST(QueryString, EncodesEveryByteButTheUnreservedOnesAndDecodesBack) {
    EXPECT_EQ(QueryString::encode("a&b c"), "a%26b%20c");
    EXPECT_EQ(QueryString::encode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(QueryString::encode("+/?#%=\x82\xA0"), "%2B%2F%3F%23%25%3D%82%A0");
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(QueryString::decode(QueryString::encode(all)), all);
}

TEST(QueryString, SplitsFieldsInOrder) {
    const std::optional<QueryString> query =
        QueryString::parse("lan=en&&ver=P131E&input=a%3Db%26c&flag&input=2");
    ASSERT_TRUE(query);
    ASSERT_EQ(query->fields().size(), 5u);
    EXPECT_EQ(query->value("input"), "a=b&c"); // the first of a repeated field
    EXPECT_EQ(query->count("input"), 2u);
    EXPECT_EQ(query->value("flag"), "");
    EXPECT_EQ(query->value("none"), std::nullopt);
    EXPECT_EQ(query->fields()[1].second, "P131E");

    EXPECT_FALSE(QueryString::parse("lan=en&input=%zz"));
    EXPECT_FALSE(QueryString::parse("in%put=1"));
    ASSERT_TRUE(QueryString::parse(""));
    EXPECT_TRUE(QueryString::parse("")->fields().empty());
}

} // namespace
} // namespace kodeon
