#pragma once
// Test helper: structured-append sequences as symbols, from libqrencode and from segno.

#include "tests/support/SymbolRenderer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kodeon::test {

// libqrencode's split of data over as many symbols of this version and level as it needs; `hint` 8-bit
// keeps every byte in 8-bit segments, otherwise digits and capitals get segments of their own. Empty when
// libqrencode refuses.
std::vector<Symbol> encodeSequence(std::string_view data, int version, char level, bool eightBit = true);

// One symbol per given piece, each piece one 8-bit segment, at this version and level; the parity is the
// XOR of all the pieces' bytes unless given. Empty when libqrencode refuses.
std::vector<Symbol> encodePieces(const std::vector<std::string>& pieces, int version, char level,
                                 std::optional<int> parity = std::nullopt);

// segno's make_sequence of data over `symbols` symbols, through /usr/bin/python3. Empty when segno is
// not installed.
std::vector<Symbol> segnoSequence(std::string_view data, int symbols);

} // namespace kodeon::test
