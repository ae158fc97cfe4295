// Segment decoding on data bit streams written by hand at the bit level.

#include "decode/QRdecode.h"

#include "decode/CodeData.h"
#include "decode/DecodeStatus.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

// Appends fields most significant bit first; the stream is padded with zero bits to whole codewords.
class BitWriter {
public:
    BitWriter& put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            bits_.push_back(static_cast<unsigned char>((value >> i) & 1U));
        }
        return *this;
    }
    int size() const { return static_cast<int>(bits_.size()); }

    // dataCount codewords (at least enough for the bits written).
    CodeData toCodeData(int dataCount = 0, int version = 1) const {
        const int needed = (size() + 7) / 8;
        CodeData data(dataCount > needed ? dataCount : needed, 0, version);
        for (int k = 0; k < data.count; ++k) {
            int byte = 0;
            for (int b = 0; b < 8; ++b) {
                const std::size_t i = static_cast<std::size_t>(k) * 8 + static_cast<std::size_t>(b);
                byte = (byte << 1) | (i < bits_.size() ? bits_[i] : 0);
            }
            data.codewords[static_cast<std::size_t>(k)].setByte(byte);
        }
        return data;
    }

private:
    std::vector<unsigned char> bits_;
};

struct Decoded {
    std::string text; // the first length - 3 bytes
    int length = 0;
    bool trailingZeros = false; // the reported length is the bytes and three trailing NULs
    DecodedText value;
};

Decoded decodeData(const CodeData* data) {
    DecodeStatus status;
    QRdecode decoder(&status, data);
    Decoded result;
    result.value = decoder.decode();
    result.length = result.value.reportedLength();
    EXPECT_FALSE(status.isError());
    if (result.length < 3 || result.length > QRdecode::kMaxTextLength + 3) {
        ADD_FAILURE() << "length " << result.length;
        return result;
    }
    if (result.length == 3) {
        EXPECT_EQ(result.value.bytes(), " "); // nothing written: the text is one space
    } else {
        result.text = result.value.bytes();
    }
    const std::string withNuls = result.value.withTrailingNuls();
    result.trailingZeros =
        result.length == 3 || (result.value.bytes().size() + 3 == static_cast<std::size_t>(result.length) &&
                               withNuls.substr(withNuls.size() - 3) == std::string(3, '\0'));
    return result;
}

Decoded decodeStream(const BitWriter& writer, int dataCount = 0) {
    const CodeData data = writer.toCodeData(dataCount);
    return decodeData(&data);
}

struct Field {
    unsigned value;
    int bits;
};

struct SegmentCase {
    const char* name;
    std::vector<Field> fields;
    std::string expected;
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << c.name;
}

class SegmentStream : public testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentStream, DecodesToTheExpectedBytes) {
    const SegmentCase& c = GetParam();
    BitWriter writer;
    for (const Field& f : c.fields) {
        writer.put(f.value, f.bits);
    }
    const Decoded decoded = decodeStream(writer);
    EXPECT_EQ(decoded.text, c.expected);
    EXPECT_EQ(decoded.length, static_cast<int>(c.expected.size()) + 3);
    EXPECT_TRUE(decoded.trailingZeros);
}

// Mode indicators.
constexpr Field kNumeric{1, 4};
constexpr Field kAlpha{2, 4};
constexpr Field kByte{4, 4};
constexpr Field kKanji{8, 4};
constexpr Field kChinese{13, 4};
constexpr Field kGb2312Subset{1, 4};
constexpr Field kEnd{0, 4};

