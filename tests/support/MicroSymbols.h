#pragma once
// Test helper: Micro QR Code symbols (M1 to M4) from libqrencode and from segno, as Symbols (version = the
// Micro QR version, 1 to 4) that SymbolRenderer draws like any other.

#include "tests/support/SymbolRenderer.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kodeon::test {

// One symbol type and mode with the most characters it holds, and its text (Kanji as Shift JIS bytes).
struct MicroCase {
    const char* type; // "M1", "M2-L", ...
    int version;
    char level; // 'L', 'M', 'Q' ('L' for M1)
    Mode mode;
    std::string text;
};
inline void PrintTo(const MicroCase& c, std::ostream* os) {
    *os << c.type << " " << c.text.size() << " bytes";
}

// Every symbol type with every mode it has (25 cases), each text filling its symbol.
const std::vector<MicroCase>& microCases();
// The case's name for test output, e.g. "M3_M_Kanji".
std::string microCaseName(const MicroCase& c);

// The case encoded by libqrencode as one segment of its mode at exactly its version and level; nothing
// when libqrencode refuses it or makes another version.
std::optional<Symbol> encodeMicroSymbol(const MicroCase& c);

// The cases encoded by segno's make_micro (one run of /usr/bin/python3 for all of them), in order; an
// entry is empty where segno refused the case or made another type. Empty when python3 or segno is
// missing.
std::vector<std::optional<Symbol>> segnoMicroSymbols(const std::vector<MicroCase>& cases);

// The symbol's modules swapped across its main diagonal: the symbol as a mirror shows it.
Symbol transposed(const Symbol& symbol);

} // namespace kodeon::test
