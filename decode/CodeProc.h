#pragma once
// Top of the data decoder: turns one module matrix into the symbol's text.

#include "decode/DecodeStatus.h"
#include "decode/DecodedText.h"
#include "decode/ModuleMatrix.h"

#include <array>

namespace kodeon {

class CodeProc {
public:
    // Module counts per side that are decoded: 4 x version + 17 for versions 1 to 9.
    static constexpr std::array<int, 9> kAcceptedWidths = {21, 25, 29, 33, 37, 41, 45, 49, 53};

    // Neither pointer is owned.
    CodeProc(DecodeStatus* status, ModuleMatrix* matrix) : status(status), matrix(matrix) {}

    // The decoded text (reported length = decoded bytes + 3); or the empty text when the matrix is not a
    // QR Code square of an accepted size (the status is not touched) or a block cannot be corrected (the
    // status holds the error). Allocation failures propagate as exceptions after everything made here is
    // freed.
    DecodedText produceData();

    static bool isAcceptedWidth(int width);

private:
    DecodeStatus* status;
    ModuleMatrix* matrix;
};

} // namespace kodeon
