#include "tools/FrameScanner.h"

#include <algorithm>

namespace kodeon {

FrameScanner::Bytes FrameScanner::decodedBytes(const unsigned char* text, int length) {
    if (text == nullptr || length <= 3) {
        return {};
    }
    const int count = std::min(length - 3, kTextCapacity);
    return Bytes(text, text + count);
}

} // namespace kodeon
