/*
 * Computes which modules of a QR symbol carry data. The constructor loads the side length and
 * alignment coordinates for a version, and getDataZoneInfo then drives the rest: it lists the
 * pattern centres, resets the map to all data, clears the fixed areas and finally clears a 5 x 5
 * square around each centre. The map member is moved out to the caller, so a repeated call
 * allocates a new one.
 */
#include "decode/QRlocatSignInfo.h"

#include <cstring>

namespace kodeon {

QRlocatSignInfo::QRlocatSignInfo(int version_) {
    if (version_ < 1 || version_ > kMaxLayoutVersion) {
        zoneMap = ByteArray2D(0, 0);
        return;
    }
    version = version_;
    const Coords& c = kAlignmentCoords[static_cast<std::size_t>(version - 1)];
    coordCount = c.count;
    coords = c.values;
    // Of the coordinate grid's crossings, three fall on the finders: 3 coordinates (version 7)
    // give 9 - 3 = 6 patterns.
    patternCount = coordCount == 0 ? 0 : coordCount * coordCount - 3;
    len = 4 * version + 17;
    zoneMap = ByteArray2D(len, len);
}

void QRlocatSignInfo::getLocatSignPoint() {
    const auto& c = coords;
    int k = 0;
    const auto add = [&](int cx, int cy) { patternCenters[static_cast<std::size_t>(k++)] = Point(cx, cy); };
    if (coordCount == 2) {
        add(c[1], c[1]);
    } else if (coordCount == 3) {
        add(c[0], c[1]);
        add(c[1], c[0]);
        add(c[1], c[1]);
        add(c[1], c[2]);
        add(c[2], c[1]);
        add(c[2], c[2]);
    } else if (coordCount == 4) {
        add(c[0], c[1]);
        add(c[1], c[0]);
        add(c[1], c[1]);
        add(c[1], c[2]);
        add(c[2], c[1]);
        add(c[2], c[2]);
        add(c[2], c[3]);
        add(c[3], c[2]);
        add(c[3], c[3]);
        add(c[0], c[2]);
        add(c[2], c[0]);
        add(c[1], c[3]);
        add(c[3], c[1]);
    } else if (coordCount >= 5) {
        const int last = coordCount - 1;
        for (int row = 0; row < coordCount; ++row) {
            for (int col = 0; col < coordCount; ++col) {
                const bool finderCorner =
                    (row == 0 && col == 0) || (row == 0 && col == last) || (row == last && col == 0);
                if (!finderCorner) {
                    add(c[col], c[row]);
                }
            }
        }
    }
    patternCount = k;
}

void QRlocatSignInfo::clearRect(int x0, int y0, int x1, int y1) {
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    // With len 0 the upper bounds become -1, so neither loop runs.
    x1 = x1 > len - 1 ? len - 1 : x1;
    y1 = y1 > len - 1 ? len - 1 : y1;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            zoneMap[x][y] = 0;
        }
    }
}

void QRlocatSignInfo::initQRreadImage(int size) {
    if (size != len || len == 0) {
        return; // the map is made for this version's size only
    }
    // One memset covers all rows, which relies on the map being one contiguous block of
    // single-byte cells.
    std::memset(zoneMap[0], 1, static_cast<std::size_t>(len) * static_cast<std::size_t>(len));
    clearRect(0, len - 8, 8, len - 1); // bottom-left finder, separator, format column, dark module
    clearRect(0, 0, 8, 8);             // top-left finder, separator, both format strips
    clearRect(len - 8, 0, len - 1, 8); // top-right finder, separator, format row
    // The ends stop short of the finder areas; version 1 (len 21) clears x = 8 to 12.
    clearRect(8, 6, len - 9, 6);       // horizontal timing pattern
    clearRect(6, 8, 6, len - 9);       // vertical timing pattern
    if (version >= 7) {
        // Version 7 has len 45, so this clears x 0 to 5, y 34 to 36: 18 modules.
        clearRect(0, len - 11, 5, len - 9); // version information, bottom left
        clearRect(len - 11, 0, len - 9, 5); // version information, top right
    }
}

ByteArray2D QRlocatSignInfo::getDataZoneInfo() {
    getLocatSignPoint();
    if (!zoneMap) {
        zoneMap = ByteArray2D(len, len); // a map handed out before: make a fresh one
    }
    // Must run before the loop below, because it sets every cell back to 1.
    initQRreadImage(len);
    for (int k = 0; k < patternCount; ++k) {
        const Point& centre = patternCenters[static_cast<std::size_t>(k)];
        clearRect(centre.x - 2, centre.y - 2, centre.x + 2, centre.y + 2);
    }
    return std::move(zoneMap);
}

} // namespace kodeon
