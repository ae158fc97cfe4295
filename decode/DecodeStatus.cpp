#include "decode/DecodeStatus.h"

namespace kodeon {

void DecodeStatus::reset() {
    code = 0;
    text[0] = ' ';
    text[1] = '\0';
}

void DecodeStatus::setError(int newCode, const char* newText) {
    code = newCode;
    int i = 0;
    if (newText != nullptr) {
        for (; i < kTextSize - 1 && newText[i] != '\0'; ++i) {
            text[i] = newText[i];
        }
    }
    text[i] = '\0';
}

} // namespace kodeon
