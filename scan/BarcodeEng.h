#pragma once
// The decode driver: runs the symbol search and decoding stages on one frame's binary image, in a fixed
// order, and stops at the first stage that fails.

#include "decode/DecodeStatus.h"
#include "decode/DecodedText.h"
#include "scan/DecodeStage.h"
#include "types/Array2D.h"

#include <memory>

namespace kodeon {

class BarcodeEng {
public:
    // Decodes the symbol in image (width columns by height rows, image[x][y], 1 = dark), which the call
    // takes over and frees before it returns, whatever the outcome.
    //
    // On success: the decoded text (reported length = decoded bytes + 3).
    // On failure: the empty text, and getFailureText() describes it: the decoder's status message after a
    // Reed-Solomon error, "ERROR" after any other failure.
    //
    // Errors raised inside a stage (allocation failures) propagate after everything made for the attempt
    // has been released.
    DecodedText produceData(ByteArray2D image, int width, int height);

    const char* getFailureText() const { return failureText; }
    // Where the last produceData stopped (Decoded for a text, Ignored for " "); None before the first call
    // and when a stage raised an error.
    DecodeStage getStage() const { return stage; }
    // The module count estimated from the finder patterns; 0 when the finder stage stopped the frame.
    int getModuleCount() const { return moduleCount; }

    // Module counts outside these are refused before any grid is allocated. Below 10 the search found no
    // symbol; above 53 (version 9) the data decoder would refuse the matrix anyway, and a count made from
    // garbage corners can be large.
    static constexpr int kMinModuleCount = 10;
    static constexpr int kMaxModuleCount = 53;

private:
    DecodeStatus status;
    const char* failureText = kNoFailure;
    DecodeStage stage = DecodeStage::None;
    int moduleCount = 0;

    static constexpr const char* kNoFailure = "";
    static constexpr const char* kFailure = "ERROR";
};

} // namespace kodeon
