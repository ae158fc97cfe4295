/*
 * Checks reading and writing of INI-style profiles through real files in scratch directories. Two
 * parameterized suites pin the text format: ReadTest looks up one key in given content, and
 * WriteTest compares the whole file after one write, byte for byte. The remaining tests cover what
 * surrounds the format: buffer limits, refused names, batches of keys, seeding a new file, special
 * files, symlinks and permissions. The last group makes writes fail or leaves debris of killed
 * writes, and checks that the old content survives, that a reason is given and that leftovers are
 * removed.
 */
#include "platform/PrivateProfile.h"

#include "tests/support/ScratchDirectory.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kodeon {
namespace {

using test::ScopedFileSizeLimit;
using test::ScratchDirectory;
using namespace std::string_literals;

struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nothing: no file
    const char* section;
    const char* key;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the bytes of the struct.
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
    // The buffer takes 49 characters and the terminator, which is why a value of 60 characters is
    // expected back as 49. The default "dflt" is unlike the values in the cases, so a fallback can
    // be told from a hit.
    const std::size_t count = getPrivateProfileString(c.section, c.key, "dflt", buffer, sizeof buffer, path);
    // Building a string from the buffer relies on the terminator; the count is compared separately
    // and leaves the terminator out.
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(count, c.expected.size());
}

// The garbage case needs the s suffix, because a plain literal would end at its first NUL byte. In
// that case "[T" lacks its closing bracket and opens no section, so the Key line after it still
// belongs to S. In FirstSectionCounts the later [s] repeats S in another case and is not searched,
// so its Key is not found.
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
        ReadCase{"LoneCarriageReturnEndsTheFile", "[S]\r\nKey=v\r", "S", "Key", "v"},
        ReadCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF[S]\r\nKey=v\r\n", "S", "Key", "v"},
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
    // Filled without a terminator, so the string comparison below passes only if the call writes
    // one: four bytes hold "lon" and the NUL.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(getPrivateProfileString("S", "K", "long default", buffer, sizeof buffer, path), 3u);
    EXPECT_STREQ(buffer, "lon");
    buffer[0] = 'z';
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched; the
    // 'z' shows that.
    EXPECT_EQ(getPrivateProfileString("S", "K", "x", buffer, 0, path), 0u);
    EXPECT_EQ(buffer[0], 'z');
    // A null buffer gives 0 even when the size claims room for ten characters.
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
    // The whole expected file, so that lost comments, changed line ends or moved lines show up as
    // well as a wrong value.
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
    // Stops the test on failure, because the file may not exist and comparing its content would
    // say little.
    ASSERT_TRUE(writePrivateProfileString(c.section, c.key, c.value, path));
    EXPECT_EQ(ScratchDirectory::read(path), c.after);
}

// An updated line is written anew as Key=value, so "  key = old  " becomes "Key=new" with the
// caller's spelling and without the blanks. A new key goes after the last line of its section that
// is not blank, as with "A=1", "Key=v", blank line, "[T]". Added lines take CR LF where the file
// uses it. A value ends at its first CR or LF; otherwise "title\nScanSpeep=3" would plant a second
// key in the file.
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
        WriteCase{"ValueCutAtCarriageReturn", std::nullopt, "S", "Key", "a\rb", "[S]\nKey=a\n"},
        // A carriage return that ends the file is a line break: a line added after it must not join it.
        WriteCase{"ReplacesBeforeLoneCarriageReturn", "[S]\r\nKey=x\r", "S", "Key", "v", "[S]\r\nKey=v\r"},
        WriteCase{"AddsAfterLoneCarriageReturn", "[S]\r\nA=x\r", "S", "Key", "v", "[S]\r\nA=x\r\nKey=v\r\n"},
        WriteCase{"AddsSectionAfterLoneCarriageReturn", "[T]\r", "S", "Key", "v", "[T]\r\n[S]\nKey=v\n"},
        WriteCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[S]\nKey=old\n", "S", "Key", "v",
                  "\xEF\xBB\xBF[S]\nKey=v\n"},
        WriteCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", "S", "Key", "v", "\xEF\xBB\xBF[S]\nKey=v\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(PrivateProfileWrite, RefusesNamesThatCouldNotBeReadBack) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ScratchDirectory::write(path, "[S]\nA=1\n");
    // The first element is spelled as std::pair to give the list its type; the plain braces after
    // it convert to that type. Each name would change meaning on the way back: "K=v" would split
    // at its equals sign, ";K" would be a comment, "[K]" a header, and a line break would start
    // another line.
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
    // Nine refused writes must leave the existing file as it was, not merely return false.
    EXPECT_EQ(ScratchDirectory::read(path), "[S]\nA=1\n");
}

