#pragma once
// Readings of raw bytes as text in UTF-8. A scanned symbol mostly carries bytes without naming their
// character set: UTF-8 is the common case; Japanese symbols often carry Shift JIS (read as CP932, its
// Windows superset) and Chinese ones GB 2312 (read as GBK, its superset). A symbol whose segments name
// their sets by ECI designators is read in those sets instead, by the converter the rest of Kodeon uses
// (TextConverter), so the page shows what the address bar and the recent scans show. The conversions use
// iconv.
//
// Stateless functions, safe on any thread (each call opens its own conversion, or uses the converter's
// handles of the calling thread).

#include "decode/DecodedText.h"

#include <optional>
#include <string>
#include <string_view>

namespace kodeon {

class TextReadings {
public:
    struct Reading {
        std::string text;   // UTF-8; a byte that does not fit the character set becomes U+FFFD
        bool clean = false; // every byte was part of a valid character
    };

    // Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
    static bool isUtf8(std::string_view bytes);

    // The bytes read in the named iconv character set ("CP932", "GBK"). When the set is not available
    // the reading is the Latin-1 one, marked not clean.
    static Reading read(std::string_view bytes, const char* charset);

    // Every byte as the Latin-1 character of that value; always clean.
    static std::string latin1(std::string_view bytes);

    // The text the program shows for the bytes: the bytes themselves when they are UTF-8, else the first
    // clean reading among CP932 and GBK, else Latin-1. `charset` receives the name of the one used.
    static std::string bestReading(std::string_view bytes, std::string* charset = nullptr);

    // The reading of a decoded text when at least one of its segments names a character set Kodeon knows
    // by its ECI: the text as TextConverter converts it, and in `charset` the sets named, as iconv spells
    // them, in the order of the segments and joined by " + " when there are several. Nothing when no
    // segment names one (the bytes are then guessed with bestReading).
    static std::optional<std::string> eciReading(const DecodedText& text, std::string* charset = nullptr);

    // Replaces each ill-formed sequence of `bytes` by U+FFFD, so the result is always well-formed UTF-8.
    static std::string sanitizeUtf8(std::string_view bytes);
};

} // namespace kodeon
