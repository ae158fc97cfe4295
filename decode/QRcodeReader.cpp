/*
 * Turns a sampled module grid into corrected data codewords. The constructor checks the size and
 * derives the version, on which the codeword layout and block structure depend. readData then runs
 * the steps in a fixed order, each leaving its result in members for the next: format bits give
 * the mask and correction level, the mask is lifted from the grid in place, the data modules are
 * packed into codewords, and these are sorted into blocks and corrected. Failure is reported by a
 * null result, and an error in the shared status also discards the result.
 */
#include "decode/QRcodeReader.h"

#include "decode/BCH15.h"
#include "decode/QRlocatSignInfo.h"
#include "decode/QRmodelInfo.h"
#include "decode/ReedSolomon.h"

namespace kodeon {

namespace {

// The largest block the Reed-Solomon code holds.
constexpr int kMaxBlockLength = 255;

// Sizes grow by 4 modules per version from 21, so 25 passes and 23 does not. A maxVersion beyond
// the tables is cut to their limit, since later lookups go by version.
bool isSupportedSize(int width, int height, int maxVersion) {
    const int largest = maxVersion < kMaxTableVersion ? maxVersion : kMaxTableVersion;
    return width == height && width >= 21 && width <= 4 * largest + 17 && (width - 21) % 4 == 0;
}

// The inverted value of a cell: 0 becomes 1, anything else 0.
inline unsigned char inverted(unsigned char cell) {
    return cell == 0 ? 1 : 0;
}

// Inverts every cell (column j, row i) for which condition(i, j) holds.
template <class Condition> void applyMask(unsigned char** cells, int len, Condition condition) {
    // Function patterns and format cells are flipped too. That does no harm to the data, because
    // only data zone cells are read afterwards, but the format bits must have been read before.
    for (int j = 0; j < len; ++j) {
        unsigned char* column = cells[j];
        for (int i = 0; i < len; ++i) {
            if (condition(i, j)) {
                column[i] = inverted(column[i]);
            }
        }
    }
}

} // namespace

// The version follows from the width: 29 modules give (29 - 21) / 4 + 1 = 3. For an unsupported
// matrix len and version carry no meaning, and the other methods test supported before touching
// cells.
QRcodeReader::QRcodeReader(DecodeStatus* status_, ModuleMatrix* matrix_, int maxVersion)
    : SymbolReader(matrix_), formatMask(kFormatMaskText, 15), status(status_) {
    supported = cells != nullptr && isSupportedSize(width, height, maxVersion);
    len = width;
    version = (len - 21) / 4 + 1;
    totalCodewords = supported ? totalCodewordsOf(version) : 0;
    // The extra entry takes the remainder bits, the few data modules left over after the last
    // whole codeword.
    codewords.assign(static_cast<std::size_t>(totalCodewords) + 1, BitValue());
}

std::unique_ptr<CodeData> QRcodeReader::readData() {
    if (!supported) {
        return nullptr;
    }
    // The order matters: unmask needs maskPattern and also flips the format cells, so the format
    // cannot be read again afterwards. A second call on the same matrix would start from altered
    // cells.
    readFormatInfo();
    unmask();
    readCodeData();
    std::unique_ptr<CodeData> data = splitCodeData();
    // An error already in the status before this call makes the result null as well.
    if (status != nullptr && status->isError()) {
        return nullptr;
    }
    return data;
}

BitValue QRcodeReader::readFormatCopy(int copy) const {
    BitValue word(15);
    if (!supported) {
        return word;
    }
    const auto& positions = copy == 0 ? kFormatCopyA : kFormatCopyB;
    for (int bit = 0; bit < 15; ++bit) {
        const Cell& cell = positions[static_cast<std::size_t>(bit)];
        // With len 21, the coordinate -8 becomes 13.
        const int x = cell.x < 0 ? len + cell.x : cell.x;
        const int y = cell.y < 0 ? len + cell.y : cell.y;
        word.setBit(bit, cells[x][y]);
    }
    return word;
}

void QRcodeReader::readFormatInfo() {
    const BitValue copyA = readFormatCopy(0);
    const BitValue copyB = readFormatCopy(1);
    int differing = 0;
    for (int bit = 0; bit < 15; ++bit) {
        if (copyA.getBit(bit) != copyB.getBit(bit)) {
            ++differing;
        }
    }
    // Only whether the copies differ matters, not by how much. Equal copies skip the BCH step: the
    // format mask is removed and the top five bits, 10 to 14, are the data bits.
    if (differing == 0) {
        formatData = copyA.xorWith(formatMask).sub(10, 5);
    } else {
        formatData = correctFormatCode(copyA, copyB);
    }
    // Bits 4 and 3 are the correction level, bits 2 to 0 the mask. For example, 01101 gives level
    // 1 and mask 5.
    ecLevel = formatData.sub(3, 2);
    maskPattern = formatData.sub(0, 3);
}

BitValue QRcodeReader::correctFormatCode(const BitValue& copyA, const BitValue& /*copyB*/) const {
    return correctBCH15(copyA);
}

BitValue QRcodeReader::correctBCH15(const BitValue& word) const {
    BCH15 decoder(word.xorWith(formatMask));
    return decoder.correct();
}

void QRcodeReader::unmask() {
    if (!supported) {
        return;
    }
    // In the conditions i is the row and j the column, and the divisions are integer divisions.
    // Flipping the same cells that the mask flipped restores them.
    switch (maskPattern.toInt()) {
    case 0:
        applyMask(cells, len, [](int i, int j) { return (i + j) % 2 == 0; });
        break;
    case 1:
        applyMask(cells, len, [](int i, int) { return i % 2 == 0; });
        break;
    case 2:
        applyMask(cells, len, [](int, int j) { return j % 3 == 0; });
        break;
    case 3:
        applyMask(cells, len, [](int i, int j) { return (i + j) % 3 == 0; });
        break;
    case 4:
        applyMask(cells, len, [](int i, int j) { return (i / 2 + j / 3) % 2 == 0; });
        break;
    case 5:
        // The sum is 0 only where i * j is a multiple of 6. Pattern 6 needs just an even sum, so
        // at i = j = 1, where it is 1 + 1, pattern 6 flips the cell and this one does not.
        applyMask(cells, len, [](int i, int j) { return (i * j) % 2 + (i * j) % 3 == 0; });
        break;
    case 6:
        applyMask(cells, len, [](int i, int j) { return ((i * j) % 2 + (i * j) % 3) % 2 == 0; });
        break;
    case 7:
        applyMask(cells, len, [](int i, int j) { return ((i + j) % 2 + (i * j) % 3) % 2 == 0; });
        break;
    default:
        break;
    }
}

void QRcodeReader::readCodeData() {
    codewordCount = 0;
    if (!supported) {
        return;
    }
    QRlocatSignInfo layout(version);
    const ByteArray2D zone = layout.getDataZoneInfo();
    // Bounds the writes in take, whatever number of cells the zone marks as data.
    const int capacity = static_cast<int>(codewords.size()) * 8;
    int taken = 0;
    const auto take = [&](int x, int y) {
        if (zone[x][y] != 1 || taken >= capacity) {
            return;
        }
        const int k = taken / 8;
        if (taken % 8 == 0) {
            codewords[static_cast<std::size_t>(k)] = BitValue(8); // the remainder codeword's low bits stay 0
        }
        // Bits fill from the top down: with taken = 10 the module goes to codeword 1, bit 5.
        codewords[static_cast<std::size_t>(k)].setBit(7 - taken % 8, cells[x][y] == 1 ? 1 : 0);
        ++taken;
    };
    // Each strip is two columns wide, and in each row the right cell comes before the left one.
    // Cells outside the data zone are passed over without using up a bit.
    const auto upward = [&](int right) {
        for (int y = len - 1; y >= 0; --y) {
            take(right, y);
            take(right - 1, y);
        }
    };
    const auto downward = [&](int right) {
        for (int y = 0; y < len; ++y) {
            take(right, y);
            take(right - 1, y);
        }
    };
    // A supported len is 4 x version + 17, so len - 1 is a multiple of 4 and col lands exactly on
    // 8. For len 21 the loop starts strips at 20, 18, 16, 14, 12 and 10.
    int col = len - 1;
    while (col > 8) {
        upward(col);
        downward(col - 2);
        col -= 4;
    }
    upward(8); // column 6, the vertical timing pattern, is skipped
    downward(5);
    upward(3);
    downward(1);
    // Rounded up so that a partial remainder codeword counts: 359 modules give 45, the last
    // holding 7 bits.
    codewordCount = (taken + 7) / 8;
}

std::unique_ptr<CodeData> QRcodeReader::splitCodeData() {
    const QRmodelInfo model(version, ecLevel.toInt());
    const int blockCount = model.getBlockCount();
    const int dataCount = model.getDataCount();
    const int eccCount = model.getEccCount();
    // More codewords than needed is normal, because the remainder codeword is counted too; it is
    // never dealt to a block when the block lengths add up to the two totals.
    if (blockCount == 0 || dataCount + eccCount > codewordCount) {
        return nullptr;
    }
    const std::vector<int> dataPerBlock = model.getDataPerBlock();
    const std::vector<int> eccPerBlock = model.getEccPerBlock();

    // Start of each block in the block arrays.
    std::vector<int> dataStart(static_cast<std::size_t>(blockCount));
    std::vector<int> eccStart(static_cast<std::size_t>(blockCount));
    int longestData = 0;
    int longestEcc = 0;
    // With data lengths 15, 15, 16 and 16 the starts are 0, 15, 30 and 46. In the last of the 16
    // passes only the third and fourth blocks still take a codeword.
    for (int b = 0, d = 0, e = 0; b < blockCount; ++b) {
        const auto ub = static_cast<std::size_t>(b);
        dataStart[ub] = d;
        eccStart[ub] = e;
        d += dataPerBlock[ub];
        e += eccPerBlock[ub];
        longestData = dataPerBlock[ub] > longestData ? dataPerBlock[ub] : longestData;
        longestEcc = eccPerBlock[ub] > longestEcc ? eccPerBlock[ub] : longestEcc;
    }

    // The codewords are interleaved: the first codeword of every block, then the second of every block,
    // and so on; blocks that are full drop out of the passes.
    std::vector<BitValue> dataBlocks(static_cast<std::size_t>(dataCount));
    std::vector<BitValue> eccBlocks(static_cast<std::size_t>(eccCount));
    std::size_t next = 0;
    for (int pass = 0; pass < longestData; ++pass) {
        for (int b = 0; b < blockCount; ++b) {
            if (pass < dataPerBlock[static_cast<std::size_t>(b)]) {
                dataBlocks[static_cast<std::size_t>(dataStart[static_cast<std::size_t>(b)] + pass)] =
                    codewords[next++];
            }
        }
    }
    // next carries on from the data passes, since the error-correction codewords follow all the
    // data codewords.
    for (int pass = 0; pass < longestEcc; ++pass) {
        for (int b = 0; b < blockCount; ++b) {
            if (pass < eccPerBlock[static_cast<std::size_t>(b)]) {
                eccBlocks[static_cast<std::size_t>(eccStart[static_cast<std::size_t>(b)] + pass)] =
                    codewords[next++];
            }
        }
    }

    auto result = std::make_unique<CodeData>(dataCount, eccCount, version);
    int corrected = 0;
    if (!codeCorrect(result->codewords, corrected, dataBlocks, eccBlocks, dataPerBlock, eccPerBlock)) {
        return nullptr;
    }
    if (status != nullptr && status->isError()) {
        return nullptr;
    }
    return result;
}

// The positions run on from block to block, so the lengths must be listed in the order the blocks
// are stored. After a failure, count and output still hold the blocks corrected before it.
bool QRcodeReader::codeCorrect(std::span<BitValue> output, int& count,
                               std::span<const BitValue> dataCodewords,
                               std::span<const BitValue> eccCodewords, std::span<const int> dataPerBlock,
                               std::span<const int> eccPerBlock) {
    count = 0;
    std::array<int, kMaxBlockLength> data{};
    std::array<int, kMaxBlockLength> ecc{};
    std::array<int, kMaxBlockLength> out{};
    std::size_t dataPos = 0;
    std::size_t eccPos = 0;
    const std::size_t blockCount =
        dataPerBlock.size() < eccPerBlock.size() ? dataPerBlock.size() : eccPerBlock.size();
    for (std::size_t b = 0; b < blockCount; ++b) {
        const int nData = dataPerBlock[b];
        const int nEcc = eccPerBlock[b];
        // Checked before any copying, because the work arrays have a fixed size and the spans are
        // indexed without checks.
        if (nData < 0 || nEcc < 0 || nData + nEcc > kMaxBlockLength ||
            dataPos + static_cast<std::size_t>(nData) > dataCodewords.size() ||
            eccPos + static_cast<std::size_t>(nEcc) > eccCodewords.size() ||
            static_cast<std::size_t>(count + nData) > output.size()) {
            return false;
        }
        for (int k = 0; k < nData; ++k) {
            data[static_cast<std::size_t>(k)] = dataCodewords[dataPos++].toInt();
        }
        for (int k = 0; k < nEcc; ++k) {
            ecc[static_cast<std::size_t>(k)] = eccCodewords[eccPos++].toInt();
        }
        if (codeCorrect(out.data(), data.data(), ecc.data(), nData, nEcc) == nullptr) {
            return false;
        }
        if (status != nullptr && status->isError()) {
            return false;
        }
        for (int k = 0; k < nData; ++k) {
            output[static_cast<std::size_t>(count++)].setByte(out[static_cast<std::size_t>(k)]);
        }
    }
    return true;
}

// Works on a local copy, so output may be the same array as data and stays untouched when the
// block fails.
int* QRcodeReader::codeCorrect(int* output, const int* data, const int* ecc, int nData, int nEcc) {
    if (output == nullptr || nData < 0 || nEcc < 0 || nData + nEcc > kMaxBlockLength ||
        (nData > 0 && data == nullptr) || (nEcc > 0 && ecc == nullptr)) {
        return nullptr;
    }
    // Coefficient k of x^k: the error-correction codewords reversed, then the data codewords reversed,
    // so that the first data codeword is the highest power.
    std::array<int, kMaxBlockLength> word{};
    // With three data and two error-correction codewords, word holds ecc[1], ecc[0], data[2],
    // data[1], data[0].
    for (int k = 0; k < nEcc; ++k) {
        word[static_cast<std::size_t>(k)] = ecc[nEcc - 1 - k];
    }
    for (int k = 0; k < nData; ++k) {
        word[static_cast<std::size_t>(nEcc + k)] = data[nData - 1 - k];
    }
    bool corrected = false;
    {
        // Two error-correction codewords are needed per corrected error, so 18 of them allow 9.
        ReedSolomon decoder(status, nEcc / 2);
        // The decoder corrects word in place; its return value serves only as the success flag.
        corrected = decoder.decodeData(word.data(), nData + nEcc) != nullptr;
    }
    if (!corrected || (status != nullptr && status->isError())) {
        return nullptr;
    }
    // Undoes the reversal: k = 0 reads the highest coefficient, the first data codeword. The
    // error-correction part is dropped.
    for (int k = 0; k < nData; ++k) {
        output[k] = word[static_cast<std::size_t>(nEcc + nData - 1 - k)];
    }
    return output;
}

} // namespace kodeon
