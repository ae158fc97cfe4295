// Reed-Solomon block correction on blocks of real QR sizes. Correct blocks come from a systematic
// encoder with the QR generator polynomial (roots alpha^0 ... alpha^(nEcc-1)), checked first against a
// published version 1-M block.

#include "decode/ReedSolomon.h"

#include "decode/DecodeStatus.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

// GF(256) product with the field polynomial 0x11D, bit by bit (independent of the decoder's tables).
int gfMul(int a, int b) {
    int r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a <<= 1;
        if ((a & 0x100) != 0) {
            a ^= 0x11D;
        }
        b >>= 1;
    }
    return r;
}

// The error-correction codewords of a block: the remainder of D(x) x^nEcc divided by
// g(x) = (x - alpha^0)(x - alpha^1)...(x - alpha^(nEcc-1)).
std::vector<int> encodeEcc(const std::vector<int>& data, int nEcc) {
    std::vector<int> g{1}; // highest power first
    int root = 1;
    for (int i = 0; i < nEcc; ++i) {
        std::vector<int> next(g.size() + 1, 0);
        for (std::size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= gfMul(g[j], root);
        }
        g = next;
        root = gfMul(root, 2);
    }
    std::vector<int> ecc(static_cast<std::size_t>(nEcc), 0);
    for (int byte : data) {
        const int factor = byte ^ (nEcc > 0 ? ecc[0] : 0);
        std::rotate(ecc.begin(), ecc.begin() + (nEcc > 0 ? 1 : 0), ecc.end());
        if (nEcc > 0) {
            ecc.back() = 0;
        }
        for (int i = 0; i < nEcc; ++i) {
            ecc[static_cast<std::size_t>(i)] ^= gfMul(g[static_cast<std::size_t>(i) + 1], factor);
        }
    }
    return ecc;
}

// The block's codewords in symbol order (data, then error correction) as the decoder's word: index k
// holds the coefficient of x^k, so the last error-correction codeword is at index 0.
std::vector<int> toWord(const std::vector<int>& data, const std::vector<int>& ecc) {
    std::vector<int> sequence = data;
    sequence.insert(sequence.end(), ecc.begin(), ecc.end());
    return {sequence.rbegin(), sequence.rend()};
}

bool isReedSolomonMessage(const char* text) {
    return std::strcmp(text, "Exception in ReedSolomon::decodeData 0010") == 0 ||
           std::strcmp(text, "Exception in ReedSolomon::decodeData 0020") == 0;
}

TEST(ReedSolomonField, TablesAreTheAntilogAndLogOfTheQrField) {
    DecodeStatus status;
    ReedSolomon rs(&status, 3);
    rs.generate_gf();
    const int* exp = rs.getExpTable();
    const int* log = rs.getLogTable();
    ASSERT_NE(exp, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(exp[0], 1);
    EXPECT_EQ(exp[7], 0x80);
    EXPECT_EQ(exp[8], 0x1D);
    EXPECT_EQ(exp[255], 0);
    EXPECT_EQ(log[0], -1);
    int power = 1;
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(exp[i], power) << i;
        ASSERT_EQ(log[power], i) << i;
        power = gfMul(power, 2);
    }
    EXPECT_EQ(rs.getDataLength(), 249);
}

TEST(ReedSolomonEncoder, MatchesThePublishedVersion1MBlock) {
    // "01234567" at version 1-M: 16 data codewords and their 10 error-correction codewords.
    const std::vector<int> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                   0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const std::vector<int> ecc = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    EXPECT_EQ(encodeEcc(data, 10), ecc);

    DecodeStatus status;
    std::vector<int> word = toWord(data, ecc);
    word[25] ^= 0x55; // first data codeword
    word[0] ^= 0x01;  // last error-correction codeword
    ReedSolomon rs(&status, 5);
    ASSERT_EQ(rs.decodeData(word.data(), 26), word.data());
    EXPECT_FALSE(status.isError());
    EXPECT_EQ(rs.getOutcome(), ReedSolomon::kCorrected);
    const std::vector<int> clean = toWord(data, ecc);
    EXPECT_TRUE(std::equal(word.begin() + 10, word.end(), clean.begin() + 10));
}

enum class Where { Anywhere, DataOnly, EccOnly, BothEnds };

