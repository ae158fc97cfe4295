#pragma once
// Text for people: UTF-8 from a decoded text's delivered bytes and its segment map.
//
// Numeric and alphanumeric segments are ASCII. An 8-bit segment is taken in the character set its ECI
// names when it names one Kodeon knows (eciCharset); otherwise as UTF-8 when the segment's bytes are valid
// UTF-8, else as ISO 8859-1. UTF-16 (ECI 25) is read from the symbol's own bytes (DecodedText::payload()),
// since the delivered ones have lost their control bytes; every other set from the delivered bytes, so the
// text is what those show. Kanji pairs are CP932 (Shift JIS with the vendor characters such as U+2460),
// Chinese pairs GBK (a superset of GB 2312). A character that does not convert becomes U+FFFD and the rest
// goes on. A text without a segment map is one 8-bit segment. The conversion itself is iconv's (glibc's,
// which holds every one of these sets).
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

    // The iconv name of the character set an ECI assignment number names, or null for a number Kodeon
    // does not take as a character set (the text is then guessed as without an ECI).
    static const char* eciCharset(int eci);

    // True when the bytes are well-formed UTF-8.
    static bool isValidUtf8(std::string_view bytes);
};

} // namespace kodeon
