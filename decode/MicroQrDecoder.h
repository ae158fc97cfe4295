#pragma once
// Segment decoder of Micro QR Code: turns the corrected data bits of an M1 to M4 symbol into its text.
//
// A Micro QR stream is a sequence of segments as in QR Code, with a mode indicator of 0 (M1, numeric only)
// to 3 bits (M4) and character-count widths of its own per version and mode; numeric, alphanumeric, 8-bit
// byte and Kanji data are coded as in QR Code. The stream ends at its terminator (3, 5, 7 or 9 zero bits,
// cut short or left out where the data fill the symbol), at the end of its data bits or at a mode
// indicator the version does not have. Each segment is re-written as the same segment of a QR Code
// stream of version 1 (4-bit mode, count widths 10/9/8/8, the character data bit for bit) and that stream
// decoded by QRdecode with Options::fullSymbol(): the text has the byte form of a QR Code symbol's -- the
// same bytes, byte table, segment map and payload, reported length = bytes + 3 -- and says it is Micro QR.
//
// A segment whose characters would run past the data bits (which no encoder writes, only a misread
// symbol) makes the whole symbol unread: nothing is returned.
//
// Stateless; may run on any thread.

#include "decode/DecodedText.h"
#include "decode/MicroQrTables.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kodeon {

class MicroQrDecoder {
public:
    // bits: the data bits, one byte each (0 or 1), of a symbol of the given version (1 to 4).
    static std::optional<DecodedText> decode(std::span<const std::uint8_t> bits, int version);

    // The bits of the characters of a segment of count characters in a mode (MicroQrTables mode value).
    static int characterBits(int mode, int count);
};

} // namespace kodeon
