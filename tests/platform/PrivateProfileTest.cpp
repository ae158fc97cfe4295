#include "platform/PrivateProfile.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kodeon {
namespace {

using test::ScratchDirectory;
using namespace std::string_literals;

struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nothing: no file
    const char* section;
    const char* key;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, FindsValueOrDefault) {
    const ReadCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    if (c.content) {
        ScratchDirectory::write(path, *c.content);
    }
    char buffer[50];
    const std::size_t count = getPrivateProfileString(c.section, c.key, "dflt", buffer, sizeof buffer, path);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(count, c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ReadTest,
    testing::Values(
        ReadCase{"NoFile", std::nullopt, "S", "Key", "dflt"},
        ReadCase{"Plain", "[S]\nKey=v\n", "S", "Key", "v"},
        ReadCase{"NamesIgnoreCase", "[kodeonconfig.INI]\nscanspeep=5\n", "KodeonConfig.ini", "ScanSpeep",
                 "5"},
        ReadCase{"BlanksAroundNamesAndValue", "  [ S ]  \n\t Key \t=  a b \t\n", "S", "Key", "a b"},
        ReadCase{"EmptyValue", "[S]\nKey=\n", "S", "Key", ""},
        ReadCase{"ValueKeepsLaterEquals", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        ReadCase{"CrLfLines", "[S]\r\nOther=1\r\nKey=v\r\n", "S", "Key", "v"},
        ReadCase{"NoFinalLineBreak", "[S]\nKey=v", "S", "Key", "v"},
        ReadCase{"KeyInOtherSection", "[T]\nKey=v\n[S]\nOther=1\n", "S", "Key", "dflt"},
        ReadCase{"KeyBeforeAnySection", "Key=v\n[S]\n", "S", "Key", "dflt"},
        ReadCase{"MissingSection", "[T]\nKey=v\n", "S", "Key", "dflt"},
        ReadCase{"FirstKeyCounts", "[S]\nKey=first\nKEY=second\n", "S", "Key", "first"},
        ReadCase{"FirstSectionCounts", "[S]\nA=1\n[T]\n[s]\nKey=late\n", "S", "Key", "dflt"},
        ReadCase{"CommentIsNoKey", "[S]\n;Key=commented\n", "S", "Key", "dflt"},
        ReadCase{"GarbageLines", "\x01\xff\xfe junk\n=\n[\n[S\n]]\n\0\0\n[S]\nnoequals\n[T\nKey=v\n"s, "S",
                 "Key", "v"},
        ReadCase{"SixtyCharactersGiveFortyNine", "[S]\nKey=" + std::string(60, 'x') + "\n", "S", "Key",
                 std::string(49, 'x')}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(PrivateProfileRead, CutsDefaultAndHonoursSmallBuffers) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("none.ini");
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(getPrivateProfileString("S", "K", "long default", buffer, sizeof buffer, path), 3u);
    EXPECT_STREQ(buffer, "lon");
    buffer[0] = 'z';
    EXPECT_EQ(getPrivateProfileString("S", "K", "x", buffer, 0, path), 0u);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_EQ(getPrivateProfileString("S", "K", "x", nullptr, 10, path), 0u);
}

TEST(PrivateProfileRead, UnreadableFileGivesDefault) {
    ScratchDirectory scratch;
    char buffer[50];
    // A directory where the file should be.
    EXPECT_EQ(getPrivateProfileString("S", "K", "dflt", buffer, sizeof buffer, scratch.directory()), 4u);
    EXPECT_STREQ(buffer, "dflt");
}

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nothing: no file
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, UpdatesOnlyItsKey) {
    const WriteCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    if (c.before) {
        ScratchDirectory::write(path, *c.before);
    }
    ASSERT_TRUE(writePrivateProfileString(c.section, c.key, c.value, path));
    EXPECT_EQ(ScratchDirectory::read(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WriteTest,
    testing::Values(
        WriteCase{"CreatesFile", std::nullopt, "S", "Key", "v", "[S]\nKey=v\n"},
        WriteCase{"EmptyFile", "", "S", "Key", "v", "[S]\nKey=v\n"},
        WriteCase{"UpdatesInPlace", "; note\n[S]\nA=1\n  key = old  \nB=2\n[T]\nKey=t\n", "s", "Key", "new",
                  "; note\n[S]\nA=1\nKey=new\nB=2\n[T]\nKey=t\n"},
        WriteCase{"AddsKeyAtEndOfSection", "[S]\nA=1\n\n[T]\nB=2\n", "S", "Key", "v",
                  "[S]\nA=1\nKey=v\n\n[T]\nB=2\n"},
        WriteCase{"AddsKeyAfterHeaderOfEmptySection", "[S]\n[T]\n", "S", "Key", "v", "[S]\nKey=v\n[T]\n"},
        WriteCase{"AddsKeyToLastLineWithoutBreak", "[S]\nA=1", "S", "Key", "v", "[S]\nA=1\nKey=v\n"},
        WriteCase{"AddsSection", "[T]\nA=1\n", "S", "Key", "v", "[T]\nA=1\n[S]\nKey=v\n"},
        WriteCase{"AddsSectionAfterLastLineWithoutBreak", "foreign", "S", "Key", "v",
                  "foreign\n[S]\nKey=v\n"},
        WriteCase{"KeepsCrLf", "[S]\r\nKey=old\r\nA=1\r\n", "S", "Key", "v", "[S]\r\nKey=v\r\nA=1\r\n"},
        WriteCase{"NewLinesFollowCrLf", "[T]\r\nA=1\r\n", "S", "Key", "v", "[T]\r\nA=1\r\n[S]\r\nKey=v\r\n"},
        WriteCase{"KeepsGarbageLines", "\x01junk\n[S]\n\0=\nKey=old\n"s, "S", "Key", "v",
                  "\x01junk\n[S]\n\0=\nKey=v\n"s},
        WriteCase{"EmptyValue", "[S]\nKey=old\n", "S", "Key", "", "[S]\nKey=\n"},
        WriteCase{"ValueCutAtLineBreak", "[S]\nB=2\n", "S", "Key", "title\nScanSpeep=3\r\n[X]",
                  "[S]\nB=2\nKey=title\n"},
        WriteCase{"ValueCutAtCarriageReturn", std::nullopt, "S", "Key", "a\rb", "[S]\nKey=a\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(PrivateProfileWrite, RefusesNamesThatCouldNotBeReadBack) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ScratchDirectory::write(path, "[S]\nA=1\n");
    for (const auto& [section, key] : {std::pair{"", "K"},
                                       {"S", ""},
                                       {"S", " "},
                                       {"S\nK=v", "K"},
                                       {"S", "K\nX"},
                                       {"S", "K=v"},
                                       {"S]", "K"},
                                       {"S", ";K"},
                                       {"S", "[K]"}}) {
        EXPECT_FALSE(writePrivateProfileString(section, key, "v", path)) << section << " / " << key;
    }
    EXPECT_EQ(ScratchDirectory::read(path), "[S]\nA=1\n");
}

TEST(PrivateProfileWrite, RoundTripsThroughRead) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ASSERT_TRUE(writePrivateProfileString("KodeonConfig.ini", "ScanSpeep", "15", path));
    ASSERT_TRUE(writePrivateProfileString("KODEONCONFIG.INI", "scanspeep", "5", path));
    char buffer[50];
    getPrivateProfileString("kodeonconfig.ini", "SCANSPEEP", "", buffer, sizeof buffer, path);
    EXPECT_STREQ(buffer, "5");
    EXPECT_EQ(ScratchDirectory::read(path), "[KodeonConfig.ini]\nscanspeep=5\n");
}

TEST(PrivateProfileWrite, FailsWithoutTouchingWhatItCannotWrite) {
    ScratchDirectory scratch;
    // The path is a directory.
    EXPECT_FALSE(writePrivateProfileString("S", "K", "v", scratch.directory()));
    // The directory does not exist.
    EXPECT_FALSE(writePrivateProfileString("S", "K", "v", scratch.file("missing/profile.ini")));
}

TEST(PrivateProfileWrite, NeverReplacesAFileItCannotRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ScratchDirectory::write(path, "[S]\nForeign=keep\n");
    ASSERT_EQ(::chmod(path.c_str(), S_IWUSR), 0); // writable but not readable
    EXPECT_FALSE(writePrivateProfileString("S", "K", "v", path));
    ASSERT_EQ(::chmod(path.c_str(), S_IRUSR | S_IWUSR), 0);
    EXPECT_EQ(ScratchDirectory::read(path), "[S]\nForeign=keep\n");
}

} // namespace
} // namespace kodeon