INSTANTIATE_TEST_SUITE_P(
    Modes, SegmentStream,
    testing::Values(
        SegmentCase{"terminator_first", {kEnd, {0xEC, 8}, {0x11, 8}}, ""},
        SegmentCase{
            "numeric_groups_pair", {kNumeric, {8, 10}, {12, 10}, {345, 10}, {67, 7}, kEnd}, "01234567"},
        SegmentCase{"numeric_single", {kNumeric, {4, 10}, {999, 10}, {5, 4}, kEnd}, "9995"},
        SegmentCase{
            "alphanumeric_pairs_single", {kAlpha, {5, 9}, {461, 11}, {1849, 11}, {2, 6}, kEnd}, "AB-42"},
        SegmentCase{"alphanumeric_table_ends", {kAlpha, {3, 9}, {36 * 45 + 44, 11}, {37, 6}, kEnd}, " :$"},
        SegmentCase{"byte_table",
                    {kByte,
                     {9, 8},
                     {0x48, 8},
                     {0x0D, 8},
                     {0x0A, 8},
                     {0x09, 8},
                     {0x00, 8},
                     {0x7F, 8},
                     {0x7E, 8},
                     {0x80, 8},
                     {0xFF, 8},
                     kEnd},
                    "H \n   ~\x80\xFF"},
        SegmentCase{
            "kanji",
            {kKanji, {6, 8}, {0xD9F, 13}, {0x1AAA, 13}, {0, 13}, {5948, 13}, {5952, 13}, {8191, 13}, kEnd},
            "\x93\x5F\xE4\xAA\x81\x40\x9F\xFC\xE0\x40\xEB\xBF"},
        SegmentCase{"chinese",
                    {kChinese,
                     kGb2312Subset,
                     {4, 8},
                     {0, 13},
                     {0x3C0, 13},
                     {9 * 96 + 93, 13},
                     {85 * 96 + 31, 13},
                     kEnd},
                    "\xA1\xA1\xB0\xA1\xAA\xFE\xFB\xC0"},
        SegmentCase{"chinese_subset_ignored", {kChinese, {0xF, 4}, {1, 8}, {0x3C0, 13}, kEnd}, "\xB0\xA1"},
        SegmentCase{"count_zero_reads_nothing",
                    {kByte,
                     {0, 8},
                     kKanji,
                     {0, 8},
                     kChinese,
                     kGb2312Subset,
                     {0, 8},
                     kNumeric,
                     {0, 10},
                     kAlpha,
                     {0, 9},
                     kNumeric,
                     {1, 10},
                     {7, 4},
                     kEnd},
                    "7"},
        SegmentCase{"mixed_segments",
                    {kNumeric,
                     {2, 10},
                     {12, 7},
                     kAlpha,
                     {1, 9},
                     {10, 6},
                     kByte,
                     {1, 8},
                     {'b', 8},
                     kKanji,
                     {1, 8},
                     {0, 13},
                     kChinese,
                     kGb2312Subset,
                     {1, 8},
                     {0, 13},
                     kEnd},
                    "12Ab\x81\x40\xA1\xA1"},
        SegmentCase{"eci_first", {{7, 4}, {3, 8}, kByte, {1, 8}, {'A', 8}, kEnd}, ""},
        SegmentCase{"eci_after_segment",
                    {kNumeric, {2, 10}, {12, 7}, {7, 4}, {26, 8}, kByte, {1, 8}, {'A', 8}},
                    "12"},
        SegmentCase{"structured_append_first",
                    {{3, 4}, {0, 4}, {1, 4}, {0x5A, 8}, kByte, {1, 8}, {'A', 8}, kEnd},
                    ""},
        SegmentCase{"structured_append_after_segment",
                    {kByte, {1, 8}, {'Z', 8}, {3, 4}, {1, 4}, {1, 4}, {0x5A, 8}, kByte, {1, 8}, {'A', 8}},
                    "Z"},
        SegmentCase{"fnc1_after_segment", {kAlpha, {1, 9}, {35, 6}, {5, 4}, kByte, {1, 8}, {'A', 8}}, "Z"},
        // Ends exactly after the segment (24 bits, 3 codewords).
        SegmentCase{"stream_ends_after_segment", {kNumeric, {3, 10}, {123, 10}}, "123"},
        // The count runs past the stream: the missing bits read as 0.
        SegmentCase{"count_past_stream", {kNumeric, {5, 10}, {123, 10}}, "12300"},
        // Values outside a mode's table: every character outside it becomes a space.
        SegmentCase{"numeric_out_of_range",
                    {kNumeric,
                     {6, 10},
                     {1023, 10},
                     {1000, 10},
                     kNumeric,
                     {2, 10},
                     {127, 7},
                     kNumeric,
                     {1, 10},
                     {15, 4},
                     kEnd},
                    " 23 00 7 "},
        SegmentCase{"alphanumeric_out_of_range", {kAlpha, {3, 9}, {2047, 11}, {63, 6}, kEnd}, " M "},
        // A Chinese value whose position in its row is 94 or 95 has no GB 2312 character.
        SegmentCase{"chinese_out_of_row",
                    {kChinese, kGb2312Subset, {3, 8}, {94, 13}, {95, 13}, {96 + 95, 13}, kEnd},
                    "      "}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

TEST(SegmentDecoding, UnknownIndicatorEndsTheText) {
    for (unsigned mode : {3U, 5U, 6U, 7U, 9U, 10U, 11U, 12U, 14U, 15U}) {
        BitWriter first;
        first.put(mode, 4).put(0x41, 8).put(4, 4).put(1, 8).put('A', 8);
        const Decoded alone = decodeStream(first);
        EXPECT_EQ(alone.text, "") << mode;
        EXPECT_EQ(alone.length, 3) << mode;

        BitWriter after;
        after.put(4, 4).put(1, 8).put('Q', 8).put(mode, 4).put(4, 4).put(1, 8).put('A', 8);
        EXPECT_EQ(decodeStream(after).text, "Q") << mode;
    }
}

TEST(SegmentDecoding, EmptyOrMissingDataGivesOneSpace) {
    const Decoded none = decodeData(nullptr);
    EXPECT_EQ(none.length, 3);
    const CodeData empty;
    EXPECT_EQ(decodeData(&empty).length, 3);
}

// Digits "0123456789..." of the given count as a numeric segment's characters.
std::string digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('0' + (i * 7) % 10));
    }
    return s;
}

