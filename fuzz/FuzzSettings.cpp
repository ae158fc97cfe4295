// Fuzz target: the input bytes as the configuration file, loaded through ScanSettings::loadSettings, then
// saved and loaded again.
//
// Nothing is written outside one temporary directory (FuzzDirectory.h): every input gets a
// fresh ScanSettings record pointed at that directory, so no state survives from one input to the next and
// the process-wide record and the file beside the executable are never touched.
//
// Checked: start-up always ends in message mode to the program's own window; every code read is one of
// the table's or -1; a record saved into the file loads back as it was saved (a code that has no string
// of its own setting is saved as "" and comes back as -1), and the keys start-up does not read hold what
// was written.

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDirectory.h"
#include "platform/PrivateProfile.h"
#include "settings/ScanSettings.h"
#include "settings/Vocabulary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

using namespace kodeon;

bool isKnownCode(int code) {
    if (code == kUnknownCode) {
        return true;
    }
    for (const Vocabulary::Row& row : Vocabulary::rows) {
        if (row.code == code) {
            return true;
        }
    }
    return false;
}

// What a field holds after it was saved and loaded again.
int afterRoundTrip(Setting setting, int code) {
    return Vocabulary::valueOf(setting, code).empty() ? kUnknownCode : code;
}

void checkStartUp(const ScanSettings& settings) {
    if (settings.getInputMode() != MODE_INPUT_WINMESSAGE ||
        settings.getReceiveMode() != CONF_RECEIVEMODE_APP ||
        settings.getReceiveAppName() != ScanSettings::kOwnWindowTitle) {
        fuzz::fail("start-up did not end in message mode to the program's own window");
    }
    if (!isKnownCode(settings.getDataMode()) || !isKnownCode(settings.getScanSpeed()) ||
        !isKnownCode(settings.getScanDelay())) {
        fuzz::fail("a code that is neither in the table nor -1");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& directory = kodeon::fuzz::fuzzDirectory();
    const std::string path = directory + ScanSettings::kFileName;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            fuzz::fail("cannot write the configuration file");
        }
    }

    ScanSettings settings(directory);
    if (settings.configFilePath() != path) {
        fuzz::fail("the record does not use the temporary directory");
    }
    settings.loadSettings();
    checkStartUp(settings);
    const int dataMode = settings.getDataMode();
    const int scanSpeed = settings.getScanSpeed();
    const int scanDelay = settings.getScanDelay();

    settings.saveSettings();
    // The keys start-up does not read come back as written, too.
    for (const auto& [key, value] :
         {std::pair<const char*, std::string_view>{"InputMode", "MODE_INPUT_WINMESSAGE"},
          {"ReceiveMode", "CONF_RECEIVEMODE_APP"},
          {"ReceiveAppName", ScanSettings::kOwnWindowTitle}}) {
        char buffer[ScanSettings::kValueBuffer];
        const std::size_t length =
            getPrivateProfileString(ScanSettings::kFileName, key, "<missing>", buffer, sizeof buffer, path);
        if (std::string_view(buffer, length) != value) {
            fuzz::fail("a saved key does not read back as written");
        }
    }
    ScanSettings reloaded(directory);
    reloaded.loadSettings();
    checkStartUp(reloaded);
    if (reloaded.getDataMode() != afterRoundTrip(Setting::DataMode, dataMode) ||
        reloaded.getScanSpeed() != afterRoundTrip(Setting::ScanSpeed, scanSpeed) ||
        reloaded.getScanDelay() != afterRoundTrip(Setting::ScanDelay, scanDelay)) {
        fuzz::fail("the saved settings do not load back as they were saved");
    }

    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
}
