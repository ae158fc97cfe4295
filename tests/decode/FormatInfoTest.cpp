#include "decode/BCH15.h"
#include "decode/QRcodeReader.h"
#include "tests/support/DecodeFixtures.h"

#include <bit>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

using test::formatWord;

BitValue bitsOf(int value, int n) {
    BitValue v(n);
    for (int i = 0; i < n; ++i) {
        v.setBit(i, (value >> i) & 1);
    }
    return v;
}

// The data bits BCH15 gives for a received (unmasked) 15-bit word.
int correctedData(int received) {
    BCH15 decoder(bitsOf(received, 15));
    return decoder.correct().toInt();
}

// S1 of an error pattern: the sum of alpha^i over its bits, as a field element.
int s1Of(int pattern) {
    int s1 = 0;
    for (int i = 0; i < 15; ++i) {
        if ((pattern >> i) & 1) {
            s1 ^= BCH15::kPowers[static_cast<std::size_t>(i)];
        }
    }
    return s1;
}

TEST(BCH15, FieldTables) {
    constexpr std::array<int, 16> kExpected = {1, 2, 4, 8, 3, 6, 12, 11, 5, 10, 7, 14, 15, 13, 9, 1};
    EXPECT_EQ(BCH15::kPowers, kExpected);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(BCH15::logOf(kExpected[static_cast<std::size_t>(k)]), k);
        EXPECT_EQ(BCH15::addExp(k, k), BCH15::kZero); // x + x = 0
        EXPECT_EQ(BCH15::addExp(k, BCH15::kZero), k);
        EXPECT_EQ(BCH15::addExp(-1, k), k); // any exponent outside 0..14 is zero
    }
    EXPECT_EQ(BCH15::logOf(0), BCH15::kZero);
    EXPECT_EQ(BCH15::addExp(0, 1), 4); // 1 + alpha = alpha^4
}

// Every data value with every pattern of one, two or three wrong bits.
TEST(BCH15, CorrectsUpToThreeWrongBits) {
    int s1ZeroPatterns = 0;
    for (int data = 0; data < 32; ++data) {
        const int word = formatWord(data) ^ 0x5412;
        ASSERT_EQ(correctedData(word), data);
        for (int pattern = 1; pattern < (1 << 15); ++pattern) {
            const int weight = std::popcount(static_cast<unsigned>(pattern));
            if (weight > 3) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "data " << data << " pattern 0x" << std::hex << pattern);
            const int received = word ^ pattern;
            if (weight == 3 && s1Of(pattern) == 0) {
                // Locators adding up to zero: the word looks error-free and is used as read.
                ++s1ZeroPatterns;
                EXPECT_EQ(correctedData(received), received >> 10);
            } else {
                EXPECT_EQ(correctedData(received), data);
            }
        }
    }
    EXPECT_GT(s1ZeroPatterns, 0);
}

TEST(BCH15, DetectedPositionsAreTheWrongBits) {
    const int word = formatWord(0b10110) ^ 0x5412;
    BCH15 decoder(bitsOf(word ^ (1 << 0) ^ (1 << 7) ^ (1 << 14), 15));
    BCH15::ErrorList errors;
    decoder.detectErrorBitPosition(errors, decoder.syndromes());
    ASSERT_EQ(errors.count, 3);
    EXPECT_EQ(errors.positions[0], 0);
    EXPECT_EQ(errors.positions[1], 7);
    EXPECT_EQ(errors.positions[2], 14);
}

// libqrencode's symbols carry identical copies at the tabled positions with the encoded level.
TEST(FormatInfo, ReadsLibqrencodeSymbols) {
    for (int version = 1; version <= 9; ++version) {
        for (char level : {'L', 'M', 'Q', 'H'}) {
            SCOPED_TRACE(testing::Message() << version << "-" << level);
            auto symbol = test::encodeSymbol("12345", version, level, test::Mode::Numeric);
            ASSERT_TRUE(symbol);
            auto matrix = test::makeMatrix(*symbol);
            DecodeStatus status;
            QRcodeReader reader(&status, matrix.get());
            const BitValue copyA = reader.readFormatCopy(0);
            const BitValue copyB = reader.readFormatCopy(1);
            EXPECT_EQ(copyA.toText(), copyB.toText());
            EXPECT_EQ(formatWord((copyA.toInt() ^ 0x5412) >> 10), copyA.toInt()); // a valid code word
            reader.readFormatInfo();
            EXPECT_EQ(reader.getEcLevel().toInt(), test::indicatorOf(level));
        }
    }
}

