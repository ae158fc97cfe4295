/*
 * Checks the two byte formats that fuzz inputs use, one for a module grid and one for a whole
 * image. Real symbols are packed and unpacked and must come back cell for cell; for the grid
 * format the decoder must also read the text from the bytes. Small handmade inputs then fix what
 * the round trips cannot show: how sizes wrap, in which order bits fill cells, and what happens
 * when data is absent or reaches past the image.
 */
#include "decode/CodeProc.h"
#include "decode/DecodeStatus.h"
#include "decode/ModuleMatrix.h"
#include "fuzz/ImageInput.h"
#include "fuzz/MatrixInput.h"
#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using test::Mode;

std::string decodeMatrixInput(const std::vector<std::uint8_t>& bytes) {
    int len = 0;
    ByteArray2D grid = fuzz::matrixFromBytes(bytes.data(), bytes.size(), len);
    // matrixFromBytes has to run in a statement of its own, since it sets len, which is used here
    // twice. After release() the grid no longer holds the array, so it must not be read again.
    ModuleMatrix matrix(grid.release(), len, len);
    matrix.setType(ModuleMatrix::kQRCode);
    DecodeStatus status;
    const DecodedText text = CodeProc(&status, &matrix).produceData();
    return text.empty() ? std::string("<none>") : text.bytes();
}

// Adds up the cell values, which equals the number of dark pixels as long as cells are 0 or 1.
// Images are indexed column first.
int darkPixels(const ByteArray2D& image) {
    int dark = 0;
    for (int x = 0; x < kImageWidth; ++x) {
        for (int y = 0; y < kImageHeight; ++y) {
            dark += image[x][y];
        }
    }
    return dark;
}

TEST(MatrixInput, SymbolRoundTripsAndDecodes) {
    struct Case {
        const char* data;
        int version;
        char level;
        Mode mode;
    };
    for (const Case& c : {Case{"12345", 1, 'H', Mode::Numeric}, Case{"KODEON 7", 4, 'Q', Mode::Alphanumeric},
                          Case{"https://kodeon.test/nine", 9, 'L', Mode::Byte}}) {
        SCOPED_TRACE(c.data);
        const auto symbol = test::encodeSymbol(c.data, c.version, c.level, c.mode);
        ASSERT_TRUE(symbol);
        const ByteArray2D grid = test::toModuleGrid(*symbol);
        const std::vector<std::uint8_t> bytes = fuzz::bytesFromMatrix(grid.get(), symbol->width);
        // One size byte, then one bit per cell rounded up to whole bytes: 21 modules give 441
        // cells, 56 bytes, 57 in all.
        EXPECT_EQ(bytes.size(), 1 + (static_cast<std::size_t>(symbol->width) * symbol->width + 7) / 8);

        int len = 0;
        const ByteArray2D back = fuzz::matrixFromBytes(bytes.data(), bytes.size(), len);
        ASSERT_EQ(len, symbol->width);
        for (int x = 0; x < len; ++x) {
            for (int y = 0; y < len; ++y) {
                ASSERT_EQ(back[x][y], grid[x][y]) << x << "," << y;
            }
        }
        EXPECT_EQ(decodeMatrixInput(bytes), c.data);
    }
}

TEST(MatrixInput, FirstByteChoosesSizeAndMissingCellsAreLight) {
    EXPECT_EQ(fuzz::matrixSizeOf(0), 21);
    EXPECT_EQ(fuzz::matrixSizeOf(8), 53);
    EXPECT_EQ(fuzz::matrixSizeOf(9), 21);
    EXPECT_EQ(fuzz::matrixSizeOf(255), 21 + 4 * (255 % 9));

    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int len = -1;
    EXPECT_FALSE(fuzz::matrixFromBytes(nullptr, 0, len));
    EXPECT_EQ(len, 0);

    // One cell byte: the first eight cells of column 0 from its bits, everything else light.
    const std::uint8_t bytes[] = {8, 0xA5};
    const ByteArray2D grid = fuzz::matrixFromBytes(bytes, sizeof bytes, len);
    ASSERT_EQ(len, 53);
    for (int x = 0; x < len; ++x) {
        for (int y = 0; y < len; ++y) {
            // Bits are taken from the lowest up: 0xA5 has bits 0, 2, 5 and 7 set, so those rows of
            // column 0 are dark.
            const int expected = x == 0 && y < 8 ? (0xA5 >> y) & 1 : 0;
            ASSERT_EQ(grid[x][y], expected) << x << "," << y;
        }
    }
}

