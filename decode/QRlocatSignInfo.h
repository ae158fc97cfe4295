#pragma once
// The function-pattern layout of one QR Code version (1 to 15): the alignment pattern centres and the
// map of the modules that carry data.

#include "types/Array2D.h"
#include "types/Point.h"

#include <array>

namespace kodeon {

class QRlocatSignInfo {
public:
    static constexpr int kMaxLayoutVersion = 15;
    static constexpr int kMaxCoords = 7;
    static constexpr int kMaxPatterns = 13;

    // Row/column coordinates of the alignment pattern centres, versions 1 to 15 (index version - 1);
    // unused slots hold 0.
    struct Coords {
        int count;
        std::array<int, kMaxCoords> values;
    };
    static constexpr std::array<Coords, kMaxLayoutVersion> kAlignmentCoords = {{
        {0, {}},
        {2, {6, 18}},
        {2, {6, 22}},
        {2, {6, 26}},
        {2, {6, 30}},
        {2, {6, 34}},
        {3, {6, 22, 38}},
        {3, {6, 24, 42}},
        {3, {6, 26, 46}},
        {3, {6, 28, 50}},
        {3, {6, 30, 54}},
        {3, {6, 32, 58}},
        {3, {6, 34, 62}},
        {4, {6, 26, 46, 66}},
        {4, {6, 26, 48, 70}},
    }};

    // A version outside 1 to 15 gets an empty layout: len 0, no patterns, an empty map.
    explicit QRlocatSignInfo(int version);
    QRlocatSignInfo(const QRlocatSignInfo&) = delete;
    QRlocatSignInfo& operator=(const QRlocatSignInfo&) = delete;
    virtual ~QRlocatSignInfo() = default;

    // Fills patternCenters (patternCount entries) from the alignment coordinates.
    void getLocatSignPoint();
    // Builds the data-zone map and hands it over: map[x][y] = 1 for a data module, 0 for a module of a
    // function pattern, the format information or the version information; len x len.
    ByteArray2D getDataZoneInfo();
    // The map without the alignment patterns: everything 1, then finders with their separators and the
    // format strips, the timing patterns and the version information cleared.
    void initQRreadImage(int size);

    int getVersion() const { return version; }
    int getLen() const { return len; }
    int getPatternCount() const { return patternCount; }
    int getCoordCount() const { return coordCount; }
    const std::array<int, kMaxCoords>& getCoords() const { return coords; }
    const std::array<Point, kMaxPatterns>& getPatternCenters() const { return patternCenters; }

private:
    // Sets cells [x0, x1] x [y0, y1] of the map to 0, clipped to the map.
    void clearRect(int x0, int y0, int x1, int y1);

    int version = 0;
    int patternCount = 0;
    int coordCount = 0;
    std::array<int, kMaxCoords> coords{};
    int len = 0;
    std::array<Point, kMaxPatterns> patternCenters{};
    ByteArray2D zoneMap;
};

} // namespace kodeon
