#pragma once
// Readings of raw bytes as text in UTF-8. A scanned symbol carries bytes without naming their character
// set: UTF-8 is the common case; Japanese symbols often carry Shift JIS (read as CP932, its Windows
// superset) and Chinese ones GB 2312 (read as GBK, its superset). The conversions use iconv.
//
// Stateless functions, safe on any thread (each call opens its own conversion).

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

    // Replaces each ill-formed sequence of `bytes` by U+FFFD, so the result is always well-formed UTF-8.
    static std::string sanitizeUtf8(std::string_view bytes);
};

} // namespace kodeon
