#include "locate/FinderPattern.h"

#include "locate/SegmentTests.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The per-change work of the scans runs tens of thousands of times per frame; keep it inlined.
#if defined(__GNUC__) || defined(__clang__)
#define KODEON_HOT_INLINE [[gnu::always_inline]] inline
#else
#define KODEON_HOT_INLINE inline
#endif

namespace kodeon {

namespace {

constexpr int kRunWeights[5] = {1, 1, 3, 1, 1};

// The 1 : 1 : 3 : 1 : 1 test on five runs in window order (w[4] is the dark run that has just ended), in
// fixed point with 23 fraction bits; windows of 256 pixels or more are rejected, which keeps every value
// within 32 bits. Each run may differ from weight * total / 7 by at most 5/8 of a module, bounds included.
KODEON_HOT_INLINE bool checkWindow(const int (&w)[5]) {
    const int total = w[0] + w[1] + w[2] + w[3] + w[4];
    if (total >= 256 || (w[0] | w[1] | w[2] | w[3] | w[4]) < 0) {
        return false;
    }
    const std::int32_t module = (static_cast<std::int32_t>(total) << 23) / 7;
    const std::int32_t tolerance = module / 2 + module / 8;
    const auto fits = [&](int k) {
        const std::int32_t run = static_cast<std::int32_t>(w[k]) << 23;
        const std::int32_t ideal = kRunWeights[k] * module;
        return run >= ideal - tolerance && run <= ideal + tolerance;
    };
    // The centre run first: it rejects most windows.
    return fits(2) && fits(0) && fits(4) && fits(1) && fits(3);
}

KODEON_HOT_INLINE std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Calls onDifference(i + k) for every byte k of the two eight-byte words that differs, in increasing k.
template <class F> KODEON_HOT_INLINE void forEachDifferentByte(std::uint64_t diff, int i, F& onDifference) {
    while (diff != 0) {
        const int byte = std::countr_zero(diff) >> 3;
        onDifference(i + byte);
        diff &= ~(std::uint64_t{0xFF} << (byte * 8));
    }
}

// Calls onDifference(i) for every i in [0, n) with a[i] != b[i], in increasing order. Uniform stretches
// are skipped 32 bytes at a time.
template <class F>
KODEON_HOT_INLINE void forEachDifference(const unsigned char* a, const unsigned char* b, int n,
                                         F& onDifference) {
    if (n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n)) == 0) {
        return; // the common case away from the symbol
    }
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 32 <= n; i += 32) {
            const std::uint64_t d0 = load64(a + i) ^ load64(b + i);
            const std::uint64_t d1 = load64(a + i + 8) ^ load64(b + i + 8);
            const std::uint64_t d2 = load64(a + i + 16) ^ load64(b + i + 16);
            const std::uint64_t d3 = load64(a + i + 24) ^ load64(b + i + 24);
            if ((d0 | d1 | d2 | d3) == 0) {
                continue;
            }
            forEachDifferentByte(d0, i, onDifference);
            forEachDifferentByte(d1, i + 8, onDifference);
            forEachDifferentByte(d2, i + 16, onDifference);
            forEachDifferentByte(d3, i + 24, onDifference);
        }
        for (; i + 8 <= n; i += 8) {
            forEachDifferentByte(load64(a + i) ^ load64(b + i), i, onDifference);
        }
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) {
            onDifference(i);
        }
    }
}

// The five run counters of one scan line, kept in window order (the ring read from the run after the
// current one): a colour change shifts the run that has just ended in at the back. Only the colour
// changes are visited; the run that ends at a change at position j is j - runStart long. A line starts
// with every counter at 1 and the first (light) run counted from position -1, so the light run before
// the first dark run is one too long and the four counters before it hold 1 each.
struct RunWindow {
    int w[5] = {1, 1, 1, 1, 1};
    int runStart = -1;

