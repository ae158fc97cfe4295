#pragma once
// The error-correction characteristics of QR Code versions 1 to 40: how the codewords of a version
// divide into data and error-correction codewords and into blocks at each error-correction level.
// The engine's own path reads versions 1 to kMaxVersion; the second-chance reader reads all of them.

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
// The largest version the engine's own path decodes.
constexpr int kMaxVersion = 9;
// The largest version of the standard: the tables reach it.
constexpr int kMaxTableVersion = 40;

// Total codewords of versions 1 to 40 (index version - 1).
constexpr std::array<int, kMaxTableVersion> kTotalCodewords = {
    26, 44, 70, 100, 134, 172, 196, 242, 292, 346, 404, 466, 532, 581, 655, 733, 815, 901, 991, 1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921, 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Remainder bits after the last codeword, versions 1 to 40.
constexpr std::array<int, kMaxTableVersion> kRemainderBits = {
    0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};

// Total codewords of a version, 0 outside 1 to 40.
constexpr int totalCodewordsOf(int version) {
    return version >= kMinVersion && version <= kMaxTableVersion ? kTotalCodewords[version - 1] : 0;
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
    static constexpr std::array<Row, 4 * kMaxTableVersion> kRows = {{
        {1, kEcLevelL, 26, 7, 1}, {1, kEcLevelM, 26, 10, 1}, {1, kEcLevelQ, 26, 13, 1}, {1, kEcLevelH, 26, 17, 1},
        {2, kEcLevelL, 44, 10, 1}, {2, kEcLevelM, 44, 16, 1}, {2, kEcLevelQ, 44, 22, 1}, {2, kEcLevelH, 44, 28, 1},
        {3, kEcLevelL, 70, 15, 1}, {3, kEcLevelM, 70, 26, 1}, {3, kEcLevelQ, 70, 36, 2}, {3, kEcLevelH, 70, 44, 2},
        {4, kEcLevelL, 100, 20, 1}, {4, kEcLevelM, 100, 36, 2}, {4, kEcLevelQ, 100, 52, 2}, {4, kEcLevelH, 100, 64, 4},
        {5, kEcLevelL, 134, 26, 1}, {5, kEcLevelM, 134, 48, 2}, {5, kEcLevelQ, 134, 72, 4}, {5, kEcLevelH, 134, 88, 4},
        {6, kEcLevelL, 172, 36, 2}, {6, kEcLevelM, 172, 64, 4}, {6, kEcLevelQ, 172, 96, 4}, {6, kEcLevelH, 172, 112, 4},
        {7, kEcLevelL, 196, 40, 2}, {7, kEcLevelM, 196, 72, 4}, {7, kEcLevelQ, 196, 108, 6}, {7, kEcLevelH, 196, 130, 5},
        {8, kEcLevelL, 242, 48, 2}, {8, kEcLevelM, 242, 88, 4}, {8, kEcLevelQ, 242, 132, 6}, {8, kEcLevelH, 242, 156, 6},
        {9, kEcLevelL, 292, 60, 2}, {9, kEcLevelM, 292, 110, 5}, {9, kEcLevelQ, 292, 160, 8}, {9, kEcLevelH, 292, 192, 8},
        {10, kEcLevelL, 346, 72, 4}, {10, kEcLevelM, 346, 130, 5}, {10, kEcLevelQ, 346, 192, 8}, {10, kEcLevelH, 346, 224, 8},
        {11, kEcLevelL, 404, 80, 4}, {11, kEcLevelM, 404, 150, 5}, {11, kEcLevelQ, 404, 224, 8}, {11, kEcLevelH, 404, 264, 11},
        {12, kEcLevelL, 466, 96, 4}, {12, kEcLevelM, 466, 176, 8}, {12, kEcLevelQ, 466, 260, 10}, {12, kEcLevelH, 466, 308, 11},
        {13, kEcLevelL, 532, 104, 4}, {13, kEcLevelM, 532, 198, 9}, {13, kEcLevelQ, 532, 288, 12}, {13, kEcLevelH, 532, 352, 16},
        {14, kEcLevelL, 581, 120, 4}, {14, kEcLevelM, 581, 216, 9}, {14, kEcLevelQ, 581, 320, 16}, {14, kEcLevelH, 581, 384, 16},
        {15, kEcLevelL, 655, 132, 6}, {15, kEcLevelM, 655, 240, 10}, {15, kEcLevelQ, 655, 360, 12}, {15, kEcLevelH, 655, 432, 18},
        {16, kEcLevelL, 733, 144, 6}, {16, kEcLevelM, 733, 280, 10}, {16, kEcLevelQ, 733, 408, 17}, {16, kEcLevelH, 733, 480, 16},
        {17, kEcLevelL, 815, 168, 6}, {17, kEcLevelM, 815, 308, 11}, {17, kEcLevelQ, 815, 448, 16}, {17, kEcLevelH, 815, 532, 19},
        {18, kEcLevelL, 901, 180, 6}, {18, kEcLevelM, 901, 338, 13}, {18, kEcLevelQ, 901, 504, 18}, {18, kEcLevelH, 901, 588, 21},
        {19, kEcLevelL, 991, 196, 7}, {19, kEcLevelM, 991, 364, 14}, {19, kEcLevelQ, 991, 546, 21}, {19, kEcLevelH, 991, 650, 25},
        {20, kEcLevelL, 1085, 224, 8}, {20, kEcLevelM, 1085, 416, 16}, {20, kEcLevelQ, 1085, 600, 20}, {20, kEcLevelH, 1085, 700, 25},
        {21, kEcLevelL, 1156, 224, 8}, {21, kEcLevelM, 1156, 442, 17}, {21, kEcLevelQ, 1156, 644, 23}, {21, kEcLevelH, 1156, 750, 25},
        {22, kEcLevelL, 1258, 252, 9}, {22, kEcLevelM, 1258, 476, 17}, {22, kEcLevelQ, 1258, 690, 23}, {22, kEcLevelH, 1258, 816, 34},
        {23, kEcLevelL, 1364, 270, 9}, {23, kEcLevelM, 1364, 504, 18}, {23, kEcLevelQ, 1364, 750, 25}, {23, kEcLevelH, 1364, 900, 30},
        {24, kEcLevelL, 1474, 300, 10}, {24, kEcLevelM, 1474, 560, 20}, {24, kEcLevelQ, 1474, 810, 27}, {24, kEcLevelH, 1474, 960, 32},
        {25, kEcLevelL, 1588, 312, 12}, {25, kEcLevelM, 1588, 588, 21}, {25, kEcLevelQ, 1588, 870, 29}, {25, kEcLevelH, 1588, 1050, 35},
        {26, kEcLevelL, 1706, 336, 12}, {26, kEcLevelM, 1706, 644, 23}, {26, kEcLevelQ, 1706, 952, 34}, {26, kEcLevelH, 1706, 1110, 37},
        {27, kEcLevelL, 1828, 360, 12}, {27, kEcLevelM, 1828, 700, 25}, {27, kEcLevelQ, 1828, 1020, 34}, {27, kEcLevelH, 1828, 1200, 40},
        {28, kEcLevelL, 1921, 390, 13}, {28, kEcLevelM, 1921, 728, 26}, {28, kEcLevelQ, 1921, 1050, 35}, {28, kEcLevelH, 1921, 1260, 42},
        {29, kEcLevelL, 2051, 420, 14}, {29, kEcLevelM, 2051, 784, 28}, {29, kEcLevelQ, 2051, 1140, 38}, {29, kEcLevelH, 2051, 1350, 45},
        {30, kEcLevelL, 2185, 450, 15}, {30, kEcLevelM, 2185, 812, 29}, {30, kEcLevelQ, 2185, 1200, 40}, {30, kEcLevelH, 2185, 1440, 48},
        {31, kEcLevelL, 2323, 480, 16}, {31, kEcLevelM, 2323, 868, 31}, {31, kEcLevelQ, 2323, 1290, 43}, {31, kEcLevelH, 2323, 1530, 51},
        {32, kEcLevelL, 2465, 510, 17}, {32, kEcLevelM, 2465, 924, 33}, {32, kEcLevelQ, 2465, 1350, 45}, {32, kEcLevelH, 2465, 1620, 54},
        {33, kEcLevelL, 2611, 540, 18}, {33, kEcLevelM, 2611, 980, 35}, {33, kEcLevelQ, 2611, 1440, 48}, {33, kEcLevelH, 2611, 1710, 57},
        {34, kEcLevelL, 2761, 570, 19}, {34, kEcLevelM, 2761, 1036, 37}, {34, kEcLevelQ, 2761, 1530, 51}, {34, kEcLevelH, 2761, 1800, 60},
        {35, kEcLevelL, 2876, 570, 19}, {35, kEcLevelM, 2876, 1064, 38}, {35, kEcLevelQ, 2876, 1590, 53}, {35, kEcLevelH, 2876, 1890, 63},
        {36, kEcLevelL, 3034, 600, 20}, {36, kEcLevelM, 3034, 1120, 40}, {36, kEcLevelQ, 3034, 1680, 56}, {36, kEcLevelH, 3034, 1980, 66},
        {37, kEcLevelL, 3196, 630, 21}, {37, kEcLevelM, 3196, 1204, 43}, {37, kEcLevelQ, 3196, 1770, 59}, {37, kEcLevelH, 3196, 2100, 70},
        {38, kEcLevelL, 3362, 660, 22}, {38, kEcLevelM, 3362, 1260, 45}, {38, kEcLevelQ, 3362, 1860, 62}, {38, kEcLevelH, 3362, 2220, 74},
        {39, kEcLevelL, 3532, 720, 24}, {39, kEcLevelM, 3532, 1316, 47}, {39, kEcLevelQ, 3532, 1950, 65}, {39, kEcLevelH, 3532, 2310, 77},
        {40, kEcLevelL, 3706, 750, 25}, {40, kEcLevelM, 3706, 1372, 49}, {40, kEcLevelQ, 3706, 2040, 68}, {40, kEcLevelH, 3706, 2430, 81},
    }};

    // Row of a version (1 to 40) and an indicator value (0 to 3); -1 outside those ranges.
    static constexpr int rowIndex(int version, int indicator) {
        // indicator value (M, L, H, Q) -> position within the version's rows (L, M, Q, H)
        constexpr std::array<int, 4> kLevelOrder = {1, 0, 3, 2};
        if (version < kMinVersion || version > kMaxTableVersion || indicator < 0 || indicator > 3) {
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
    for (int v = kMinVersion; v <= kMaxTableVersion; ++v) {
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
