#pragma once
// Fixtures for the alignment and grid tests: finder results computed from where a rendered symbol's
// finder patterns landed (the geometry a clean finder search reports), and small binary images.

#include "locate/FinderPattern.h"
#include "tests/support/SymbolRenderer.h"
#include "types/Array2D.h"

namespace kodeon::gridtest {

// The picture position of pixel (ux, uy) of the upright symbol square (0 .. width * moduleSize - 1).
Point placedPixel(const test::Symbol& symbol, const test::Placement& placement, int ux, int uy);

// The finder result of a clean search on the rendered symbol: centres in the middle of each pattern's
// bounding box, outer corners on its outermost pixels, ring corners halfway across the outer dark ring,
// all named in the symbol's upright frame (CONER_A = the symbol's corner, then clockwise).
FinderPattern idealFinder(const test::Symbol& symbol, const test::Placement& placement);

// The same result with every point moved by (dx, dy).
FinderPattern shifted(const FinderPattern& finder, int dx, int dy);

// The symbol used throughout: a short byte-mode text at level M, at exactly the given version.
test::Symbol testSymbol(int version);

// A symbol rendered into a binary image, with the finder result a clean search reports for it.
struct Rendered {
    test::Symbol symbol;
    test::Placement placement;
    ByteArray2D image;
    FinderPattern finder;
};
Rendered render(const test::Symbol& symbol, const test::Placement& placement);
Rendered render(int version, int moduleSize, int quarterTurns = 0);

// The picture rectangle of module (mx, my) contains p.
bool inModule(const Rendered& r, const Point& p, int mx, int my);

// A width x height image of one colour (1 = dark, 0 = light).
ByteArray2D uniformImage(unsigned char value, int width = kImageWidth, int height = kImageHeight);

// Sets the rectangle [x0, x1] x [y0, y1] (inclusive, clipped to the image) to value.
void fillRect(ByteArray2D& image, int x0, int y0, int x1, int y1, unsigned char value);

// An N x N grid with every cell set to value.
ByteArray2D filledGrid(int n, unsigned char value);

// True for the 108 cells inside the three finder patterns that the sampling leaves alone.
bool isFinderInterior(int n, int x, int y);

} // namespace kodeon::gridtest
