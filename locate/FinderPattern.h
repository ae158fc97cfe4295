#pragma once
// Location of the three position-detection patterns of a QR symbol in a binary image.
//
// findPattern scans every row and every column for dark-light-dark-light-dark runs in the proportion
// 1 : 1 : 3 : 1 : 1, groups the hits on consecutive scan lines into patterns, keeps the crossings of the
// groups' middle hits as centres (exactly three are required), names them UL, UR, DL in the symbol's own
// upright frame, and computes four outer corners and four ring corners for each pattern.
//
// The result: count (3, or 0 for the empty result whose points are all null), centres indexed 0 = UL,
// 1 = UR, 2 = DL, and corner arrays indexed CONER_A .. CONER_D: CONER_A is the pattern's corner that is
// also a corner of the whole symbol, CONER_B, CONER_C, CONER_D follow it clockwise as seen in the image
// (y downward), CONER_C being the inner corner facing the symbol's centre. The ring corners lie on the
// middle line of the outer dark ring, at about the centres of the pattern's corner modules.

#include "locate/Line.h"
#include "locate/LineList.h"
#include "types/BinaryImage.h"
#include "types/Point.h"

namespace kodeon {

enum ConerIndex : int { CONER_A = 0, CONER_B = 1, CONER_C = 2, CONER_D = 3 };

class FinderPattern {
public:
    using enum ConerIndex;
    using Centers = Point[3];
    using Coners = Point[4];

    // Index of each pattern in getCenters().
    static constexpr int UL = 0;
    static constexpr int UR = 1;
    static constexpr int DL = 2;

    // The empty result: count 0, every point null.
    FinderPattern() = default;
    // A full result (count 3) from its centres (UL, UR, DL) and the six corner arrays.
    FinderPattern(const Centers& centers, const Coners& ulConers, const Coners& urConers,
                  const Coners& dlConers, const Coners& ulLocConers, const Coners& urLocConers,
                  const Coners& dlLocConers);
    FinderPattern(const FinderPattern&) = default;
    FinderPattern& operator=(const FinderPattern&) = default;
    virtual ~FinderPattern() = default;

    int getCount() const { return count_; }
    const Centers& getCenters() const { return centers_; }
    const Coners& getULConers() const { return ulConers_; }
    const Coners& getURConers() const { return urConers_; }
    const Coners& getDLConers() const { return dlConers_; }
    const Coners& getULLocConers() const { return ulLocConers_; }
    const Coners& getURLocConers() const { return urLocConers_; }
    const Coners& getDLLocConers() const { return dlLocConers_; }

    // The whole search on image[x][y] (width columns, height rows, 1 = dark, 0 = light). Returns the
    // empty result unless exactly three patterns are found and all their corners can be computed.
    static FinderPattern findPattern(const BinaryImage& image);

    // ---- Stages of findPattern, public so that each can be exercised on its own. ----

    // Row scan: appends every horizontal hit (j - S, y)-(j - 1, y), ordered by row, then by x.
    static void scanAllPatternLineXX(LineList& rowSegments, const BinaryImage& image);
    // Column scan: appends every vertical hit (x, j - S)-(x, j - 1), ordered by column, then by y.
    static void scanAllPatternLineYY(LineList& columnSegments, const BinaryImage& image);
    // The 1 : 1 : 3 : 1 : 1 test on a ring of five run counters; current is the ring index of the dark run
    // that has just ended.
    static bool checkRunRatio(const int runs[5], int current);

    // Groups one hit list: appends each accepted group's middle hit to centres and its first and last hit
    // to ends, and removes the group's members from segments.
    static void findPatternLine(LineList& centres, LineList& ends, LineList& segments);
    // findPatternLine on a list whose entries are all different (strictly ordered, as the scans make them):
    // the same result in one pass however many groups are accepted.
    static void findPatternLineLinked(LineList& centres, LineList& ends, LineList& segments);
    // True when candidate lies more than one scan line away from last (or crosses it).
    static bool isGroupBreak(const Line& last, const Line& candidate);

    static constexpr int kMaxCrossings = 50;
    // Up to this many pairs of centres the crossings are looked for pair by pair.
    static constexpr std::int64_t kPlainCrossPairs = 4096;
    // Crossings of the row-group centres with the column-group centres. count counts every crossing;
    // only the first kMaxCrossings are stored.
    static void findLineCross(Point (&crossings)[kMaxCrossings], int& count, const LineList& rowCentres,
                              const LineList& columnCentres);
    // Names three crossings: ordered[0] = UL (opposite the longest side), ordered[1] = UR, ordered[2] = DL.
    static void sortPatternPoint(Point (&ordered)[3], const Point (&crossings)[3]);
    // Which pattern sits at the image's upper left: 0 = UL, 1 = UR, 2 = DL, 3 = none (upside down).
    static int checkLeftTopPattern(const Point (&ordered)[3]);

    // The four boundary segments of one pattern.
    struct BoundaryLines {
        Line upper;
        Line lower;
        Line left;
        Line right;
    };
    // Hands each pattern its boundary segments; true when each of the three received at least six
    // segments of the four lists.
    static bool sortPatternLines(BoundaryLines& ulLines, BoundaryLines& urLines, BoundaryLines& dlLines,
                                 const Point (&ordered)[3], const LineList& rowCentres,
                                 const LineList& rowEnds, const LineList& columnCentres,
                                 const LineList& columnEnds);

    // Outer corners of the three patterns, named in the symbol's frame by the rotation index.
    static bool getPatternConers(Coners& ulConers, Coners& urConers, Coners& dlConers, int rotation,
                                 const Point (&ordered)[3], const BoundaryLines& ulLines,
                                 const BoundaryLines& urLines, const BoundaryLines& dlLines);
    // Ring corners of the three patterns, named like the outer corners.
    static bool getPatternLocConers(Coners& ulLocConers, Coners& urLocConers, Coners& dlLocConers,
                                    const BinaryImage& image, int rotation, const Point (&ordered)[3],
                                    const BoundaryLines& ulLines, const BoundaryLines& urLines,
                                    const BoundaryLines& dlLines);
    // Outer corners of one pattern in image order: top-left, top-right, bottom-right, bottom-left.
    static bool getConers(Coners& corners, const BoundaryLines& lines);
    // Ring corners of one pattern in image order.
    static bool getLocConers(Coners& corners, const BinaryImage& image, const BoundaryLines& lines);
    // The segment with both ends moved inward to the inner edge of the dark ring. Pixels outside the
    // image are skipped: the search covers only the part of the segment inside the image.
    static Line refineToRingInside(const BinaryImage& image, const Line& segment);
    // new[k] = old[(k + n) mod 4].
    static void sortOnePatternConer(Coners& corners, int n);

private:
    int count_ = 0;
    Point centers_[3];
    Point ulConers_[4];
    Point urConers_[4];
    Point dlConers_[4];
    Point ulLocConers_[4];
    Point urLocConers_[4];
    Point dlLocConers_[4];
};

} // namespace kodeon
