#pragma once
// The run scans of the finder-pattern search: every row and every column of a binary image searched for
// dark-light-dark-light-dark runs in the proportion 1 : 1 : 3 : 1 : 1 (each run within 5/8 of a module of
// its share of the window's total, windows of 256 pixels or more rejected). A hit is the segment of the
// pattern's five runs on its line.
//
// On the image as bits (ColumnBits) the scans visit only the colour changes: where the processor runs
// AVX2 and a picture changes colour often, on the transposed bits (for the rows) with the ratio tests eight
// run pairs at a time; otherwise in place, 64 pixels at a time. Every way gives the same hits in the same
// order, which the pixel-by-pixel scan (scanPlain) also gives and which is taken for images holding bytes
// other than 0 and 1.
//
// Stateless; every function may run on any thread.

#include "locate/ColumnBits.h"
#include "locate/LineList.h"
#include "types/BinaryImage.h"

namespace kodeon {

class RunScan {
public:
    // The ratio test on five runs in window order (w[4] is the dark run that has just ended).
    static bool checkWindow(const int (&w)[5]);

    // Every horizontal hit (j - S, y)-(j - 1, y) of the bits, appended ordered by row, then by x.
    static void scanRows(LineList& rowSegments, const ColumnBits& bits);
    // Every vertical hit (x, j - S)-(x, j - 1) of the bits, appended ordered by column, then by y.
    static void scanColumns(LineList& columnSegments, const ColumnBits& bits);
    // The same scans pixel by pixel on the image (rows, or columns when columns is true): a byte equal to
    // the previous colour extends the run, any other byte is a change, and only 1 is dark.
    static void scanPlain(LineList& segments, const BinaryImage& image, bool columns);
};

} // namespace kodeon