TEST(PrivateProfileWrite, RoundTripsThroughRead) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ASSERT_TRUE(writePrivateProfileString("KodeonConfig.ini", "ScanSpeep", "15", path));
    // Both names match the first write without regard to case, so this updates the same line
    // instead of adding a second section. The header keeps its first spelling while the key line
    // takes the new one, as the final comparison shows.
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
    // The superuser can read a file whatever its mode, so the failure this test provokes would not
    // happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    ScratchDirectory::write(path, "[S]\nForeign=keep\n");
    // A writer that took an unreadable file for a missing one would start from nothing and lose
    // the foreign key.
    ASSERT_EQ(::chmod(path.c_str(), S_IWUSR), 0); // writable but not readable
    EXPECT_FALSE(writePrivateProfileString("S", "K", "v", path));
    // Read permission has to come back before the test itself can look at the content.
    ASSERT_EQ(::chmod(path.c_str(), S_IRUSR | S_IWUSR), 0);
    EXPECT_EQ(ScratchDirectory::read(path), "[S]\nForeign=keep\n");
}

TEST(PrivateProfileWrite, SeveralKeysInOneReplacementEqualOneWriteEach) {
    // The list holds a value with a line break, a key with blanks around it, and B twice in
    // different case. The last entry therefore has to rewrite the line that the first one set,
    // just as four separate writes would do.
    const std::vector<ProfileEntry> entries{{"B", "2"}, {"A", "new\nX=y"}, {" c ", "3"}, {"b", "two"}};
    // The starting points are no file, an empty file, CR LF lines with a blank line before the
    // next section, a file without section S and without a final line break, and one that ends in
    // a lone carriage return.
    for (const std::optional<std::string>& before : std::vector<std::optional<std::string>>{
             std::nullopt, "", "; head\r\n[S]\r\nA=1\r\n\r\n[T]\r\nB=t\r\n", "[T]\nx", "[S]\nA=1\r"}) {
        // Fresh for each starting point, so that neither file carries over content from the round
        // before.
        ScratchDirectory scratch;
        const std::string one = scratch.file("one.ini");
        const std::string all = scratch.file("all.ini");
        if (before) {
            ScratchDirectory::write(one, *before);
            ScratchDirectory::write(all, *before);
        }
        for (const ProfileEntry& e : entries) {
            ASSERT_TRUE(writePrivateProfileString("S", e.key, e.value, one));
        }
        ASSERT_TRUE(writePrivateProfileStrings("S", entries, all));
        EXPECT_EQ(ScratchDirectory::read(all), ScratchDirectory::read(one)) << before.value_or("<no file>");
    }
}