    // A colour change at position j; previousDark is the colour of position j - 1. Returns the window
    // sum S when the dark run that ended at j - 1 closes a 1 : 1 : 3 : 1 : 1 window, 0 otherwise.
    KODEON_HOT_INLINE int change(int j, bool previousDark) {
        w[0] = w[1];
        w[1] = w[2];
        w[2] = w[3];
        w[3] = w[4];
        w[4] = j - runStart;
        runStart = j;
        if (previousDark && checkWindow(w)) {
            return w[0] + w[1] + w[2] + w[3] + w[4];
        }
        return 0;
    }
};

// A colour change in row y at column x of the row scan.
struct RowChange {
    RunWindow* windows;
    const unsigned char* previous; // column x - 1
    std::vector<Line>* hits;
    int x;

    KODEON_HOT_INLINE void operator()(int y) const {
        const int window = windows[y].change(x, previous[y] == 1);
        if (window != 0) {
            hits->emplace_back(x - window, y, x - 1, y);
        }
    }
};

// A colour change at row i + 1 of column x in the column scan.
struct ColumnChange {
    RunWindow* runs;
    const unsigned char* column;
    LineList* segments;
    int x;

    KODEON_HOT_INLINE void operator()(int i) const {
        const int y = i + 1;
        const int window = runs->change(y, column[i] == 1);
        if (window != 0) {
            segments->add(Line(x, y - window, x, y - 1));
        }
    }
};

// Shift applied to each pattern's corner array (UL, UR, DL) for each rotation index, so that CONER_A
// becomes the pattern's outermost corner.
constexpr int kConerShift[4][3] = {{0, 1, 3}, {3, 0, 2}, {1, 2, 0}, {2, 3, 1}};

void acceptGroup(LineList& centres, LineList& ends, LineList& segments, const LineList& group) {
    ends.add(group[0]);
    ends.add(group[group.size() - 1]);
    centres.add(group[group.size() / 2]);
    for (int i = 0; i < group.size(); ++i) {
        segments.remove(group[i]);
    }
}

inline bool insideWindow(int d, int tol) {
    return -tol < d && d < tol;
}

// For each segment of ends: whether its group's middle hit crosses one of the other direction's middle
// hits. Lists that do not hold two ends per centre are not grouped that way: every segment counts.
std::vector<bool> groupsOnPatterns(const LineList& centres, const LineList& ends, const LineList& others) {
    std::vector<bool> found(static_cast<std::size_t>(ends.size()), true);
    if (ends.size() != 2 * centres.size()) {
        return found;
    }
    for (int g = 0; g < centres.size(); ++g) {
        bool crosses = false;
        for (int k = 0; k < others.size() && !crosses; ++k) {
            crosses = isCross(centres[g], others[k]);
        }
        found[static_cast<std::size_t>(2 * g)] = crosses;
        found[static_cast<std::size_t>(2 * g + 1)] = crosses;
    }
    return found;
}

} // namespace

FinderPattern::FinderPattern(const Centers& centers, const Coners& ulConers, const Coners& urConers,
                             const Coners& dlConers, const Coners& ulLocConers, const Coners& urLocConers,
                             const Coners& dlLocConers)
    : count_(3) {
    std::copy(centers, centers + 3, centers_);
    std::copy(ulConers, ulConers + 4, ulConers_);
    std::copy(urConers, urConers + 4, urConers_);
    std::copy(dlConers, dlConers + 4, dlConers_);
    std::copy(ulLocConers, ulLocConers + 4, ulLocConers_);
    std::copy(urLocConers, urLocConers + 4, urLocConers_);
    std::copy(dlLocConers, dlLocConers + 4, dlLocConers_);
}

