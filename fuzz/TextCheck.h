#pragma once
// Checks shared by the fuzz targets: a decoded text must keep the promises its consumers rely on.

#include "decode/QRdecode.h"
#include "fuzz/FuzzCheck.h"

namespace kodeon::fuzz {

// A decoded text of `length` (decoded bytes + 3): the length fits the decoder's buffer, every byte up to
// it can be read, and the three bytes behind the text are NULs. A symbol without data gives " " with
// length 3, whose space is not a decoded byte.
inline void checkText(const char* text, int length) {
    if (text == nullptr) {
        fail("a text length without a text");
    }
    if (length < 3 || length > QRdecode::kTextBufferSize) {
        fail("text length outside 3 .. buffer size");
    }
    // Reading the last three bytes also shows (under AddressSanitizer) that the whole length lies in the
    // text's block.
    const bool noData = length == 3 && text[0] == ' ';
    if ((text[length - 3] != 0 && !noData) || text[length - 2] != 0 || text[length - 1] != 0) {
        fail("the three bytes behind the text are not NULs");
    }
}

} // namespace kodeon::fuzz
