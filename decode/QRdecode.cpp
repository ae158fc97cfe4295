#include "decode/QRdecode.h"

#include "decode/CodeData.h"

#include <array>
#include <string>
#include <utility>

namespace kodeon {

namespace {

constexpr char kDigits[] = "0123456789";
constexpr int kDigitCount = 10;
constexpr char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr int kAlphanumericCount = 45;
static_assert(sizeof kAlphanumeric == kAlphanumericCount + 1);

// The 8-bit byte table: control bytes 0x00 to 0x1F and 0x7F become a space, except the line feed.
constexpr std::array<unsigned char, 256> buildByteTable() {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool control = (b < 0x20 && b != 0x0A) || b == 0x7F;
        table[b] = static_cast<unsigned char>(control ? 0x20 : b);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kByteTable = buildByteTable();

// Character-count widths: numeric, alphanumeric, 8-bit, Kanji, Chinese, for versions 1 to 9, 10 to 26 and
// 27 to 40.
struct CountBits {
    int numeric, alphanumeric, byte, kanji, chinese;
};
constexpr std::array<CountBits, 3> kCountBits = {
    {{10, 9, 8, 8, 8}, {12, 11, 16, 10, 10}, {14, 13, 16, 12, 12}}};
constexpr int kChineseSubsetBits = 4;

constexpr const CountBits& countBitsOf(int version) {
    return kCountBits[version >= 27 ? 2 : version >= 10 ? 1 : 0];
}

// Structured append: 4 bits of position, 4 of total, 8 of parity.
constexpr int kStructuredAppendBits = 16;

// A GS1 symbol's group separator, written "%" in its alphanumeric segments.
constexpr int kGroupSeparator = 0x1D;

// A character of a table, or a space for a value outside it.
inline int tableChar(const char* table, int size, int value) {
    return value >= 0 && value < size ? static_cast<unsigned char>(table[value]) : ' ';
}

} // namespace

QRdecode::QRdecode(DecodeStatus* status_, const CodeData* data, Options options_)
    : options(options_), status(status_) {
    options.maxTextLength = options.maxTextLength < 0 ? 0 : options.maxTextLength;
    if (data != nullptr) {
        stream =
            BitValue::createWithReordeByte(data->codewords.data(), static_cast<int>(data->codewords.size()));
        version = data->version;
    }
    resetText();
}

void QRdecode::resetText() {
    text.clear();
    text.reserve(kMaxTextLength);
    payload.clear();
    payload.reserve(kMaxTextLength);
    segments.clear();
    textLength = 0;
    cursor = 0;
    eci = -1;
    cutAtEci = false;
    gs1 = false;
    sequenceHeader.reset();
}

DecodedText QRdecode::decode() {
    resetText();
    const int total = stream.length();
    while (cursor < total) {
        const int mode = readBits(4);
        if (mode == kModeEci && takeEci()) {
            continue;
        }
        if (skipHeader(mode)) {
            continue;
        }
        if (mode != kModeNumeric && mode != kModeAlphanumeric && mode != kModeByte && mode != kModeKanji &&
            mode != kModeChinese) {
            break; // the terminator, or a mode this decoder does not take
        }
        const int count = readCharCount(mode);
        const std::size_t begin = text.size();
        switch (mode) {
        case kModeNumeric:
            getNumString(count);
            break;
        case kModeAlphanumeric:
            getRomanAndFigureString(count);
            break;
        case kModeByte:
            get8bitByteString(count);
            break;
        case kModeKanji:
            getJPKanjiString(count);
            break;
        default:
            getCNKanjiString(count);
            break;
        }
        segments.push_back(
            TextSegment{static_cast<SegmentMode>(mode), begin, text.size(), begin, payload.size(), eci});
    }
    const int length = textLength + static_cast<int>(DecodedText::kTrailingNuls);
    if (text.empty()) {
        // The decoder's buffer held " " at byte 0 until a byte was written.
        text = " ";
        payload = " ";
    }
    DecodedText decoded(std::move(text), length, std::move(segments), std::move(payload));
    decoded.setCutAtEci(cutAtEci);
    if (sequenceHeader) {
        decoded.setSequence(SequenceInfo{{*sequenceHeader}, false});
    }
    return decoded;
}

bool QRdecode::takeEci() {
    const bool takes = options.eciAnywhere || (options.leadingHeaders && textLength == 0);
    if (!takes) {
        // The text ends here; after a segment it is the part before the designator, not the whole text.
        cutAtEci = !segments.empty();
        return false;
    }
    const int number = readEciDesignator();
    if (number < 0) {
        cutAtEci = !segments.empty();
        return false; // no designator: the text ends
    }
    eci = number;
    return true;
}

int QRdecode::readEciDesignator() {
    // 0xxxxxxx, 10xxxxxx + 1 byte or 110xxxxx + 2 bytes.
    const int first = readBits(8);
    if ((first & 0x80) == 0) {
        return first;
    }
    if ((first & 0xC0) == 0x80) {
        return ((first & 0x3F) << 8) | readBits(8);
    }
    if ((first & 0xE0) == 0xC0) {
        return ((first & 0x1F) << 16) | readBits(16);
    }
    return -1;
}

bool QRdecode::skipHeader(int mode) {
    if (!options.leadingHeaders || textLength > 0) {
        return false;
    }
    if (mode == kModeStructuredAppend) {
        readStructuredAppend();
        return true;
    }
    if (mode == kModeFnc1First) {
        gs1 = true; // no bits of its own
        return true;
    }
    return false;
}

void QRdecode::readStructuredAppend() {
    const int header = readBits(kStructuredAppendBits);
    // Recorded as it stands, also a position beyond the total: such a part never joins, and is never
    // taken for a whole message either.
    sequenceHeader = SequenceHeader{((header >> 12) & 0xF) + 1, ((header >> 8) & 0xF) + 1, header & 0xFF};
}

int QRdecode::readBits(int n) {
    const int total = stream.length();
    const unsigned char* bits = stream.bits();
    unsigned value = 0;
    for (int i = 0; i < n; ++i, ++cursor) {
        value = (value << 1) | (cursor >= 0 && cursor < total && bits[cursor] == 1 ? 1U : 0U);
    }
    return static_cast<int>(value);
}

int QRdecode::readCharCount(int mode) {
    const CountBits& bits = countBitsOf(version);
    switch (mode) {
    case kModeNumeric:
        return readBits(bits.numeric);
    case kModeAlphanumeric:
        return readBits(bits.alphanumeric);
    case kModeByte:
        return readBits(bits.byte);
    case kModeKanji:
        return readBits(bits.kanji);
    case kModeChinese:
        readBits(kChineseSubsetBits); // the subset indicator is not used
        return readBits(bits.chinese);
    default:
        return 0;
    }
}

void QRdecode::append(int byte, int payloadByte) {
    if (textLength < options.maxTextLength) {
        text.push_back(static_cast<char>(byte));
        payload.push_back(static_cast<char>(payloadByte));
        ++textLength;
    }
}

void QRdecode::appendPair(int code) {
    // A double-byte character is written whole or not at all.
    if (textLength + 2 <= options.maxTextLength) {
        append((code >> 8) & 0xFF);
        append(code & 0xFF);
    }
}

void QRdecode::getNumString(int count) {
    while (count >= 3) {
        const int v = readBits(10);
        append(tableChar(kDigits, kDigitCount, v / 100));
        append(tableChar(kDigits, kDigitCount, (v - 100 * (v / 100)) / 10));
        append(tableChar(kDigits, kDigitCount, v % 10));
        count -= 3;
    }
    if (count == 2) {
        const int v = readBits(7);
        append(tableChar(kDigits, kDigitCount, v / 10));
        append(tableChar(kDigits, kDigitCount, v % 10));
    } else if (count == 1) {
        append(tableChar(kDigits, kDigitCount, readBits(4)));
    }
}

void QRdecode::getRomanAndFigureString(int count) {
    if (gs1) {
        getGs1RomanAndFigureString(count);
        return;
    }
    while (count >= 2) {
        const int v = readBits(11);
        append(tableChar(kAlphanumeric, kAlphanumericCount, v / 45));
        append(tableChar(kAlphanumeric, kAlphanumericCount, v % 45));
        count -= 2;
    }
    if (count == 1) {
        append(tableChar(kAlphanumeric, kAlphanumericCount, readBits(6)));
    }
}

void QRdecode::getGs1RomanAndFigureString(int count) {
    // "%%" is "%", a lone "%" the group separator; a pair never spans two segments.
    std::string chars;
    while (count >= 2) {
        const int v = readBits(11);
        chars.push_back(static_cast<char>(tableChar(kAlphanumeric, kAlphanumericCount, v / 45)));
        chars.push_back(static_cast<char>(tableChar(kAlphanumeric, kAlphanumericCount, v % 45)));
        count -= 2;
    }
    if (count == 1) {
        chars.push_back(static_cast<char>(tableChar(kAlphanumeric, kAlphanumericCount, readBits(6))));
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != '%') {
            append(static_cast<unsigned char>(chars[i]));
        } else if (i + 1 < chars.size() && chars[i + 1] == '%') {
            append('%');
            ++i;
        } else {
            append(' ', kGroupSeparator);
        }
    }
}

void QRdecode::get8bitByteString(int count) {
    for (int k = 0; k < count; ++k) {
        const unsigned byte = static_cast<unsigned>(readBits(8)) & 0xFF;
        append(kByteTable[byte], static_cast<int>(byte));
    }
}

void QRdecode::getJPKanjiString(int count) {
    for (int k = 0; k < count; ++k) {
        const int v = readBits(13);
        const int w = (v / 0xC0) * 256 + v % 0xC0;
        appendPair(w + 0x8140 <= 0x9FFC ? w + 0x8140 : w + 0xC140);
    }
}

void QRdecode::getCNKanjiString(int count) {
    for (int k = 0; k < count; ++k) {
        const int v = readBits(13);
        if (v % 0x60 >= 94) {
            // No GB 2312 character there (the code's low byte would leave 0xA1..0xFE, or carry into the
            // high byte and leave a NUL in the text).
            appendPair(0x2020);
            continue;
        }
        const int w = (v / 0x60) * 256 + v % 0x60;
        appendPair(w + 0xA1A1 <= 0xAAFE ? w + 0xA1A1 : w + 0xA6A1);
    }
}

} // namespace kodeon
