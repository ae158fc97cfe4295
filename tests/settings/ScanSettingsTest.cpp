#include "settings/ScanSettings.h"

#include "platform/PrivateProfile.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

using test::ScratchDirectory;
using namespace std::string_literals;

const std::string kDefaultFile = "[KodeonConfig.ini]\n"
                                 "InputMode=MODE_INPUT_KEYPRESS\n"
                                 "DataMode=CONF_DATAMODE_DEF\n"
                                 "ReceiveMode=CONF_RECEIVEMODE_TOP\n"
                                 "ScanSpeep=30\n"
                                 "scanDelayAfterSuccess=0\n";

void expectForcedDelivery(const ScanSettings& settings) {
    EXPECT_EQ(settings.getInputMode(), MODE_INPUT_WINMESSAGE);
    EXPECT_EQ(settings.getReceiveMode(), CONF_RECEIVEMODE_APP);
    EXPECT_EQ(settings.getReceiveAppName(), "Kodeon");
}

TEST(Vocabulary, EveryRowMapsBothWays) {
    for (const Vocabulary::Row& row : Vocabulary::rows) {
        EXPECT_EQ(Vocabulary::codeOf(row.value), row.code) << row.value;
        EXPECT_EQ(Vocabulary::valueOf(row.setting, row.code), row.value) << row.value;
    }
    // 10 is a speed and a delay: writing looks among the rows of one setting only.
    EXPECT_EQ(Vocabulary::valueOf(Setting::ScanSpeed, 10), "3");
    EXPECT_EQ(Vocabulary::valueOf(Setting::ScanDelay, 10), "500");
    EXPECT_EQ(Vocabulary::valueOf(Setting::ScanSpeed, 0), "");
    EXPECT_EQ(Vocabulary::valueOf(Setting::InputMode, CONF_DATAMODE_TAB), "");
    EXPECT_EQ(Vocabulary::valueOf(Setting::DataMode, -1), "");
    // Reading is exact and case-sensitive.
    EXPECT_EQ(Vocabulary::codeOf("mode_input_keypress"), -1);
    EXPECT_EQ(Vocabulary::codeOf("30 "), -1);
    EXPECT_EQ(Vocabulary::codeOf(""), -1);
}

TEST(ScanSettings, BuiltInDefaults) {
    const ScanSettings settings("/nonexistent");
    EXPECT_EQ(settings.getInputMode(), MODE_INPUT_KEYPRESS);
    EXPECT_EQ(settings.getDataMode(), CONF_DATAMODE_DEF);
    EXPECT_EQ(settings.getReceiveMode(), CONF_RECEIVEMODE_TOP);
    EXPECT_EQ(settings.getReceiveAppName(), "");
    EXPECT_EQ(settings.getScanSpeed(), 1);
    EXPECT_EQ(settings.getScanDelay(), 0);
}

TEST(ScanSettings, FirstStartCreatesFileWithDefaults) {
    ScratchDirectory scratch;
    ScanSettings settings(scratch.directory());
    settings.loadSettings();
    EXPECT_EQ(settings.configFilePath(), scratch.file("KodeonConfig.ini"));
    EXPECT_EQ(ScratchDirectory::read(settings.configFilePath()), kDefaultFile);
    expectForcedDelivery(settings);
    EXPECT_EQ(settings.getDataMode(), CONF_DATAMODE_DEF);
    EXPECT_EQ(settings.getScanSpeed(), 1);
    EXPECT_EQ(settings.getScanDelay(), 0);
}

