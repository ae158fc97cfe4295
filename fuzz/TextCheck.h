#pragma once
// Checks shared by the fuzz targets: a decoded text must keep the promises its consumers rely on.

#include "decode/DecodedText.h"
#include "decode/QRdecode.h"
#include "fuzz/FuzzCheck.h"

namespace kodeon::fuzz {

// A decoded text: its reported length is its bytes + 3 and fits the decoder's largest text (a symbol without
// data gives " " with length 3, whose space is not a decoded byte); no byte is a NUL; the segments cover
// the bytes in order, each within them, and the payload has the same length.
// maxLength: the largest text of the path that decoded it (the engine's, or any version's).
inline void checkText(const DecodedText& text, int maxLength = QRdecode::kMaxTextLength) {
    const int length = text.reportedLength();
    if (length < 3 || length > maxLength + 3) {
        fail("text length outside 3 .. the largest text + 3");
    }
    const bool noData = length == 3 && text.bytes() == " ";
    if (!noData && text.bytes().size() + 3 != static_cast<std::size_t>(length)) {
        fail("the reported length is not the bytes + 3");
    }
    if (text.payload().size() != text.bytes().size()) {
        fail("the payload and the bytes differ in length");
    }
    if (text.bytes().find('\0') != std::string::npos) {
        fail("a NUL inside the text");
    }
    std::size_t at = 0;
    for (const TextSegment& segment : text.segments()) {
        if (segment.begin != at || segment.end < segment.begin || segment.end > text.bytes().size() ||
            segment.payloadEnd > text.payload().size() || segment.payloadEnd < segment.payloadBegin) {
            fail("a segment outside the text or out of order");
        }
        at = segment.end;
    }
    if (!noData && at != text.bytes().size()) {
        fail("the segments do not cover the text");
    }
}

} // namespace kodeon::fuzz
