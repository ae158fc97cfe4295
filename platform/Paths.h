#pragma once
// Where the program lives and where a user's configuration may go.

#include <string>
#include <string_view>

namespace kodeon {

// The full path of the running executable; empty when it cannot be found.
std::string moduleFileName();

// The directory part of a path including its final '/' ("/opt/kodeon/bin/kodeon" -> "/opt/kodeon/bin/");
// empty when the path holds no '/'.
std::string directoryOf(std::string_view path);

// Whether files can be created in the directory.
bool isWritableDirectory(const std::string& directory);

// Whether anything exists at the path.
bool pathExists(const std::string& path);

// The user's configuration directory for one program, "$XDG_CONFIG_HOME/<program>/" or, when that variable
// is unset, empty or not an absolute path, "$HOME/.config/<program>/"; created (with its parents) when it
// does not exist yet. Empty when no home directory is known or the directory cannot be created.
std::string userConfigDirectory(std::string_view program);

// The system-wide configuration file of one program: "<dir>/<program>/<file>" for the first absolute <dir>
// of $XDG_CONFIG_DIRS (a ':'-separated list; "/etc/xdg" when it is unset or empty) where that path is a
// regular file (or a link to one). Empty when no folder holds one.
std::string systemConfigFile(std::string_view program, std::string_view file);

// Whether an executable in `executableDirectory` is an installed copy of a build made for installing into
// `installBinDirectory` (an absolute folder such as "/usr/bin"): its folder is that folder, or ends with it
// (the same tree unpacked under another folder). Both may end with '/' or not. An empty bin folder: false.
bool isInstalledLocation(std::string_view executableDirectory, std::string_view installBinDirectory);

// Whether the running program keeps its configuration where an installed program does (the user's and
// the system's configuration folders) instead of beside the executable: only in a build made for
// installing (KODEON_INSTALLED_LAYOUT) and only when it runs from the bin folder it was installed to. The
// same build run from its own build folder (or a copy elsewhere) keeps its file beside the executable.
bool runsInstalled();

} // namespace kodeon
