/*
 * Looks up one version and level in the constant table and splits its codewords over the blocks; a
 * failed lookup leaves every field 0, so both per-block lists come back empty.
 */
#include "decode/QRmodelInfo.h"

namespace kodeon {

QRmodelInfo::QRmodelInfo(int version_, int indicator) {
    const int index = rowIndex(version_, indicator);
    if (index < 0) {
        return;
    }
    const Row& row = kRows[static_cast<std::size_t>(index)];
    version = row.version;
    totalCodewords = row.total;
    ecIndicator = row.indicator;
    eccCodewords = row.ecc;
    dataCodewords = row.total - row.ecc;
    blockCount = row.blocks;
}

std::vector<int> QRmodelInfo::getDataPerBlock() const {
    std::vector<int> counts(static_cast<std::size_t>(blockCount));
    if (blockCount == 0) {
        return counts;
    }
    // Version 5 level Q has 62 data codewords in 4 blocks: q = 15, r = 2, giving 15, 15, 16, 16.
    const int q = dataCodewords / blockCount;
    const int r = dataCodewords - q * blockCount;
    for (int b = 0; b < blockCount; ++b) {
        counts[static_cast<std::size_t>(b)] = b < blockCount - r ? q : q + 1;
    }
    return counts;
}

std::vector<int> QRmodelInfo::getEccPerBlock() const {
    std::vector<int> counts(static_cast<std::size_t>(blockCount));
    // With no blocks the loop body never runs, so nothing divides by zero.
    for (int& count : counts) {
        count = eccCodewords / blockCount;
    }
    return counts;
}

} // namespace kodeon
