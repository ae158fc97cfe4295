#pragma once
// The error-correction characteristics of QR Code versions 1 to 9: how the codewords of a version
// divide into data and error-correction codewords and into blocks at each error-correction level.

#include <array>
#include <vector>

namespace kodeon {

// Error-correction level indicator values as the format information carries them.
enum EcIndicator : int {
    kEcLevelM = 0,
    kEcLevelL = 1,
    kEcLevelH = 2,
    kEcLevelQ = 3,
};

constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 9;

// Total codewords of versions 1 to 9 (index version - 1).
constexpr std::array<int, 9> kTotalCodewords = {26, 44, 70, 100, 134, 172, 196, 242, 292};

// Remainder bits after the last codeword, versions 1 to 9.
constexpr std::array<int, 9> kRemainderBits = {0, 7, 7, 7, 7, 7, 0, 0, 0};

// Total codewords of a version, 0 outside 1 to 9.
constexpr int totalCodewordsOf(int version) {
    return version >= kMinVersion && version <= kMaxVersion ? kTotalCodewords[version - 1] : 0;
}

class QRmodelInfo {
public:
    // One row: version, indicator value, total codewords, error-correction codewords, blocks.
    struct Row {
        int version;
        int indicator;
        int total;
        int ecc;
        int blocks;
    };

    // Ordered by version, and within a version by level L, M, Q, H.
    static constexpr std::array<Row, 36> kRows = {{
        {1, kEcLevelL, 26, 7, 1},    {1, kEcLevelM, 26, 10, 1},   {1, kEcLevelQ, 26, 13, 1},
        {1, kEcLevelH, 26, 17, 1},   {2, kEcLevelL, 44, 10, 1},   {2, kEcLevelM, 44, 16, 1},
        {2, kEcLevelQ, 44, 22, 1},   {2, kEcLevelH, 44, 28, 1},   {3, kEcLevelL, 70, 15, 1},
        {3, kEcLevelM, 70, 26, 1},   {3, kEcLevelQ, 70, 36, 2},   {3, kEcLevelH, 70, 44, 2},
        {4, kEcLevelL, 100, 20, 1},  {4, kEcLevelM, 100, 36, 2},  {4, kEcLevelQ, 100, 52, 2},
        {4, kEcLevelH, 100, 64, 4},  {5, kEcLevelL, 134, 26, 1},  {5, kEcLevelM, 134, 48, 2},
        {5, kEcLevelQ, 134, 72, 4},  {5, kEcLevelH, 134, 88, 4},  {6, kEcLevelL, 172, 36, 2},
        {6, kEcLevelM, 172, 64, 4},  {6, kEcLevelQ, 172, 96, 4},  {6, kEcLevelH, 172, 112, 4},
        {7, kEcLevelL, 196, 40, 2},  {7, kEcLevelM, 196, 72, 4},  {7, kEcLevelQ, 196, 108, 6},
        {7, kEcLevelH, 196, 130, 5}, {8, kEcLevelL, 242, 48, 2},  {8, kEcLevelM, 242, 88, 4},
        {8, kEcLevelQ, 242, 132, 6}, {8, kEcLevelH, 242, 156, 6}, {9, kEcLevelL, 292, 60, 2},
        {9, kEcLevelM, 292, 110, 5}, {9, kEcLevelQ, 292, 160, 8}, {9, kEcLevelH, 292, 192, 8},
    }};

    // Row of a version (1 to 9) and an indicator value (0 to 3); -1 outside those ranges.
    static constexpr int rowIndex(int version, int indicator) {
        // indicator value (M, L, H, Q) -> position within the version's rows (L, M, Q, H)
        constexpr std::array<int, 4> kLevelOrder = {1, 0, 3, 2};
        if (version < kMinVersion || version > kMaxVersion || indicator < 0 || indicator > 3) {
            return -1;
        }
        return 4 * (version - 1) + kLevelOrder[static_cast<std::size_t>(indicator)];
    }

    // Versions or indicators outside the table give an empty model: no codewords, no blocks.
    QRmodelInfo(int version, int indicator);
    virtual ~QRmodelInfo() = default;

    int getDataCount() const { return dataCodewords; }
    int getEccCount() const { return eccCodewords; }
    int getBlockCount() const { return blockCount; }
    int getTotalCount() const { return totalCodewords; }
    int getVersion() const { return version; }
    int getEcIndicator() const { return ecIndicator; }

    // One entry per block: the data codewords of the blocks (the last dataCodewords mod blockCount
    // blocks hold one more than the others), and the error-correction codewords of the blocks (equal).
    std::vector<int> getDataPerBlock() const;
    std::vector<int> getEccPerBlock() const;

private:
    int version = 0;
    int totalCodewords = 0;
    int ecIndicator = 0;
    int eccCodewords = 0;
    int dataCodewords = 0;
    int blockCount = 0;
};

namespace detail {
constexpr bool modelTableIsConsistent() {
    for (int v = kMinVersion; v <= kMaxVersion; ++v) {
        for (int indicator = 0; indicator < 4; ++indicator) {
            const int index = QRmodelInfo::rowIndex(v, indicator);
            const QRmodelInfo::Row& row = QRmodelInfo::kRows[static_cast<std::size_t>(index)];
            if (row.version != v || row.indicator != indicator || row.total != kTotalCodewords[v - 1]) {
                return false;
            }
            if (row.blocks <= 0 || row.ecc % row.blocks != 0 || row.ecc >= row.total) {
                return false;
            }
            // A block never exceeds the 255 symbols of the Reed-Solomon code.
            const int dataPerBlock = (row.total - row.ecc + row.blocks - 1) / row.blocks;
            if (dataPerBlock + row.ecc / row.blocks > 255) {
                return false;
            }
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::modelTableIsConsistent(), "error-correction table rows must match their version");

} // namespace kodeon
