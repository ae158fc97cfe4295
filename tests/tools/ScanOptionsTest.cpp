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

TEST(ScanOptions, LiveInputNeedsNoFile) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> camera, source;
        std::optional<int> count;
        std::optional<double> timeout;
        bool list;
    };
    const Case cases[] = {
        {{"--camera"}, "", {}, {}, {}, false},
        {{"--camera=2", "--count", "3"}, "2", {}, 3, {}, false},
        {{"--camera=USB Camera", "--timeout=1.5"}, "USB Camera", {}, {}, 1.5, false},
        {{"--source", "v4l2src device=/dev/video2", "--json"},
         {},
         "v4l2src device=/dev/video2",
         {},
         {},
         false},
        {{"--source=videotestsrc ! videoflip", "--timeout", "10"},
         {},
         "videotestsrc ! videoflip",
         {},
         10.0,
         false},
        {{"--list-cameras"}, {}, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ScanOptions::parse(c.args, error);
        ASSERT_TRUE(options) << c.args.front() << ": " << error;
        EXPECT_EQ(options->camera, c.camera) << c.args.front();
        EXPECT_EQ(options->source, c.source) << c.args.front();
        EXPECT_EQ(options->count, c.count) << c.args.front();
        EXPECT_EQ(options->timeout, c.timeout) << c.args.front();
        EXPECT_EQ(options->listCameras, c.list) << c.args.front();
        EXPECT_TRUE(options->files.empty());
    }
}

// The camera's size for live input, from the option; unset leaves it to the settings file.
TEST(ScanOptions, CameraSize) {
    const std::pair<std::vector<std::string>, std::optional<CameraSize>> cases[] = {
        {{"--camera"}, std::nullopt},
        {{"--camera", "--camera-size", "1280x720"}, CameraSize::of(1280, 720)},
        {{"--source=videotestsrc", "--camera-size=MAX"}, CameraSize::max()},
        {{"--camera-size", "640x480", "--camera-size=1920x1080", "--camera=1"}, CameraSize::of(1920, 1080)},
    };
    for (const auto& [args, expected] : cases) {
        std::string error;
        const auto options = ScanOptions::parse(args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->cameraSize, expected) << args.back();
    }
}

TEST(ScanOptions, HelpVersionAndTheScreenNeedNoFile) {
    std::string error;
    const std::optional<ScanOptions> screen = ScanOptions::parse({"--screen", "--json"}, error);
    ASSERT_TRUE(screen) << error;
    EXPECT_TRUE(screen->screen);
    EXPECT_TRUE(screen->files.empty());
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
        {{"--all=1", "a.png"}, "option '--all' takes no value"},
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
        {{"--camera", "--source", "videotestsrc"}, "--camera and --source cannot be combined"},
        {{"--camera", "0"}, "files cannot be combined with --camera or --source"}, // the index needs '='
        {{"--source", "videotestsrc", "a.png"}, "files cannot be combined"},
        {{"--source"}, "option '--source' needs a value"},
        {{"--source="}, "option '--source' needs a GStreamer source"},
        {{"--count", "2", "a.png"}, "--count and --timeout need --camera or --source"},
        {{"--camera", "--count", "0"}, "invalid count '0'"},
        {{"--camera", "--camera-size", "1024x768"},
         "invalid camera size '1024x768' (640x480, 1280x720, 1920x1080 or max)"},
        {{"--camera", "--camera-size"}, "option '--camera-size' needs a value"},
        {{"--camera-size=max", "a.png"}, "--camera-size needs --camera or --source"},
        {{"--camera", "--timeout", "0"}, "invalid time-out '0'"},
        {{"--camera", "--timeout", "-1"}, "invalid time-out '-1'"},
        {{"--camera", "--timeout", "1e3"}, "invalid time-out '1e3'"},
        {{"--list-cameras=1"}, "option '--list-cameras' takes no value"},
        {{"--screen=1"}, "option '--screen' takes no value"},
        {{"--screen", "a.png"}, "--screen cannot be combined with files, --camera or --source"},
        {{"--screen", "--camera"}, "--screen cannot be combined"},
        {{"--source", "videotestsrc", "--screen"}, "--screen cannot be combined"},
        {{"--screen", "--count", "1"}, "--count and --timeout need --camera or --source"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        EXPECT_FALSE(ScanOptions::parse(args, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

} // namespace
} // namespace kodeon
