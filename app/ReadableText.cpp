/*
 * Turns received bytes into one line of display text. TextReadings picks the text and names its
 * charset, and shownText then masks the control characters. guess keeps only the reading and
 * fromBytes only the text, but both go through the same bestReading, so they agree for the same
 * bytes.
 */
#include "app/ReadableText.h"

#include "app/web/TextReadings.h"

#include <string>
#include <string_view>

namespace kodeon {

namespace {

QString shownText(QString text) {
    for (QChar& c : text) {
        // A line feed (0x0A) becomes U+FFFD while a tab (0x09) stays. One unit replaces one unit,
        // so the length does not change.
        if (c.unicode() < 0x20 && c != u'\t') {
            c = QChar::ReplacementCharacter;
        } else if (c.unicode() == 0x7F) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// The guessed reading and its text in UTF-8: the same guess the lookup page makes for the bytes.
std::string bestReading(const QByteArray& bytes, ReadableText::Reading& reading) {
    std::string charset;
    std::string text = TextReadings::bestReading(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &charset);
    // A name other than these three counts as Latin1, so a charset added to TextReadings needs its
    // own case here.
    reading = charset == "UTF-8"   ? ReadableText::Reading::Utf8
              : charset == "CP932" ? ReadableText::Reading::Cp932
              : charset == "GBK"   ? ReadableText::Reading::Gbk
                                   : ReadableText::Reading::Latin1;
    return text;
}

} // namespace

ReadableText::Reading ReadableText::guess(const QByteArray& bytes) {
    Reading reading = Reading::Latin1;
    bestReading(bytes, reading);
    return reading;
}

QString ReadableText::fromBytes(const QByteArray& bytes) {
    Reading reading = Reading::Latin1;
    return shownText(QString::fromStdString(bestReading(bytes, reading)));
}

} // namespace kodeon