void putDigits(BitWriter& writer, const std::string& s) {
    std::size_t i = 0;
    for (; i + 3 <= s.size(); i += 3) {
        writer.put(static_cast<unsigned>(std::stoi(s.substr(i, 3))), 10);
    }
    if (s.size() - i == 2) {
        writer.put(static_cast<unsigned>(std::stoi(s.substr(i, 2))), 7);
    } else if (s.size() - i == 1) {
        writer.put(static_cast<unsigned>(s[i] - '0'), 4);
    }
}

TEST(SegmentDecoding, LargestVersion9NumericTextFitsWhole) {
    // Version 9-L: 232 data codewords, 1856 bits; 4 + 10 + 184 * 10 bits hold 552 digits.
    const std::string text = digits(552);
    BitWriter writer;
    writer.put(1, 4).put(552, 10);
    putDigits(writer, text);
    ASSERT_LE(writer.size(), 232 * 8);
    const Decoded decoded = decodeStream(writer, 232);
    EXPECT_EQ(decoded.text, text);
    EXPECT_EQ(decoded.length, 555);
    EXPECT_TRUE(decoded.trailingZeros);
}

TEST(SegmentDecoding, CorruptCountsStopAtTheBufferAndNeverSplitACharacter) {
    {
        // Count 1023 in a 232-codeword stream: 552 digits are kept; the rest is dropped.
        const std::string text = digits(552);
        BitWriter writer;
        writer.put(1, 4).put(1023, 10);
        putDigits(writer, text);
        const Decoded decoded = decodeStream(writer, 232);
        EXPECT_EQ(decoded.text, text);
        EXPECT_EQ(decoded.length, 555);
        EXPECT_TRUE(decoded.trailingZeros);
    }
    {
        // 551 digits leave room for one byte: the Kanji characters are dropped whole, a byte still fits.
        const std::string text = digits(551);
        BitWriter writer;
        writer.put(1, 4).put(551, 10);
        putDigits(writer, text);
        writer.put(8, 4).put(2, 8).put(0, 13).put(0, 13).put(4, 4).put(2, 8).put('Z', 8).put('Y', 8);
        const Decoded decoded = decodeStream(writer);
        EXPECT_EQ(decoded.text, text + "Z");
        EXPECT_EQ(decoded.length, 555);
        EXPECT_TRUE(decoded.trailingZeros);
    }
    {
        // Kanji count 255 running past a short stream: 510 bytes of the character for value 0.
        BitWriter writer;
        writer.put(8, 4).put(255, 8);
        const Decoded decoded = decodeStream(writer, 4);
        std::string expected;
        for (int i = 0; i < 255; ++i) {
            expected += "\x81\x40";
        }
        EXPECT_EQ(decoded.text, expected);
        EXPECT_EQ(decoded.length, 513);
    }
}

