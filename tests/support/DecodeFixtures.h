#pragma once
// Helpers of the decoder tests: module matrices from libqrencode symbols, format words, the placement of
// the codewords in a symbol and the block each codeword belongs to.

#include "decode/ModuleMatrix.h"
#include "tests/support/SymbolRenderer.h"

#include <memory>
#include <utility>
#include <vector>

namespace kodeon::test {

// A QR Code matrix (type 1) holding a copy of the symbol's modules.
std::unique_ptr<ModuleMatrix> makeMatrix(const Symbol& symbol);
// A width x height matrix of light modules (type 1).
std::unique_ptr<ModuleMatrix> makeLightMatrix(int width, int height);

// The 15-bit format word (mask applied) for 5 data bits: level indicator in bits 3-4, mask in bits 0-2.
int formatWord(int dataBits);
// Writes the 15 bits of word into copy A or copy B (bit k at the module of bit k).
void writeFormatCopy(ModuleMatrix& matrix, int word, int copy);

// libqrencode's modules of a version that are neither function patterns nor format or version
// information: [x][y] flags, width x width.
std::vector<std::vector<unsigned char>> dataArea(int version);
// The data-area modules in the order the codeword bits are placed: (x, y) pairs.
std::vector<std::pair<int, int>> placementOrder(int version);

// For each block of a version and level (indicator value), the indices (in reading order) of the
// codewords that belong to it: its data codewords first, then its error-correction codewords.
struct BlockLayout {
    std::vector<int> data;
    std::vector<int> ecc;
};
std::vector<BlockLayout> blockLayout(int version, int indicator);

// Inverts all 8 modules of codeword index k (reading order) in the matrix.
void flipCodeword(ModuleMatrix& matrix, const std::vector<std::pair<int, int>>& order, int k);

// Indicator value of a level letter: L 1, M 0, Q 3, H 2.
int indicatorOf(char level);

} // namespace kodeon::test
