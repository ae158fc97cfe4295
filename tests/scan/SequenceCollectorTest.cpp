#include "scan/SequenceCollector.h"

#include "delivery/TextConverter.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/support/SequenceFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using Outcome = SequenceCollector::Outcome;

// The symbols' modules read by the second chance's decoder (no picture in between).
std::vector<DecodedText> decodeAll(const std::vector<test::Symbol>& symbols) {
    std::vector<DecodedText> parts;
    for (const test::Symbol& symbol : symbols) {
        parts.push_back(SecondChanceReader::decodeGrid(test::toModuleGrid(symbol), symbol.width));
    }
    return parts;
}

// A part made by hand: these bytes (one 8-bit segment) under this header.
DecodedText handPart(std::string bytes, SequenceHeader header) {
    DecodedText text = DecodedText::fromBytes(std::move(bytes));
    text.setSequence(SequenceInfo{{header}, false});
    return text;
}

// The parity of whole messages made of pieces by hand.
int xorOf(const std::vector<std::string>& pieces) {
    int parity = 0;
    for (const std::string& piece : pieces) {
        for (const char c : piece) {
            parity ^= static_cast<unsigned char>(c);
        }
    }
    return parity;
}

// Sequences from both encoders, their parts read in a shuffled order: each part but the last is new, a
// part read again is known, and the last joins the whole message in position order with every header.
TEST(SequenceCollector, JoinsShuffledPartsOfEitherEncoder) {
    const std::string mixed = "ORDER 20261219 0042: 3 x KODEON-7, deliver to Hall B, gate 12; thank you!";
    struct Case {
        const char* name;
        std::vector<test::Symbol> symbols;
        std::string text;
        unsigned seed;
        std::vector<int> order = {}; // positions from 0, shuffled
    };
    std::vector<Case> cases = {
        {"qrencode_8bit", test::encodeSequence(mixed, 2, 'M'), mixed, 1},
        // Numeric, alphanumeric and 8-bit segments over the parts.
        {"qrencode_mixed", test::encodeSequence(mixed, 1, 'L', false), mixed, 2},
        {"segno", test::segnoSequence(mixed, 3), mixed, 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.symbols.empty() && std::string(c.name) == "segno") {
            GTEST_SKIP() << "segno (python3-segno) is not installed";
        }
        const std::vector<DecodedText> parts = decodeAll(c.symbols);
        ASSERT_GE(parts.size(), 3u);
        c.order.resize(parts.size());
        std::iota(c.order.begin(), c.order.end(), 0);
        std::shuffle(c.order.begin(), c.order.end(), std::mt19937(c.seed));
        SequenceCollector collector;
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            const DecodedText& part = parts[static_cast<std::size_t>(c.order[k])];
            ASSERT_TRUE(part.isSequencePart());
            const SequenceCollector::Result result =
                collector.add(part, 1.0 * static_cast<double>(k), 10 + static_cast<int>(k));
            EXPECT_EQ(result.header.position, c.order[k] + 1);
            EXPECT_EQ(result.held, static_cast<int>(k + 1));
            if (k + 1 < c.order.size()) {
                EXPECT_EQ(result.outcome, Outcome::NewPart);
                EXPECT_EQ(collector.add(part, 1.0 * static_cast<double>(k)).outcome, Outcome::KnownPart);
                continue;
            }
            ASSERT_EQ(result.outcome, Outcome::Joined);
            EXPECT_EQ(result.joined.bytes(), c.text);
            EXPECT_EQ(result.joined.reportedLength(), static_cast<int>(c.text.size() + 3));
            EXPECT_EQ(result.joined.payload(), c.text);
            EXPECT_EQ(TextConverter::toUtf8(result.joined), c.text);
            ASSERT_TRUE(result.joined.sequence().has_value());
            EXPECT_TRUE(result.joined.sequence()->complete);
            EXPECT_FALSE(result.joined.isSequencePart());
            const std::vector<SequenceHeader>& headers = result.joined.sequence()->parts;
            ASSERT_EQ(headers.size(), parts.size());
            for (std::size_t i = 0; i < headers.size(); ++i) {
                EXPECT_EQ(headers[i].position, static_cast<int>(i + 1));
                EXPECT_EQ(headers[i].total, static_cast<int>(parts.size()));
                EXPECT_EQ(headers[i].parity, xorOf({c.text}));
            }
            EXPECT_EQ(result.joined.reader(), TextReader::SecondChance);
        }
        // The joined sequence is remembered while its parts are still read: no second join.
        EXPECT_EQ(collector.add(parts.front(), 3.0).outcome, Outcome::KnownPart);
        EXPECT_TRUE(collector.unfinished().empty());
    }
}

