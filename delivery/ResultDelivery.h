#pragma once
// Where an accepted result goes: typed as keystrokes into the receiving window, or sent to it in one
// copy-data message. Both take the decoded text by value (its bytes, reported length = bytes + 3, and its
// segment map) and own it from the call on. Errors are contained by the implementation: nothing is thrown
// back into the frame callback.

#include "decode/DecodedText.h"

namespace kodeon {

class ResultDelivery {
public:
    virtual ~ResultDelivery() = default;
    // Key mode: one character per byte of the text, then the configured suffix.
    virtual void sendByKeys(DecodedText text) noexcept = 0;
    // Message mode: the text in one copy-data message to the receiving window.
    virtual void sendByMessage(DecodedText text) noexcept = 0;
};

} // namespace kodeon
