/*
 * Encodes random or fixed text with libqrencode through the test helpers, turns the symbol into a
 * module matrix and checks that the decoder returns the same bytes. The intact tests cover
 * versions 1 to 9 at each level and mode; the damage tests flip chosen codewords first, to check
 * the correction limit per block and the split of codewords into blocks. Each test seeds its own
 * generator where it needs one, so adding or reordering draws changes the symbols and errors that
 * follow.
 */
#include "decode/CodeProc.h"
#include "decode/QRcodeReader.h"
#include "decode/QRmodelInfo.h"
#include "tests/support/DecodeFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <qrencode.h>
#include <random>
#include <set>
#include <string>

namespace kodeon {
namespace {

using test::Mode;

struct Decoded {
    DecodedText text;
    int length = 0;
    DecodeStatus status;
};

// The status lives in the result, not beside the local CodeProc, because CodeProc gets a pointer
// to it and the caller reads the error code and message after CodeProc is gone.
Decoded decode(ModuleMatrix& matrix) {
    Decoded result;
    CodeProc proc(&result.status, &matrix);
    result.text = proc.produceData();
    result.length = result.text.reportedLength();
    return result;
}

// Width of the character count field. These widths hold for versions 1 to 9 only; from version 10
// on the fields are longer, so extending the version loops means changing this too.
int countBits(Mode mode) {
    switch (mode) {
    case Mode::Numeric:
        return 10;
    case Mode::Alphanumeric:
        return 9;
    default:
        return 8;
    }
}

// The most characters of one segment of the mode that fit the symbol's data codewords.
int capacity(int version, char level, Mode mode) {
    const QRmodelInfo model(version, test::indicatorOf(level));
    // The mode indicator takes 4 bits and the count field the rest of the header. Version 1-M has
    // 16 data codewords, so numeric text gets 128 - 4 - 10 = 114 bits.
    const int bits = model.getDataCount() * 8 - 4 - countBits(mode);
    switch (mode) {
    case Mode::Numeric:
        // Three digits take 10 bits, two leftover digits 7 and a single one 4. The 114 bits of 1-M
        // hold 11 groups (33 digits) with 4 bits over, enough for one more: 34 digits.
        return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
    case Mode::Alphanumeric:
        // A pair takes 11 bits and a last single character 6. In 1-M, 115 bits give 10 pairs with
        // 5 bits over, too few for another character, so 20.
        return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
    case Mode::Byte:
        return bits / 8;
    default:
        return bits / 13;
    }
}

// count characters of the mode; Kanji characters are Shift JIS byte pairs.
std::string makeData(Mode mode, int count, std::mt19937& random) {
    static const std::string kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    std::string data;
    for (int i = 0; i < count; ++i) {
        switch (mode) {
        case Mode::Numeric:
            data += static_cast<char>('0' + random() % 10);
            break;
        case Mode::Alphanumeric:
            data += kAlphanumeric[random() % kAlphanumeric.size()];
            break;
        case Mode::Byte: {
            // Bytes the 8-bit table keeps as they are: printable, line feed and 0x80 to 0xFF.
            int b = 0;
            do {
                b = static_cast<int>(random() % 256);
            } while ((b < 0x20 && b != 0x0A) || b == 0x7F);
            data += static_cast<char>(b);
            break;
        }
        case Mode::Kanji: {
            int first = 0;
            int second = 0;
            // Draws again until the pair lies in the ranges 0x8140 to 0x9FFC or 0xE040 to 0xEBBF
            // that Kanji mode can pack into 13 bits; 0x7F is not a valid second byte. The string
            // ends up with 2 * count bytes.
            do {
                first = static_cast<int>(0x81 + random() % (0xEB - 0x81 + 1));
                second = static_cast<int>(0x40 + random() % (0xFC - 0x40 + 1));
            } while ((first > 0x9F && first < 0xE0) || second == 0x7F || (first == 0xEB && second > 0xBF));
            data += static_cast<char>(first);
            data += static_cast<char>(second);
            break;
        }
        }
    }
    return data;
}

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::Numeric:
        return "numeric";
    case Mode::Alphanumeric:
        return "alphanumeric";
    case Mode::Byte:
        return "8-bit";
    default:
        return "Kanji";
    }
}

