// An installed program's configuration: the user's copy, then the system-wide file, key by key.

#include "settings/ProfileLayers.h"
#include "settings/ReadOnlySettings.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace kodeon {
namespace {

using test::ScratchDirectory;

std::string valueOf(const ProfileLayers& layers, const char* key) {
    char buffer[64];
    const std::size_t length = layers.getString("KodeonConfig.ini", key, "default", buffer, sizeof buffer);
    return std::string(buffer, length);
}

// Each key comes from the first file holding it: an empty value counts as held, a file that cannot be read
// (or is not there) holds nothing, and no file at all gives the default.
TEST(ProfileLayers, EachKeyFromTheFirstFileHoldingIt) {
    ScratchDirectory scratch;
    const std::string user = scratch.file("user.ini");
    const std::string system = scratch.file("system.ini");
    ScratchDirectory::write(user, "[KodeonConfig.ini]\nA=user\nEmpty=\n");
    ScratchDirectory::write(system, "[KodeonConfig.ini]\nA=system\nB=system\nEmpty=system\n");
    const ProfileLayers layers(std::vector<std::string>{user, "", system});
    ASSERT_EQ(layers.files().size(), 2u);
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case& c : {Case{"A", "user"}, Case{"B", "system"}, Case{"Empty", ""}, Case{"C", "default"}}) {
        EXPECT_EQ(valueOf(layers, c.key), c.value) << c.key;
    }
    const ProfileLayers missingUser(std::vector<std::string>{scratch.file("missing.ini"), system});
    EXPECT_EQ(valueOf(missingUser, "A"), "system");
    EXPECT_TRUE(missingUser.anyExists());
    std::filesystem::create_directory(scratch.file("directory.ini"));
    const ProfileLayers unreadableUser(std::vector<std::string>{scratch.file("directory.ini"), system});
    EXPECT_EQ(valueOf(unreadableUser, "B"), "system");
    EXPECT_EQ(valueOf(ProfileLayers(), "A"), "default");
    EXPECT_FALSE(ProfileLayers(scratch.file("missing.ini")).anyExists());
    EXPECT_TRUE(ProfileLayers("").empty());
}

class InstalledSettings : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    const std::string user = scratch.file("config/kodeon");
    const std::string system = scratch.file("xdg/kodeon/KodeonConfig.ini");
    const std::string userFile = user + "/KodeonConfig.ini";

    void SetUp() override {
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(scratch.file("xdg/kodeon"));
    }
    ScanSettings::InstalledFiles files() const { return {user, system}; }
};

// Without a system file the first start writes the user's copy with the built-in defaults.
TEST_F(InstalledSettings, WithoutAnyFileTheUserCopyIsCreated) {
    ScanSettings settings(ScanSettings::InstalledFiles{user, ""});
    settings.loadSettings();
    EXPECT_EQ(settings.configFilePath(), userFile);
    EXPECT_EQ(ScratchDirectory::read(userFile), "[KodeonConfig.ini]\n"
                                                "InputMode=MODE_INPUT_KEYPRESS\n"
                                                "DataMode=CONF_DATAMODE_DEF\n"
                                                "ReceiveMode=CONF_RECEIVEMODE_TOP\n"
                                                "ScanSpeep=30\n"
                                                "scanDelayAfterSuccess=0\n");
}

// The system file is read while the user has no copy, and nothing is written by loading; the first save
// writes the user's copy with the saved keys only, so the system file's own keys (the read-only ones and
// any an administrator adds later) keep applying from there.
TEST_F(InstalledSettings, SystemFileUntilTheUserSavesThenKeyByKey) {
    const std::string systemText = "; site\n[KodeonConfig.ini]\nScanSpeep=5\nscanDelayAfterSuccess=1500\n"
                                   "WebServiceHost=lookup.example:8080\n";
    ScratchDirectory::write(system, systemText);
    {
        ScanSettings settings(files());
        settings.loadSettings();
        EXPECT_EQ(settings.getScanSpeed(), 6);
        EXPECT_EQ(settings.getScanDelay(), 30);
        EXPECT_FALSE(std::filesystem::exists(userFile));
        settings.setScanSpeed(10);
        settings.saveSettings();
    }
    EXPECT_EQ(ScratchDirectory::read(system), systemText);
    const std::string saved = ScratchDirectory::read(userFile);
    EXPECT_NE(saved.find("ScanSpeep=3\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("WebServiceHost"), std::string::npos) << saved; // not copied from the system file
    EXPECT_EQ(saved.find("; site"), std::string::npos) << saved;

    // The user's copy now lacks the delay: the administrator's later edit of it applies.
    ScratchDirectory::write(userFile, "[KodeonConfig.ini]\nScanSpeep=3\n");
    ScratchDirectory::write(system, "[KodeonConfig.ini]\nScanSpeep=5\nscanDelayAfterSuccess=3000\n"
                                    "DataMode=CONF_DATAMODE_TAB\n");
    ScanSettings again(files());
    again.loadSettings();
    EXPECT_EQ(again.getScanSpeed(), 10);
    EXPECT_EQ(again.getScanDelay(), 60);
    EXPECT_EQ(again.getDataMode(), CONF_DATAMODE_TAB);
}

// The read-only keys are read the same way as the saved ones: the user's line first, then the system's.
TEST_F(InstalledSettings, ReadOnlyKeysFallBackToTheSystemFile) {
    ScratchDirectory::write(system, "[KodeonConfig.ini]\nWebServiceHost=site.example\n"
                                    "ProductSiteAddress=https://site.example/\nSecondChance=off\n");
    ScratchDirectory::write(userFile, "[KodeonConfig.ini]\nProductSiteAddress=https://mine.example/\n");
    ScanSettings settings(files());
    ReadOnlySettings keys;
    keys.load(settings.sourceFiles());
    EXPECT_EQ(keys.webServiceHost(), "site.example");
    EXPECT_EQ(keys.productSiteAddress(), "https://mine.example/");
    EXPECT_FALSE(keys.secondChance());
    ScratchDirectory::write(userFile, "[KodeonConfig.ini]\nSecondChance=on\n");
    keys.load(settings.sourceFiles());
    EXPECT_TRUE(keys.secondChance());
}

// No usable user folder (no home): the system file is still read; saving has nowhere to go.
TEST_F(InstalledSettings, WithoutAUserFolderTheSystemFileIsStillRead) {
    ScratchDirectory::write(system, "[KodeonConfig.ini]\nScanSpeep=15\n");
    ScanSettings settings(ScanSettings::InstalledFiles{"", system});
    settings.loadSettings();
    EXPECT_EQ(settings.getScanSpeed(), 2);
    EXPECT_EQ(settings.configFilePath(), "");
    settings.saveSettings();
    EXPECT_EQ(ScratchDirectory::read(system), "[KodeonConfig.ini]\nScanSpeep=15\n");
}

} // namespace
} // namespace kodeon
