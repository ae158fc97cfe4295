/*
 * Builds the expected finder geometry, rendered symbols and small pixel arrays that the grid tests
 * compare against. Finder points are computed in the upright symbol and then mapped through
 * placedPixel, so they follow the same placement that the picture is drawn with and no finder
 * search is run. render ties the two together by passing one symbol and one placement to both the
 * renderer and idealFinder. Images and grids are indexed [x][y], column first. The functions share
 * no state, so call order does not matter.
 */
#include "tests/locate/GridFixtures.h"

#include <algorithm>
#include <stdexcept>

namespace kodeon::gridtest {

using test::Placement;
using test::Symbol;

Point placedPixel(const Symbol& symbol, const Placement& placement, int ux, int uy) {
    // The turn happens inside the symbol's own pixel square, before the offset is added; turning
    // after the move would swing the symbol around the wrong point.
    const test::Cell turned =
        test::turnInSquare(symbol.width * placement.moduleSize, placement.quarterTurns, ux, uy);
    return Point(test::placedLeft(symbol, placement) + turned.x,
                 test::placedTop(symbol, placement) + turned.y);
}

namespace {

// One pattern whose 7 x 7 modules start at upright module (mx, my); upright[k] is the upright pixel
// offset (0 or 1 for the near or far side) of the pattern's corner k, in CONER order.
void idealPattern(const Symbol& symbol, const Placement& placement, int mx, int my,
                  const int (&upright)[4][2], Point& center, Point (&outer)[4], Point (&ring)[4]) {
    const int s = placement.moduleSize;
    const int ox = mx * s;
    const int oy = my * s;
    const int far = 7 * s - 1;
    // Image-space bounding box of the pattern.
    const Point a = placedPixel(symbol, placement, ox, oy);
    // Quarter turns keep opposite corners opposite, so these two pixels are enough for the box;
    // min and max below undo whichever swap the turn caused.
    const Point b = placedPixel(symbol, placement, ox + far, oy + far);
    const int minX = std::min(a.x, b.x);
    const int maxX = std::max(a.x, b.x);
    const int minY = std::min(a.y, b.y);
    const int maxY = std::max(a.y, b.y);
    center = Point((minX + maxX) / 2, (minY + maxY) / 2);
    // Ring corners: halfway between the outer edge and the last dark pixel of the outer ring, computed in
    // image space as the finder does (the far side truncates toward the pattern's centre).
    const int nearX = (minX + minX + s - 1) / 2;
    // With 5-pixel modules and a box from 100 to 134, the ring runs from 102 to 132. With 2-pixel
    // modules and a box from 100 to 113, it runs from 100 to 112, the far side rounding inward.
    const int farX = (maxX + maxX - s + 1) / 2;
    const int nearY = (minY + minY + s - 1) / 2;
    const int farY = (maxY + maxY - s + 1) / 2;
    for (int k = 0; k < 4; ++k) {
        const Point p = placedPixel(symbol, placement, ox + upright[k][0] * far, oy + upright[k][1] * far);
        outer[k] = p;
        // Each corner lies exactly on the box's edges, so comparing with the minimum tells which
        // side it landed on after the turn.
        ring[k] = Point(p.x == minX ? nearX : farX, p.y == minY ? nearY : farY);
    }
}

} // namespace

FinderPattern idealFinder(const Symbol& symbol, const Placement& placement) {
    // Upright corner offsets in CONER order: A is the symbol's corner, then clockwise.
    constexpr int kUL[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    constexpr int kUR[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    constexpr int kDL[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const int w = symbol.width;
    Point centers[3];
    Point ul[4], ur[4], dl[4], ulLoc[4], urLoc[4], dlLoc[4];
    idealPattern(symbol, placement, 0, 0, kUL, centers[0], ul, ulLoc);
    // A width of 25 starts this pattern at module 18, so its seven modules end on the last one,
    // 24.
    idealPattern(symbol, placement, w - 7, 0, kUR, centers[1], ur, urLoc);
    idealPattern(symbol, placement, 0, w - 7, kDL, centers[2], dl, dlLoc);
    return FinderPattern(centers, ul, ur, dl, ulLoc, urLoc, dlLoc);
}

FinderPattern shifted(const FinderPattern& finder, int dx, int dy) {
    const auto move = [dx, dy](const Point(&in)[4], Point(&out)[4]) {
        for (int k = 0; k < 4; ++k) {
            out[k] = Point(in[k].x + dx, in[k].y + dy);
        }
    };
    Point centers[3];
    for (int k = 0; k < 3; ++k) {
        centers[k] = Point(finder.getCenters()[k].x + dx, finder.getCenters()[k].y + dy);
    }
    Point ul[4], ur[4], dl[4], ulLoc[4], urLoc[4], dlLoc[4];
    move(finder.getULConers(), ul);
    move(finder.getURConers(), ur);
    move(finder.getDLConers(), dl);
    move(finder.getULLocConers(), ulLoc);
    move(finder.getURLocConers(), urLoc);
    move(finder.getDLLocConers(), dlLoc);
    return FinderPattern(centers, ul, ur, dl, ulLoc, urLoc, dlLoc);
}

test::Symbol testSymbol(int version) {
    auto symbol = test::encodeSymbol("Kodeon", version, 'M', test::Mode::Byte);
    if (!symbol) {
        // Throwing stops the calling test here, before an empty result is dereferenced.
        throw std::runtime_error("the encoder refused the test symbol");
    }
    return *symbol;
}

Rendered render(const Symbol& symbol, const Placement& placement) {
    return Rendered{symbol, placement, test::toBinaryImage(test::renderPicture(symbol, placement)),
                    idealFinder(symbol, placement)};
}

Rendered render(int version, int moduleSize, int quarterTurns) {
    Placement placement;
    placement.moduleSize = moduleSize;
    placement.quarterTurns = quarterTurns;
    return render(testSymbol(version), placement);
}

bool inModule(const Rendered& r, const Point& p, int mx, int my) {
    const test::Rect rect = test::moduleRect(r.symbol, r.placement, mx, my);
    // The upper bounds are exclusive: with x0 = 100 and x1 = 105, pixel 104 is inside and 105
    // belongs to the next module.
    return p.x >= rect.x0 && p.x < rect.x1 && p.y >= rect.y0 && p.y < rect.y1;
}

ByteArray2D uniformImage(unsigned char value, int width, int height) {
    ByteArray2D image(width, height);
    for (int x = 0; x < width; ++x) {
        std::fill(image[x], image[x] + height, value);
    }
    return image;
}

void fillRect(ByteArray2D& image, int x0, int y0, int x1, int y1, unsigned char value) {
    // Clipping both ends keeps the writes inside the array; a rectangle wholly outside, or with x1
    // < x0, writes nothing.
    for (int x = std::max(x0, 0); x <= std::min(x1, image.columns() - 1); ++x) {
        for (int y = std::max(y0, 0); y <= std::min(y1, image.rows() - 1); ++y) {
            image[x][y] = value;
        }
    }
}

ByteArray2D filledGrid(int n, unsigned char value) {
    return uniformImage(value, n, n);
}

bool isFinderInterior(int n, int x, int y) {
    const bool left = x < 6;
    // For n = 25 this starts at column 19. Column 18, like column 6 on the left, belongs to a
    // pattern but is still sampled, so each block is 6 x 6 rather than 7 x 7.
    const bool right = x >= n - 6;
    const bool top = y < 6;
    const bool bottom = y >= n - 6;
    return (left && top) || (right && top) || (left && bottom);
}

} // namespace kodeon::gridtest
