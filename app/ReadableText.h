#pragma once
// A received byte text as people read it in the address bar.
//
// The bytes carry no character set. When the sender also sent the segment map, each segment is read in
// its own mode and the result is exact. Without it the text is a guess, tried in this order: UTF-8 (when
// every byte sequence is valid UTF-8), CP932 (Shift JIS as Japanese systems write it), GBK, and Latin-1,
// which reads any byte. The first reading that converts every byte wins. Control characters other than
// tab are shown as U+FFFD so that the one-line edit never hides a part of the text.
//
// The guess is the lookup page's own (TextReadings::bestReading), so the address bar and the page read the
// same bytes alike. Pure functions; any thread.

#include <QByteArray>
#include <QString>

namespace kodeon {

class ReadableText {
public:
    enum class Reading { Utf8, Cp932, Gbk, Latin1 };

    // The guessed reading of bytes, and the text in it.
    static Reading guess(const QByteArray& bytes);
    static QString fromBytes(const QByteArray& bytes);
};

} // namespace kodeon