// A character whose bytes two symbols share is converted whole once joined; the ECI of the first part
// carries over to a part that names none.
TEST(SequenceCollector, CharacterSplitOverTwoPartsIsConvertedWhole) {
    const std::vector<std::string> pieces = {"Gr\xC3", "\xBC\xC3\x9F"
                                                       "e aus K\xC3\xB6ln"};
    const std::vector<DecodedText> parts = decodeAll(test::encodePieces(pieces, 1, 'L'));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(TextConverter::toUtf8(parts[0]), "Gr\xC3");
    SequenceCollector collector;
    EXPECT_EQ(collector.add(parts[1], 0.0).outcome, Outcome::NewPart);
    const SequenceCollector::Result result = collector.add(parts[0], 0.5);
    ASSERT_EQ(result.outcome, Outcome::Joined);
    EXPECT_EQ(TextConverter::toUtf8(result.joined), "Gr\xC3\xBC\xC3\x9F"
                                                    "e aus K\xC3\xB6ln");

    // ISO 8859-2 (ECI 4) named in the first part only: 0xB1 is "ą" in the second one too.
    DecodedText first = handPart("a\xB1", {1, 2, xorOf({"a\xB1", "\xB1"})});
    DecodedText eci(first.bytes(), first.reportedLength(), {TextSegment{SegmentMode::Byte, 0, 2, 0, 2, 4}},
                    first.payload());
    eci.setSequence(first.sequence());
    SequenceCollector charset;
    charset.add(eci, 0.0);
    const SequenceCollector::Result joined =
        charset.add(handPart("\xB1", {2, 2, xorOf({"a\xB1", "\xB1"})}), 0.0);
    ASSERT_EQ(joined.outcome, Outcome::Joined);
    EXPECT_EQ(TextConverter::toUtf8(joined.joined), "a\xC4\x85\xC4\x85");
}

// Two sequences read interleaved both join, each with its own parts; a missing part leaves its sequence
// unfinished, its parts in position order; a wrong parity joins nothing and keeps the parts.
TEST(SequenceCollector, InterleavedMissingAndWrongParity) {
    const std::string first = "the first message, over three symbols of version 1";
    const std::string second = "and a second one, interleaved with it";
    const std::vector<DecodedText> a = decodeAll(test::encodeSequence(first, 1, 'M'));
    const std::vector<DecodedText> b = decodeAll(test::encodeSequence(second, 1, 'M'));
    ASSERT_GE(a.size(), 3u);
    ASSERT_GE(b.size(), 3u);
    ASSERT_NE(a.front().sequence()->parts.front().parity, b.front().sequence()->parts.front().parity);
    SequenceCollector collector;
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        for (const std::vector<DecodedText>* parts : {&b, &a}) {
            if (i < parts->size()) {
                const SequenceCollector::Result result = collector.add((*parts)[parts->size() - 1 - i], 0.0);
                if (result.outcome == Outcome::Joined) {
                    joined.push_back(result.joined.bytes());
                }
            }
        }
    }
    EXPECT_EQ(joined.size(), 2u);
    EXPECT_NE(std::find(joined.begin(), joined.end(), first), joined.end());
    EXPECT_NE(std::find(joined.begin(), joined.end(), second), joined.end());

    // A missing part: nothing joined; the parts held are the unfinished ones, with their frames.
    SequenceCollector missing;
    EXPECT_EQ(missing.add(a[2], 0.0, 7).outcome, Outcome::NewPart);
    EXPECT_EQ(missing.add(a[0], 0.0, 3).outcome, Outcome::NewPart);
    const std::vector<SequenceCollector::HeldPart> held = missing.unfinished();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].text.sequence()->parts.front().position, 1);
    EXPECT_EQ(held[0].frame, 3);
    EXPECT_EQ(held[1].text.sequence()->parts.front().position, 3);

    // Every part there, but the header's parity is not their bytes' XOR.
    const std::vector<std::string> pieces = {"wrong ", "parity"};
    const std::vector<DecodedText> wrong =
        decodeAll(test::encodePieces(pieces, 1, 'L', xorOf(pieces) ^ 0x5A));
    ASSERT_EQ(wrong.size(), 2u);
    SequenceCollector parity;
    EXPECT_EQ(parity.add(wrong[0], 0.0).outcome, Outcome::NewPart);
    EXPECT_EQ(parity.add(wrong[1], 0.0).outcome, Outcome::WrongParity);
    EXPECT_EQ(parity.add(wrong[1], 0.0).outcome, Outcome::KnownPart);
    EXPECT_EQ(parity.unfinished().size(), 2u);
}

