#pragma once
// The function-pattern layout of one QR Code version (1 to 40): the alignment pattern centres and the
// map of the modules that carry data.

#include "decode/QRmodelInfo.h"
#include "types/Array2D.h"
#include "types/Point.h"

#include <array>

namespace kodeon {

class QRlocatSignInfo {
public:
    static constexpr int kMaxLayoutVersion = 40;
    static constexpr int kMaxCoords = 7;
    static constexpr int kMaxPatterns = kMaxCoords * kMaxCoords - 3;

    // Row/column coordinates of the alignment pattern centres, versions 1 to 40 (index version - 1);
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
        {4, {6, 26, 50, 74}},
        {4, {6, 30, 54, 78}},
        {4, {6, 30, 56, 82}},
        {4, {6, 30, 58, 86}},
        {4, {6, 34, 62, 90}},
        {5, {6, 28, 50, 72, 94}},
        {5, {6, 26, 50, 74, 98}},
        {5, {6, 30, 54, 78, 102}},
        {5, {6, 28, 54, 80, 106}},
        {5, {6, 32, 58, 84, 110}},
        {5, {6, 30, 58, 86, 114}},
        {5, {6, 34, 62, 90, 118}},
        {6, {6, 26, 50, 74, 98, 122}},
        {6, {6, 30, 54, 78, 102, 126}},
        {6, {6, 26, 52, 78, 104, 130}},
        {6, {6, 30, 56, 82, 108, 134}},
        {6, {6, 34, 60, 86, 112, 138}},
        {6, {6, 30, 58, 86, 114, 142}},
        {6, {6, 34, 62, 90, 118, 146}},
        {7, {6, 30, 54, 78, 102, 126, 150}},
        {7, {6, 24, 50, 76, 102, 128, 154}},
        {7, {6, 28, 54, 80, 106, 132, 158}},
        {7, {6, 32, 58, 84, 110, 136, 162}},
        {7, {6, 26, 54, 82, 110, 138, 166}},
        {7, {6, 30, 58, 86, 114, 142, 170}},
    }};

    // A version outside 1 to 40 gets an empty layout: len 0, no patterns, an empty map.
    explicit QRlocatSignInfo(int version);
    QRlocatSignInfo(const QRlocatSignInfo&) = delete;
    QRlocatSignInfo& operator=(const QRlocatSignInfo&) = delete;
    virtual ~QRlocatSignInfo() = default;

    // Fills patternCenters (patternCount entries) from the alignment coordinates. Up to four coordinates
    // the order is the one the engine's sampling grid walks; with five and more (versions 21 and up) the
    // patterns follow row by row, top to bottom, each row left to right.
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

namespace detail {
// The data modules of a version counted from its function patterns: finders with separators (3 x 64),
// format information with the dark module (31), timing patterns, alignment patterns (25 modules each,
// 5 of them shared with a timing pattern for those on row or column 6), version information (2 x 18).
constexpr int dataModulesOf(int version) {
    const int len = 4 * version + 17;
    const int k = QRlocatSignInfo::kAlignmentCoords[static_cast<std::size_t>(version - 1)].count;
    const int alignment = k == 0 ? 0 : 25 * (k * k - 3) - 10 * (k - 2);
    return len * len - 192 - 31 - 2 * (len - 16) - alignment - (version >= 7 ? 36 : 0);
}
constexpr bool layoutMatchesCodewords() {
    for (int v = 1; v <= QRlocatSignInfo::kMaxLayoutVersion; ++v) {
        if (dataModulesOf(v) != 8 * totalCodewordsOf(v) + kRemainderBits[static_cast<std::size_t>(v - 1)]) {
            return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::layoutMatchesCodewords(), "the layout's data modules must hold the version's codewords");

} // namespace kodeon