TEST(PrivateProfileWrite, NewFileStartsAsCopyOfAnother) {
    ScratchDirectory scratch;
    const std::string seed = scratch.file("system.ini");
    const std::string path = scratch.file("user.ini");
    ScratchDirectory::write(seed, "; system-wide\n[S]\nA=1\nKey=old\n");
    // The target does not exist yet, so the seed's comment and its other key are carried into it
    // and Key is changed there; the seed itself stays as it was.
    ASSERT_TRUE(writePrivateProfileStrings("S", std::vector<ProfileEntry>{{"Key", "v"}}, path, seed));
    EXPECT_EQ(ScratchDirectory::read(path), "; system-wide\n[S]\nA=1\nKey=v\n");
    EXPECT_EQ(ScratchDirectory::read(seed), "; system-wide\n[S]\nA=1\nKey=old\n");
    // Once the file exists it is its own start.
    ASSERT_TRUE(writePrivateProfileStrings("S", std::vector<ProfileEntry>{{"A", "2"}}, path, seed));
    // A second copy from the seed would have brought back Key=old; the value v shows that the
    // existing file was the start.
    EXPECT_EQ(ScratchDirectory::read(path), "; system-wide\n[S]\nA=2\nKey=v\n");
}

// Anything but a regular file at the path reads as no file and is never written over or through, and
// reading it does not block.
TEST(PrivateProfileSpecialFiles, AreNeitherReadNorWritten) {
    ScratchDirectory scratch;
    const std::string fifo = scratch.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = scratch.file("dangling.ini");
    std::filesystem::create_symlink(scratch.file("target.ini"), dangling);
    // A link to a FIFO must be judged by what it leads to, since the link itself is neither a FIFO
    // nor a regular file.
    const std::string toFifo = scratch.file("to-fifo.ini");
    std::filesystem::create_symlink(fifo, toFifo);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a plain
    // open and read would hang here instead of failing.
    for (const std::string& path : {fifo, dangling, toFifo, std::string("/dev/zero")}) {
        char buffer[50];
        EXPECT_EQ(getPrivateProfileString("S", "K", "dflt", buffer, sizeof buffer, path), 4u) << path;
        EXPECT_FALSE(writePrivateProfileString("S", "K", "v", path)) << path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("target.ini")));
}

TEST(PrivateProfileWrite, ThroughSymlinkReplacesTargetKeepingItsPermissions) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.file("real"));
    const std::string target = scratch.file("real/profile.ini");
    ScratchDirectory::write(target, "[S]\nKey=old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = scratch.file("profile.ini");
    // The link text is relative to the folder that holds the link, so it resolves to
    // real/profile.ini in the scratch directory and not against the working directory.
    std::filesystem::create_symlink("real/profile.ini", link);

    ASSERT_TRUE(writePrivateProfileString("S", "Key", "v", link));
    // A rename onto the link's own path would have replaced the link with a regular file and left
    // the target old.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ScratchDirectory::read(target), "[S]\nKey=v\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permission bits with setuid, setgid and
    // sticky, so 0640 must match exactly.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Nothing is left beside either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.file("real")),
                            std::filesystem::directory_iterator()),
              1);
}

// A write that fails part-way (here: a file-size limit, as a full disk would) leaves the old file.
TEST(PrivateProfileWrite, FailedWriteKeepsOldFileByteForByte) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("profile.ini");
    const std::string old = "[S]\r\nReceiveMode=CONF_RECEIVEMODE_APP\r\nReceiveAppName=Editor\r\n";
    ScratchDirectory::write(path, old);
    {
        // The new content is well over 16 bytes, so the write breaks off part-way. The block ends
        // the limit before the file is read and compared.
        const ScopedFileSizeLimit limit(16);
        EXPECT_FALSE(writePrivateProfileString("S", "ReceiveAppName", "Another window", path));
    }
    EXPECT_EQ(ScratchDirectory::read(path), old);
    // One entry means that the failed write also cleared away its unfinished new file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.directory()),
                            std::filesystem::directory_iterator()),
              1);
}

