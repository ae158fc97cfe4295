// Fuzz target: a module matrix of one of the nine sizes (see MatrixInput.h) through CodeProc::produceData.

#include "decode/CodeProc.h"
#include "decode/DecodeStatus.h"
#include "decode/ModuleMatrix.h"
#include "fuzz/MatrixInput.h"
#include "fuzz/TextCheck.h"

#include <cstring>
#include <memory>

// Turns the input into a square matrix, decodes it once and checks that the text and the status
// agree. A text must come without an error and pass checkText; an empty result must hold no bytes
// or segments, and may carry only one of two Reed-Solomon errors.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    int len = 0;
    ByteArray2D grid = fuzz::matrixFromBytes(data, size, len);
    if (!grid) {
        return 0;
    }
    ModuleMatrix matrix(grid.release(), len, len);
    matrix.setType(ModuleMatrix::kQRCode);
    DecodeStatus status;
    // proc gets the addresses of status and matrix, so both are declared before it and outlive it.
    CodeProc proc(&status, &matrix);
    const DecodedText text = proc.produceData();
    if (!text.empty()) {
        if (status.isError()) {
            fuzz::fail("a text together with a decoder error");
        }
        fuzz::checkText(text);
    } else {
        if (!text.bytes().empty() || !text.segments().empty()) {
            fuzz::fail("an empty result that holds something");
        }
        // No error at all also passes here; the right code with any other message fails.
        if (status.isError() &&
            (status.getCode() != DecodeStatus::kReedSolomonError ||
             (std::strcmp(status.getText(), "Exception in ReedSolomon::decodeData 0010") != 0 &&
              std::strcmp(status.getText(), "Exception in ReedSolomon::decodeData 0020") != 0))) {
            fuzz::fail("an error status other than the Reed-Solomon one");
        }
    }
    return 0;
}
