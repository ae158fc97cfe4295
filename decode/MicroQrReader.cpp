#include "decode/MicroQrReader.h"

#include "decode/DecodeStatus.h"
#include "decode/ReedSolomon.h"

#include <array>
#include <bit>

namespace kodeon {

namespace {

// The format information's modules, most significant bit first, as (x, y).
constexpr std::array<MicroQrReader::Cell, MicroQrTables::kFormatBits> kFormatCells = {{{1, 8},
                                                                                       {2, 8},
                                                                                       {3, 8},
                                                                                       {4, 8},
                                                                                       {5, 8},
                                                                                       {6, 8},
                                                                                       {7, 8},
                                                                                       {8, 8},
                                                                                       {8, 7},
                                                                                       {8, 6},
                                                                                       {8, 5},
                                                                                       {8, 4},
                                                                                       {8, 3},
                                                                                       {8, 2},
                                                                                       {8, 1}}};

// The finder, its separator and the format information fill the 9 x 9 modules of the upper-left corner;
// the timing patterns row 0 and column 0.
bool isFunction(int x, int y) {
    return (x <= 8 && y <= 8) || x == 0 || y == 0;
}

bool validSize(int dimension) {
    return dimension >= MicroQrTables::kMinDimension && dimension <= MicroQrTables::kMaxDimension &&
           dimension % 2 == 1;
}

// alpha^i * ... over GF(256) with the tables of ReedSolomon.
struct Field {
    const int* exp;
    const int* log;
    int mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % 255]; }
};

// The error-correction codewords of the data codewords (the block's code: roots alpha^0 .. alpha^(ec-1)).
void encode(const Field& field, const std::uint8_t* data, int dataCount, int ecCount, std::uint8_t* ec) {
    std::array<int, MicroQrTables::kMaxCodewords + 1> generator{}; // lowest power first
    generator[0] = 1;
    for (int i = 0; i < ecCount; ++i) {
        // generator *= (x - alpha^i)
        for (int k = i + 1; k > 0; --k) {
            generator[static_cast<std::size_t>(k)] =
                generator[static_cast<std::size_t>(k - 1)] ^
                field.mul(generator[static_cast<std::size_t>(k)], field.exp[i]);
        }
        generator[0] = field.mul(generator[0], field.exp[i]);
    }
    std::array<int, MicroQrTables::kMaxCodewords> remainder{}; // remainder[0] the highest power
    for (int k = 0; k < dataCount; ++k) {
        const int factor = data[k] ^ remainder[0];
        for (int j = 0; j + 1 < ecCount; ++j) {
            remainder[static_cast<std::size_t>(j)] =
                remainder[static_cast<std::size_t>(j + 1)] ^
                field.mul(factor, generator[static_cast<std::size_t>(ecCount - 1 - j)]);
        }
        remainder[static_cast<std::size_t>(ecCount - 1)] = field.mul(factor, generator[0]);
    }
    for (int j = 0; j < ecCount; ++j) {
        ec[j] = static_cast<std::uint8_t>(remainder[static_cast<std::size_t>(j)]);
    }
}

} // namespace

bool MicroQrReader::masked(int mask, int x, int y) {
    switch (mask) {
    case 0:
        return y % 2 == 0;
    case 1:
        return (y / 2 + x / 3) % 2 == 0;
    case 2:
        return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    default:
        return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    }
}

