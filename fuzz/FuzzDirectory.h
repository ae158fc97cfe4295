#pragma once
// One temporary directory for the files a fuzz target writes: made on first use under $TMPDIR (else /tmp),
// removed with everything in it when the process exits. Nothing of a target is written anywhere else.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kodeon::fuzz {

// The directory, with its final '/'.
inline const std::string& fuzzDirectory() {
    static const std::string directory = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kodeon-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern + "/";
    }();
    // Registered after the directory's name exists, so it runs before the name is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(fuzzDirectory(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return directory;
}

} // namespace kodeon::fuzz
