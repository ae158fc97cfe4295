#pragma once
// The test helpers' bridge to libqrencode: its error-correction levels and modes from ours, and a symbol
// of ours from its module matrix. Header-only, for the helpers that call libqrencode themselves.

#include "tests/support/SymbolRenderer.h"

#include <cstddef>
#include <qrencode.h>

namespace kodeon::test {

// 'L', 'M', 'Q' or 'H'; anything else is L.
inline QRecLevel qrencodeLevel(char level) {
    switch (level) {
    case 'M':
        return QR_ECLEVEL_M;
    case 'Q':
        return QR_ECLEVEL_Q;
    case 'H':
        return QR_ECLEVEL_H;
    default:
        return QR_ECLEVEL_L;
    }
}

inline QRencodeMode qrencodeMode(Mode mode) {
    switch (mode) {
    case Mode::Numeric:
        return QR_MODE_NUM;
    case Mode::Alphanumeric:
        return QR_MODE_AN;
    case Mode::Kanji:
        return QR_MODE_KANJI;
    case Mode::Byte:
    default:
        return QR_MODE_8;
    }
}

// The module matrix of an encoded symbol (bit 0 of each of libqrencode's cells: 1 = dark).
inline Symbol symbolOf(const QRcode& code) {
    Symbol symbol;
    symbol.version = code.version;
    symbol.width = code.width;
    symbol.dark.resize(static_cast<std::size_t>(code.width) * code.width);
    for (std::size_t i = 0; i < symbol.dark.size(); ++i) {
        symbol.dark[i] = code.data[i] & 1;
    }
    return symbol;
}

} // namespace kodeon::test
