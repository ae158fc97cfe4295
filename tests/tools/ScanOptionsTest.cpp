#include "tools/ScanOptions.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

struct GoodCase {
    std::vector<std::string> args;
    OutputFormat format;
    std::optional<int> speed;
    std::optional<int> delay;
    int repeat;
    std::vector<std::string> files;
};

TEST(ScanOptions, AcceptsTheDocumentedForms) {
    const GoodCase cases[] = {
        {{"a.png"}, OutputFormat::Lines, {}, {}, 1, {"a.png"}},
        {{"--raw", "a.png", "b.y4m"}, OutputFormat::Raw, {}, {}, 1, {"a.png", "b.y4m"}},
        {{"a.png", "--json"}, OutputFormat::Json, {}, {}, 1, {"a.png"}},
        {{"--speed", "3", "--delay=20", "c.y4m"}, OutputFormat::Lines, 3, 20, 1, {"c.y4m"}},
        {{"--speed=10", "--delay", "0", "c.y4m"}, OutputFormat::Lines, 10, 0, 1, {"c.y4m"}},
        {{"--repeat", "7", "--json", "a.png"}, OutputFormat::Json, {}, {}, 7, {"a.png"}},
        {{"--repeat=10000", "a.png"}, OutputFormat::Lines, {}, {}, 10000, {"a.png"}},
        // After "--" everything is a file; "-" is a file name too.
        {{"--", "--json", "-"}, OutputFormat::Lines, {}, {}, 1, {"--json", "-"}},
        {{"--speed", "1", "--speed", "6", "x"}, OutputFormat::Lines, 6, {}, 1, {"x"}},
    };
    for (const GoodCase& c : cases) {
        std::string error;
        const auto options = ScanOptions::parse(c.args, error);
        ASSERT_TRUE(options) << c.args.front() << ": " << error;
        EXPECT_EQ(options->format, c.format) << c.args.front();
        EXPECT_EQ(options->speed, c.speed) << c.args.front();
        EXPECT_EQ(options->delay, c.delay) << c.args.front();
        EXPECT_EQ(options->repeat, c.repeat) << c.args.front();
        EXPECT_EQ(options->files, c.files) << c.args.front();
        EXPECT_FALSE(options->help);
        EXPECT_FALSE(options->version);
    }
}

// The reader choice: unset leaves it to the settings file; the last of the two options wins.
TEST(ScanOptions, ReaderChoice) {
    const std::pair<std::vector<std::string>, std::optional<bool>> cases[] = {
        {{"a.png"}, std::nullopt},
        {{"--engine-only", "a.png"}, false},
        {{"--second-chance", "a.png"}, true},
        {{"--second-chance", "--engine-only", "a.png"}, false},
    };
    for (const auto& [args, expected] : cases) {
        std::string error;
        const auto options = ScanOptions::parse(args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->secondChance, expected) << args.front();
    }
    std::string error;
    EXPECT_FALSE(ScanOptions::parse({"--engine-only=1", "a.png"}, error));
    EXPECT_EQ(error, "option '--engine-only' takes no value");
}

TEST(ScanOptions, HelpAndVersionNeedNoFile) {
    std::string error;
    auto options = ScanOptions::parse({"--help"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
    options = ScanOptions::parse({"-h"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->help);
    options = ScanOptions::parse({"--version"}, error);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->version);
}

TEST(ScanOptions, RefusesBadArgumentsWithAMessage) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no input file"},
        {{"--json"}, "no input file"},
        {{"--bogus", "a.png"}, "unknown option '--bogus'"},
        {{"-x", "a.png"}, "unknown option '-x'"},
        {{"--raw", "--json", "a.png"}, "--raw and --json cannot be combined"},
        {{"--json=1", "a.png"}, "option '--json' takes no value"},
        {{"a.png", "--speed"}, "option '--speed' needs a value"},
        {{"--speed", "4", "a.png"}, "invalid scan speed '4' (one of 1, 2, 3, 6, 10)"},
        {{"--speed", "+3", "a.png"}, "invalid scan speed '+3'"},
        {{"--speed=", "a.png"}, "invalid scan speed ''"},
        {{"--delay", "15", "a.png"}, "invalid scan delay '15' (one of 0, 10, 20, 30, 40, 60)"},
        {{"--delay", "20x", "a.png"}, "invalid scan delay '20x'"},
        {{"--repeat", "0", "a.png"}, "invalid repeat count '0' (1 to 10000)"},
        {{"--repeat", "10001", "a.png"}, "invalid repeat count '10001'"},
        {{"--repeat", "99999999999999999999", "a.png"}, "invalid repeat count"},
        {{"--repeat", "-1", "a.png"}, "invalid repeat count '-1'"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        EXPECT_FALSE(ScanOptions::parse(args, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

} // namespace
} // namespace kodeon
