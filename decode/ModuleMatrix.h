#pragma once
// One sampled symbol: width x height bytes indexed cells[x][y] (x the column from the symbol's left
// edge, y the row from its top edge); module (0, 0) is the outer corner of the top-left finder pattern.
// 1 = dark module, 0 = light module. The matrix owns its grid and frees it with free2D.

#include "types/Array2D.h"

namespace kodeon {

class ModuleMatrix {
public:
    // The symbology code of QR Code, the only one decoded.
    static constexpr int kQRCode = 1;

    // Takes ownership of grid, an array made by alloc2DBytes(width, height).
    ModuleMatrix(unsigned char** grid, int width, int height);
    ModuleMatrix(const ModuleMatrix&) = delete;
    ModuleMatrix& operator=(const ModuleMatrix&) = delete;

    void setType(int symbology) { type = symbology; }

    unsigned char** getCells() const { return cells.get(); }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getType() const { return type; }

private:
    int type = 0;
    ByteArray2D cells;
    int width;
    int height;
};

} // namespace kodeon