struct BlockCase {
    const char* name;
    int nData;
    int nEcc;
    Where where;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// Distinct codeword indices (0 = first data codeword) for `count` errors.
std::vector<int> errorIndices(std::mt19937& rng, const BlockCase& c, int count) {
    const int n = c.nData + c.nEcc;
    std::vector<int> pool;
    for (int i = 0; i < n; ++i) {
        const bool isData = i < c.nData;
        if (c.where == Where::Anywhere || c.where == Where::BothEnds ||
            (c.where == Where::DataOnly && isData) || (c.where == Where::EccOnly && !isData)) {
            pool.push_back(i);
        }
    }
    std::vector<int> chosen;
    if (c.where == Where::BothEnds) {
        chosen = {0, n - 1}; // first data codeword and last error-correction codeword
        pool.erase(pool.begin());
        pool.pop_back();
    }
    std::shuffle(pool.begin(), pool.end(), rng);
    for (int i = 0; chosen.size() < static_cast<std::size_t>(count) && i < static_cast<int>(pool.size());
         ++i) {
        chosen.push_back(pool[static_cast<std::size_t>(i)]);
    }
    chosen.resize(std::min<std::size_t>(chosen.size(), static_cast<std::size_t>(count)));
    return chosen;
}

class ReedSolomonBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(ReedSolomonBlock, CorrectsUpToTErrorsAndReportsOrMiscorrectsTPlusOne) {
    const BlockCase& c = GetParam();
    const int n = c.nData + c.nEcc;
    const int t = c.nEcc / 2;
    std::mt19937 rng(static_cast<unsigned>(n * 131 + c.nEcc * 7 + static_cast<int>(c.where)));
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flip(1, 255);

