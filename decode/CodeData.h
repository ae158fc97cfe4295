#pragma once
// The corrected data codewords of one symbol, handed from the codeword reader to the segment decoder.

#include "decode/BitValue.h"

#include <vector>

namespace kodeon {

class CodeData {
public:
    CodeData() = default;
    // dataCount codewords of 8 zero bits each.
    CodeData(int dataCount, int eccCount, int version);

    // One 8-bit value per data codeword after correction, in the symbol's data codeword order (block 1's
    // data codewords, then block 2's, ...). codewords.size() == count.
    std::vector<BitValue> codewords;
    int count = 0;     // number of data codewords (== dataCount)
    int eccCount = 0;  // total error-correction codewords of the symbol
    int dataCount = 0; // total data codewords of the symbol
    int version = 0;   // 1 to 9
};

} // namespace kodeon