TEST(SegmentDecoding, DecodeCanBeCalledAgain) {
    BitWriter writer;
    writer.put(4, 4).put(2, 8).put('o', 8).put('k', 8);
    const CodeData data = writer.toCodeData();
    DecodeStatus status;
    QRdecode decoder(&status, &data);
    for (int pass = 0; pass < 2; ++pass) {
        const DecodedText text = decoder.decode();
        EXPECT_EQ(text.bytes(), "ok");
        EXPECT_EQ(text.reportedLength(), 5);
        EXPECT_EQ(text.segments().size(), 1u);
    }
}

// Each segment is recorded with its mode and byte range; the payload keeps the 8-bit segment's own bytes
// where the text has the byte table's spaces.
TEST(SegmentDecoding, SegmentMapAndPayload) {
    BitWriter writer;
    writer.put(1, 4).put(3, 10).put(123, 10);                         // numeric "123"
    writer.put(4, 4).put(3, 8).put(0x01, 8).put('a', 8).put(0x7F, 8); // 8-bit: control, 'a', DEL
    writer.put(8, 4).put(1, 8).put(0, 13);                            // Kanji 0x8140
    writer.put(2, 4).put(0, 9);                                       // an empty alphanumeric segment
    writer.put(0, 4);
    const Decoded decoded = decodeStream(writer, 16);
    EXPECT_EQ(decoded.text, "123 a \x81\x40");
    EXPECT_EQ(decoded.value.payload(), std::string("123\x01"
                                                   "a\x7F\x81\x40"));
    const std::vector<TextSegment> expected = {{SegmentMode::Numeric, 0, 3, 0, 3},
                                               {SegmentMode::Byte, 3, 6, 3, 6},
                                               {SegmentMode::Kanji, 6, 8, 6, 8},
                                               {SegmentMode::Alphanumeric, 8, 8, 8, 8}};
    EXPECT_EQ(decoded.value.segments(), expected);

    // A stream with nothing in it: " " and no segment.
    const Decoded none = decodeStream(BitWriter().put(0, 4), 2);
    EXPECT_EQ(none.value.bytes(), " ");
    EXPECT_TRUE(none.value.segments().empty());
}

// The full-symbol options of the second chance: leading ECI designators (of one, two and three bytes),
// structured-append headers and FNC1 in the first position are skipped, the ECI number is kept with the segments; an ECI designator
// after the first character is read too, a structured-append header there ends the text as it does on
// the engine's path, which stops at either from the start.
TEST(QRdecodeFullSymbol, LeadingHeadersAndStopRules) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::string engine;   // the engine's bytes (" " when nothing)
        std::string full;     // the second chance's bytes
        int eci;              // the ECI number of the first segment on the full path
    };
    const Field byteA[] = {{4, 4}, {1, 8}, {'A', 8}};
    const std::vector<Case> cases = {
        {"eci_one_byte", {{7, 4}, {26, 8}, byteA[0], byteA[1], byteA[2], {0, 4}}, " ", "A", 26},
        {"eci_two_bytes", {{7, 4}, {0x80 | 3, 8}, {0xE8, 8}, byteA[0], byteA[1], byteA[2]}, " ", "A", 1000},
        {"eci_three_bytes", {{7, 4}, {0xC0 | 1, 8}, {0x86, 8}, {0xA0, 8}, byteA[0], byteA[1], byteA[2]}, " ", "A",
         100000},
        {"structured_append_then_eci", {{3, 4}, {0x1234, 16}, {7, 4}, {3, 8}, byteA[0], byteA[1], byteA[2]}, " ",
         "A", 3},
        {"eci_after_text", {byteA[0], byteA[1], byteA[2], {7, 4}, {26, 8}, byteA[0], byteA[1], {'B', 8}},
         "A", "AB", -1},
        {"bad_designator_ends_it", {{7, 4}, {0xE0, 8}, byteA[0], byteA[1], byteA[2]}, " ", " ", -1},
        {"fnc1_first_is_skipped", {{5, 4}, byteA[0], byteA[1], byteA[2]}, " ", "A", -1},
        {"fnc1_after_text_ends_it", {byteA[0], byteA[1], byteA[2], {5, 4}, byteA[0], byteA[1], {'B', 8}}, "A",
         "A", -1},
        {"fnc1_second_ends_it", {{9, 4}, {'B', 8}, byteA[0], byteA[1], byteA[2]}, " ", " ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter writer;
        for (const Field& f : c.fields) {
            writer.put(f.value, f.bits);
        }
        const CodeData data = writer.toCodeData(12);
        DecodeStatus status;
        EXPECT_EQ(QRdecode(&status, &data).decode().bytes(), c.engine);
        const DecodedText full = QRdecode(&status, &data, QRdecode::Options::fullSymbol()).decode();
        EXPECT_EQ(full.bytes(), c.full);
        if (c.eci >= 0) {
            ASSERT_FALSE(full.segments().empty());
            EXPECT_EQ(full.segments().front().eci, c.eci);
        }
    }
}

