#pragma once
// Test helper: QR symbols from libqrencode and 640 x 480 pictures rendered from their module matrices.
//
// A Picture is grey, row-major and top-down (y = 0 is the top row). toFrame() turns it into the frame the
// camera delivers (BGR, bottom-up, 921,600 bytes); toBinaryImage() into the column-major binary image.

#include "types/Array2D.h"

#include <climits>
#include <optional>
#include <string_view>
#include <vector>

namespace kodeon::test {

enum class Mode { Numeric, Alphanumeric, Byte, Kanji };

struct Symbol {
    int version = 0;
    int width = 0;                   // modules per side
    std::vector<unsigned char> dark; // dark[y * width + x], 1 = dark module

    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};

// Encodes data as one segment of the given mode at exactly the given version and level ('L', 'M', 'Q',
// 'H'). Returns nothing when libqrencode refuses the data or needs a larger version. Kanji data is
// Shift JIS bytes.
std::optional<Symbol> encodeSymbol(std::string_view data, int version, char level, Mode mode);

// Any libqrencode input (several segments, ECI, ...) turned into a Symbol; the QRinput is consumed.
// Returns nothing when encoding fails.
std::optional<Symbol> encodeInput(void* qrinput);

// 8-bit segments, each after an ECI designator of its own number (none for -1), at exactly the given
// version and level. Returns nothing when libqrencode refuses them or needs a larger version.
struct EciSegment {
    int eci = -1;
    std::string_view bytes;
};
std::optional<Symbol> encodeEciSegments(const std::vector<EciSegment>& segments, int version, char level);

struct Placement {
    int moduleSize = 4;   // pixels per module
    int quarterTurns = 0; // clockwise quarter turns of the symbol (0..3)
    int left = INT_MIN;   // left edge of the rendered square; INT_MIN centres it in the picture
    int top = INT_MIN;    // top edge of the rendered square; INT_MIN centres it in the picture
    unsigned char darkGrey = 0;
    unsigned char lightGrey = 255; // also the background
};

struct Picture {
    static constexpr int width = kImageWidth;
    static constexpr int height = kImageHeight;
    std::vector<unsigned char> grey =
        std::vector<unsigned char>(static_cast<std::size_t>(width) * height, 255);

    unsigned char& at(int x, int y) { return grey[static_cast<std::size_t>(y) * width + x]; }
    unsigned char at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// Where cell (x, y) of an upright side x side square lands after quarterTurns clockwise quarter turns.
struct Cell {
    int x, y;
};
Cell turnInSquare(int side, int quarterTurns, int x, int y);

// Pixel rectangle [x0, x1) x [y0, y1) covered by module (mx, my) of the upright symbol once placed.
struct Rect {
    int x0, y0, x1, y1;
};
Rect moduleRect(const Symbol& symbol, const Placement& placement, int mx, int my);

// The rendered square's left/top after resolving the centring defaults.
int placedLeft(const Symbol& symbol, const Placement& placement);
int placedTop(const Symbol& symbol, const Placement& placement);

// Draws the symbol onto the picture (modules outside the picture are clipped).
void drawSymbol(Picture& picture, const Symbol& symbol, const Placement& placement);
Picture renderPicture(const Symbol& symbol, const Placement& placement);

// BGR, bottom-up (the first 1,920 bytes are the bottom row), grey copied to all three channels.
std::vector<unsigned char> toFrame(const Picture& picture);

// image[x][y] = 1 where grey < threshold.
ByteArray2D toBinaryImage(const Picture& picture, int threshold = 128);

// libqrencode's version-sized matrix with no image in between: cells[x][y] (column-major), 1 = dark,
// width x width, allocated with alloc2DBytes.
ByteArray2D toModuleGrid(const Symbol& symbol);

} // namespace kodeon::test
