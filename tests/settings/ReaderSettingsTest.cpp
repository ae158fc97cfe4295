#include "settings/ReaderSettings.h"

#include "settings/ScanSettings.h"
#include "tests/platform/ScratchDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kodeon {
namespace {

TEST(ReaderSettings, OffWordsTurnTheSecondChanceOff) {
    for (const char* off : {"off", "OFF", " no ", "false", "0", "\tOff"}) {
        EXPECT_FALSE(ReaderSettings::secondChanceFromValue(off)) << off;
    }
    for (const char* on : {"", "on", "1", "yes", "true", "offline", "-1", "0ff"}) {
        EXPECT_TRUE(ReaderSettings::secondChanceFromValue(on)) << on;
    }
}

// Read from the file only: absent file or key means on; saving the settings never writes the key and
// keeps a key the user wrote.
TEST(ReaderSettings, ReadOnlyKeyOfTheConfigurationFile) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    const std::string path = settings.configFilePath();
    EXPECT_TRUE(ReaderSettings::readSecondChance(path)); // no file
    EXPECT_TRUE(ReaderSettings::readSecondChance(""));   // no usable directory

    settings.loadSettings(); // a first start writes the record's keys
    settings.saveSettings();
    std::stringstream written;
    written << std::ifstream(path).rdbuf();
    EXPECT_EQ(written.str().find(ReaderSettings::kSecondChanceKey), std::string::npos);
    EXPECT_TRUE(ReaderSettings::readSecondChance(path));

    std::ofstream(path, std::ios::app) << "SecondChance = off\n";
    EXPECT_FALSE(ReaderSettings::readSecondChance(path));
    settings.setScanSpeed(3);
    settings.saveSettings();
    EXPECT_FALSE(ReaderSettings::readSecondChance(path));
}

} // namespace
} // namespace kodeon