void expectText(const Decoded& decoded, const std::string& data) {
    // A failed ASSERT leaves only this helper, not the calling test, so the caller goes on with
    // its next symbol.
    ASSERT_FALSE(decoded.text.empty()) << decoded.status.getText();
    EXPECT_FALSE(decoded.status.isError());
    // The reported length is three more than the number of bytes, and Kanji count as two bytes
    // each: 37 bytes of text report 40.
    EXPECT_EQ(decoded.length, static_cast<int>(data.size()) + 3);
    EXPECT_EQ(decoded.text.bytes(), data);
}

int maskOf(const test::Symbol& symbol) {
    auto matrix = test::makeMatrix(symbol);
    DecodeStatus status;
    QRcodeReader reader(&status, matrix.get());
    // The mask pattern is read from the format information, so this call has to come before
    // getMaskPattern.
    reader.readFormatInfo();
    return reader.getMaskPattern().toInt();
}

// Every version and level with each mode, filled to capacity and with a short text.
TEST(RoundTrip, EveryVersionLevelAndMode) {
    std::mt19937 random(2024);
    std::set<int> masks;
    for (int version = 1; version <= 9; ++version) {
        for (char level : {'L', 'M', 'Q', 'H'}) {
            for (Mode mode : {Mode::Numeric, Mode::Alphanumeric, Mode::Byte, Mode::Kanji}) {
                for (int count : {capacity(version, level, mode), 1 + static_cast<int>(random() % 5)}) {
                    SCOPED_TRACE(testing::Message()
                                 << version << "-" << level << " " << modeName(mode) << " x" << count);
                    const std::string data = makeData(mode, count, random);
                    auto symbol = test::encodeSymbol(data, version, level, mode);
                    ASSERT_TRUE(symbol);
                    masks.insert(maskOf(*symbol));
                    auto matrix = test::makeMatrix(*symbol);
                    expectText(decode(*matrix), data);
                }
            }
        }
    }
    // The test does not choose masks itself; it gathers those found in the symbols, so a smaller
    // number means some unmasking pattern went untested.
    EXPECT_EQ(masks.size(), 8u) << "the symbols should use every data mask";
}

TEST(RoundTrip, SeveralSegments) {
    QRinput* input = QRinput_new2(3, QR_ECLEVEL_M);
    ASSERT_NE(input, nullptr);
    // Together the segments need 48 + 74 + 108 + 38 = 268 bits with their headers, which fits the
    // 352 data bits of version 3-M. The last string is two Kanji, passed as 4 bytes.
    const std::string parts[] = {"0123456789", "HELLO WORLD", "mixed bytes!", "\x93\x5f\xe4\xaa"};
    ASSERT_EQ(QRinput_append(input, QR_MODE_NUM, 10, reinterpret_cast<const unsigned char*>(parts[0].data())),
              0);
    ASSERT_EQ(QRinput_append(input, QR_MODE_AN, 11, reinterpret_cast<const unsigned char*>(parts[1].data())),
              0);
    ASSERT_EQ(QRinput_append(input, QR_MODE_8, 12, reinterpret_cast<const unsigned char*>(parts[2].data())),
              0);
    ASSERT_EQ(
        QRinput_append(input, QR_MODE_KANJI, 4, reinterpret_cast<const unsigned char*>(parts[3].data())), 0);
    auto symbol = test::encodeInput(input);
    ASSERT_TRUE(symbol);
    auto matrix = test::makeMatrix(*symbol);
    expectText(decode(*matrix), parts[0] + parts[1] + parts[2] + parts[3]);
}

