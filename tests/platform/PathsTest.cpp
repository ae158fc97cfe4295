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
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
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
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Paths, ModuleFileNameIsThisExecutable) {
    const std::string path = moduleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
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

} // namespace
} // namespace kodeon
