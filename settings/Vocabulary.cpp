/*
 * Translates between setting codes and file strings by searching one constant table from the top.
 */
#include "settings/Vocabulary.h"

namespace kodeon {

int Vocabulary::codeOf(std::string_view text) {
    for (const Row& row : rows) {
        if (row.value == text) {
            return row.code;
        }
    }
    return kUnknownCode;
}

std::string_view Vocabulary::valueOf(Setting setting, int code) {
    for (const Row& row : rows) {
        // The setting must match too: code 10 is "3" as a speed but "500" as a delay.
        if (row.setting == setting && row.code == code) {
            return row.value;
        }
    }
    return {};
}

} // namespace kodeon