struct LoadCase {
    const char* name;
    std::string file;
    int dataMode;
    int scanSpeed;
    int scanDelay;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, ReadsCodesAndForcesDelivery) {
    const LoadCase& c = GetParam();
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ScratchDirectory::write(path, c.file);
    ScanSettings settings(scratch.directory());
    settings.setScanSpeed(3); // loading starts again from the built-in defaults
    settings.loadSettings();
    EXPECT_EQ(settings.getDataMode(), c.dataMode);
    EXPECT_EQ(settings.getScanSpeed(), c.scanSpeed);
    EXPECT_EQ(settings.getScanDelay(), c.scanDelay);
    expectForcedDelivery(settings);
    EXPECT_EQ(ScratchDirectory::read(path), c.file); // loading an existing file never writes it
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    testing::Values(
        LoadCase{"DefaultFile", kDefaultFile, CONF_DATAMODE_DEF, 1, 0},
        LoadCase{"SpeedAndDelay", "[KodeonConfig.ini]\nScanSpeep=5\nscanDelayAfterSuccess=1500\n",
                 CONF_DATAMODE_DEF, 6, 30},
        LoadCase{"EverySpeedAndDelay", "[KodeonConfig.ini]\nScanSpeep=3\nscanDelayAfterSuccess=3000\n",
                 CONF_DATAMODE_DEF, 10, 60},
        LoadCase{"DataModeEnter", "[KodeonConfig.ini]\nDataMode=CONF_DATAMODE_ENTER\n", CONF_DATAMODE_ENTER,
                 1, 0},
        LoadCase{"UnknownStringsGiveMinusOne",
                 "[KodeonConfig.ini]\nDataMode=conf_datamode_tab\nScanSpeep=7\nscanDelayAfterSuccess=\n", -1,
                 -1, -1},
        LoadCase{"StringOfAnotherSettingIsAccepted", "[KodeonConfig.ini]\nScanSpeep=500\nDataMode=30\n", 1,
                 10, 0},
        LoadCase{"ForcedValuesIgnoreTheFile",
                 "[KodeonConfig.ini]\nInputMode=MODE_INPUT_KEYPRESS\nReceiveMode=CONF_RECEIVEMODE_TOP\n"
                 "ReceiveAppName=Other\n",
                 CONF_DATAMODE_DEF, 1, 0},
        LoadCase{"MissingSection", "[Other]\nScanSpeep=5\n", CONF_DATAMODE_DEF, 1, 0},
        LoadCase{"EmptyFile", "", CONF_DATAMODE_DEF, 1, 0},
        LoadCase{"LongValue", "[KodeonConfig.ini]\nScanSpeep=" + std::string(100000, '5') + "\n",
                 CONF_DATAMODE_DEF, -1, 0},
        LoadCase{"Garbage", "\xff\xfe\0\x01\n[[[\n=\n[KodeonConfig.ini]\n\0\0\0\n==5\nScanSpeep = 15 \n"s,
                 CONF_DATAMODE_DEF, 2, 0}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ScanSettings, ValueIsReadIntoFiftyBytes) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ScratchDirectory::write(path, "[KodeonConfig.ini]\nDataMode=" + std::string(60, 'x') + "\n");
    char value[ScanSettings::kValueBuffer];
    EXPECT_EQ(getPrivateProfileString(ScanSettings::kFileName, "DataMode", "", value, sizeof value, path),
              49u);
}

TEST(ScanSettings, UnreadableFileLeavesDefaults) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(
        scratch.file("KodeonConfig.ini")); // a directory where the file should be
    ScanSettings settings(scratch.directory());
    settings.loadSettings();
    EXPECT_EQ(settings.getDataMode(), CONF_DATAMODE_DEF);
    EXPECT_EQ(settings.getScanSpeed(), 1);
    EXPECT_EQ(settings.getScanDelay(), 0);
    expectForcedDelivery(settings);
}

TEST(ScanSettings, UnwritableDirectoryKeepsTheRecord) {
    ScratchDirectory scratch;
    std::string directory = scratch.file("locked");
    std::filesystem::create_directory(directory);
    ASSERT_EQ(::chmod(directory.c_str(), S_IRUSR | S_IXUSR), 0);
    if (::geteuid() == 0) {
        directory = "/proc/self"; // permissions do not bind the superuser; nothing can be created here
    }
    ScanSettings settings(directory);
    settings.loadSettings();
    settings.setScanDelay(20);
    const ScanSettings::SaveResult result = settings.saveSettings();
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.path, directory + "/KodeonConfig.ini");
    EXPECT_NE(result.reason, "");
    EXPECT_FALSE(std::filesystem::exists(directory + "/KodeonConfig.ini"));
    EXPECT_EQ(settings.getScanDelay(), 20);
    EXPECT_EQ(settings.getScanSpeed(), 1);
    expectForcedDelivery(settings);
}

