/*
 * Checks that the driver still reads a symbol after its picture has been packed into fuzz input
 * bytes and unpacked again. Each case is encoded, drawn where its own header says, reduced to
 * bytes, expanded to an image and decoded. The header is built first because both the drawing and
 * the packing depend on it.
 */
#include "fuzz/ImageInput.h"
#include "scan/BarcodeEng.h"
#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace kodeon {
namespace {

using test::Mode;

// A rendered symbol as the driver target's input (the seed generator's layout), decoded by the driver.
std::string decodeThroughInput(const test::Symbol& symbol, int scale, int quarterTurns, std::uint8_t left,
                               std::uint8_t top) {
    // The first byte holds the scale less one, so scale 4 is written as 3. The width serves as the
    // column count even after a quarter turn, since a symbol is square.
    const std::uint8_t header[fuzz::kImageHeaderSize] = {static_cast<std::uint8_t>(scale - 1),
                                                         static_cast<std::uint8_t>(symbol.width), left, top};
    const fuzz::ImageLayout layout = fuzz::imageLayoutOf(header, fuzz::kImageHeaderSize);
    test::Placement placement;
    placement.moduleSize = scale;
    placement.quarterTurns = quarterTurns;
    // The position comes from the parsed layout because the header bytes are steps, not pixels: 90
    // and 40 become 225 and 75.
    placement.left = layout.left;
    placement.top = layout.top;
    const ByteArray2D rendered = test::toBinaryImage(test::renderPicture(symbol, placement));
    const auto bytes = fuzz::bytesFromImage(rendered, header, symbol.width);

    BarcodeEng driver;
    const DecodedText text =
        driver.produceData(fuzz::imageFromBytes(bytes.data(), bytes.size()), kImageWidth, kImageHeight);
    return text.empty() ? std::string("<none>") : text.bytes();
}

TEST(DriverInput, RenderedSymbolsDecodeThroughTheInputLayout) {
    struct Case {
        const char* data;
        int version;
        char level;
        Mode mode;
        int scale;
        int quarterTurns;
    };
    const Case cases[] = {
        {"01234567", 1, 'L', Mode::Numeric, 4, 0},
        {"HELLO", 1, 'H', Mode::Alphanumeric, 6, 1},
        {"https://kodeon.test/a", 2, 'M', Mode::Byte, 3, 2},
        {"line one\nline two", 4, 'H', Mode::Byte, 3, 3},
        {"version seven carries version information", 7, 'Q', Mode::Byte, 4, 0},
        {"the largest symbol the decoder takes: fifty-three modules a side", 9, 'M', Mode::Byte, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto symbol = test::encodeSymbol(c.data, c.version, c.level, c.mode);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(decodeThroughInput(*symbol, c.scale, c.quarterTurns, 90, 40), c.data);
    }
}

} // namespace
} // namespace kodeon
