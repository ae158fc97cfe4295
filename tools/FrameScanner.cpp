#include "tools/FrameScanner.h"

#include <algorithm>

namespace kodeon {

FrameScanner::Bytes FrameScanner::decodedBytes(const DecodedText& text) {
    const int length = text.reportedLength() - static_cast<int>(DecodedText::kTrailingNuls);
    if (length <= 0) {
        return {};
    }
    const std::string& bytes = text.bytes();
    const auto count = std::min(static_cast<std::size_t>(length), bytes.size());
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace kodeon
