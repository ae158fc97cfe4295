// Micro QR module matrices from two encoders read into their texts: every symbol type with every mode,
// the format information and Reed-Solomon block at and past what they correct, and the segment decoder's
// ends on hand-built streams.

#include "decode/MicroQrReader.h"

#include "decode/MicroQrDecoder.h"
#include "tests/support/MicroSymbols.h"

#include <gtest/gtest.h>
#include <qrencode.h>

namespace kodeon {
namespace {

using test::MicroCase;

std::optional<DecodedText> readMatrix(const ByteArray2D& grid, int dimension) {
    const auto data = MicroQrReader::read(grid.get(), dimension);
    if (!data) {
        return std::nullopt;
    }
    return MicroQrDecoder::decode(data->bits, data->type->version);
}

SegmentMode segmentModeOf(test::Mode mode) {
    switch (mode) {
    case test::Mode::Numeric:
        return SegmentMode::Numeric;
    case test::Mode::Alphanumeric:
        return SegmentMode::Alphanumeric;
    case test::Mode::Byte:
        return SegmentMode::Byte;
    default:
        return SegmentMode::Kanji;
    }
}

void expectText(const std::optional<DecodedText>& text, const MicroCase& c) {
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->bytes(), c.text);
    EXPECT_EQ(text->payload(), c.text);
    EXPECT_EQ(text->reportedLength(), static_cast<int>(c.text.size() + 3));
    EXPECT_EQ(text->symbology(), Symbology::MicroQr);
    ASSERT_EQ(text->segments().size(), 1U);
    EXPECT_EQ(text->segments()[0].mode, segmentModeOf(c.mode));
}

class MicroQrEncoders : public testing::TestWithParam<MicroCase> {};

TEST_P(MicroQrEncoders, ReadsLibqrencodesSymbol) {
    const MicroCase& c = GetParam();
    const auto symbol = test::encodeMicroSymbol(c);
    ASSERT_TRUE(symbol.has_value()) << "libqrencode made no " << c.type;
    expectText(readMatrix(test::toModuleGrid(*symbol), symbol->width), c);
}

// segno runs once for all cases (a process of its own).
TEST(MicroQrSegno, ReadsSegnosSymbolOfEveryTypeAndMode) {
    const auto& cases = test::microCases();
    const auto symbols = test::segnoMicroSymbols(cases);
    ASSERT_EQ(symbols.size(), cases.size()) << "python3-segno is missing";
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(test::microCaseName(cases[k]));
        ASSERT_TRUE(symbols[k].has_value()) << "segno made no " << cases[k].type;
        expectText(readMatrix(test::toModuleGrid(*symbols[k]), symbols[k]->width), cases[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndMode, MicroQrEncoders, testing::ValuesIn(test::microCases()),
                         [](const testing::TestParamInfo<MicroCase>& info) {
                             return test::microCaseName(info.param);
                         });

// The first case of a type (its numeric one).
const MicroCase& caseOf(const char* type) {
    for (const MicroCase& c : test::microCases()) {
        if (std::string(c.type) == type) {
            return c;
        }
    }
    return test::microCases().front();
}

// The matrix position of bit b of the codeword stream (data bits, then the error-correction codewords).
MicroQrReader::Cell cellOfBit(int dimension, int bit) {
    return MicroQrReader::placement(dimension)[static_cast<std::size_t>(bit)];
}

// The first bit of codeword k (the four-bit codeword of M1 and M3 shifts those after it).
int firstBitOf(const MicroSymbolType& type, int k) {
    return 8 * k - (MicroQrTables::hasHalfCodeword(type) && k >= type.dataCodewords ? 4 : 0);
}

void flip(ByteArray2D& grid, int x, int y) {
    grid[x][y] = grid[x][y] != 0 ? 0 : 1;
}

constexpr std::array<MicroQrReader::Cell, 3> kFormatModules = {{{1, 8}, {5, 8}, {8, 2}}};

TEST(MicroQrFormat, ThreeWrongBitsAreCorrectedExceptInM1) {
    for (const char* type : {"M1", "M2-M", "M3-L", "M4-Q"}) {
        SCOPED_TRACE(type);
        const MicroCase& c = caseOf(type);
        const auto symbol = test::encodeMicroSymbol(c);
        ASSERT_TRUE(symbol.has_value());
        ByteArray2D grid = test::toModuleGrid(*symbol);
        const auto exact = MicroQrReader::readFormat(grid.get(), symbol->width);
        ASSERT_TRUE(exact.has_value());
        EXPECT_EQ(MicroQrTables::kSymbolTypes[static_cast<std::size_t>(exact->symbolNumber)].name,
                  std::string(type));
        EXPECT_EQ(exact->errors, 0);
        for (const auto& cell : kFormatModules) {
            flip(grid, cell.x, cell.y);
            const auto format = MicroQrReader::readFormat(grid.get(), symbol->width);
            if (c.version == 1) {
                EXPECT_FALSE(format.has_value());
                EXPECT_FALSE(readMatrix(grid, symbol->width).has_value());
                continue;
            }
            ASSERT_TRUE(format.has_value());
            EXPECT_EQ(format->symbolNumber, exact->symbolNumber);
            EXPECT_EQ(format->mask, exact->mask);
            expectText(readMatrix(grid, symbol->width), c);
        }
    }
}

TEST(MicroQrFormat, TheSymbolNumberMustFitTheMatrixSize) {
    // An M2 matrix read as 15 x 15: its format word names a 13-module type.
    const auto symbol = test::encodeMicroSymbol(caseOf("M2-L"));
    ASSERT_TRUE(symbol.has_value());
    ByteArray2D big(15, 15);
    for (int x = 0; x < 15; ++x) {
        for (int y = 0; y < 15; ++y) {
            big[x][y] = x < 13 && y < 13 ? static_cast<unsigned char>(symbol->isDark(x, y)) : 0;
        }
    }
    EXPECT_FALSE(MicroQrReader::readFormat(big.get(), 15).has_value());
    EXPECT_FALSE(MicroQrReader::read(big.get(), 12).has_value());
    EXPECT_FALSE(MicroQrReader::read(nullptr, 13).has_value());
}

TEST(MicroQrBlock, CorrectsUpToItsLimitAndNoMore) {
    for (const MicroSymbolType& type : MicroQrTables::kSymbolTypes) {
        SCOPED_TRACE(type.name);
        const MicroCase& c = caseOf(type.name);
        const auto symbol = test::encodeMicroSymbol(c);
        ASSERT_TRUE(symbol.has_value());
        ByteArray2D grid = test::toModuleGrid(*symbol);
        // One wrong bit in each of the first `correctable` codewords, spread over data and error correction.
        const int n = type.dataCodewords + type.ecCodewords;
        for (int k = 0; k < type.correctable; ++k) {
            const auto cell = cellOfBit(symbol->width, firstBitOf(type, (k * 5) % n) + 1);
            flip(grid, cell.x, cell.y);
        }
        const auto data = MicroQrReader::read(grid.get(), symbol->width);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->corrected, type.correctable);
        expectText(MicroQrDecoder::decode(data->bits, type.version), c);
        // One more: refused where the block could still correct it (the codewords beyond the limit only
        // detect); M1 refuses its first.
        if (type.correctable + 1 <= type.ecCodewords / 2 || type.version == 1) {
            const auto cell = cellOfBit(symbol->width, firstBitOf(type, n - 1));
            flip(grid, cell.x, cell.y);
            EXPECT_FALSE(MicroQrReader::read(grid.get(), symbol->width).has_value());
        }
    }
}

TEST(MicroQrPlacement, FillsEveryDataModuleOnce) {
    for (const MicroSymbolType& type : MicroQrTables::kSymbolTypes) {
        const auto cells = MicroQrReader::placement(type.dimension);
        EXPECT_EQ(static_cast<int>(cells.size()), type.dataBits + 8 * type.ecCodewords) << type.name;
        // The first module is the lower-right corner, the second the one left of it.
        ASSERT_GE(cells.size(), 2U);
        EXPECT_EQ(cells[0].x, type.dimension - 1);
        EXPECT_EQ(cells[0].y, type.dimension - 1);
        EXPECT_EQ(cells[1].x, type.dimension - 2);
    }
}

// Hand-built streams: bits written most significant first.
std::vector<std::uint8_t> bitsOf(std::initializer_list<std::pair<int, int>> fields, int total) {
    std::vector<std::uint8_t> bits;
    for (const auto& [value, n] : fields) {
        for (int i = n - 1; i >= 0; --i) {
            bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
        }
    }
    bits.resize(static_cast<std::size_t>(total), 0);
    return bits;
}

TEST(MicroQrSegments, StreamEndsAndSegmentsTable) {
    struct Case {
        const char* name;
        int version;
        std::vector<std::uint8_t> bits;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        // M1: no mode indicator, 3-bit count; "12345" fills all 20 bits, no terminator.
        {"M1 full", 1, bitsOf({{5, 3}, {123, 10}, {45, 7}}, 20), "12345"},
        // M2: 1-bit mode; numeric "7" then alphanumeric "A" then the 5-bit terminator and padding.
        {"M2 two segments", 2,
         bitsOf({{0, 1}, {1, 4}, {7, 4}, {1, 1}, {1, 3}, {10, 6}, {0, 5}, {0xEC, 8}}, 40), "7A"},
        // M4: 3-bit mode; byte "hi" and a terminator cut short by the end of the data.
        {"M4 byte", 4, bitsOf({{2, 3}, {2, 5}, {'h', 8}, {'i', 8}}, 24), "hi"},
        // M4 mode indicator 5 names no mode: the text ends there.
        {"M4 unknown mode", 4, bitsOf({{0, 3}, {1, 6}, {9, 4}, {5, 3}, {0xFF, 8}}, 32), "9"},
        // M3 Kanji count 2 with 13 bits left: the characters run past the data.
        {"M3 overrun", 3, bitsOf({{3, 2}, {2, 3}, {0x1AAA, 13}}, 18), std::nullopt},
        // Nothing but the terminator: " " with reported length 3, as for QR Code.
        {"M2 empty", 2, bitsOf({}, 32), " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = MicroQrDecoder::decode(c.bits, c.version);
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (text) {
            EXPECT_EQ(text->bytes(), *c.text);
            EXPECT_EQ(text->reportedLength(), static_cast<int>(*c.text == " " ? 3 : c.text->size() + 3));
        }
    }
    EXPECT_FALSE(MicroQrDecoder::decode(bitsOf({}, 20), 5).has_value());
}

} // namespace
} // namespace kodeon
