#pragma once
// Text for people: UTF-8 from a decoded text's delivered bytes and its segment map.
//
// Numeric and alphanumeric segments are ASCII. An 8-bit segment is taken in the character set its ECI
// names when it names one Kodeon knows; otherwise as UTF-8 when the segment's bytes are valid UTF-8, else
// as ISO 8859-1. Kanji pairs are CP932 (Shift JIS with the vendor characters such as U+2460), Chinese pairs
// GBK (a superset of GB 2312). A pair or sequence that does not convert becomes U+FFFD and the rest goes
// on. A text without a segment map is one 8-bit segment. The conversion itself is iconv's.
//
// Thread-safe: every thread keeps its own conversion handles.

#include "decode/DecodedText.h"

#include <string>
#include <string_view>

namespace kodeon {

class TextConverter {
public:
    // The whole text as UTF-8 (the three trailing NULs are not part of it).
    static std::string toUtf8(const DecodedText& text);

    // UTF-8 to Unicode code points; each ill-formed sequence becomes one U+FFFD.
    static std::u32string codePoints(std::string_view utf8);

    // True when the bytes are well-formed UTF-8.
    static bool isValidUtf8(std::string_view bytes);
};

} // namespace kodeon
