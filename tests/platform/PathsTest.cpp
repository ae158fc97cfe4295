/*
 * Checks the path helpers against the real process, file system and environment: the running
 * executable's own path, directory splitting, writability, and the choice of user and system
 * configuration locations. Tests that need files work below a ScratchDirectory, and those that
 * depend on HOME or the XDG variables set them through ScopedEnvironment, which puts the old value
 * back at the end of its scope. The configuration lookups must run while that guard is alive,
 * because the environment is their input. Tables of cases cover the search along XDG_CONFIG_DIRS
 * and the rule for an installed location.
 */
#include "platform/Paths.h"

#include "tests/support/ScratchDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace kodeon {
namespace {

using test::ScratchDirectory;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the variable changes, since the pointer
        // from getenv may go stale once setenv or unsetenv runs.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // A null value unsets the variable, which lets a test tell an unset variable from an empty
        // one.
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the guard; the
    // tests pass literals.
    const char* name_;
    // No value here means the variable did not exist before, and the destructor then removes it
    // instead of leaving it empty.
    std::optional<std::string> old_;
};

TEST(Paths, ModuleFileNameIsThisExecutable) {
    const std::string path = moduleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the file name of the test binary, so renaming that target breaks it.
    EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
    EXPECT_TRUE(pathExists(path));
}

TEST(Paths, DirectoryOfKeepsFinalSlash) {
    EXPECT_EQ(directoryOf("/opt/kodeon/bin/kodeon"), "/opt/kodeon/bin/");
    EXPECT_EQ(directoryOf("/kodeon"), "/");
    EXPECT_EQ(directoryOf("kodeon"), "");
    EXPECT_EQ(directoryOf(""), "");
}

TEST(Paths, WritableDirectory) {
    ScratchDirectory scratch;
    EXPECT_TRUE(isWritableDirectory(scratch.directory()));
    EXPECT_FALSE(isWritableDirectory(scratch.file("missing")));
    ScratchDirectory::write(scratch.file("plain"), "x");
    EXPECT_FALSE(isWritableDirectory(scratch.file("plain")));
    EXPECT_FALSE(isWritableDirectory(""));
}

TEST(Paths, UserConfigDirectoryFollowsXdgConfigHome) {
    ScratchDirectory scratch;
    const std::string config = scratch.file("xdg/config");
    ScopedEnvironment xdg("XDG_CONFIG_HOME", config.c_str());
    const std::string directory = userConfigDirectory("kodeon");
    EXPECT_EQ(directory, config + "/kodeon/");
    EXPECT_TRUE(isWritableDirectory(directory));         // created with its parents
    EXPECT_EQ(userConfigDirectory("kodeon"), directory); // and found again
}

TEST(Paths, UserConfigDirectoryFallsBackToHome) {
    ScratchDirectory scratch;
    ScopedEnvironment home("HOME", scratch.directory().c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnvironment variable("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(userConfigDirectory("kodeon"), scratch.directory() + ".config/kodeon/")
            << (xdg ? xdg : "unset");
    }
}

TEST(Paths, UserConfigDirectoryEmptyWhenItCannotBeMade) {
    ScratchDirectory scratch;
    ScratchDirectory::write(scratch.file("file"), "x");
    ScopedEnvironment xdg("XDG_CONFIG_HOME", scratch.file("file").c_str()); // a file, not a directory
    EXPECT_EQ(userConfigDirectory("kodeon"), "");
}

// The system file is the first one found along $XDG_CONFIG_DIRS; relative entries and folders without a
// regular file there are passed over.
TEST(Paths, SystemConfigFileIsTheFirstAlongXdgConfigDirs) {
    ScratchDirectory scratch;
    // The third entry makes a directory that bears the configuration file's name, so a search that
    // checked mere existence would stop at c.
    for (const char* dir : {"a/kodeon", "b/kodeon", "c/kodeon/KodeonConfig.ini", "d/kodeon"}) {
        std::filesystem::create_directories(scratch.file(dir));
    }
    ScratchDirectory::write(scratch.file("b/kodeon/KodeonConfig.ini"), "[KodeonConfig.ini]\n");
    ScratchDirectory::write(scratch.file("d/kodeon/KodeonConfig.ini"), "[KodeonConfig.ini]\n");
    const std::string a = scratch.file("a"), b = scratch.file("b"), c = scratch.file("c"),
                      d = scratch.file("d");
    struct Case {
        std::string dirs;
        std::string found;
    };
    // In the first case a has the folder but no file, so b is found, and the slash after b is not
    // doubled in the result. In the second the relative entry, c and the empty entry between two
    // colons are passed over before d matches.
    const Case cases[] = {
        {a + ":" + b + "/:" + d, b + "/kodeon/KodeonConfig.ini"},
        {"relative:" + c + "::" + d, d + "/kodeon/KodeonConfig.ini"}, // a folder named like the file: no
        {a + ":" + c, ""},
    };
    for (const Case& test : cases) {
        ScopedEnvironment dirs("XDG_CONFIG_DIRS", test.dirs.c_str());
        EXPECT_EQ(systemConfigFile("kodeon", "KodeonConfig.ini"), test.found) << test.dirs;
    }
}

TEST(Paths, SystemConfigFileDefaultsToEtcXdg) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment dirs("XDG_CONFIG_DIRS", value);
        // The expected value depends on whether this machine has a system file, since the test
        // cannot place one under /etc.
        const std::string expected =
            pathExists("/etc/xdg/kodeon/KodeonConfig.ini") ? "/etc/xdg/kodeon/KodeonConfig.ini" : "";
        EXPECT_EQ(systemConfigFile("kodeon", "KodeonConfig.ini"), expected) << (value ? "empty" : "unset");
    }
}

TEST(Paths, InstalledLocationIsTheInstallBinFolderOrATreeEndingWithIt) {
    struct Case {
        const char* executable;
        const char* bin;
        bool installed;
    };
    // A final slash makes no difference on either side, and an empty executable folder or bin
    // folder gives false.
    const Case cases[] = {
        {"/usr/bin/", "/usr/bin", true},
        {"/usr/bin", "/usr/bin/", true},
        {"/tmp/unpacked/usr/bin/", "/usr/bin", true},
        {"/home/me/kodeon/build/tools/", "/usr/bin", false},
        {"/tmp/xusr/bin/", "/usr/bin", false}, // only at a folder boundary
        {"/usr/bin/extra/", "/usr/bin", false},
        {"/usr/local/bin/", "/usr/bin", false},
        {"/opt/kodeon/bin/", "/opt/kodeon/bin", true},
        {"/usr/bin/", "", false},
        {"/usr/bin/", "bin", false}, // a relative bin folder says nothing
        {"", "/usr/bin", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInstalledLocation(c.executable, c.bin), c.installed) << c.executable << " in " << c.bin;
    }
}

} // namespace
} // namespace kodeon
