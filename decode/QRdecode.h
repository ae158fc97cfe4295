#pragma once
// Segment decoder: turns the corrected data codewords of a symbol into its text.
//
// The data bit stream is read segment by segment: a 4-bit mode indicator, a character count, then the
// characters. Numeric, alphanumeric, 8-bit byte, Kanji (Shift JIS) and Chinese-character (GB 2312)
// segments are decoded; the text is a byte string with no character-set conversion. The terminator
// and every other indicator (ECI, structured append, FNC1, ...) end the text.
//
// The text holds at most kMaxTextLength bytes -- the largest text of a version 1 to 9 symbol (552 digits
// of a 9-L numeric segment); its reported length is bytes + 3 (the three NULs that followed the text in
// the decoder's buffer). A stream that yields no byte gives " " with reported length 3. Characters beyond
// kMaxTextLength, which only a corrupt character count can produce, are dropped whole. Each decoded
// segment is recorded with its mode and its byte range, and the payload keeps the 8-bit segments' bytes
// as the symbol holds them, before the byte table.
//
// The second-chance reader decodes with Options::fullSymbol(): the character-count widths of versions 10
// to 40, a text of up to kMaxLongTextLength bytes, structured-append headers at the start of the stream
// read and recorded as the text's sequence() (position, total, parity), and ECI designators read wherever
// they stand (the ECI number is recorded with the segments that follow, up to the next designator; the
// bytes keep their byte form), and FNC1 in the first position before the first character (a GS1 symbol:
// in its alphanumeric segments "%" stands for the group separator 0x1D, a space in the text and 0x1D in
// the payload, and "%%" for "%"). Anything else ends the text as it does on the engine's path: a
// structured-append header after the first character, a malformed ECI designator, FNC1 elsewhere or in
// the second position, an unknown mode.
// For versions 1 to 9 the character-count widths are the same on both paths, so a symbol both paths read
// whole gives the same bytes.
//
// When the text ends at an ECI designator after its first segment (on the engine's path every
// designator ends the text), the text is only the part before it: DecodedText::cutAtEci() says so.
//
// Bits read past the end of the stream are 0. A character value outside its table (a numeric group
// above 999, a pair above 99, a digit above 9, an alphanumeric pair above 2024 or single above 44) is
// written as a space for each character that falls outside; a Chinese value whose position within its
// row lies outside the 94 of GB 2312 (96 codes per row in the stream) is written as two spaces.

#include "decode/BitValue.h"
#include "decode/DecodedText.h"

#include <optional>
#include <string>
#include <vector>

namespace kodeon {

class CodeData;
class DecodeStatus;

class QRdecode {
public:
    static constexpr int kMaxTextLength = 552;
    static constexpr int kTextBufferSize = kMaxTextLength + 3;
    // The largest text of any version: 7089 digits of a 40-L numeric segment.
    static constexpr int kMaxLongTextLength = 7089;

    // Mode indicators.
    static constexpr int kModeTerminator = 0;
    static constexpr int kModeNumeric = 1;
    static constexpr int kModeAlphanumeric = 2;
    static constexpr int kModeByte = 4;
    static constexpr int kModeKanji = 8;
    static constexpr int kModeChinese = 13;
    static constexpr int kModeStructuredAppend = 3;
    static constexpr int kModeEci = 7;
    static constexpr int kModeFnc1First = 5;

    // How much of the standard the decoder takes beyond the engine's path (see above).
    struct Options {
        int maxTextLength = kMaxTextLength;
        bool leadingHeaders = false; // ECI, structured append and FNC1 first before the first character
        bool eciAnywhere = false;    // ECI designators between segments too
        static constexpr Options engine() { return {}; }
        static constexpr Options fullSymbol() { return {kMaxLongTextLength, true, true}; }
    };

    // data may be null (an empty stream). Neither pointer is owned; status is never set here.
    QRdecode(DecodeStatus* status, const CodeData* data, Options options = Options::engine());
    virtual ~QRdecode() = default;

    QRdecode(const QRdecode&) = delete;
    QRdecode& operator=(const QRdecode&) = delete;

    // Decodes the stream: the text with its segment map and payload; reported length = bytes + 3.
    // Calling it again decodes again from the start.
    DecodedText decode();

    // The value of the next n bits (0 <= n <= 31), first bit most significant; advances the cursor.
    int readBits(int n);
    // The character count field of a segment of the given mode (0 for a mode without one).
    int readCharCount(int mode);

    void getNumString(int count);
    void getRomanAndFigureString(int count);
    void getGs1RomanAndFigureString(int count);
    void get8bitByteString(int count);
    void getJPKanjiString(int count);
    void getCNKanjiString(int count);

    int getCursor() const { return cursor; }
    int getTextLength() const { return textLength; }
    int getVersion() const { return version; }
    DecodeStatus* getStatus() const { return status; }

private:
    void resetText();
    // One character: the text's byte and the symbol's own byte (they differ only in 8-bit segments).
    void append(int byte, int payloadByte);
    void append(int byte) { append(byte, byte); }
    void appendPair(int code);

    BitValue stream;
    int cursor = 0;
    std::string text;
    std::string payload;
    std::vector<TextSegment> segments;
    // A leading structured-append header: read and recorded. False for any other mode, and once a
    // character has been written.
    bool skipHeader(int mode);
    // After an ECI mode indicator: the designator read into eci when the options take it here (true),
    // else false, the text ends and cutAtEci says whether a segment came before.
    bool takeEci();
    // The ECI assignment number of a designator of one, two or three bytes; -1 for a malformed one.
    int readEciDesignator();
    // The 16 bits of a structured-append header, recorded in sequenceHeader.
    void readStructuredAppend();

    int version = 0;
    int textLength = 0;
    int eci = -1;
    bool cutAtEci = false;
    bool gs1 = false; // FNC1 in the first position was read
    std::optional<SequenceHeader> sequenceHeader;
    Options options;
    DecodeStatus* status;
};

} // namespace kodeon