TEST(ScanSettings, NoDirectoryAtAllIsSilent) {
    ScanSettings settings(std::string{});
    settings.loadSettings();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(settings.saveSettings().saved); // a record without a file has nothing to save
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings.configFilePath(), "");
    expectForcedDelivery(settings);
}

// A failed save leaves one line on standard error naming the file and the reason, and says so to the
// caller (whose dialog shows it); a save that works says nothing.
TEST(ScanSettings, FailedSaveIsReportedOnStandardError) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ScanSettings settings(scratch.directory());
    settings.setScanSpeed(6);
    testing::internal::CaptureStderr();
    ScanSettings::SaveResult result = settings.saveSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kodeon: settings not saved: " + path + ": a FIFO is in the way\n");
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.describe(), path + ": a FIFO is in the way");
    EXPECT_EQ(settings.getScanSpeed(), 6);

    // The first start reports a file it could not create in the same way.
    const std::string missing = scratch.file("missing");
    ScanSettings firstStart(missing);
    testing::internal::CaptureStderr();
    firstStart.loadSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kodeon: settings not saved: " + missing + "/KodeonConfig.ini: No such file or directory\n");

    ASSERT_EQ(::unlink(path.c_str()), 0);
    testing::internal::CaptureStderr();
    result = settings.saveSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.describe(), "");
    EXPECT_EQ(ScratchDirectory::read(path).find("ScanSpeep=5\n") != std::string::npos, true);
}

