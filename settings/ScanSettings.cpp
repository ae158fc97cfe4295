/*
 * Keeps the settings record, works out where its file lives, and loads and saves it. Paths are
 * resolved once: by the constructors that take arguments, or at the first path request for a
 * default-made record. After that, configPath is where saves go and sources is what keys are read
 * from, and the two may name different files. Vocabulary translates between the file's strings and
 * the codes in memory in both directions.
 */
#include "settings/ScanSettings.h"

#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace kodeon {

ScanSettings& ScanSettings::instance() {
    // Constructed at the first call; the language makes this initialization happen once even when
    // threads race to it.
    static ScanSettings settings;
    return settings;
}

ScanSettings::ScanSettings() = default;

namespace {

std::string withSlash(std::string directory) {
    // An empty directory stays empty, since a lone '/' would turn "unknown" into the root
    // directory.
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

} // namespace

ScanSettings::ScanSettings(std::string directory)
    : pathResolved(true), withoutFile(directory.empty()), installDirectory(withSlash(std::move(directory))) {
    if (!installDirectory.empty()) {
        configPath = sourcePath = installDirectory + kFileName;
    }
    sources = ProfileLayers(sourcePath);
}

ScanSettings::ScanSettings(InstalledFiles files)
    : userDirectory(withSlash(std::move(files.userDirectory))), installed(true),
      systemFile(std::move(files.systemFile)) {
    resolvePaths();
}

ScanSettings::ScanSettings(std::string readOnlyInstallDirectory, std::string user)
    : installDirectory(withSlash(std::move(readOnlyInstallDirectory))),
      userDirectory(withSlash(std::move(user))), installWritable(false) {
    resolvePaths();
}

// Derives the paths from the directory members and flags, which must be set before the call. There
// are three layouts: installed, a writable program directory (one file for everything), and a
// read-only program directory with a user's copy.
void ScanSettings::resolvePaths() {
    pathResolved = true;
    configPath.clear();
    sourcePath.clear();
    seedPath.clear();
    if (installed) {
        if (!userDirectory.empty()) {
            configPath = userDirectory + kFileName;
        }
        sources = ProfileLayers(std::vector<std::string>{configPath, systemFile});
        // sourcePath names only the first layer; keys are still looked up in all of sources. With
        // no user directory, configPath stays empty and saving fails while loading can still work.
        sourcePath = sources.empty() ? std::string() : sources.files().front();
        return;
    }
    if (installWritable) {
        if (!installDirectory.empty()) {
            configPath = sourcePath = installDirectory + kFileName;
        }
        sources = ProfileLayers(sourcePath);
        return;
    }
    const std::string beside = installDirectory.empty() ? std::string() : installDirectory + kFileName;
    if (!userDirectory.empty()) {
        configPath = userDirectory + kFileName;
    }
    // The user's copy is read if it exists, or if there is no file beside the program to fall back
    // on. Otherwise loading uses the file beside the program while configPath still points to the
    // user's copy, and seedPath lets the first save start from that file.
    sourcePath = !configPath.empty() && (pathExists(configPath) || beside.empty()) ? configPath : beside;
    seedPath = beside;
    sources = ProfileLayers(sourcePath);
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
    // Resolves on the first call only, as resolvePaths sets pathResolved. The directories and
    // flags are assigned before it because it reads them.
    if (!pathResolved && runsInstalled()) {
        userDirectory = withSlash(userConfigDirectory("kodeon"));
        systemFile = systemConfigFile("kodeon", kFileName);
        installed = true;
        resolvePaths();
    } else if (!pathResolved) {
        installDirectory = directoryOf(moduleFileName());
        installWritable = isWritableDirectory(installDirectory);
        if (!installWritable) {
            userDirectory = userConfigDirectory("kodeon");
        }
        resolvePaths();
    }
    return configPath;
}

const std::string& ScanSettings::sourceFilePath() {
    // Called for its effect: it fills the path members if this is the first use.
    configFilePath();
    return sourcePath;
}

const ProfileLayers& ScanSettings::sourceFiles() {
    configFilePath();
    return sources;
}

// Uses sources as it stands, so the paths must be resolved first; loadSettings does that through
// sourceFiles(). The default is a file string, not a code: "30" becomes speed code 1. A text
// outside the table gives kUnknownCode.
int ScanSettings::readCode(const char* key, const char* defaultValue) {
    char value[kValueBuffer];
    const std::size_t length = sources.getString(kFileName, key, defaultValue, value, sizeof value);
    return Vocabulary::codeOf(std::string_view(value, length));
}

void ScanSettings::loadSettings() {
    setInputMode(MODE_INPUT_KEYPRESS);
    setDataMode(CONF_DATAMODE_DEF);
    setReceiveMode(CONF_RECEIVEMODE_TOP);
    setReceiveAppName(std::string());
    setScanSpeed(1);
    setScanDelay(0);

    const ProfileLayers& files = sourceFiles();
    if (!files.empty()) {
        if (files.anyExists()) {
            setDataMode(readCode("DataMode", "CONF_DATAMODE_DEF"));
            setScanSpeed(readCode("ScanSpeep", "30"));
            setScanDelay(readCode("scanDelayAfterSuccess", "0"));
        } else {
            // Must run before the delivery settings are replaced below, so that a new file gets
            // the defaults set above: key input, the foreground window, speed "30" and delay "0".
            saveSettings();
        }
    }

    // Every result goes by copy-data message to the program's own main window; these three are not
    // written back.
    setInputMode(MODE_INPUT_WINMESSAGE);
    setReceiveMode(CONF_RECEIVEMODE_APP);
    setReceiveAppName(kOwnWindowTitle);
}

ScanSettings::SaveResult ScanSettings::saveSettings() {
    if (withoutFile) {
        // A default SaveResult has saved set to true, so a record without a file reports success
        // and prints nothing.
        return {};
    }
    if (configFilePath().empty()) {
        return reportFailedSave(SaveResult{false, kFileName, "no folder for the settings file was found"});
    }
    // Read once, so that the ReceiveMode entry and the test for ReceiveAppName below agree.
    const int receive = getReceiveMode();
    const std::string title = getReceiveAppName();
    std::vector<ProfileEntry> entries{
        {"InputMode", Vocabulary::valueOf(Setting::InputMode, getInputMode())},
        {"DataMode", Vocabulary::valueOf(Setting::DataMode, getDataMode())},
        {"ReceiveMode", Vocabulary::valueOf(Setting::ReceiveMode, receive)},
    };
    if (receive == CONF_RECEIVEMODE_APP) {
        entries.push_back({"ReceiveAppName", title});
    }
    entries.push_back({"ScanSpeep", Vocabulary::valueOf(Setting::ScanSpeed, getScanSpeed())});
    entries.push_back({"scanDelayAfterSuccess", Vocabulary::valueOf(Setting::ScanDelay, getScanDelay())});
    // A failure leaves the record as it is and the file as it was.
    ProfileWrite written = writePrivateProfileStrings(kFileName, entries, configPath, seedPath);
    if (written) {
        return SaveResult{true, configPath, {}};
    }
    return reportFailedSave(SaveResult{false, configPath, std::move(written.reason)});
}

// Hands the result back so that a caller can report and return in one statement.
ScanSettings::SaveResult ScanSettings::reportFailedSave(SaveResult result) {
    std::fprintf(stderr, "kodeon: settings not saved: %s\n", result.describe().c_str());
    return result;
}

} // namespace kodeon
