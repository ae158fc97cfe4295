#include "decode/BitValue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

TEST(BitValue, TextIsReadMostSignificantFirst) {
    const BitValue mask("101010000010010", 15);
    EXPECT_EQ(mask.length(), 15);
    EXPECT_EQ(mask.toInt(), 0x5412);
    EXPECT_EQ(mask.getBit(14), 1);
    EXPECT_EQ(mask.getBit(0), 0);
    EXPECT_EQ(mask.toText(), "101010000010010");

    // Characters other than '1' give 0; a text shorter than the count gives 0 bits for the rest.
    EXPECT_EQ(BitValue("1x1", 3).toInt(), 5);
    EXPECT_EQ(BitValue("11", 4).toText(), "1100");
    EXPECT_EQ(BitValue(static_cast<const char*>(nullptr), 3).toText(), "000");
}

TEST(BitValue, ToTextHasExactlyLengthCharacters) {
    BitValue v(3);
    v.setBit(1, 1);
    v.setBit(2, 1);
    EXPECT_EQ(v.toInt(), 6);
    const std::string text = v.toText();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text, "110");
    EXPECT_EQ(BitValue().toText(), "");
}

TEST(BitValue, OnlyBytesEqualToOneCount) {
    const unsigned char bytes[] = {1, 2, 1, 255, 0, 1};
    const BitValue v(bytes, 6);
    EXPECT_EQ(v.toInt(), 0b100101);
    EXPECT_EQ(v.toText(), "100101");
    EXPECT_EQ(v.getBit(1), 2); // the stored byte is kept as given
}

TEST(BitValue, SetByteIsLeastSignificantFirst) {
    BitValue v("1111111111", 10);
    v.setByte(0xA5);
    EXPECT_EQ(v.length(), 8);
    EXPECT_EQ(v.toInt(), 0xA5);
    EXPECT_EQ(v.getBit(0), 1);
    EXPECT_EQ(v.getBit(1), 0);
    v.setByte(0x1FF); // only the low 8 bits
    EXPECT_EQ(v.toInt(), 0xFF);
}

TEST(BitValue, SubAndSubReversed) {
    const BitValue v("1100101", 7); // bits 0..6: 1 0 1 0 0 1 1
    struct Case {
        int start, n;
        int sub, subReversed;
    };
    const std::vector<Case> cases = {
        {0, 7, 0b1100101, 0b1010011},
        {2, 3, 0b001, 0b100},
        {4, 3, 0b110, 0b011},
        {5, 4, 0b0011, 0b1100}, // bits 7 and 8 lie beyond the value and read as 0
        {-2, 3, 0b100, 0b001},  // so do bits before bit 0
        {3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " n " << c.n);
        const BitValue s = v.sub(c.start, c.n);
        const BitValue r = v.subReversed(c.start, c.n);
        EXPECT_EQ(s.length(), c.n);
        EXPECT_EQ(r.length(), c.n);
        EXPECT_EQ(s.toInt(), c.sub);
        EXPECT_EQ(r.toInt(), c.subReversed);
    }
    EXPECT_EQ(v.sub(0, -3).length(), 0);
}

TEST(BitValue, XorWithTakesTheShorterLength) {
    const BitValue a("110011", 6);
    const BitValue b("0101", 4);
    const BitValue x = a.xorWith(b);
    EXPECT_EQ(x.length(), 4);
    EXPECT_EQ(x.toInt(), 0b0011 ^ 0b0101);
    EXPECT_EQ(b.xorWith(a).toInt(), x.toInt());
}

TEST(BitValue, CreateWithReordeByteConcatenatesMostSignificantFirst) {
    BitValue values[2];
    values[0].setByte(1);
    values[1].setByte(128);
    const BitValue stream = BitValue::createWithReordeByte(values, 2);
    ASSERT_EQ(stream.length(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(stream.getBit(i), i == 7 || i == 8 ? 1 : 0) << "bit " << i;
    }
    // Values of other lengths keep their own widths; the stream reads back through subReversed.
    const BitValue mixed[] = {BitValue("101", 3), BitValue("0011", 4)};
    const BitValue joined = BitValue::createWithReordeByte(mixed, 2);
    EXPECT_EQ(joined.length(), 7);
    EXPECT_EQ(joined.subReversed(0, 3).toInt(), 0b101);
    EXPECT_EQ(joined.subReversed(3, 4).toInt(), 0b0011);
    EXPECT_EQ(BitValue::createWithReordeByte(nullptr, 5).length(), 0);
}

TEST(BitValue, OutsideReadsAreZeroAndOutsideWritesIgnored) {
    BitValue v(4);
    v.setBit(-1, 1);
    v.setBit(4, 1);
    EXPECT_EQ(v.toInt(), 0);
    EXPECT_EQ(v.getBit(-1), 0);
    EXPECT_EQ(v.getBit(100), 0);
    EXPECT_EQ(BitValue(-5).length(), 0);
}

TEST(BitValue, LongValuesCopyMoveAndAssign) {
    // Longer than the inline storage: one heap block, copied deeply and moved without copying.
    std::string text(300, '0');
    text[0] = '1';
    text[299] = '1';
    BitValue long1(text.c_str(), 300);
    BitValue copy = long1;
    copy.setBit(0, 0);
    EXPECT_EQ(long1.getBit(0), 1);
    EXPECT_EQ(long1.toText(), text);

    BitValue moved = std::move(copy);
    EXPECT_EQ(moved.length(), 300);
    EXPECT_EQ(moved.getBit(299), 1);
    EXPECT_EQ(moved.getBit(0), 0);

    BitValue small("1", 1);
    small = long1;
    EXPECT_EQ(small.toText(), text);
    small.assign(long1.bits() + 290, 10); // a copy of part of another value
    EXPECT_EQ(small.toText(), "1000000000");
    small.assign(small.bits() + 9, 1); // and of part of itself
    EXPECT_EQ(small.toText(), "1");
    small.assign(long1);
    EXPECT_EQ(small.length(), 300);

    // toInt counts bits 0 to 31 only.
    BitValue wide(40);
    wide.setBit(0, 1);
    wide.setBit(35, 1);
    EXPECT_EQ(wide.toInt(), 1);
}

} // namespace
} // namespace kodeon
