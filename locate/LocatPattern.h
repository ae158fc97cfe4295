#pragma once
// Module count, reference module centres and the outer bottom-right corner of a QR symbol, found from the
// three finder patterns.
//
// findLocatPattern estimates N, the modules per side, from the finder corners and chooses a layout by N:
//   N <= 44: four points Lul, Lur, Ldl, LOC_DR, the centres of modules (6, 6), (N-7, 6), (6, N-7) and
//            (N-7, N-7); for N > 21 the last one is re-centred on the alignment pattern seen in the image.
//            The outer bottom-right corner of the symbol (drPoint) is found by pushing probes across the
//            symbol's right and bottom edges (scanDR).
//   N >= 45: seventeen points on a 3 x 3 lattice of alignment positions (modules 6, 6 + k, N - 7 with
//            k = (N - 12) / 2) plus seven edge points; drPoint stays null.
// Module (i, j) is column i, row j of the upright symbol, counted from its top-left corner.

#include "locate/FinderPattern.h"
#include "types/BinaryImage.h"
#include "types/Point.h"

namespace kodeon {

class LocatPattern {
public:
    // Indices of the four-point layout (N <= 44).
    static constexpr int Lul = 0;    // module (6, 6)
    static constexpr int Lur = 1;    // module (N-7, 6)
    static constexpr int Ldl = 2;    // module (6, N-7)
    static constexpr int LOC_DR = 3; // module (N-7, N-7)
    // Further indices of the seventeen-point layout (N >= 45); index 3 is L22 there as well.
    static constexpr int L10 = 4;  // alignment centre at module (6+k, 6)
    static constexpr int L01 = 5;  // (6, 6+k)
    static constexpr int L11 = 6;  // (6+k, 6+k)
    static constexpr int L21 = 7;  // (N-7, 6+k)
    static constexpr int L12 = 8;  // (6+k, N-7)
    static constexpr int L22 = 9;  // (N-7, N-7)
    static constexpr int RL = 10;  // left-edge point on row 6+k
    static constexpr int RR = 11;  // right-edge point on row 6+k
    static constexpr int RT = 12;  // top-edge point on column 6+k
    static constexpr int RB = 13;  // bottom-edge point on column 6+k
    static constexpr int RDV = 14; // bottom-edge point on column N-7
    static constexpr int RDH = 15; // right-edge point on row N-7
    static constexpr int RDC = 16; // crossing of the bottom-edge line with the right-edge line

    static constexpr int kFourPoints = 4;
    static constexpr int kSeventeenPoints = 17;
    static constexpr int kMaxPoints = kSeventeenPoints;

    // The empty result: no points, len 0, drPoint (0, 0).
    LocatPattern() : drPoint_(0, 0) {}
    // count points (at most kMaxPoints) copied from points.
    LocatPattern(const Point* points, int count, const Point& drPoint, int len);
    LocatPattern(const LocatPattern&) = default;
    LocatPattern& operator=(const LocatPattern&) = default;
    virtual ~LocatPattern() = default;

    // N, the module count per side; 0 for the empty result.
    int getLen() const { return len_; }
    // The reference points in layout order; getCount() of them are set (the rest are null points).
    const Point* getLocatPoints() const { return points_; }
    int getCount() const { return count_; }
    // N <= 44: the symbol's outer bottom-right corner; N >= 45: null; empty result: (0, 0).
    Point getDRPoint() const { return drPoint_; }

    // The whole search on image[x][y] (width columns, height rows, 1 = dark). Returns the empty result
    // when the finder result does not hold three patterns, when its centres are collinear, or when the
    // bottom-right corner cannot be found (N <= 44).
    static LocatPattern findLocatPattern(const BinaryImage& image, const FinderPattern& finder);

    // ---- Stages of findLocatPattern, public so that each can be exercised on its own. ----

    // N = 4 n + 5 from the finder sides and the UL-UR centre distance; moduleSize receives the mean
    // finder side divided by 7.
    static int calcModuleCount(const FinderPattern& finder, float& moduleSize);
    // The quotient n + fraction that N = 4 n + 5 truncates (0 for degenerate corners); a perfect symbol
    // gives a fraction of one half.
    static double moduleCountQuotient(const FinderPattern& finder);
    // Four points and the bottom-right corner (N <= 44).
    static bool getLocatPoint_2_6(Point (&points)[kFourPoints], Point& drPoint, const BinaryImage& image,
                                  const FinderPattern& finder, int moduleCount, float moduleSize);
    // Seventeen points (N >= 45); false only when the lattice prediction meets collinear points.
    static bool getLocatPoint_7_13(Point (&points)[kSeventeenPoints], const BinaryImage& image,
                                   const FinderPattern& finder, int moduleCount);

    // The centre of the inner corner module of finder pattern UL, UR or DL: the corner-module centre
    // measured on its ring, or (without one) 6/7 of the way from its centre to its inner corner.
    static Point innerCornerModule(const FinderPattern& finder, int pattern);
    // from + trunc((to - from) * t), the product truncated before it is added.
    static Point getPointBetween(const Point& from, const Point& to, float t);
    // fourth = p1 + p2 - p0, the parallelogram corner opposite p0. False (fourth null) when the three
    // points are collinear, so that no parallelogram exists.
    static bool getFourthPoint(Point& fourth, const Point& p0, const Point& p1, const Point& p2);
    // The predicted alignment centre moved to the middle of the pattern's light ring; never fails.
    static Point adjustLocatPoint(const BinaryImage& image, const Point& p);
    // Both pixels inside the image, a light and b dark.
    static bool isLightToDark(const BinaryImage& image, const Point& a, const Point& b);
    // trunc(from + (to - from) * t). status becomes -1 (and the null point is returned) when from or to
    // is null, when the two coincide, or when the result is no pixel position; it is never reset to 0.
    static Point getNextPointOnLine(int& status, const Point& from, const Point& to, float t);
    // The point e pixels beyond to on the line from -> to; the same failures as above.
    static Point getNextPointOnLine(int& status, const Point& from, const Point& to, int e);

    // The edge walk from (x, y) by (dx, dy), one of them -1 or 1 and the other 0: it stops on the last
    // light pixel before a dark one, or at the border. Returns the coordinate it moved along.
    static int walkToEdge(const BinaryImage& image, int x, int y, int dx, int dy);

    // Bottom-right corner search: status -1 and the null point on failure, status untouched otherwise.
    // urConers and dlConers are the outer corners of the UR and DL patterns; points the four-point layout.
    static Point scanDR(int& status, const BinaryImage& image, const FinderPattern::Coners& urConers,
                        const FinderPattern::Coners& dlConers, const Point (&points)[kFourPoints]);
    // Dark pixels on (x1, y1) -> (x2, y2) after clamping each coordinate into the image; (x2, y2) itself is
    // not visited. lastDark receives the last dark pixel visited when the count is above 0.
    static int countDarkOnSegment(Point& lastDark, const BinaryImage& image, int x1, int y1, int x2, int y2);

private:
    Point points_[kMaxPoints];
    int count_ = 0;
    Point drPoint_;
    int len_ = 0;
};

} // namespace kodeon
