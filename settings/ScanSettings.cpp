#include "settings/ScanSettings.h"

#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

#include <utility>

namespace kodeon {

ScanSettings& ScanSettings::instance() {
    static ScanSettings settings;
    return settings;
}

ScanSettings::ScanSettings() = default;

ScanSettings::ScanSettings(std::string directory)
    : pathResolved(true), configDirectory(std::move(directory)) {
    if (!configDirectory.empty() && configDirectory.back() != '/') {
        configDirectory += '/';
    }
    if (!configDirectory.empty()) {
        configPath = configDirectory + kFileName;
    }
}

std::string ScanSettings::getReceiveAppName() const {
    std::lock_guard<std::mutex> lock(receiveAppNameLock);
    return receiveAppName;
}

void ScanSettings::setReceiveAppName(std::string title) {
    std::lock_guard<std::mutex> lock(receiveAppNameLock);
    receiveAppName.swap(title);
} // the old title is released here, outside the lock

const std::string& ScanSettings::configFilePath() {
    if (!pathResolved) {
        pathResolved = true;
        configDirectory = directoryOf(moduleFileName());
        if (!isWritableDirectory(configDirectory)) {
            configDirectory = userConfigDirectory("kodeon");
        }
        if (!configDirectory.empty()) {
            configPath = configDirectory + kFileName;
        }
    }
    return configPath;
}

int ScanSettings::readCode(const char* key, const char* defaultValue) {
    char value[kValueBuffer];
    const std::size_t length =
        getPrivateProfileString(kFileName, key, defaultValue, value, sizeof value, configPath);
    return Vocabulary::codeOf(std::string_view(value, length));
}

void ScanSettings::writeValue(const char* key, std::string_view value) {
    writePrivateProfileString(kFileName, key, value, configPath); // a failure leaves the record as it is
}

void ScanSettings::loadSettings() {
    setInputMode(MODE_INPUT_KEYPRESS);
    setDataMode(CONF_DATAMODE_DEF);
    setReceiveMode(CONF_RECEIVEMODE_TOP);
    setReceiveAppName(std::string());
    setScanSpeed(1);
    setScanDelay(0);

    const std::string& path = configFilePath();
    if (!path.empty()) {
        if (pathExists(path)) {
            setDataMode(readCode("DataMode", "CONF_DATAMODE_DEF"));
            setScanSpeed(readCode("ScanSpeep", "30"));
            setScanDelay(readCode("scanDelayAfterSuccess", "0"));
        } else {
            saveSettings();
        }
    }

    // Every result goes by copy-data message to the program's own main window; these three are not
    // written back.
    setInputMode(MODE_INPUT_WINMESSAGE);
    setReceiveMode(CONF_RECEIVEMODE_APP);
    setReceiveAppName(kOwnWindowTitle);
}

void ScanSettings::saveSettings() {
    if (configFilePath().empty()) {
        return;
    }
    const int receive = getReceiveMode();
    writeValue("InputMode", Vocabulary::valueOf(Setting::InputMode, getInputMode()));
    writeValue("DataMode", Vocabulary::valueOf(Setting::DataMode, getDataMode()));
    writeValue("ReceiveMode", Vocabulary::valueOf(Setting::ReceiveMode, receive));
    if (receive == CONF_RECEIVEMODE_APP) {
        writeValue("ReceiveAppName", getReceiveAppName());
    }
    writeValue("ScanSpeep", Vocabulary::valueOf(Setting::ScanSpeed, getScanSpeed()));
    writeValue("scanDelayAfterSuccess", Vocabulary::valueOf(Setting::ScanDelay, getScanDelay()));
}

} // namespace kodeon