// A GS1 symbol (FNC1 in the first position): in its alphanumeric segments a lone "%" is the group
// separator (a space in the text, 0x1D in the payload) and "%%" a "%"; its byte segments and the
// alphanumeric segments of other symbols keep "%" as it is.
TEST(QRdecodeFullSymbol, Gs1GroupSeparators) {
    // "1%%2%3" then "%" as alphanumeric, then the byte "%".
    const std::vector<Field> alphanumeric = {{2, 4}, {6, 9}, {1 * 45 + 38, 11}, {38 * 45 + 2, 11},
                                             {38 * 45 + 3, 11}, {2, 4}, {1, 9}, {38, 6}, {4, 4}, {1, 8},
                                             {'%', 8}};
    struct Case {
        const char* name;
        bool fnc1First;
        std::string text;
        std::string payload;
    };
    const Case cases[] = {
        {"gs1", true, "1%2 3 %", "1%2\x1D" "3\x1D%"},
        {"plain", false, "1%%2%3%%", "1%%2%3%%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter writer;
        if (c.fnc1First) {
            writer.put(5, 4);
        }
        for (const Field& f : alphanumeric) {
            writer.put(f.value, f.bits);
        }
        const CodeData data = writer.toCodeData(12);
        DecodeStatus status;
        const DecodedText full = QRdecode(&status, &data, QRdecode::Options::fullSymbol()).decode();
        EXPECT_EQ(full.bytes(), c.text);
        EXPECT_EQ(full.payload(), c.payload);
    }
}

// ECI designators between segments: the full path reads each and gives the segments after it its number;
// the engine's path ends the text at the first and says whether a segment came before it.
TEST(QRdecodeFullSymbol, EciDesignatorsBetweenSegments) {
    using Fields = std::vector<Field>;
    const Fields byteA = {{4, 4}, {1, 8}, {'A', 8}};
    const Fields byteB = {{4, 4}, {1, 8}, {'B', 8}};
    const Fields numeric7 = {{1, 4}, {1, 10}, {7, 4}};
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::string engine;
        bool engineCut;
        std::string full;
        std::vector<int> fullEcis; // the ECI number of each segment on the full path
    };
    const auto fields = [](std::initializer_list<Fields> parts) {
        Fields all;
        for (const Fields& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::vector<Case> cases = {
        {"byte_eci_byte", fields({byteA, Fields{{7, 4}, {4, 8}}, byteB}), "A", true, "AB", {-1, 4}},
        {"two_designators",
         fields({Fields{{7, 4}, {3, 8}}, byteA, Fields{{7, 4}, {0x80 | 3, 8}, {0xE8, 8}}, byteB}),
         " ",
         false,
         "AB",
         {3, 1000}},
        {"numeric_then_eci", fields({numeric7, Fields{{7, 4}, {26, 8}}, byteB}), "7", true, "7B", {-1, 26}},
        {"eci_at_the_end", fields({byteA, Fields{{7, 4}, {4, 8}, {0, 4}}}), "A", true, "A", {-1}},
        {"malformed_designator_after_text",
         fields({byteA, Fields{{7, 4}, {0xF0, 8}}, byteB}),
         "A",
         true,
         "A",
         {-1}},
        {"no_designator", fields({byteA, byteB}), "AB", false, "AB", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter writer;
        for (const Field& f : c.fields) {
            writer.put(f.value, f.bits);
        }
        const CodeData data = writer.toCodeData(12);
        DecodeStatus status;
        const DecodedText engine = QRdecode(&status, &data).decode();
        EXPECT_EQ(engine.bytes(), c.engine);
        EXPECT_EQ(engine.cutAtEci(), c.engineCut);
        const DecodedText full = QRdecode(&status, &data, QRdecode::Options::fullSymbol()).decode();
        EXPECT_EQ(full.bytes(), c.full);
        std::vector<int> ecis;
        for (const TextSegment& segment : full.segments()) {
            ecis.push_back(segment.eci);
        }
        EXPECT_EQ(ecis, c.fullEcis);
    }
}

// The full path records a leading structured-append header (position and total counted from 1) with the
// text; the engine's path and a header after the first character record none.
TEST(QRdecodeFullSymbol, StructuredAppendHeaderIsRecorded) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::optional<SequenceHeader> header;
    };
    const Field byteA[] = {{4, 4}, {1, 8}, {'A', 8}};
    const std::vector<Case> cases = {
        {"second_of_three", {{3, 4}, {0x1234, 16}, byteA[0], byteA[1], byteA[2]}, SequenceHeader{2, 3, 0x34}},
        {"last_of_sixteen",
         {{3, 4}, {0xFFAB, 16}, byteA[0], byteA[1], byteA[2]},
         SequenceHeader{16, 16, 0xAB}},
        // A position beyond the total is kept as read: such a part never joins.
        {"position_beyond_total",
         {{3, 4}, {0x5201, 16}, byteA[0], byteA[1], byteA[2]},
         SequenceHeader{6, 3, 0x01}},
        {"after_text",
         {byteA[0], byteA[1], byteA[2], {3, 4}, {0x1234, 16}, byteA[0], byteA[1], {'B', 8}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter writer;
        for (const Field& f : c.fields) {
            writer.put(f.value, f.bits);
        }
        const CodeData data = writer.toCodeData(12);
        DecodeStatus status;
        EXPECT_FALSE(QRdecode(&status, &data).decode().sequence().has_value());
        QRdecode decoder(&status, &data, QRdecode::Options::fullSymbol());
        const DecodedText full = decoder.decode();
        EXPECT_EQ(full.bytes(), "A");
        ASSERT_EQ(full.sequence().has_value(), c.header.has_value());
        if (c.header) {
            EXPECT_EQ(full.sequence()->parts, std::vector<SequenceHeader>{*c.header});
            EXPECT_FALSE(full.sequence()->complete);
            EXPECT_TRUE(full.isSequencePart());
        }
        // Decoding again starts afresh.
        EXPECT_EQ(decoder.decode().sequence(), full.sequence());
    }
}

// Versions 10 and up count characters in wider fields (numeric 12 and 14 bits, byte 16), and the full
// path holds a text longer than the engine's 552 bytes whole.
TEST(QRdecodeFullSymbol, WideCountsAndLongTexts) {
    BitWriter numeric;
    numeric.put(1, 4).put(3, 12).put(123, 10).put(0, 4);
    const CodeData v10 = numeric.toCodeData(8, 10);
    DecodeStatus status;
    EXPECT_EQ(QRdecode(&status, &v10).decode().bytes(), "123");
    BitWriter numeric27;
    numeric27.put(1, 4).put(2, 14).put(45, 7).put(0, 4);
    const CodeData v27 = numeric27.toCodeData(8, 27);
    EXPECT_EQ(QRdecode(&status, &v27).decode().bytes(), "45");

    BitWriter bytes;
    bytes.put(4, 4).put(1000, 16);
    for (int i = 0; i < 1000; ++i) {
        bytes.put('a' + i % 26, 8);
    }
    const CodeData v20 = bytes.toCodeData(1010, 20);
    const DecodedText engineForm = QRdecode(&status, &v20).decode();
    EXPECT_EQ(engineForm.bytes().size(), static_cast<std::size_t>(QRdecode::kMaxTextLength));
    const DecodedText full = QRdecode(&status, &v20, QRdecode::Options::fullSymbol()).decode();
    ASSERT_EQ(full.bytes().size(), 1000U);
    EXPECT_EQ(full.reportedLength(), 1003);
    EXPECT_EQ(full.bytes().substr(990), "cdefghijkl");
}

} // namespace
} // namespace kodeon
