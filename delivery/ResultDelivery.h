#pragma once
// Where an accepted result goes: typed as keystrokes into the receiving window, or sent to it in one
// copy-data message. Both take the decoded text (decoded bytes followed by three NULs, length = bytes + 3)
// and own it from the call on. Errors are contained by the implementation: nothing is thrown back into
// the frame callback.

#include <memory>

namespace kodeon {

class ResultDelivery {
public:
    virtual ~ResultDelivery() = default;
    // Key mode: one character per byte of the text, then the configured suffix.
    virtual void sendByKeys(std::unique_ptr<char[]> text, int length) noexcept = 0;
    // Message mode: the text in one copy-data message to the receiving window.
    virtual void sendByMessage(std::unique_ptr<char[]> text, int length) noexcept = 0;
};

} // namespace kodeon
