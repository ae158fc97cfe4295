#pragma once
// Reads one QR Code symbol from its module matrix: format information, unmasking, codeword placement,
// block de-interleaving and Reed-Solomon correction. The result is the symbol's corrected data
// codewords, ready for segment decoding.

#include "decode/BitValue.h"
#include "decode/CodeData.h"
#include "decode/DecodeStatus.h"
#include "decode/QRmodelInfo.h"
#include "decode/SymbolReader.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace kodeon {

class QRcodeReader : public SymbolReader {
public:
    // Module positions of the 15 format bits (index = bit), as (x, y); a negative coordinate c stands
    // for len + c.
    struct Cell {
        int x;
        int y;
    };
    // Around the top-left finder; the timing patterns (row 6, column 6) are skipped.
    static constexpr std::array<Cell, 15> kFormatCopyA = {{{8, 0},
                                                           {8, 1},
                                                           {8, 2},
                                                           {8, 3},
                                                           {8, 4},
                                                           {8, 5},
                                                           {8, 7},
                                                           {8, 8},
                                                           {7, 8},
                                                           {5, 8},
                                                           {4, 8},
                                                           {3, 8},
                                                           {2, 8},
                                                           {1, 8},
                                                           {0, 8}}};
    // Split between the top-right and bottom-left finders.
    static constexpr std::array<Cell, 15> kFormatCopyB = {{{-1, 8},
                                                           {-2, 8},
                                                           {-3, 8},
                                                           {-4, 8},
                                                           {-5, 8},
                                                           {-6, 8},
                                                           {-7, 8},
                                                           {-8, 8},
                                                           {8, -7},
                                                           {8, -6},
                                                           {8, -5},
                                                           {8, -4},
                                                           {8, -3},
                                                           {8, -2},
                                                           {8, -1}}};

    // The format mask, most significant bit first.
    static constexpr const char* kFormatMaskText = "101010000010010";

    // maxVersion: the largest version read (the engine's path reads up to kMaxVersion; the tables reach
    // kMaxTableVersion).
    QRcodeReader(DecodeStatus* status, ModuleMatrix* matrix, int maxVersion = kMaxVersion);

    // Format information, unmasking, codewords, block split with correction. Null when the matrix is
    // not a square of 21 to 4 x maxVersion + 17 modules (4 x version + 17) or when a block cannot be
    // corrected (the status then holds the error).
    std::unique_ptr<CodeData> readData();

    // Fills formatData, ecLevel and maskPattern from the two format copies. Never fails.
    void readFormatInfo();
    // The 15 bits of copy A (0) or copy B (1) as read from the matrix.
    BitValue readFormatCopy(int copy) const;
    // The corrected 5 data bits of copy A.
    BitValue correctFormatCode(const BitValue& copyA, const BitValue& copyB) const;
    // Removes the format mask from word and corrects it as a BCH(15,5) word: its 5 data bits.
    BitValue correctBCH15(const BitValue& word) const;
    // Removes the data mask selected by maskPattern from every cell of the matrix, in place.
    void unmask();
    // The data modules, in placement order, packed into 8-bit codewords (first module most significant).
    void readCodeData();
    // De-interleaves and corrects the blocks; null when a block is uncorrectable.
    std::unique_ptr<CodeData> splitCodeData();

    // Corrects the blocks one after another (data and eccCodewords hold the blocks' codewords block
    // after block) and stores their data codewords in output, block 1's first; count is set to the
    // number stored. False on the first block that fails.
    bool codeCorrect(std::span<BitValue> output, int& count, std::span<const BitValue> dataCodewords,
                     std::span<const BitValue> eccCodewords, std::span<const int> dataPerBlock,
                     std::span<const int> eccPerBlock);
    // Corrects one block; the corrected data codewords overwrite output, first data codeword first.
    // Returns output, or null when the block fails (or does not fit the 255 symbols of the code).
    int* codeCorrect(int* output, const int* data, const int* ecc, int nData, int nEcc);

    bool isSupported() const { return supported; }
    int getLen() const { return len; }
    int getVersion() const { return version; }
    int getTotalCodewords() const { return totalCodewords; }
    int getCodewordCount() const { return codewordCount; }
    const BitValue& getCodeword(int k) const { return codewords[static_cast<std::size_t>(k)]; }
    const BitValue& getFormatData() const { return formatData; }
    const BitValue& getEcLevel() const { return ecLevel; }
    const BitValue& getMaskPattern() const { return maskPattern; }

private:
    BitValue formatMask;
    int len = 0;
    int version = 0;
    BitValue formatData;
    BitValue ecLevel;
    BitValue maskPattern;
    int codewordCount = 0;
    std::vector<BitValue> codewords;
    int totalCodewords = 0;
    DecodeStatus* status;
    bool supported = false; // a square matrix of one of the sizes up to maxVersion
};

} // namespace kodeon