struct FormatCase {
    const char* name;
    int copyAErrors; // bits flipped in copy A
    int copyBErrors; // bits flipped in copy B
    int expectedData;
};

TEST(FormatInfo, CopiesAndCorrection) {
    constexpr int kData = 0b01010; // format bits 10..14 = 0, 1, 0, 1, 0
    const int word = formatWord(kData);
    const FormatCase cases[] = {
        {"intact", 0, 0, kData},
        {"one wrong bit in A", 1 << 3, 0, kData},
        {"two wrong bits in A", (1 << 0) | (1 << 12), 0, kData},
        {"three wrong bits in A", (1 << 2) | (1 << 9) | (1 << 13), 0, kData},
        {"B wrong, A intact", 0, (1 << 1) | (1 << 11), kData},
        // Identical copies are used as read, even when both carry the same wrong data bit.
        {"same wrong bit in both", 1 << 11, 1 << 11, ((word ^ (1 << 11) ^ 0x5412) >> 10) & 31},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto matrix = test::makeLightMatrix(25, 25);
        test::writeFormatCopy(*matrix, word ^ c.copyAErrors, 0);
        test::writeFormatCopy(*matrix, word ^ c.copyBErrors, 1);
        DecodeStatus status;
        QRcodeReader reader(&status, matrix.get());
        reader.readFormatInfo();
        EXPECT_EQ(reader.getFormatData().length(), 5);
        EXPECT_EQ(reader.getFormatData().toInt(), c.expectedData);
        EXPECT_EQ(reader.getEcLevel().length(), 2);
        EXPECT_EQ(reader.getMaskPattern().length(), 3);
        EXPECT_EQ(reader.getEcLevel().toInt(), c.expectedData >> 3);
        EXPECT_EQ(reader.getMaskPattern().toInt(), c.expectedData & 7);
    }
}

TEST(FormatInfo, LevelAndMaskFromTheDataBits) {
    auto matrix = test::makeLightMatrix(21, 21);
    test::writeFormatCopy(*matrix, formatWord(0b01010), 0);
    test::writeFormatCopy(*matrix, formatWord(0b01010), 1);
    DecodeStatus status;
    QRcodeReader reader(&status, matrix.get());
    reader.readFormatInfo();
    EXPECT_EQ(reader.getEcLevel().toInt(), 1); // L
    EXPECT_EQ(reader.getMaskPattern().toInt(), 2);
}

// Masks on an all-light matrix: the cells of (row i, column j) for which the condition holds turn dark.
TEST(Masks, OnALightMatrix) {
    struct Case {
        int mask;
        bool (*dark)(int i, int j);
    };
    const Case cases[] = {
        {0, [](int i, int j) { return (i + j) % 2 == 0; }}, // checkerboard, (0, 0) dark
        {1, [](int i, int) { return i % 2 == 0; }},         // rows 0, 2, 4, ...
        {2, [](int, int j) { return j % 3 == 0; }},         // columns 0, 3, 6, ...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        auto matrix = test::makeLightMatrix(21, 21);
        const int word = formatWord((1 << 3) | c.mask);
        test::writeFormatCopy(*matrix, word, 0);
        test::writeFormatCopy(*matrix, word, 1);
        DecodeStatus status;
        QRcodeReader reader(&status, matrix.get());
        reader.readFormatInfo();
        // Clear the format cells again so that the whole square starts light.
        test::writeFormatCopy(*matrix, 0, 0);
        test::writeFormatCopy(*matrix, 0, 1);
        reader.unmask();
        for (int j = 0; j < 21; ++j) {
            for (int i = 0; i < 21; ++i) {
                ASSERT_EQ(matrix->getCells()[j][i], c.dark(i, j) ? 1 : 0) << "column " << j << " row " << i;
            }
        }
    }
}

} // namespace
} // namespace kodeon