TEST(RoundTrip, TerminatorFirstGivesOneSpace) {
    QRinput* input = QRinput_new2(1, QR_ECLEVEL_L); // no segment at all
    ASSERT_NE(input, nullptr);
    auto symbol = test::encodeInput(input);
    ASSERT_TRUE(symbol);
    auto matrix = test::makeMatrix(*symbol);
    const Decoded decoded = decode(*matrix);
    ASSERT_FALSE(decoded.text.empty());
    // The single space is not counted here: the length is 3, not 1 + 3, which is why expectText
    // cannot be used.
    EXPECT_EQ(decoded.length, 3);
    EXPECT_EQ(decoded.text.bytes(), " ");
}

// A symbol ready to be damaged. The block layouts list codeword indices into the symbol's reading
// order, and flipCodeword needs that index together with the placement order, so both must come
// from the same version as the matrix.
struct Damaged {
    std::string data;
    std::unique_ptr<ModuleMatrix> matrix;
    std::vector<std::pair<int, int>> order;
    std::vector<test::BlockLayout> blocks;
};

Damaged makeDamageable(int version, char level, std::mt19937& random) {
    Damaged d;
    d.data = makeData(Mode::Byte, capacity(version, level, Mode::Byte), random);
    auto symbol = test::encodeSymbol(d.data, version, level, Mode::Byte);
    // ASSERT cannot be used in a function that returns a value. If encoding fails, the matrix
    // stays null, so a caller has to check it before use.
    EXPECT_TRUE(symbol);
    if (symbol) {
        d.matrix = test::makeMatrix(*symbol);
    }
    d.order = test::placementOrder(version);
    d.blocks = test::blockLayout(version, test::indicatorOf(level));
    return d;
}

// Inverts `count` codewords of the block, chosen at random among its data and error-correction ones.
void damageBlock(Damaged& d, std::size_t block, int count, std::mt19937& random) {
    std::vector<int> members = d.blocks[block].data;
    members.insert(members.end(), d.blocks[block].ecc.begin(), d.blocks[block].ecc.end());
    // Taking the first entries of a shuffled list gives distinct codewords, so no flip undoes
    // another. The count must not exceed the block's data and error-correction codewords together.
    std::shuffle(members.begin(), members.end(), random);
    for (int i = 0; i < count; ++i) {
        test::flipCodeword(*d.matrix, d.order, members[static_cast<std::size_t>(i)]);
    }
}

int capacityOf(const test::BlockLayout& block) {
    // Correcting one unknown error costs two error-correction codewords, and an odd one is left
    // over: 7 codewords correct 3 errors, 18 correct 9.
    return static_cast<int>(block.ecc.size()) / 2;
}

bool isReedSolomonMessage(const char* text) {
    return std::string(text) == "Exception in ReedSolomon::decodeData 0010" ||
           std::string(text) == "Exception in ReedSolomon::decodeData 0020";
}

TEST(RoundTrip, CorrectsTErrorsInEveryBlock) {
    std::mt19937 random(99);
    for (int version = 1; version <= 9; ++version) {
        for (char level : {'L', 'M', 'Q', 'H'}) {
            SCOPED_TRACE(testing::Message() << version << "-" << level);
            Damaged d = makeDamageable(version, level, random);
            ASSERT_TRUE(d.matrix);
            for (std::size_t b = 0; b < d.blocks.size(); ++b) {
                // Blocks are corrected independently, so the symbol survives t errors in each of
                // them: in 5-Q that is 4 * 9 = 36 damaged codewords.
                damageBlock(d, b, capacityOf(d.blocks[b]), random);
            }
            expectText(decode(*d.matrix), d.data);
        }
    }
}