// A write that fails says why, in words a user can act on; one that succeeds says nothing.
TEST(PrivateProfileWrite, FailureSaysWhy) {
    ScratchDirectory scratch;
    const std::string fifo = scratch.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each case pairs a path or section with the exact text expected in reason. Three of them are
    // stopped by what is found at the path, the last by the "]" in its section name, before which
    // its path plays no part.
    const struct {
        const char* name;
        std::string section;
        std::string path;
        std::string reason;
    } cases[] = {
        {"DirectoryAtThePath", "S", scratch.directory(), "a directory is in the way"},
        {"FifoAtThePath", "S", fifo, "a FIFO is in the way"},
        {"NoSuchFolder", "S", scratch.file("missing/profile.ini"), "No such file or directory"},
        {"NameThatCannotBeWritten", "S]", scratch.file("named.ini"),
         "a section or key name that cannot be written"},
    };
    const std::vector<ProfileEntry> entries{{"Key", "value"}};
    for (const auto& c : cases) {
        const ProfileWrite result = writePrivateProfileStrings(c.section, entries, c.path);
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
    }
    const std::string path = scratch.file("profile.ini");
    {
        // The content would be "[S]\nKey=value\n", 14 bytes, so a limit of 4 is passed after the
        // header line.
        const ScopedFileSizeLimit limit(4); // as a full disk
        const ProfileWrite result = writePrivateProfileStrings("S", entries, path);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.reason, "File too large");
    }
    // The same write without the limit succeeds, which shows that the failure came from the limit
    // and that its reason does not linger.
    const ProfileWrite result = writePrivateProfileStrings("S", entries, path);
    EXPECT_TRUE(result);
    EXPECT_EQ(result.reason, "");
}

// A write killed between writing its new file and renaming it leaves ".NAME.new-PID-N" behind; the next
// write to that file removes the regular files of exactly that name whose process no longer runs, and
// nothing else.
TEST(PrivateProfileWrite, RemovesNewFilesThatKilledWritesLeft) {
    // A child that exits at once supplies a process ID that was real but no longer runs. It leaves
    // through _exit, so it does not run the exit handlers or flush the buffers it shares in copy
    // with the test process.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    int status = 0;
    // Until it is waited for, an exited child stays in the process table and its ID still exists,
    // so the wait has to come before the write.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);

    ScratchDirectory scratch;
    const std::string dead = ".KodeonConfig.ini.new-" + std::to_string(gone);
    const std::vector<std::string> removed{dead + "-0", dead + "-17"};
    // Apart from the first two, whose processes run, these names miss the pattern narrowly: a
    // number with a leading zero, no number, no final part, extra text at the end or the front,
    // another profile's name, and no leading dot.
    const std::vector<std::string> kept{
        ".KodeonConfig.ini.new-" + std::to_string(::getppid()) + "-0",  // a process that runs
        ".KodeonConfig.ini.new-" + std::to_string(::getpid()) + "-999", // this process
        dead + "-01",
        dead + "-",
        dead,
        dead + "-0.tmp",
        dead + "-0-1",
        "x" + dead + "-0",
        ".Other.ini.new-" + std::to_string(gone) + "-0",
        "KodeonConfig.ini.new-" + std::to_string(gone) + "-0",
    };
    for (const std::string& name : removed) {
        ScratchDirectory::write(scratch.file(name), "[S]\nhalf");
    }
    for (const std::string& name : kept) {
        ScratchDirectory::write(scratch.file(name), "[S]\nhalf");
    }
    // The name fits the pattern and the process is gone, so its type is the one thing that spares
    // it.
    const std::string directory = dead + "-5"; // not a regular file
    std::filesystem::create_directory(scratch.file(directory));

    ASSERT_TRUE(writePrivateProfileString("S", "K", "v", scratch.file("KodeonConfig.ini")));
    for (const std::string& name : removed) {
        EXPECT_FALSE(std::filesystem::exists(scratch.file(name))) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(scratch.file(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file(directory)));
    EXPECT_EQ(ScratchDirectory::read(scratch.file("KodeonConfig.ini")), "[S]\nK=v\n");
}

} // namespace
} // namespace kodeon
