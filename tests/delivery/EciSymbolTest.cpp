// Symbols whose 8-bit text is in the character set an ECI designator names, read through the frame
// callback (the engine leaves a symbol that starts with a designator to the second chance) and turned
// into text for people. The symbol's own bytes arrive unchanged; only the text for people depends on the
// designator.

#include "delivery/TextConverter.h"
#include "scan/CSampleGrabberCB.h"
#include "tests/support/Recorders.h"
#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

// segno's symbols (make_eci_symbols.py).
struct EncodedSymbol {
    int eci;
    const char* utf8;
    const char* bytes; // the text in the named character set
    std::size_t byteCount;
    int width;
    const char* rows;
};
constexpr EncodedSymbol kSegnoSymbols[] = {
#include "tests/delivery/EciSymbols.inc"
};

test::Symbol symbolOf(const EncodedSymbol& encoded) {
    test::Symbol symbol;
    symbol.width = encoded.width;
    symbol.version = (encoded.width - 17) / 4;
    for (const char* m = encoded.rows; *m != '\0'; ++m) {
        symbol.dark.push_back(*m == '1' ? 1 : 0);
    }
    return symbol;
}

// What the frame callback delivers for the symbol (second chance on); nothing when it delivers nothing.
std::optional<DecodedText> delivered(const test::Symbol& symbol) {
    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(0);
    test::RecordingDelivery delivery;
    CSampleGrabberCB callback(settings);
    callback.setDelivery(&delivery);
    callback.setSecondChance(true);
    test::Placement placement;
    placement.moduleSize = 5;
    std::vector<unsigned char> frame = test::toFrame(test::renderPicture(symbol, placement));
    callback.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
    if (delivery.sent.size() != 1) {
        return std::nullopt;
    }
    return delivery.sent.front().value;
}

TEST(EciSymbols, EachDesignatorNamesTheCharacterSetOfTheText) {
    for (const EncodedSymbol& encoded : kSegnoSymbols) {
        SCOPED_TRACE("ECI " + std::to_string(encoded.eci));
        const test::Symbol symbol = symbolOf(encoded);
        ASSERT_EQ(symbol.dark.size(), static_cast<std::size_t>(encoded.width * encoded.width));
        const std::optional<DecodedText> text = delivered(symbol);
        ASSERT_TRUE(text.has_value());
        ASSERT_FALSE(text->segments().empty());
        EXPECT_EQ(text->segments().back().eci, encoded.eci);
        EXPECT_EQ(text->payload(), std::string(encoded.bytes, encoded.byteCount)); // the symbol's own bytes
        EXPECT_EQ(TextConverter::toUtf8(*text), encoded.utf8);
    }
}

// The numbers segno has no name for (it writes code page 437 under 1), an unknown number, which keeps
// the guess made without a designator, and UTF-16's control characters, which become spaces as they do in
// the delivered bytes.
TEST(EciSymbols, CodePage437AsciiAndUnknownNumbers) {
    struct Case {
        int eci;
        std::string bytes;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {0, "\x82\x9C\xE1", "\u00E9\u00A3\u00DF"},
        {2, "\x80\xA4 \xB0", "\u00C7\u00F1 \u2591"},
        {170, "Hi~\xE9", "Hi~\uFFFD"},
        {27, "a\x80", "a\uFFFD"},
        {999, "caf\xC3\xA9", "caf\u00E9"},
        {899, "caf\xE9", "caf\u00E9"},
        {25, std::string("\0A\0\t\0b\x01\0", 8), "A b\u0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ECI " + std::to_string(c.eci));
        const auto symbol = test::encodeEciSegments({{c.eci, c.bytes}}, 2, 'M');
        ASSERT_TRUE(symbol.has_value());
        const std::optional<DecodedText> text = delivered(*symbol);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->payload(), c.bytes);
        EXPECT_EQ(TextConverter::toUtf8(*text), c.utf8);
    }
}

} // namespace
} // namespace kodeon