struct SaveCase {
    const char* name;
    int inputMode;
    int dataMode;
    int receiveMode;
    std::string receiveAppName;
    int scanSpeed;
    int scanDelay;
    std::string file;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, WritesKeysInOrder) {
    const SaveCase& c = GetParam();
    ScratchDirectory scratch;
    ScanSettings settings(scratch.directory());
    settings.setInputMode(c.inputMode);
    settings.setDataMode(c.dataMode);
    settings.setReceiveMode(c.receiveMode);
    settings.setReceiveAppName(c.receiveAppName);
    settings.setScanSpeed(c.scanSpeed);
    settings.setScanDelay(c.scanDelay);
    settings.saveSettings();
    EXPECT_EQ(ScratchDirectory::read(settings.configFilePath()), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SaveTest,
    testing::Values(
        SaveCase{"Defaults", MODE_INPUT_KEYPRESS, CONF_DATAMODE_DEF, CONF_RECEIVEMODE_TOP, "ignored", 1, 0,
                 kDefaultFile},
        SaveCase{"NamedWindow", MODE_INPUT_WINMESSAGE, CONF_DATAMODE_TAB, CONF_RECEIVEMODE_APP, "Notepad", 10,
                 10,
                 "[KodeonConfig.ini]\nInputMode=MODE_INPUT_WINMESSAGE\nDataMode=CONF_DATAMODE_TAB\n"
                 "ReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=Notepad\nScanSpeep=3\n"
                 "scanDelayAfterSuccess=500\n"},
        SaveCase{
            "EmptyWindowName", MODE_INPUT_KEYPRESS, CONF_DATAMODE_ENTER, CONF_RECEIVEMODE_APP, "", 2, 60,
            "[KodeonConfig.ini]\nInputMode=MODE_INPUT_KEYPRESS\nDataMode=CONF_DATAMODE_ENTER\n"
            "ReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=\nScanSpeep=15\nscanDelayAfterSuccess=3000\n"},
        SaveCase{
            "UnknownCodesWriteEmptyValues", -1, 1030, -1, "x", 0, 3,
            "[KodeonConfig.ini]\nInputMode=\nDataMode=\nReceiveMode=\nScanSpeep=\nscanDelayAfterSuccess=\n"},
        SaveCase{"WindowNameCannotAddKeys", MODE_INPUT_WINMESSAGE, CONF_DATAMODE_DEF, CONF_RECEIVEMODE_APP,
                 "Title\nScanSpeep=3\r\n[Other]", 6, 40,
                 "[KodeonConfig.ini]\nInputMode=MODE_INPUT_WINMESSAGE\nDataMode=CONF_DATAMODE_DEF\n"
                 "ReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=Title\nScanSpeep=5\n"
                 "scanDelayAfterSuccess=2000\n"}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(ScanSettings, SaveUpdatesExistingFileAndKeepsForeignLines) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    ScratchDirectory::write(path,
                            "; written by hand\n[KodeonConfig.ini]\nReceiveAppName=Old window\nScanSpeep=30\n"
                            "Extra=kept\n\n[Other]\nScanSpeep=untouched\n");
    ScanSettings settings(scratch.directory());
    settings.setReceiveMode(CONF_RECEIVEMODE_TOP); // ReceiveAppName is not written, so it stays as it was
    settings.setScanSpeed(2);
    settings.setScanDelay(20);
    settings.saveSettings();
    EXPECT_EQ(ScratchDirectory::read(path),
              "; written by hand\n[KodeonConfig.ini]\nReceiveAppName=Old window\nScanSpeep=15\nExtra=kept\n"
              "InputMode=MODE_INPUT_KEYPRESS\nDataMode=CONF_DATAMODE_DEF\nReceiveMode=CONF_RECEIVEMODE_TOP\n"
              "scanDelayAfterSuccess=1000\n\n[Other]\nScanSpeep=untouched\n");
}

TEST(ScanSettings, SavedRecordLoadsBack) {
    ScratchDirectory scratch;
    {
        ScanSettings settings(scratch.directory());
        settings.setDataMode(CONF_DATAMODE_TAB);
        settings.setScanSpeed(6);
        settings.setScanDelay(40);
        settings.saveSettings();
    }
    ScanSettings settings(scratch.directory());
    settings.loadSettings();
    EXPECT_EQ(settings.getDataMode(), CONF_DATAMODE_TAB);
    EXPECT_EQ(settings.getScanSpeed(), 6);
    EXPECT_EQ(settings.getScanDelay(), 40);
}

// Files a save once damaged: every key must read back exactly as saved, with nothing else changed.
TEST(ScanSettings, SaveOfOddlyEndedFilesReadsBackExactly) {
    for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
             {"[KodeonConfig.ini]\r\nInputMode=X\r",
              "[KodeonConfig.ini]\r\nInputMode=MODE_INPUT_WINMESSAGE\r\nDataMode=CONF_DATAMODE_DEF\r\n"
              "ReceiveMode=CONF_RECEIVEMODE_APP\r\nReceiveAppName=Kodeon\r\nScanSpeep=15\r\n"
              "scanDelayAfterSuccess=0\r\n"},
             {"\xEF\xBB\xBF[KodeonConfig.ini]\nScanSpeep=15\n",
              "\xEF\xBB\xBF[KodeonConfig.ini]\nScanSpeep=15\nInputMode=MODE_INPUT_WINMESSAGE\n"
              "DataMode=CONF_DATAMODE_DEF\nReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=Kodeon\n"
              "scanDelayAfterSuccess=0\n"}}) {
        ScratchDirectory scratch;
        const std::string path = scratch.file("KodeonConfig.ini");
        ScratchDirectory::write(path, before);
        ScanSettings settings(scratch.directory());
        settings.loadSettings();
        settings.setScanSpeed(2);
        settings.saveSettings();
        EXPECT_EQ(ScratchDirectory::read(path), after);
        ScanSettings reloaded(scratch.directory());
        reloaded.loadSettings();
        EXPECT_EQ(reloaded.getScanSpeed(), 2); // the byte order mark does not hide the section
        char value[ScanSettings::kValueBuffer];
        getPrivateProfileString(ScanSettings::kFileName, "InputMode", "", value, sizeof value, path);
        EXPECT_STREQ(value, "MODE_INPUT_WINMESSAGE");
    }
}