FinderPattern FinderPattern::findPattern(const unsigned char* const* image, int width, int height) {
    if (image == nullptr || width <= 0 || height <= 0) {
        return FinderPattern();
    }
    LineList rowCentres(10);
    LineList columnCentres(10);
    LineList rowEnds(50);
    LineList columnEnds(50);
    {
        LineList rowSegments(500);
        LineList columnSegments(500);
        scanAllPatternLineXX(rowSegments, image, width, height);
        scanAllPatternLineYY(columnSegments, image, width, height);
        findPatternLine(rowCentres, rowEnds, rowSegments);
        findPatternLine(columnCentres, columnEnds, columnSegments);
    }

    Point crossings[kMaxCrossings];
    int count = 0;
    findLineCross(crossings, count, rowCentres, columnCentres);
    if (count != 3) {
        return FinderPattern();
    }

    Point ordered[3];
    sortPatternPoint(ordered, {crossings[0], crossings[1], crossings[2]});
    const int rotation = checkLeftTopPattern(ordered);

    BoundaryLines ulLines;
    BoundaryLines urLines;
    BoundaryLines dlLines;
    if (!sortPatternLines(ulLines, urLines, dlLines, ordered, rowCentres, rowEnds, columnCentres,
                          columnEnds)) {
        return FinderPattern();
    }

    Point ulConers[4];
    Point urConers[4];
    Point dlConers[4];
    if (!getPatternConers(ulConers, urConers, dlConers, rotation, ordered, ulLines, urLines, dlLines)) {
        return FinderPattern();
    }
    Point ulLocConers[4];
    Point urLocConers[4];
    Point dlLocConers[4];
    if (!getPatternLocConers(ulLocConers, urLocConers, dlLocConers, image, width, height, rotation, ordered,
                             ulLines, urLines, dlLines)) {
        return FinderPattern();
    }
    return FinderPattern(ordered, ulConers, urConers, dlConers, ulLocConers, urLocConers, dlLocConers);
}

