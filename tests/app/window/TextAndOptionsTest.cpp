/*
 * Checks two parsers through tables of input and expected result, without opening a window. Raw
 * bytes go through ReadableText, once for the encoding it settles on and once for the text it
 * shows. Argument lists go through StartOptions::parse, whose result carries either the options to
 * run with or an action that replaces running, such as help, version or an error.
 */
#include "app/ReadableText.h"
#include "app/StartOptions.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

// The name becomes the suffix of the test's name, so it has to be unique and made of letters and
// digits. The bytes come from C strings and end at the first zero byte.
struct GuessCase {
    const char* name;
    QByteArray bytes;
    ReadableText::Reading reading;
    QString shown;
};

class ReadableTextTest : public testing::TestWithParam<GuessCase> {};

TEST_P(ReadableTextTest, TriesUtf8ThenCp932ThenGbkThenLatin1) {
    const GuessCase& c = GetParam();
    EXPECT_EQ(ReadableText::guess(c.bytes), c.reading);
    EXPECT_EQ(ReadableText::fromBytes(c.bytes), c.shown);
}

// The order of the attempts matters: 83 65 cannot be UTF-8 but fits the byte ranges of both CP932
// and GBK, so CP932 must come first. B6 FE fails there because FE starts no CP932 character, which
// leaves GBK. E9 FF fits none of the three and falls through to Latin-1, where every byte has a
// character.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadableTextTest,
    testing::Values(
        GuessCase{"Ascii", "AB c", ReadableText::Reading::Utf8, QStringLiteral("AB c")},
        GuessCase{"Utf8", "\xe4\xba\x8c\xe7\xbb\xb4", ReadableText::Reading::Utf8, QStringLiteral("二维")},
        // Shift JIS kana, and the circled one that glibc's SHIFT_JIS lacks.
        GuessCase{"Cp932", "\x83\x65\x83\x58\x83\x67\x87\x40", ReadableText::Reading::Cp932,
                  QStringLiteral("テスト①")},
        GuessCase{"Gbk", "\xb6\xfe\xce\xac\xc2\xeb", ReadableText::Reading::Gbk, QStringLiteral("二维码")},
        GuessCase{"Latin1", "caf\xe9\xff", ReadableText::Reading::Latin1, QStringLiteral("café\u00ff")},
        // A control character never hides part of the one-line edit.
        GuessCase{"Controls", "a\nb\tc", ReadableText::Reading::Utf8, QStringLiteral("a\ufffdb\tc")}),
    [](const testing::TestParamInfo<GuessCase>& info) { return std::string(info.param.name); });

TEST(StartOptionsTest, ReadsSourcesAndSwitches) {
    using S = StartOptions::Source;
    // Fields that a source does not use are expected at 0 or empty, and they are compared in every
    // case, so a leftover value is noticed.
    struct Case {
        std::vector<std::string> args;
        S source;
        int index;
        std::string text;
        bool log;
        bool verbose;
        std::string display;
    };
    // Only a plain number selects by index: 2 does, while -1 is taken as a camera name. When
    // sources are repeated the last one wins, so a bare --camera after --source also clears the
    // pipeline text.
    const Case cases[] = {
        {{}, S::FirstCamera, 0, "", false, false, ""},
        {{"--camera=2"}, S::CameraIndex, 2, "", false, false, ""},
        {{"--camera=HD Webcam"}, S::CameraName, 0, "HD Webcam", false, false, ""},
        {{"--camera=-1"}, S::CameraName, 0, "-1", false, false, ""},
        {{"--source", "videotestsrc ! x", "--log-navigation"},
         S::Pipeline,
         0,
         "videotestsrc ! x",
         true,
         false,
         ""},
        {{"--source=filesrc location=a b", "-platform", "xcb"},
         S::Pipeline,
         0,
         "filesrc location=a b",
         false,
         false,
         ""},
        {{"--source=videotestsrc", "--camera"}, S::FirstCamera, 0, "", false, false, ""},
        // The engine's messages on their own switch; Qt's display argument is noted for the display check.
        {{"--verbose", "-display", ":7"}, S::FirstCamera, 0, "", false, true, ":7"},
    };
    for (const Case& c : cases) {
        const StartOptions o = StartOptions::parse(c.args);
        EXPECT_EQ(o.action, StartOptions::Action::Run) << o.error;
        EXPECT_EQ(o.source, c.source);
        EXPECT_EQ(o.cameraIndex, c.index);
        EXPECT_EQ(o.sourceText, c.text);
        EXPECT_EQ(o.logNavigation, c.log);
        EXPECT_EQ(o.verbose, c.verbose);
        EXPECT_EQ(o.display, c.display);
    }
}

TEST(StartOptionsTest, RefusesWhatItCannotRead) {
    // The first element spells out its type because the loop cannot deduce one from bare braces. A
    // blank pipeline counts as missing, and --cam is not accepted as a short form of --camera.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--source"},
                                                 {"--source="},
                                                 {"--source", "  "},
                                                 {"--camera="},
                                                 {"--cam"},
                                                 {"clip.webm"}}) {
        EXPECT_EQ(StartOptions::parse(args).action, StartOptions::Action::Error) << args[0];
    }
    EXPECT_EQ(StartOptions::parse({"--log-navigation", "--help"}).action, StartOptions::Action::Help);
    EXPECT_EQ(StartOptions::parse({"--version"}).action, StartOptions::Action::Version);
}

} // namespace
} // namespace kodeon