// A FIFO (which would block an ordinary open) or a link to nothing: defaults in memory, nothing written
// over or through it.
TEST(ScanSettings, SpecialFileIsTreatedAsUnreadable) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    for (const bool fifo : {true, false}) {
        std::filesystem::remove(path);
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(scratch.file("elsewhere.ini"), path);
        }
        ScanSettings settings(scratch.directory());
        settings.loadSettings();
        settings.setScanSpeed(6);
        settings.saveSettings();
        EXPECT_EQ(settings.getDataMode(), CONF_DATAMODE_DEF);
        expectForcedDelivery(settings);
        EXPECT_EQ(std::filesystem::is_fifo(path), fifo);
        EXPECT_EQ(std::filesystem::is_symlink(path), !fifo);
        EXPECT_FALSE(std::filesystem::exists(scratch.file("elsewhere.ini")));
    }
}

TEST(ScanSettings, FailedSaveKeepsTheOldFile) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("KodeonConfig.ini");
    const std::string old = "[KodeonConfig.ini]\nReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=Editor\n";
    ScratchDirectory::write(path, old);
    ScanSettings settings(scratch.directory());
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    settings.setReceiveAppName("Other");
    {
        const test::ScopedFileSizeLimit limit(old.size()); // the new content is longer: a full disk
        settings.saveSettings();
    }
    EXPECT_EQ(ScratchDirectory::read(path), old);
}

// An install directory that cannot be written: its file is the system-wide default, read until the user
// has a copy; saves go to the user's copy, which keeps every other line of the installed file.
TEST(ScanSettings, ReadOnlyInstallReadsItsFileAndSavesToUserCopy) {
    ScratchDirectory scratch;
    const std::string install = scratch.file("install");
    const std::string user = scratch.file("user");
    std::filesystem::create_directory(install);
    std::filesystem::create_directory(user);
    const std::string installed = "; site default\n[KodeonConfig.ini]\nScanSpeep=5\nSite=kept\n";
    ScratchDirectory::write(install + "/KodeonConfig.ini", installed);
    {
        ScanSettings settings(install, user);
        settings.loadSettings();
        EXPECT_EQ(settings.getScanSpeed(), 6);
        EXPECT_FALSE(std::filesystem::exists(user + "/KodeonConfig.ini")); // loading writes nothing
        settings.setScanDelay(10);
        settings.saveSettings();
        EXPECT_EQ(settings.configFilePath(), user + "/KodeonConfig.ini");
    }
    EXPECT_EQ(ScratchDirectory::read(install + "/KodeonConfig.ini"), installed);
    EXPECT_EQ(ScratchDirectory::read(user + "/KodeonConfig.ini"),
              "; site default\n[KodeonConfig.ini]\nScanSpeep=5\nSite=kept\nInputMode=MODE_INPUT_WINMESSAGE\n"
              "DataMode=CONF_DATAMODE_DEF\nReceiveMode=CONF_RECEIVEMODE_APP\nReceiveAppName=Kodeon\n"
              "scanDelayAfterSuccess=500\n");
    // From now on the user's copy is read.
    ScratchDirectory::write(user + "/KodeonConfig.ini", "[KodeonConfig.ini]\nScanSpeep=3\n");
    ScanSettings settings(install, user);
    settings.loadSettings();
    EXPECT_EQ(settings.getScanSpeed(), 10);
    EXPECT_EQ(settings.getScanDelay(), 0);
}

TEST(ScanSettings, ReadOnlyInstallWithoutFileCreatesUserCopy) {
    ScratchDirectory scratch;
    const std::string install = scratch.file("install");
    std::filesystem::create_directory(install);
    ScanSettings settings(install, scratch.directory());
    settings.loadSettings();
    EXPECT_EQ(ScratchDirectory::read(scratch.file("KodeonConfig.ini")), kDefaultFile);
    EXPECT_FALSE(std::filesystem::exists(install + "/KodeonConfig.ini"));
}

TEST(ScanSettings, ProcessRecordLivesBesideTheExecutableOrInUserConfig) {
    const std::string& path = ScanSettings::instance().configFilePath();
    EXPECT_EQ(&ScanSettings::instance(), &ScanSettings::instance());
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.ends_with("/KodeonConfig.ini"));
}

} // namespace
} // namespace kodeon