void FinderPattern::scanAllPatternLineXX(LineList& rowSegments, const unsigned char* const* image, int width,
                                         int height) {
    if (image == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // The image is column-major, so the rows are scanned together, column by column: each row keeps its
    // own run counters, and a colour change in row y at column x is a byte that differs between column
    // x - 1 and column x. Each row's ring starts afresh (the ring position does not affect the test), so
    // the hits are those of a row-by-row scan; they are put into row order at the end.
    std::vector<RunWindow> windows(static_cast<std::size_t>(height));
    const std::vector<unsigned char> lightColumn(static_cast<std::size_t>(height), 0);
    std::vector<Line> hits;
    hits.reserve(256);
    for (int x = 0; x < width; ++x) {
        const unsigned char* column = image[x];
        const unsigned char* previous = x > 0 ? image[x - 1] : lightColumn.data();
        RowChange onChange{windows.data(), previous, &hits, x};
        forEachDifference(column, previous, height, onChange);
    }
    // Within a row the hits are already in x order and no two share their end.
    std::sort(hits.begin(), hits.end(),
              [](const Line& a, const Line& b) { return a.y1 != b.y1 ? a.y1 < b.y1 : a.x2 < b.x2; });
    for (const Line& hit : hits) {
        rowSegments.add(hit);
    }
}

void FinderPattern::scanAllPatternLineYY(LineList& columnSegments, const unsigned char* const* image,
                                         int width, int height) {
    if (image == nullptr || width <= 0 || height <= 0) {
        return;
    }
    for (int x = 0; x < width; ++x) {
        const unsigned char* column = image[x];
        RunWindow runs;
        if (column[0] != 0) {
            runs.change(0, false);
        }
        // Changes at y >= 1: column[y] differs from column[y - 1].
        ColumnChange onChange{&runs, column, &columnSegments, x};
        forEachDifference(column + 1, column, height - 1, onChange);
    }
}

bool FinderPattern::checkRunRatio(const int runs[5], int current) {
    if (current < 0 || current > 4) {
        return false;
    }
    const int w[5] = {runs[(current + 1) % 5], runs[(current + 2) % 5], runs[(current + 3) % 5],
                      runs[(current + 4) % 5], runs[current]};
    return checkWindow(w);
}

bool FinderPattern::isGroupBreak(const Line& last, const Line& candidate) {
    if (isCross(last, candidate)) {
        return true;
    }
    if (last.isHorizontal()) {
        return std::abs(last.y1 - candidate.y1) > 1;
    }
    return std::abs(last.x1 - candidate.x1) > 1;
}

void FinderPattern::findPatternLine(LineList& centres, LineList& ends, LineList& segments) {
    if (segments.size() < 2) {
        return;
    }
    LineList group(200);
    int seed = 0;
    while (seed < segments.size() - 1) {
        group.clear();
        group.add(segments[seed]);
        ++seed;
        int j = seed;
        while (j < segments.size()) {
            const Line candidate = segments[j];
            if (isAdjacent(group.last(), candidate)) {
                group.add(candidate);
                if (5 * group.size() > group.last().getLength() && j == segments.size() - 1) {
                    acceptGroup(centres, ends, segments, group);
                }
                ++j;
                continue;
            }
            if (isGroupBreak(group.last(), candidate) || j == segments.size() - 1) {
                if (6 * group.size() > group.last().getLength()) {
                    acceptGroup(centres, ends, segments, group);
                }
                break;
            }
            ++j;
        }
    }
}

void FinderPattern::findLineCross(Point (&crossings)[kMaxCrossings], int& count, const LineList& rowCentres,
                                  const LineList& columnCentres) {
    count = 0;
    for (int i = 0; i < rowCentres.size(); ++i) {
        const Line& h = rowCentres[i];
        for (int k = 0; k < columnCentres.size(); ++k) {
            const Line& v = columnCentres[k];
            if (isCross(h, v)) {
                if (count < kMaxCrossings) {
                    crossings[count] = Point(h.getMidPoint().x, v.getMidPoint().y);
                }
                ++count;
            }
        }
    }
}

void FinderPattern::sortPatternPoint(Point (&ordered)[3], const Point (&crossings)[3]) {
    const int d12 = Line(crossings[1], crossings[2]).getLength();
    const int d20 = Line(crossings[2], crossings[0]).getLength();
    const int d01 = Line(crossings[0], crossings[1]).getLength();
    int corner = 0;
    int longest = 0;
    if (d12 > longest) {
        longest = d12;
        corner = 0;
    }
    if (d20 > longest) {
        longest = d20;
        corner = 1;
    }
    if (d01 > longest) {
        corner = 2;
    }
    const Point& u = crossings[corner];
    const Point& v = crossings[corner == 0 ? 1 : 0];
    const Point& w = crossings[corner == 2 ? 1 : 2];
    const int dx1 = v.x - u.x;
    const int dy1 = v.y - u.y;
    const int dx2 = w.x - u.x;
    const int dy2 = w.y - u.y;
    const bool wIsUR =
        (dx1 <= 0 && dy1 >= 0 && dx2 >= 0 && dy2 >= 0) || (dx1 <= 0 && dy1 <= 0 && dx2 <= 0 && dy2 >= 0) ||
        (dx1 >= 0 && dy1 <= 0 && dx2 <= 0 && dy2 <= 0) || (dx1 >= 0 && dy1 >= 0 && dx2 >= 0 && dy2 <= 0);
    ordered[UL] = u;
    ordered[UR] = wIsUR ? w : v;
    ordered[DL] = wIsUR ? v : w;
}

int FinderPattern::checkLeftTopPattern(const Point (&ordered)[3]) {
    const int mx = (ordered[UR].x + ordered[DL].x) / 2;
    const int my = (ordered[UR].y + ordered[DL].y) / 2;
    for (int i = 0; i < 3; ++i) {
        if (ordered[i].x < mx && ordered[i].y < my) {
            return i;
        }
    }
    return 3;
}

bool FinderPattern::sortPatternLines(BoundaryLines& ulLines, BoundaryLines& urLines, BoundaryLines& dlLines,
                                     const Point (&ordered)[3], const LineList& rowCentres,
                                     const LineList& rowEnds, const LineList& columnCentres,
                                     const LineList& columnEnds) {
    if (rowCentres.size() == 0) {
        return false;
    }
    const int tol = (2 * rowCentres[0].getLength()) / 3;
    BoundaryLines* lines[3] = {&ulLines, &urLines, &dlLines};
    int matches[3] = {0, 0, 0};

    // The windows test one coordinate only, so besides the segments of the patterns sharing its rows or
    // columns (which lie on the same edge lines) a window can also admit the end segment of a group that
    // belongs to no pattern at all, say a 1 : 1 : 3 : 1 : 1 stretch of the timing and format modules
    // between two patterns. Such a segment still counts as a match, but it must not become a boundary
    // segment: its ends do not lie on the pattern's edges. Groups belong to a pattern when their middle
    // hit crosses one of the other direction (ends hold two segments per group, in group order).
    const std::vector<bool> rowGroupFound = groupsOnPatterns(rowCentres, rowEnds, columnCentres);
    const std::vector<bool> columnGroupFound = groupsOnPatterns(columnCentres, columnEnds, rowCentres);

    for (int i = 0; i < rowEnds.size(); ++i) {
        const Line& s = rowEnds[i];
        for (int p = 0; p < 3; ++p) {
            const Point& q = ordered[p];
            if (insideWindow(s.x1 - q.x, tol)) {
                ++matches[p];
                if (rowGroupFound[static_cast<std::size_t>(i)]) {
                    (s.y1 - q.y < 0 ? lines[p]->upper : lines[p]->lower) = s;
                }
            }
        }
    }
    for (int i = 0; i < columnEnds.size(); ++i) {
        const Line& s = columnEnds[i];
        for (int p = 0; p < 3; ++p) {
            const Point& q = ordered[p];
            if (insideWindow(s.y1 - q.y, tol)) {
                ++matches[p];
                if (columnGroupFound[static_cast<std::size_t>(i)]) {
                    (s.x1 - q.x < 0 ? lines[p]->left : lines[p]->right) = s;
                }
            }
        }
    }
    for (const LineList* list : {&rowCentres, &columnCentres}) {
        for (int i = 0; i < list->size(); ++i) {
            const Line& s = (*list)[i];
            for (int p = 0; p < 3; ++p) {
                if (insideWindow(s.x1 - ordered[p].x, tol)) {
                    ++matches[p];
                }
            }
        }
    }
    return matches[0] >= 6 && matches[1] >= 6 && matches[2] >= 6;
}

bool FinderPattern::getConers(Coners& corners, const BoundaryLines& lines) {
    const Point upperStart = lines.upper.getStartPoint();
    const Point upperEnd = lines.upper.getEndPoint();
    const Point lowerStart = lines.lower.getStartPoint();
    const Point lowerEnd = lines.lower.getEndPoint();
    const Point leftStart = lines.left.getStartPoint();
    const Point leftEnd = lines.left.getEndPoint();
    const Point rightStart = lines.right.getStartPoint();
    const Point rightEnd = lines.right.getEndPoint();
    int status = 0;
    corners[0] = Line::calcCrossPoint(upperStart, lowerStart, leftStart, rightStart, status);
    if (status != 0) {
        return false;
    }
    corners[1] = Line::calcCrossPoint(upperEnd, lowerEnd, leftStart, rightStart, status);
    if (status != 0) {
        return false;
    }
    corners[2] = Line::calcCrossPoint(upperEnd, lowerEnd, leftEnd, rightEnd, status);
    if (status != 0) {
        return false;
    }
    corners[3] = Line::calcCrossPoint(upperStart, lowerStart, leftEnd, rightEnd, status);
    return status == 0;
}

Line FinderPattern::refineToRingInside(const unsigned char* const* image, int width, int height,
                                       const Line& segment) {
    Line result = segment;
    if (image == nullptr) {
        return result;
    }
    if (segment.isHorizontal() && segment.y1 >= 0 && segment.y1 < height) {
        const int y = segment.y1;
        const int first = std::max(segment.x1 + 1, 0);
        const int last = std::min(segment.x2 - 1, width - 1);
        for (int x = first; x <= last; ++x) {
            if (image[x][y] == 0) {
                result.x1 = x - 1;
                result.y1 = y;
                break;
            }
        }
        for (int x = last; x >= first; --x) {
            if (image[x][y] == 0) {
                result.x2 = x + 1;
                result.y2 = y;
                break;
            }
        }
    }
    if (segment.isVertical() && segment.x1 >= 0 && segment.x1 < width) {
        const unsigned char* column = image[segment.x1];
        const int first = std::max(segment.y1 + 1, 0);
        const int last = std::min(segment.y2 - 1, height - 1);
        for (int y = first; y <= last; ++y) {
            if (column[y] == 0) {
                result.x1 = segment.x1;
                result.y1 = y - 1;
                break;
            }
        }
        for (int y = last; y >= first; --y) {
            if (column[y] == 0) {
                result.x2 = segment.x2;
                result.y2 = y + 1;
                break;
            }
        }
    }
    return result;
}

bool FinderPattern::getLocConers(Coners& corners, const unsigned char* const* image, int width, int height,
                                 const BoundaryLines& lines) {
    const auto middle = [&](const Line& s) {
        const Line r = refineToRingInside(image, width, height, s);
        return Line((s.x1 + r.x1) / 2, (s.y1 + r.y1) / 2, (s.x2 + r.x2) / 2, (s.y2 + r.y2) / 2);
    };
    const BoundaryLines middles{middle(lines.upper), middle(lines.lower), middle(lines.left),
                                middle(lines.right)};
    return getConers(corners, middles);
}

void FinderPattern::sortOnePatternConer(Coners& corners, int n) {
    const int shift = ((n % 4) + 4) % 4;
    Point rotated[4];
    for (int k = 0; k < 4; ++k) {
        rotated[k] = corners[(k + shift) % 4];
    }
    std::copy(rotated, rotated + 4, corners);
}

bool FinderPattern::getPatternConers(Coners& ulConers, Coners& urConers, Coners& dlConers, int rotation,
                                     const Point (&ordered)[3], const BoundaryLines& ulLines,
                                     const BoundaryLines& urLines, const BoundaryLines& dlLines) {
    (void)ordered;
    if (rotation < 0 || rotation > 3) {
        return false;
    }
    if (!getConers(ulConers, ulLines) || !getConers(urConers, urLines) || !getConers(dlConers, dlLines)) {
        return false;
    }
    sortOnePatternConer(ulConers, kConerShift[rotation][UL]);
    sortOnePatternConer(urConers, kConerShift[rotation][UR]);
    sortOnePatternConer(dlConers, kConerShift[rotation][DL]);
    return true;
}

bool FinderPattern::getPatternLocConers(Coners& ulLocConers, Coners& urLocConers, Coners& dlLocConers,
                                        const unsigned char* const* image, int width, int height,
                                        int rotation, const Point (&ordered)[3], const BoundaryLines& ulLines,
                                        const BoundaryLines& urLines, const BoundaryLines& dlLines) {
    (void)ordered;
    if (rotation < 0 || rotation > 3) {
        return false;
    }
    if (!getLocConers(ulLocConers, image, width, height, ulLines) ||
        !getLocConers(urLocConers, image, width, height, urLines) ||
        !getLocConers(dlLocConers, image, width, height, dlLines)) {
        return false;
    }
    sortOnePatternConer(ulLocConers, kConerShift[rotation][UL]);
    sortOnePatternConer(urLocConers, kConerShift[rotation][UR]);
    sortOnePatternConer(dlLocConers, kConerShift[rotation][DL]);
    return true;
}

} // namespace kodeon
