#include "locate/FinderPattern.h"

#include "locate/ColumnBits.h"
#include "locate/RunScan.h"
#include "locate/SegmentTests.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace kodeon {

namespace {

// Shift applied to each pattern's corner array (UL, UR, DL) for each rotation index, so that CONER_A
// becomes the pattern's outermost corner.
constexpr int kConerShift[4][3] = {{0, 1, 3}, {3, 0, 2}, {1, 2, 0}, {2, 3, 1}};

// Whether the entries of a list stand in a strict order, by row then column or by column then row, as
// the hits of each scan do; no two entries are then equal.
bool strictlyOrdered(const LineList& list) {
    bool byRow = true;
    bool byColumn = true;
    for (int i = 1; i < list.size() && (byRow || byColumn); ++i) {
        const Line& a = list[i - 1];
        const Line& b = list[i];
        byRow = byRow && std::tie(a.y1, a.x1, a.y2, a.x2) < std::tie(b.y1, b.x1, b.y2, b.x2);
        byColumn = byColumn && std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
    }
    return byRow || byColumn;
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

// For a list of horizontal hits in row order (or vertical hits in column order), no two equal, where a
// group breaks exactly at the first entry two or more lines past its last member: for each entry, the
// later entries adjacent to it, in list order (CSR form: the entries adjacent to i are
// adjacent[offsets[i] .. offsets[i + 1])). Adjacent entries lie on the same line or the next one with a
// start within one pixel, so two pointers per line find them in one pass. Empty when the list is not of
// that form.
struct LaterAdjacent {
    std::vector<int> offsets;
    std::vector<int> adjacent;
};

LaterAdjacent laterAdjacent(const LineList& segments) {
    LaterAdjacent result;
    const int n = segments.size();
    if (n == 0) {
        return result;
    }
    const bool rows = segments[0].isHorizontal();
    const auto major = [&](int i) { return rows ? segments[i].y1 : segments[i].x1; };
    const auto minor = [&](int i) { return rows ? segments[i].x1 : segments[i].y1; };
    for (int i = 0; i < n; ++i) {
        const Line& l = segments[i];
        const bool oriented =
            rows ? l.isHorizontal() && !l.isVertical() : l.isVertical() && !l.isHorizontal();
        if (!oriented) {
            return result;
        }
        if (i > 0) {
            const Line& a = segments[i - 1];
            const bool ordered = rows ? std::tie(a.y1, a.x1, a.x2) < std::tie(l.y1, l.x1, l.x2)
                                      : std::tie(a.x1, a.y1, a.y2) < std::tie(l.x1, l.y1, l.y2);
            if (!ordered) {
                return result;
            }
        }
    }
    result.offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    result.adjacent.reserve(static_cast<std::size_t>(n));
    int lineEnd = 0;   // first entry past the line of entry i
    int nextEnd = 0;   // first entry past the line after it
    int nextFirst = 0; // first entry of the next line whose start may be adjacent
    for (int i = 0; i < n; ++i) {
        if (i == lineEnd) {
            while (lineEnd < n && major(lineEnd) == major(i)) {
                ++lineEnd;
            }
            nextFirst = lineEnd;
            nextEnd = lineEnd;
            while (nextEnd < n && major(nextEnd) == major(i) + 1) {
                ++nextEnd;
            }
        }
        for (int k = i + 1; k < lineEnd && minor(k) <= minor(i) + 1; ++k) {
            if (isAdjacent(segments[i], segments[k])) {
                result.adjacent.push_back(k);
            }
        }
        while (nextFirst < nextEnd && minor(nextFirst) < minor(i) - 1) {
            ++nextFirst;
        }
        for (int k = nextFirst; k < nextEnd && minor(k) <= minor(i) + 1; ++k) {
            if (isAdjacent(segments[i], segments[k])) {
                result.adjacent.push_back(k);
            }
        }
        result.offsets[static_cast<std::size_t>(i) + 1] = static_cast<int>(result.adjacent.size());
    }
    return result;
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

FinderPattern FinderPattern::findPattern(const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return FinderPattern();
    }
    LineList rowCentres(10);
    LineList columnCentres(10);
    LineList rowEnds(50);
    LineList columnEnds(50);
    {
        LineList rowSegments(500);
        LineList columnSegments(500);
        // A busy picture gives thousands of groups: the result lists are made large enough at once
        // instead of growing by their fixed steps (each group adds a centre and two ends).
        const auto reserve = [](LineList& list, int entries, int initial) {
            if (entries > initial) {
                list.reserve(entries);
            }
        };
        // Both scans from one bit copy of the image.
        ColumnBits bits(width, height);
        if (bits.fill(image.columns())) {
            RunScan::scanRows(rowSegments, bits);
            RunScan::scanColumns(columnSegments, bits);
        } else {
            RunScan::scanPlain(rowSegments, image, false);
            RunScan::scanPlain(columnSegments, image, true);
        }
        reserve(rowCentres, rowSegments.size() / 2, 10);
        reserve(columnCentres, columnSegments.size() / 2, 10);
        reserve(rowEnds, rowSegments.size(), 50);
        reserve(columnEnds, columnSegments.size(), 50);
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
    if (!getPatternLocConers(ulLocConers, urLocConers, dlLocConers, image, rotation, ordered, ulLines,
                             urLines, dlLines)) {
        return FinderPattern();
    }
    return FinderPattern(ordered, ulConers, urConers, dlConers, ulLocConers, urLocConers, dlLocConers);
}

void FinderPattern::scanAllPatternLineXX(LineList& rowSegments, const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return;
    }
    ColumnBits bits(width, height);
    if (bits.fill(image.columns())) {
        RunScan::scanRows(rowSegments, bits);
    } else {
        RunScan::scanPlain(rowSegments, image, false);
    }
}

void FinderPattern::scanAllPatternLineYY(LineList& columnSegments, const BinaryImage& image) {
    const int width = image.width();
    const int height = image.height();
    if (!image || width <= 0 || height <= 0) {
        return;
    }
    ColumnBits bits(width, height);
    if (bits.fill(image.columns())) {
        RunScan::scanColumns(columnSegments, bits);
    } else {
        RunScan::scanPlain(columnSegments, image, true);
    }
}

bool FinderPattern::checkRunRatio(const int runs[5], int current) {
    if (current < 0 || current > 4) {
        return false;
    }
    const int w[5] = {runs[(current + 1) % 5], runs[(current + 2) % 5], runs[(current + 3) % 5],
                      runs[(current + 4) % 5], runs[current]};
    return RunScan::checkWindow(w);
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
    if (strictlyOrdered(segments)) {
        findPatternLineLinked(centres, ends, segments);
        return;
    }
    // Entries that repeat: the members of an accepted group are removed one by one, each as the first
    // entry equal to it, wherever that lies.
    std::vector<int> group;
    group.reserve(200);
    std::vector<Line> members;
    const auto accept = [&] {
        ends.add(segments[group.front()]);
        ends.add(segments[group.back()]);
        centres.add(segments[group[group.size() / 2]]);
        members.clear();
        for (const int slot : group) {
            members.push_back(segments[slot]);
        }
        for (const Line& member : members) {
            segments.remove(member);
        }
    };
    int seed = 0;
    while (seed < segments.size() - 1) {
        group.clear();
        group.push_back(seed);
        ++seed;
        int j = seed;
        while (j < segments.size()) {
            const Line& last = segments[group.back()];
            const Line& candidate = segments[j];
            const int size = static_cast<int>(group.size());
            if (isAdjacent(last, candidate)) {
                group.push_back(j);
                if (5 * (size + 1) > candidate.getLength() && j == segments.size() - 1) {
                    accept();
                }
                ++j;
                continue;
            }
            if (isGroupBreak(last, candidate) || j == segments.size() - 1) {
                if (6 * size > last.getLength()) {
                    accept();
                }
                break;
            }
            ++j;
        }
    }
}

void FinderPattern::findPatternLineLinked(LineList& centres, LineList& ends, LineList& segments) {
    // The same walk as over a list that closes up behind every accepted group, without moving entries:
    // the entries that remain are linked in order and an accepted group is unlinked, so a busy frame
    // (thousands of groups) costs a pass instead of a pass per group. No two entries are equal, so each
    // member is removed in its own slot. Positions in the closed-up list translate as follows: "the next
    // entry" is the next linked one, "the last entry" the one with no successor, and after an accepted
    // group whose first member stood at position s the seed moves to position s + 1 of the closed-up
    // list, the second entry that remains after that member.
    const int n = segments.size();
    const int end = n;
    std::vector<int> next(static_cast<std::size_t>(n));
    std::vector<int> previous(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        next[static_cast<std::size_t>(i)] = i + 1;
        previous[static_cast<std::size_t>(i)] = i - 1;
    }
    int head = 0;
    std::vector<char> removed(static_cast<std::size_t>(n), 0);
    const auto unlink = [&](int i) {
        const int before = previous[static_cast<std::size_t>(i)];
        const int after = next[static_cast<std::size_t>(i)];
        if (before < 0) {
            head = after;
        } else {
            next[static_cast<std::size_t>(before)] = after;
        }
        if (after != end) {
            previous[static_cast<std::size_t>(after)] = before;
        }
        removed[static_cast<std::size_t>(i)] = 1;
    };
    const auto successor = [&](int i) { return i == end ? end : next[static_cast<std::size_t>(i)]; };

    const LaterAdjacent later = laterAdjacent(segments);
    std::vector<int> group;
    group.reserve(200);
    int seed = head;
    while (seed != end && successor(seed) != end) {
        group.clear();
        group.push_back(seed);
        bool accepted = false;
        const auto accept = [&] {
            ends.add(segments[group.front()]);
            ends.add(segments[group.back()]);
            centres.add(segments[group[group.size() / 2]]);
            const int before = previous[static_cast<std::size_t>(group.front())];
            for (const int slot : group) {
                unlink(slot);
            }
            accepted = true;
            // Position s + 1 of the closed-up list.
            const int first = before < 0 ? head : successor(before);
            seed = successor(first);
        };
        const int nextSeed = successor(seed);
        if (!later.offsets.empty()) {
            // The walk below, jumping straight to the first remaining entry adjacent to the last member:
            // the entries before it neither join nor break the group, and when there is none the walk
            // ends at a break or at the last entry, both with the same decision.
            int last = seed;
            while (true) {
                const int size = static_cast<int>(group.size());
                int found = end;
                for (int a = later.offsets[static_cast<std::size_t>(last)];
                     a < later.offsets[static_cast<std::size_t>(last) + 1]; ++a) {
                    const int k = later.adjacent[static_cast<std::size_t>(a)];
                    if (removed[static_cast<std::size_t>(k)] == 0) {
                        found = k;
                        break;
                    }
                }
                if (found == end) {
                    if (6 * size > segments[last].getLength()) {
                        accept();
                    }
                    break;
                }
                group.push_back(found);
                if (successor(found) == end) {
                    if (5 * (size + 1) > segments[found].getLength()) {
                        accept();
                    }
                    break;
                }
                last = found;
            }
            if (!accepted) {
                seed = nextSeed;
            }
            continue;
        }
        int j = nextSeed;
        while (j != end) {
            const Line& last = segments[group.back()];
            const Line& candidate = segments[j];
            const int size = static_cast<int>(group.size());
            const bool lastEntry = successor(j) == end;
            if (isAdjacent(last, candidate)) {
                group.push_back(j);
                if (5 * (size + 1) > candidate.getLength() && lastEntry) {
                    accept();
                    break;
                }
                j = successor(j);
                continue;
            }
            if (isGroupBreak(last, candidate) || lastEntry) {
                if (6 * size > last.getLength()) {
                    accept();
                }
                break;
            }
            j = successor(j);
        }
        if (!accepted) {
            seed = nextSeed;
        }
    }
    std::vector<int> slots;
    for (int i = 0; i < n; ++i) {
        if (removed[static_cast<std::size_t>(i)] != 0) {
            slots.push_back(i);
        }
    }
    segments.removeSlots(slots.data(), static_cast<int>(slots.size()));
}

void FinderPattern::findLineCross(Point (&crossings)[kMaxCrossings], int& count, const LineList& rowCentres,
                                  const LineList& columnCentres) {
    count = 0;
    const auto record = [&](const Line& h, const Line& v) {
        if (isCross(h, v)) {
            if (count < kMaxCrossings) {
                crossings[count] = Point(h.getMidPoint().x, v.getMidPoint().y);
            }
            ++count;
        }
    };
    const int rows = rowCentres.size();
    const int columns = columnCentres.size();
    // The look-up below holds for horizontal row centres and vertical column centres (as the scans make
    // them); anything else is crossed pair by pair.
    bool oriented = true;
    for (int i = 0; i < rows && oriented; ++i) {
        oriented = rowCentres[i].isHorizontal() && !rowCentres[i].isVertical();
    }
    for (int k = 0; k < columns && oriented; ++k) {
        oriented = columnCentres[k].isVertical() && !columnCentres[k].isHorizontal();
    }
    if (!oriented || static_cast<std::int64_t>(rows) * columns <= kPlainCrossPairs) {
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < columns; ++k) {
                record(rowCentres[i], columnCentres[k]);
            }
        }
        return;
    }
    // Many centres (a busy picture): only the vertical centres whose column lies strictly inside a
    // horizontal one can cross it, so the columns are looked up in x order. The crossings of each
    // horizontal centre are still recorded in list order, as the plain double loop records them.
    std::vector<int> byColumn(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        byColumn[static_cast<std::size_t>(k)] = k;
    }
    std::sort(byColumn.begin(), byColumn.end(), [&](int a, int b) {
        return std::tie(columnCentres[a].x1, a) < std::tie(columnCentres[b].x1, b);
    });
    std::vector<int> candidates;
    for (int i = 0; i < rows; ++i) {
        const Line& h = rowCentres[i];
        const auto first = std::upper_bound(byColumn.begin(), byColumn.end(), h.x1,
                                            [&](int x, int k) { return x < columnCentres[k].x1; });
        candidates.clear();
        for (auto it = first; it != byColumn.end() && columnCentres[*it].x1 < h.x2; ++it) {
            candidates.push_back(*it);
        }
        std::sort(candidates.begin(), candidates.end());
        for (const int k : candidates) {
            record(h, columnCentres[k]);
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

Line FinderPattern::refineToRingInside(const BinaryImage& image, const Line& segment) {
    const int width = image.width();
    const int height = image.height();
    Line result = segment;
    if (!image) {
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

bool FinderPattern::getLocConers(Coners& corners, const BinaryImage& image, const BoundaryLines& lines) {
    const auto middle = [&](const Line& s) {
        const Line r = refineToRingInside(image, s);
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
                                        const BinaryImage& image, int rotation, const Point (&ordered)[3],
                                        const BoundaryLines& ulLines, const BoundaryLines& urLines,
                                        const BoundaryLines& dlLines) {
    (void)ordered;
    if (rotation < 0 || rotation > 3) {
        return false;
    }
    if (!getLocConers(ulLocConers, image, ulLines) || !getLocConers(urLocConers, image, urLines) ||
        !getLocConers(dlLocConers, image, dlLines)) {
        return false;
    }
    sortOnePatternConer(ulLocConers, kConerShift[rotation][UL]);
    sortOnePatternConer(urLocConers, kConerShift[rotation][UR]);
    sortOnePatternConer(dlLocConers, kConerShift[rotation][DL]);
    return true;
}

} // namespace kodeon
