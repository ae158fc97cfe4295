#pragma once
// The process-wide settings record and its configuration file.
//
// The int fields are read on every frame by the streaming thread without a lock while the settings dialogs
// may set them on the user-interface thread: each is one atomic int, so a reader sees the old or the new
// value. The receiving window's title is a text and is copied in and out under its own lock.

#include "settings/ProfileLayers.h"
#include "settings/Vocabulary.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace kodeon {

class ScanSettings {
public:
    // The configuration file's name, which is also the name of its one section.
    static constexpr const char* kFileName = "KodeonConfig.ini";
    // The title of the program's own main window, where start-up sends every result.
    static constexpr const char* kOwnWindowTitle = "Kodeon";
    // A value is read into this many bytes, so at most kValueBuffer - 1 characters of it count.
    static constexpr std::size_t kValueBuffer = 50;

    // The record of the process.
    static ScanSettings& instance();

    // Where an installed program keeps its file: the user's copy in `userDirectory` (saves go there), then
    // the system-wide `systemFile` (empty: none), then the built-in defaults, key by key (ProfileLayers).
    // A first save writes only the keys it saves, so the system file's other keys keep applying.
    struct InstalledFiles {
        std::string userDirectory;
        std::string systemFile;
    };

    // Built-in defaults, with the file beside the executable. When the executable's directory cannot be
    // written, the user's copy in $XDG_CONFIG_HOME/kodeon/ (by default ~/.config/kodeon/) is read if there
    // is one, else the file beside the executable (a system-wide default); saves go to the user's copy,
    // which starts as a copy of the file beside the executable. An installed program (runsInstalled())
    // never uses the executable's directory: it reads InstalledFiles with the user's configuration
    // directory and the first kodeon/KodeonConfig.ini along $XDG_CONFIG_DIRS (by default /etc/xdg).
    ScanSettings();
    // Built-in defaults, with the file in the given directory.
    explicit ScanSettings(std::string configDirectory);
    // Built-in defaults, for an install directory that cannot be written and the user's configuration
    // directory, with the rule above.
    ScanSettings(std::string readOnlyInstallDirectory, std::string userDirectory);
    // Built-in defaults, for an installed program's files.
    explicit ScanSettings(InstalledFiles files);
    ScanSettings(const ScanSettings&) = delete;
    ScanSettings& operator=(const ScanSettings&) = delete;

    int getInputMode() const { return inputMode.load(std::memory_order_relaxed); }
    void setInputMode(int code) { inputMode.store(code, std::memory_order_relaxed); }
    int getDataMode() const { return dataMode.load(std::memory_order_relaxed); }
    void setDataMode(int code) { dataMode.store(code, std::memory_order_relaxed); }
    int getReceiveMode() const { return receiveMode.load(std::memory_order_relaxed); }
    void setReceiveMode(int code) { receiveMode.store(code, std::memory_order_relaxed); }
    int getScanSpeed() const { return scanSpeed.load(std::memory_order_relaxed); }
    void setScanSpeed(int code) { scanSpeed.store(code, std::memory_order_relaxed); }
    int getScanDelay() const { return scanDelay.load(std::memory_order_relaxed); }
    void setScanDelay(int code) { scanDelay.store(code, std::memory_order_relaxed); }
    // A copy of the title, taken under the lock.
    std::string getReceiveAppName() const;
    void setReceiveAppName(std::string title);

    // What a save did: saved, or not, with the file and the reason.
    struct SaveResult {
        bool saved = true;
        std::string path;
        std::string reason;
        // "PATH: REASON" for a failed save; empty for a saved one.
        std::string describe() const { return saved ? std::string() : path + ": " + reason; }
    };

    // Start-up: built-in defaults, then the file (created with the defaults when there is none), then
    // message-mode delivery to the program's own window, whatever the file says (those three are not
    // written back). A failure to create the file is reported like any failed save.
    void loadSettings();
    // Writes every setting to the file in one replacement of it (the keys in their order, each as one
    // key write would leave it; other lines kept). An unknown code is written as an empty value. A failed
    // save leaves the file as it was and the record as it is, and writes one line on standard error
    // naming the file and the reason. A record made on an empty directory has no file and saves nothing.
    SaveResult saveSettings();

    // The file saves go to; empty when no usable directory was found.
    const std::string& configFilePath();
    // The file loadSettings reads (for an installed program: the first of sourceFiles()).
    const std::string& sourceFilePath();
    // The files every key is read from, in order (ReadOnlySettings reads its keys the same way).
    const ProfileLayers& sourceFiles();

private:
    void resolvePaths();
    static SaveResult reportFailedSave(SaveResult result);
    int readCode(const char* key, const char* defaultValue);

    std::atomic<int> inputMode{MODE_INPUT_KEYPRESS};
    std::atomic<int> dataMode{CONF_DATAMODE_DEF};
    std::atomic<int> receiveMode{CONF_RECEIVEMODE_TOP};
    std::atomic<int> scanSpeed{1};
    std::atomic<int> scanDelay{0};
    mutable std::mutex receiveAppNameLock;
    std::string receiveAppName;

    // Where the file lives (resolved once, on first use, on the user-interface thread).
    bool pathResolved = false;
    bool withoutFile = false;     // made on an empty directory: nothing to load or save
    std::string installDirectory; // with its final '/'; empty: unknown
    std::string userDirectory;    // used only when the install directory cannot be written
    bool installWritable = true;
    bool installed = false; // InstalledFiles: userDirectory, then systemFile
    std::string systemFile;
    std::string configPath; // saves
    std::string sourcePath; // loading
    std::string seedPath;   // what a new save file starts from
    ProfileLayers sources;  // what every key is read from
};

} // namespace kodeon
