#include "app/ReadableText.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace kodeon {

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

QString shownText(QString text) {
    for (QChar& c : text) {
        if (c.unicode() < 0x20 && c != u'\t') {
            c = QChar::ReplacementCharacter;
        } else if (c.unicode() == 0x7F) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

} // namespace

bool ReadableText::convert(const QByteArray& bytes, const char* charset, QString& out) {
    const iconv_t raw = iconv_open("UTF-8", charset);
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const std::unique_ptr<void, IconvCloser> cd(raw);
    QByteArray input = bytes;
    char* in = input.data();
    std::size_t inLeft = static_cast<std::size_t>(input.size());
    // A byte of the source gives at most four bytes of UTF-8.
    QByteArray output(input.size() * 4 + 4, '\0');
    char* outPtr = output.data();
    std::size_t outLeft = static_cast<std::size_t>(output.size());
    while (inLeft > 0) {
        if (iconv(raw, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            return false; // EILSEQ or EINVAL: a sequence that is not text in this set
        }
    }
    if (iconv(raw, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return false;
    }
    output.truncate(static_cast<qsizetype>(outPtr - output.data()));
    out = QString::fromUtf8(output);
    return true;
}

ReadableText::Reading ReadableText::guess(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return Reading::Utf8;
    }
    QString ignored;
    if (convert(bytes, "CP932", ignored)) {
        return Reading::Cp932;
    }
    if (convert(bytes, "GBK", ignored)) {
        return Reading::Gbk;
    }
    return Reading::Latin1;
}

QString ReadableText::fromBytes(const QByteArray& bytes) {
    QString text;
    switch (guess(bytes)) {
    case Reading::Utf8:
        text = QString::fromUtf8(bytes);
        break;
    case Reading::Cp932:
        convert(bytes, "CP932", text);
        break;
    case Reading::Gbk:
        convert(bytes, "GBK", text);
        break;
    case Reading::Latin1:
        text = QString::fromLatin1(bytes);
        break;
    }
    return shownText(std::move(text));
}

} // namespace kodeon