// The collector's bounds: four sequences at once (a fifth drops the one whose last new part is oldest), 30
// s of stream time without a new part, a whole message over 64 KiB refused, a position beyond the total.
TEST(SequenceCollector, BoundsOnSequencesTimeAndLength) {
    SequenceCollector collector;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(collector.add(handPart("x", {1, 2, k}), k).outcome, Outcome::NewPart);
    }
    EXPECT_EQ(collector.sequenceCount(), SequenceCollector::kMaxSequences);
    const std::vector<SequenceCollector::HeldPart> held = collector.unfinished();
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(held.front().text.sequence()->parts.front().parity, 1); // parity 0 went first

    // Idle for 30 s: kept; a moment longer: dropped, and its second part starts afresh.
    SequenceCollector idle;
    idle.add(handPart("ab", {1, 2, 'a' ^ 'b' ^ 'c'}), 100.0);
    EXPECT_EQ(idle.add(handPart("c", {2, 2, 'a' ^ 'b' ^ 'c'}), 130.0).outcome, Outcome::Joined);
    idle.clear();
    idle.add(handPart("ab", {1, 2, 'a' ^ 'b' ^ 'c'}), 100.0);
    EXPECT_EQ(idle.add(handPart("c", {2, 2, 'a' ^ 'b' ^ 'c'}), 130.5).outcome, Outcome::NewPart);
    // A stream that starts again at 0 counts from there.
    idle.clear();
    idle.add(handPart("ab", {1, 2, 'a' ^ 'b' ^ 'c'}), 100.0);
    EXPECT_EQ(idle.add(handPart("c", {2, 2, 'a' ^ 'b' ^ 'c'}), 2.0).outcome, Outcome::Joined);

    // 16 parts of 4,096 bytes: 65,536 bytes and three NULs do not fit one copy-data message.
    SequenceCollector length;
    SequenceCollector::Result last;
    for (int position = 1; position <= 16; ++position) {
        last = length.add(handPart(std::string(4096, static_cast<char>('A' + position)), {position, 16, 0}),
                          0.0);
    }
    EXPECT_EQ(last.outcome, Outcome::TooLong);
    EXPECT_EQ(last.joinedBytes, 65536u);
    EXPECT_TRUE(last.joined.empty());
    EXPECT_EQ(length.add(handPart(std::string(4096, 'B'), {1, 16, 0}), 0.0).outcome, Outcome::KnownPart);
    EXPECT_TRUE(length.unfinished().empty());

    EXPECT_EQ(collector.add(handPart("x", {3, 2, 0}), 0.0).outcome, Outcome::Invalid);
    EXPECT_EQ(collector.add(DecodedText::fromBytes("plain"), 0.0).outcome, Outcome::NotAPart);
}

} // namespace
} // namespace kodeon
