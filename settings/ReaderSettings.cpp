/*
 * Decides whether the second-chance reader runs, from one key of a single file: readSecondChance
 * fetches the text and secondChanceFromValue judges it.
 */
#include "settings/ReaderSettings.h"

#include "platform/PrivateProfile.h"
#include "settings/ScanSettings.h"

#include <array>
#include <cctype>

namespace kodeon {

bool ReaderSettings::secondChanceFromValue(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())) != 0) {
        value.remove_prefix(1);
    }
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())) != 0) {
        value.remove_suffix(1);
    }
    std::string lower(value);
    for (char& c : lower) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    constexpr std::array<std::string_view, 4> kOff = {"off", "no", "false", "0"};
    for (std::string_view off : kOff) {
        if (lower == off) {
            return false;
        }
    }
    return true;
}

bool ReaderSettings::readSecondChance(const std::string& configFilePath) {
    if (configFilePath.empty()) {
        return true;
    }
    // At most 49 characters of the value are judged. A missing key gives the empty default, which
    // is no off word and so means on.
    char value[ScanSettings::kValueBuffer] = {};
    getPrivateProfileString(ScanSettings::kFileName, kSecondChanceKey, "", value, sizeof value,
                            configFilePath);
    return secondChanceFromValue(value);
}

} // namespace kodeon
