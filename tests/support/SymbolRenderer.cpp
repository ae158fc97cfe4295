#include "tests/support/SymbolRenderer.h"

#include "tests/support/QrencodeSymbol.h"

#include <algorithm>
#include <cstring>
#include <qrencode.h>

namespace kodeon::test {

namespace {

} // namespace

std::optional<Symbol> encodeInput(void* qrinput) {
    auto* input = static_cast<QRinput*>(qrinput);
    if (input == nullptr) {
        return std::nullopt;
    }
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    if (code == nullptr) {
        return std::nullopt;
    }
    Symbol symbol = symbolOf(*code);
    QRcode_free(code);
    return symbol;
}

std::optional<Symbol> encodeSymbol(std::string_view data, int version, char level, Mode mode) {
    QRinput* input = QRinput_new2(version, qrencodeLevel(level));
    if (input == nullptr) {
        return std::nullopt;
    }
    if (QRinput_append(input, qrencodeMode(mode), static_cast<int>(data.size()),
                       reinterpret_cast<const unsigned char*>(data.data())) != 0) {
        QRinput_free(input);
        return std::nullopt;
    }
    auto symbol = encodeInput(input);
    if (symbol && symbol->version != version) {
        return std::nullopt; // libqrencode grew the version to fit the data
    }
    return symbol;
}

std::optional<Symbol> encodeEciSegments(const std::vector<EciSegment>& segments, int version, char level) {
    QRinput* input = QRinput_new2(version, qrencodeLevel(level));
    if (input == nullptr) {
        return std::nullopt;
    }
    for (const EciSegment& segment : segments) {
        if ((segment.eci >= 0 && QRinput_appendECIheader(input, static_cast<unsigned>(segment.eci)) != 0) ||
            QRinput_append(input, QR_MODE_8, static_cast<int>(segment.bytes.size()),
                           reinterpret_cast<const unsigned char*>(segment.bytes.data())) != 0) {
            QRinput_free(input);
            return std::nullopt;
        }
    }
    auto symbol = encodeInput(input);
    if (symbol && symbol->version != version) {
        return std::nullopt;
    }
    return symbol;
}

int placedLeft(const Symbol& symbol, const Placement& placement) {
    return placement.left != INT_MIN ? placement.left
                                     : (Picture::width - symbol.width * placement.moduleSize) / 2;
}

int placedTop(const Symbol& symbol, const Placement& placement) {
    return placement.top != INT_MIN ? placement.top
                                    : (Picture::height - symbol.width * placement.moduleSize) / 2;
}

Cell turnInSquare(int side, int quarterTurns, int x, int y) {
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1: // clockwise: the upright top row becomes the right column
        return {side - 1 - y, x};
    case 2:
        return {side - 1 - x, side - 1 - y};
    case 3:
        return {y, side - 1 - x};
    default:
        return {x, y};
    }
}

Rect moduleRect(const Symbol& symbol, const Placement& placement, int mx, int my) {
    const Cell turned = turnInSquare(symbol.width, placement.quarterTurns, mx, my);
    const int s = placement.moduleSize;
    const int x0 = placedLeft(symbol, placement) + turned.x * s;
    const int y0 = placedTop(symbol, placement) + turned.y * s;
    return {x0, y0, x0 + s, y0 + s};
}

void drawSymbol(Picture& picture, const Symbol& symbol, const Placement& placement) {
    for (int my = 0; my < symbol.width; ++my) {
        for (int mx = 0; mx < symbol.width; ++mx) {
            const Rect r = moduleRect(symbol, placement, mx, my);
            const unsigned char grey = symbol.isDark(mx, my) ? placement.darkGrey : placement.lightGrey;
            for (int y = std::max(r.y0, 0); y < std::min(r.y1, Picture::height); ++y) {
                for (int x = std::max(r.x0, 0); x < std::min(r.x1, Picture::width); ++x) {
                    picture.at(x, y) = grey;
                }
            }
        }
    }
}

Picture renderPicture(const Symbol& symbol, const Placement& placement) {
    Picture picture;
    std::fill(picture.grey.begin(), picture.grey.end(), placement.lightGrey);
    drawSymbol(picture, symbol, placement);
    return picture;
}

std::vector<unsigned char> toFrame(const Picture& picture) {
    std::vector<unsigned char> frame(static_cast<std::size_t>(Picture::width) * Picture::height * 3);
    for (int r = 0; r < Picture::height; ++r) {
        const int y = Picture::height - 1 - r;
        for (int x = 0; x < Picture::width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(r) * Picture::width + x) * 3;
            frame[at] = frame[at + 1] = frame[at + 2] = picture.at(x, y);
        }
    }
    return frame;
}

ByteArray2D toBinaryImage(const Picture& picture, int threshold) {
    ByteArray2D image(Picture::width, Picture::height);
    for (int x = 0; x < Picture::width; ++x) {
        for (int y = 0; y < Picture::height; ++y) {
            image[x][y] = picture.at(x, y) < threshold ? 1 : 0;
        }
    }
    return image;
}

ByteArray2D toModuleGrid(const Symbol& symbol) {
    ByteArray2D grid(symbol.width, symbol.width);
    for (int x = 0; x < symbol.width; ++x) {
        for (int y = 0; y < symbol.width; ++y) {
            grid[x][y] = symbol.isDark(x, y) ? 1 : 0;
        }
    }
    return grid;
}

} // namespace kodeon::test