    int detected = 0;
    int tPlusOneTrials = 0;
    for (int trial = 0; trial < 12; ++trial) {
        std::vector<int> data(static_cast<std::size_t>(c.nData));
        for (int& d : data) {
            d = byte(rng);
        }
        const std::vector<int> clean = toWord(data, encodeEcc(data, c.nEcc));
        const int maxErrors = std::min(t + 1, c.where == Where::EccOnly    ? c.nEcc
                                              : c.where == Where::DataOnly ? c.nData
                                                                           : n);
        for (int errors = 0; errors <= maxErrors; ++errors) {
            std::vector<int> word = clean;
            for (int index : errorIndices(rng, c, errors)) {
                word[static_cast<std::size_t>(n - 1 - index)] ^= flip(rng);
            }
            DecodeStatus status;
            ReedSolomon rs(&status, t);
            int* result = rs.decodeData(word.data(), n);
            if (errors <= t) {
                ASSERT_EQ(result, word.data()) << errors << " errors, trial " << trial;
                EXPECT_FALSE(status.isError());
                EXPECT_EQ(rs.getOutcome(), errors == 0 ? ReedSolomon::kNoError : ReedSolomon::kCorrected);
                // The data coefficients are corrected exactly.
                ASSERT_TRUE(std::equal(word.begin() + c.nEcc, word.end(), clean.begin() + c.nEcc))
                    << errors << " errors, trial " << trial;
            } else {
                ++tPlusOneTrials;
                if (result == nullptr) {
                    ++detected;
                    EXPECT_EQ(status.getCode(), -34);
                    EXPECT_TRUE(isReedSolomonMessage(status.getText())) << status.getText();
                } else {
                    // A miscorrection into another word: nothing detects it, and the status stays clear.
                    EXPECT_FALSE(status.isError());
                    EXPECT_EQ(rs.getOutcome(), ReedSolomon::kCorrected);
                }
            }
        }
    }
    if (tPlusOneTrials > 0) {
        EXPECT_GT(detected, tPlusOneTrials / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(QrBlocks, ReedSolomonBlock,
                         testing::Values(BlockCase{"v1L_19_7", 19, 7, Where::Anywhere},
                                         BlockCase{"v1L_first_and_last", 19, 7, Where::BothEnds},
                                         BlockCase{"v1M_16_10", 16, 10, Where::Anywhere},
                                         BlockCase{"v1H_9_17", 9, 17, Where::Anywhere},
                                         BlockCase{"v1H_ecc_only", 9, 17, Where::EccOnly},
                                         BlockCase{"v5Q_15_18", 15, 18, Where::Anywhere},
                                         BlockCase{"v5Q_16_18_data_only", 16, 18, Where::DataOnly},
                                         BlockCase{"v9H_12_24", 12, 24, Where::Anywhere},
                                         BlockCase{"v9H_13_24_both_ends", 13, 24, Where::BothEnds},
                                         BlockCase{"v9L_116_30", 116, 30, Where::Anywhere},
                                         BlockCase{"v9L_data_only", 116, 30, Where::DataOnly},
                                         BlockCase{"full_length_223_32", 223, 32, Where::Anywhere}),
                         [](const testing::TestParamInfo<BlockCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReedSolomon, OnlyTheDataPartIsWrittenBack) {
    // Version 1-M block, t = 5: five errors over data and error correction are all found, but the
    // lowest 2t coefficients (the error-correction codewords) are left as received.
    std::vector<int> data(16);
    for (int i = 0; i < 16; ++i) {
        data[static_cast<std::size_t>(i)] = (i * 37 + 11) & 0xFF;
    }
    const std::vector<int> clean = toWord(data, encodeEcc(data, 10));
    std::vector<int> word = clean;
    for (int index : {0, 7, 15, 16, 25}) { // codeword indices, 16 and up are error correction
        word[static_cast<std::size_t>(25 - index)] ^= 0xA5;
    }
    const std::vector<int> received = word;
    DecodeStatus status;
    ReedSolomon rs(&status, 5);
    ASSERT_NE(rs.decodeData(word.data(), 26), nullptr);
    EXPECT_TRUE(std::equal(word.begin() + 10, word.end(), clean.begin() + 10));
    EXPECT_TRUE(std::equal(word.begin(), word.begin() + 10, received.begin()));
}

TEST(ReedSolomon, ErrorLocatedBeyondTheBlockIsUncorrectable) {
    // A word one symbol away from a codeword of the full-length code, that symbol lying beyond the
    // block: encode 20 data codewords and drop the first one. The word is at least 2t symbols away
    // from every codeword of the 26-codeword block, so it must not pass as corrected.
    std::vector<int> data(20);
    for (int i = 0; i < 20; ++i) {
        data[static_cast<std::size_t>(i)] = (i * 59 + 3) & 0xFF;
    }
    data[0] = 0x5A;
    std::vector<int> longer = toWord(data, encodeEcc(data, 7)); // 27 coefficients
    std::vector<int> word(longer.begin(), longer.begin() + 26);
    const std::vector<int> received = word;

    DecodeStatus status;
    ReedSolomon rs(&status, 3);
    EXPECT_EQ(rs.decodeData(word.data(), 26), nullptr);
    EXPECT_EQ(status.getCode(), -34);
    EXPECT_STREQ(status.getText(), "Exception in ReedSolomon::decodeData 0010");
    EXPECT_EQ(word, received);
}

TEST(ReedSolomon, WordsItCannotDecodeAreReturnedUntouched) {
    struct Case {
        int t;
        int n;
    };
    for (const Case& c : {Case{3, 5}, Case{8, 15}, Case{3, 256}, Case{0, 26}, Case{3, 0}}) {
        std::vector<int> word(300);
        for (std::size_t k = 0; k < word.size(); ++k) {
            word[k] = static_cast<int>(k * 7 % 256);
        }
        const std::vector<int> original = word;
        DecodeStatus status;
        ReedSolomon rs(&status, c.t);
        EXPECT_EQ(rs.decodeData(word.data(), c.n), word.data()) << c.t << "/" << c.n;
        EXPECT_EQ(word, original) << c.t << "/" << c.n;
        EXPECT_FALSE(status.isError());
        EXPECT_STREQ(status.getText(), " ");
    }
    DecodeStatus status;
    ReedSolomon rs(&status, 3);
    EXPECT_EQ(rs.decodeData(nullptr, 26), nullptr);
    EXPECT_FALSE(status.isError());
}

TEST(ReedSolomon, CoefficientsCountWithTheirLowEightBitsOnly) {
    std::vector<int> data(19, 0x42);
    const std::vector<int> clean = toWord(data, encodeEcc(data, 7));
    std::vector<int> word = clean;
    word[25] |= 0x100; // first data codeword
    word[20] = -1;     // a wrong data codeword (low bits 0xFF)
    DecodeStatus status;
    ReedSolomon rs(&status, 3);
    ASSERT_NE(rs.decodeData(word.data(), 26), nullptr);
    EXPECT_FALSE(status.isError());
    EXPECT_TRUE(std::equal(word.begin() + 7, word.end(), clean.begin() + 7));
}

} // namespace
} // namespace kodeon