std::vector<MicroQrReader::Cell> MicroQrReader::placement(int dimension) {
    std::vector<Cell> cells;
    if (!validSize(dimension)) {
        return cells;
    }
    cells.reserve(static_cast<std::size_t>(dimension) * dimension);
    bool upwards = true;
    // Column pairs (right, right - 1) from the right edge to columns 2 and 1; column 0 is timing.
    for (int right = dimension - 1; right >= 2; right -= 2) {
        for (int step = 0; step < dimension; ++step) {
            const int y = upwards ? dimension - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                if (!isFunction(x, y)) {
                    cells.push_back(Cell{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
                }
            }
        }
        upwards = !upwards;
    }
    return cells;
}

std::optional<MicroQrReader::Format> MicroQrReader::readFormat(const unsigned char* const* cells,
                                                               int dimension) {
    if (cells == nullptr || !validSize(dimension)) {
        return std::nullopt;
    }
    int word = 0;
    for (const Cell& cell : kFormatCells) {
        word = (word << 1) | (cells[cell.x][cell.y] != 0 ? 1 : 0);
    }
    std::optional<Format> best;
    for (int d = 0; d < 32; ++d) {
        const MicroSymbolType& type = MicroQrTables::kSymbolTypes[static_cast<std::size_t>(d >> 2)];
        if (type.dimension != dimension) {
            continue;
        }
        const int errors = std::popcount(static_cast<unsigned>(word ^ MicroQrTables::kFormatWords[d]));
        if (!best || errors < best->errors) {
            best = Format{d >> 2, d & 3, errors};
        }
    }
    if (!best || best->errors > MicroQrTables::kMaxFormatErrors ||
        (best->symbolNumber == 0 && best->errors > 0)) {
        return std::nullopt;
    }
    return best;
}

int MicroQrReader::correct(std::uint8_t* codewords, const MicroSymbolType& type) {
    const int nData = type.dataCodewords;
    const int nEc = type.ecCodewords;
    const int n = nData + nEc;
    // Coefficient k of x^k: the last error-correction codeword at 0, the first data codeword at n - 1.
    std::array<int, MicroQrTables::kMaxCodewords> word{};
    for (int k = 0; k < n; ++k) {
        word[static_cast<std::size_t>(k)] = codewords[n - 1 - k];
    }
    DecodeStatus status;
    ReedSolomon decoder(&status, nEc / 2);
    if (decoder.decodeData(word.data(), n) == nullptr || status.isError()) {
        return -1;
    }
    std::array<std::uint8_t, MicroQrTables::kMaxCodewords> fixed{};
    for (int k = 0; k < nData; ++k) {
        fixed[static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(word[static_cast<std::size_t>(n - 1 - k)]);
    }
    // The decoder leaves the error-correction codewords as read: they are made again from the corrected
    // data, which both proves the block a codeword and counts every codeword that changed.
    decoder.generate_gf();
    encode(Field{decoder.getExpTable(), decoder.getLogTable()}, fixed.data(), nData, nEc,
           fixed.data() + nData);
    int changed = 0;
    for (int k = 0; k < n; ++k) {
        changed += fixed[static_cast<std::size_t>(k)] != codewords[k] ? 1 : 0;
    }
    if (changed > type.correctable ||
        (MicroQrTables::hasHalfCodeword(type) && (fixed[static_cast<std::size_t>(nData - 1)] & 0x0F) != 0)) {
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        codewords[k] = fixed[static_cast<std::size_t>(k)];
    }
    return changed;
}

std::optional<MicroQrReader::Data> MicroQrReader::read(const unsigned char* const* cells, int dimension) {
    const std::optional<Format> format = readFormat(cells, dimension);
    if (!format) {
        return std::nullopt;
    }
    const MicroSymbolType& type = MicroQrTables::kSymbolTypes[static_cast<std::size_t>(format->symbolNumber)];
    // The modules into codewords: the data codewords (the last one four bits in M1 and M3, the high half of
    // its byte), then the error-correction codewords.
    std::array<std::uint8_t, MicroQrTables::kMaxCodewords> codewords{};
    const int halfAt = MicroQrTables::hasHalfCodeword(type) ? type.dataCodewords - 1 : -1;
    int index = 0;
    int bitInCodeword = 0;
    for (const Cell& cell : placement(dimension)) {
        if (index >= type.dataCodewords + type.ecCodewords) {
            break;
        }
        const bool dark = (cells[cell.x][cell.y] != 0) != masked(format->mask, cell.x, cell.y);
        auto& codeword = codewords[static_cast<std::size_t>(index)];
        codeword = static_cast<std::uint8_t>(codeword | (dark ? 0x80 >> bitInCodeword : 0));
        ++bitInCodeword;
        if (bitInCodeword == (index == halfAt ? 4 : 8)) {
            bitInCodeword = 0;
            ++index;
        }
    }
    const int corrected = correct(codewords.data(), type);
    if (corrected < 0) {
        return std::nullopt;
    }
    Data data;
    data.type = &type;
    data.mask = format->mask;
    data.formatErrors = format->errors;
    data.corrected = corrected;
    data.bits.resize(static_cast<std::size_t>(type.dataBits));
    for (int b = 0; b < type.dataBits; ++b) {
        data.bits[static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>((codewords[static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1);
    }
    return data;
}

} // namespace kodeon