TEST(ImageInput, HeaderLayout) {
    struct Case {
        std::vector<std::uint8_t> header;
        int scale, columns, left, top;
    };
    // The scale byte wraps after 8, so 11 gives 4 just as 3 does. Position bytes count 256ths of
    // the image: 128 gives 320 and 240, and 255 gives 637 and 478, rounded down. From column 637
    // only three pixels remain, which one cell of scale 8 already covers, so 200 columns shrink to
    // 1.
    const Case cases[] = {
        {{}, 1, 640, 0, 0},           // no header: scale 1 over the whole width
        {{3, 0, 0, 0}, 4, 160, 0, 0}, // columns 0: as many as cover the width
        {{11, 25, 128, 128}, 4, 25, 320, 240},
        {{7, 200, 255, 255}, 8, 1, 637, 478}, // clipped to the one column left of the right edge
        {{1, 255, 0, 0}, 2, 255, 0, 0},
    };
    for (const Case& c : cases) {
        const fuzz::ImageLayout layout = fuzz::imageLayoutOf(c.header.data(), c.header.size());
        EXPECT_EQ(layout.scale, c.scale);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.top, c.top);
    }
}

TEST(ImageInput, RenderedSymbolRoundTrips) {
    const auto symbol = test::encodeSymbol("ROUND TRIP", 2, 'M', Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    // The 2 stands for scale 3 and must agree with the moduleSize set below, or the cells would
    // not line up with the modules.
    const std::uint8_t header[fuzz::kImageHeaderSize] = {2, static_cast<std::uint8_t>(symbol->width), 100,
                                                         70};
    const fuzz::ImageLayout layout = fuzz::imageLayoutOf(header, fuzz::kImageHeaderSize);
    test::Placement placement;
    placement.moduleSize = 3;
    placement.quarterTurns = 1;
    placement.left = layout.left;
    placement.top = layout.top;
    const ByteArray2D image = test::toBinaryImage(test::renderPicture(*symbol, placement));

    const std::vector<std::uint8_t> bytes = fuzz::bytesFromImage(image, header, symbol->width);
    const ByteArray2D back = fuzz::imageFromBytes(bytes.data(), bytes.size());
    for (int x = 0; x < kImageWidth; ++x) {
        for (int y = 0; y < kImageHeight; ++y) {
            ASSERT_EQ(back[x][y], image[x][y]) << x << "," << y;
        }
    }
    // Two blank images would also compare equal, so the symbol must really be there.
    EXPECT_GT(darkPixels(back), 0);
}

TEST(ImageInput, CellsAtTheEdgesAreClippedToTheImage) {
    // Scale 8 from the last column and row: cells reach past the right and bottom edges, and the rows
    // below the image are ignored.
    std::vector<std::uint8_t> bytes = {7, 0, 255, 255};
    // With a single column each bit is a row of its own: the 64 bytes make 512 cells, of which
    // only the first touches the image.
    bytes.resize(4 + 64, 0xFF);
    const ByteArray2D image = fuzz::imageFromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(darkPixels(image), 3 * 2); // columns 637..639, rows 478..479
    EXPECT_EQ(image[639][479], 1);
    EXPECT_EQ(image[636][479], 0);

    // A full-width bitmap at scale 1: bit k is pixel (k % 640, k / 640).
    const std::vector<std::uint8_t> line = {0, 0, 0, 0, 0x01, 0x80};
    // The second data byte has only bit 7 set, which is k = 8 + 7 = 15 and so pixel (15, 0).
    const ByteArray2D dots = fuzz::imageFromBytes(line.data(), line.size());
    EXPECT_EQ(darkPixels(dots), 2);
    EXPECT_EQ(dots[0][0], 1);
    EXPECT_EQ(dots[15][0], 1);
}

} // namespace
} // namespace kodeon
