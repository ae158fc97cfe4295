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

} // namespace kodeon