// One error more than a block takes: the Reed-Solomon error, or (rarely) a miscorrection into some
// other text.
TEST(RoundTrip, OneErrorTooManyInEveryBlock) {
    std::mt19937 random(5);
    int failures = 0;
    for (int version = 1; version <= 9; ++version) {
        for (char level : {'L', 'M', 'Q', 'H'}) {
            SCOPED_TRACE(testing::Message() << version << "-" << level);
            Damaged d = makeDamageable(version, level, random);
            ASSERT_TRUE(d.matrix);
            for (std::size_t b = 0; b < d.blocks.size(); ++b) {
                damageBlock(d, b, capacityOf(d.blocks[b]) + 1, random);
            }
            const Decoded decoded = decode(*d.matrix);
            if (decoded.text.empty()) {
                ++failures;
                EXPECT_EQ(decoded.length, 0);
                EXPECT_EQ(decoded.status.getCode(), -34);
                EXPECT_TRUE(isReedSolomonMessage(decoded.status.getText())) << decoded.status.getText();
            } else {
                // With t + 1 codewords wrong, a correction of at most t cannot lead back to the
                // original block.
                EXPECT_NE(decoded.text.bytes(), d.data);
            }
        }
    }
    // 9 versions at 4 levels make 36 symbols, so at most 6 may decode to some other text.
    EXPECT_GE(failures, 30); // miscorrections are rare
}

// Version 5-Q: blocks of 15, 15, 16, 16 data codewords. The 61st and 62nd codewords read are the last
// data codewords of blocks 3 and 4; the error-correction codewords follow from the 63rd on.
TEST(RoundTrip, BlockSplitOfVersion5Q) {
    std::mt19937 random(11);
    // Puts 1 + extra errors into one block, on a new symbol each time. The split is tested by
    // this: if the decoder assigned index to another block, this block would hold only 9 errors in
    // the failing run and still be corrected.
    const auto run = [&](std::size_t block, int index, int extra) {
        Damaged d = makeDamageable(5, 'Q', random);
        test::flipCodeword(*d.matrix, d.order, index);
        // More errors into the same block, never at index.
        std::vector<int> others;
        for (const auto* part : {&d.blocks[block].data, &d.blocks[block].ecc}) {
            for (int k : *part) {
                if (k != index) {
                    others.push_back(k);
                }
            }
        }
        std::shuffle(others.begin(), others.end(), random);
        for (int i = 0; i < extra; ++i) {
            test::flipCodeword(*d.matrix, d.order, others[static_cast<std::size_t>(i)]);
        }
        return std::make_pair(decode(*d.matrix), d.data);
    };
    struct Case {
        std::size_t block;
        int index;
    };
    // Indices count from 0. The first 15 rounds over four blocks fill 0 to 59, so 60 and 61 are
    // the 16th codewords of blocks 3 and 4. The 4 * 18 = 72 error-correction codewords run from
    // 62, in block 1, to 133, in block 4.
    const Case cases[] = {{2, 60}, {3, 61}, {0, 62}, {3, 62 + 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "codeword " << c.index << " in block " << c.block + 1);
        // Nine errors (t) in the block are corrected; a tenth makes the block fail.
        auto [good, data] = run(c.block, c.index, 8);
        expectText(good, data);
        // Ten errors could in principle be miscorrected instead of reported, so this expectation
        // depends on the seed and on the order of the draws.
        auto [bad, unused] = run(c.block, c.index, 9);
        EXPECT_TRUE(bad.text.empty());
        EXPECT_EQ(bad.status.getCode(), -34);
    }
}

TEST(RoundTrip, FailingSecondBlockDiscardsTheFirst) {
    std::mt19937 random(3);
    Damaged d = makeDamageable(5, 'Q', random);
    // Twelve errors against a limit of nine, in the second block only. The other three blocks are
    // intact, yet no partial text may come back.
    damageBlock(d, 1, capacityOf(d.blocks[1]) + 3, random);
    const Decoded decoded = decode(*d.matrix);
    EXPECT_TRUE(decoded.text.empty());
    EXPECT_EQ(decoded.length, 0);
    EXPECT_EQ(decoded.status.getCode(), -34);
    EXPECT_TRUE(isReedSolomonMessage(decoded.status.getText()));
}

} // namespace
} // namespace kodeon
