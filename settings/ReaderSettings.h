#pragma once
// The reader's own keys of the configuration file, read only: the program never writes them (saveSettings
// writes the settings record's keys alone, and a first start still creates the file with those), so they
// are there only when a user put them there.
//
// "SecondChance": whether the second-chance reader reads the frames the engine's own path does not read.
// "off", "no", "false" or "0" turn it off; anything else, and no key at all, leave it on. Checked here,
// outside the settings record's vocabulary. Case and surrounding blanks do not matter.

#include <string>
#include <string_view>

namespace kodeon {

class ReaderSettings {
public:
    static constexpr const char* kSecondChanceKey = "SecondChance";

    // The value of the key in the file (the section is the file's name, as for every key); true when the
    // file or the key is missing.
    static bool readSecondChance(const std::string& configFilePath);

    // The check itself: false for the off words, true for everything else.
    static bool secondChanceFromValue(std::string_view value);
};

} // namespace kodeon
