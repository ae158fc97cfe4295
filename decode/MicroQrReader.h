#pragma once
// Reads one Micro QR Code symbol from its module matrix: the format information, unmasking, the codeword
// placement and the Reed-Solomon correction of its one block. The result is the symbol's data bit stream,
// ready for the segment decoder (MicroQrDecoder).
//
// The format information is row 8, columns 1 to 8, then column 8, rows 7 to 1, most significant bit
// first; it is taken as the nearest of the 32 format words when at most three bits differ and the word's
// symbol number fits the matrix's size. An M1 symbol, whose block only detects errors, is taken only when
// its format information and its codewords read without an error. A block is taken when it corrects at
// most MicroSymbolType::correctable codewords and the four-bit codeword of M1 and M3 keeps its low half 0.
//
// Stateless; every function may run on any thread.

#include "decode/MicroQrTables.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kodeon {

class MicroQrReader {
public:
    struct Format {
        int symbolNumber = 0; // index into MicroQrTables::kSymbolTypes
        int mask = 0;         // 0 to 3
        int errors = 0;       // bits that differ from the format word
    };

    struct Data {
        const MicroSymbolType* type = nullptr;
        int mask = 0;
        int formatErrors = 0;
        int corrected = 0;              // codewords the Reed-Solomon block corrected
        std::vector<std::uint8_t> bits; // type->dataBits bits, one byte each (0 or 1), first bit first
    };

    // cells[x][y] (x the column, y the row, 1 = dark) of a dimension x dimension matrix. Nothing when the
    // matrix is not one of the four sizes or its format information or block does not read.
    static std::optional<Data> read(const unsigned char* const* cells, int dimension);

    // The format information of the matrix (nothing when no format word of a type of this size lies
    // within three bits of it, and for M1 unless it is exact).
    static std::optional<Format> readFormat(const unsigned char* const* cells, int dimension);
    // Whether the mask (0 to 3) inverts the module in column x, row y.
    static bool masked(int mask, int x, int y);
    // The data modules of a symbol of this size in placement order, as (x, y): from the lower-right
    // corner upwards in two-module columns, the right module first, turning at the edges.
    struct Cell {
        std::uint8_t x;
        std::uint8_t y;
    };
    static std::vector<Cell> placement(int dimension);

private:
    // Corrects the block in place (codewords: data first, then error correction); the number of
    // codewords changed, or -1 when the block does not correct.
    static int correct(std::uint8_t* codewords, const MicroSymbolType& type);
};

} // namespace kodeon
