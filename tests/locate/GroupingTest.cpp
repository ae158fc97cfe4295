#include "locate/FinderPattern.h"
#include "locate/SegmentTests.h"
#include "tests/locate/Printers.h"
#include "tests/support/ReadFixtures.h"
#include "tests/support/SymbolRenderer.h"
#include "types/Array2D.h"
#include "types/BinaryImage.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

namespace kodeon {
namespace {

// Horizontal hits x0..x1 on rows y0..y1 in scan order.
void addRows(std::vector<Line>& hits, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
        hits.emplace_back(x0, y, x1, y);
    }
}

LineList listOf(const std::vector<Line>& lines) {
    LineList list(500);
    for (const Line& l : lines) {
        list.add(l);
    }
    return list;
}

struct Grouped {
    std::vector<Line> centres, ends, left;
};

Grouped group(const std::vector<Line>& hits) {
    LineList segments(500);
    for (const Line& l : hits) {
        segments.add(l);
    }
    LineList centres(10);
    LineList ends(50);
    FinderPattern::findPatternLine(centres, ends, segments);
    return {contents(centres), contents(ends), contents(segments)};
}

// The grouping exactly as stated: the group is a list of copies, and an accepted group leaves the hit list
// member by member, each as the first equal entry.
Grouped plainGrouping(const std::vector<Line>& hits) {
    std::vector<Line> list = hits;
    Grouped out;
    if (list.size() < 2) {
        out.left = list;
        return out;
    }
    const auto accept = [&](const std::vector<Line>& g) {
        out.ends.push_back(g.front());
        out.ends.push_back(g.back());
        out.centres.push_back(g[g.size() / 2]);
        for (const Line& member : g) {
            const auto found = std::find(list.begin(), list.end(), member);
            if (found != list.end()) {
                list.erase(found);
            }
        }
    };
    const auto size = [&] { return static_cast<int>(list.size()); };
    int seed = 0;
    while (seed < size() - 1) {
        std::vector<Line> g{list[static_cast<std::size_t>(seed)]};
        ++seed;
        int j = seed;
        while (j < size()) {
            const Line candidate = list[static_cast<std::size_t>(j)];
            if (isAdjacent(g.back(), candidate)) {
                g.push_back(candidate);
                if (5 * static_cast<int>(g.size()) > g.back().getLength() && j == size() - 1) {
                    accept(g);
                }
                ++j;
                continue;
            }
            if (FinderPattern::isGroupBreak(g.back(), candidate) || j == size() - 1) {
                if (6 * static_cast<int>(g.size()) > g.back().getLength()) {
                    accept(g);
                }
                break;
            }
            ++j;
        }
    }
    out.left = list;
    return out;
}

void expectPlainGrouping(const std::vector<Line>& hits) {
    const Grouped actual = group(hits);
    const Grouped expected = plainGrouping(hits);
    EXPECT_EQ(actual.centres, expected.centres);
    EXPECT_EQ(actual.ends, expected.ends);
    EXPECT_EQ(actual.left, expected.left);
}

// The scans' hit lists (ordered, no two hits equal) and lists in any order with repeated hits group as
// the plain grouping does.
TEST(FindPatternLineTest, SameGroupsAsThePlainGrouping) {
    for (const int version : {1, 4, 9}) {
        const auto symbol = test::encodeSymbol("GROUPING 0123456789", version, 'M', test::Mode::Alphanumeric);
        ASSERT_TRUE(symbol);
        for (int turns = 0; turns < 4; ++turns) {
            for (const int moduleSize : {2, 3, 5}) {
                SCOPED_TRACE(testing::Message()
                             << "version " << version << " turns " << turns << " module " << moduleSize);
                const test::Placement placement{.moduleSize = moduleSize, .quarterTurns = turns};
                const ByteArray2D image = test::toBinaryImage(test::renderPicture(*symbol, placement));
                LineList rows(500);
                LineList columns(500);
                FinderPattern::scanAllPatternLineXX(rows, BinaryImage(image.get(), 640, 480));
                FinderPattern::scanAllPatternLineYY(columns, BinaryImage(image.get(), 640, 480));
                expectPlainGrouping(contents(rows));
                expectPlainGrouping(contents(columns));
            }
        }
    }
    // Busy pictures: thousands of groups (the grouping then runs over linked entries).
    for (const auto& [kind, moduleSize] :
         {std::pair{test::Busy::FinderGrid, 2}, std::pair{test::Busy::FinderGrid, 3},
          std::pair{test::Busy::FinderGrid, 5}, std::pair{test::Busy::Checkerboard, 1},
          std::pair{test::Busy::Noise, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << "busy picture " << static_cast<int>(kind) << ", " << moduleSize << " px");
        const ByteArray2D image = test::toBinaryImage(test::busyPicture(kind, moduleSize));
        LineList rows(500);
        LineList columns(500);
        FinderPattern::scanAllPatternLineXX(rows, BinaryImage(image.get(), 640, 480));
        FinderPattern::scanAllPatternLineYY(columns, BinaryImage(image.get(), 640, 480));
        expectPlainGrouping(contents(rows));
        expectPlainGrouping(contents(columns));
    }
    std::mt19937 random(5);
    int grouped = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Stacks of near-equal hits in shuffled order, with repeats, horizontal or vertical.
        std::vector<Line> hits;
        const bool vertical = trial % 2 == 1;
        const int stacks = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < stacks; ++k) {
            const int at = static_cast<int>(random() % 200);
            const int from = static_cast<int>(random() % 200);
            const int length = 7 + static_cast<int>(random() % 40);
            const int lines = 1 + static_cast<int>(random() % 30);
            for (int i = 0; i < lines; ++i) {
                const int a = from + static_cast<int>(random() % 3) - 1;
                const int b = a + length + static_cast<int>(random() % 3) - 1;
                hits.push_back(vertical ? Line(at + i, a, at + i, b) : Line(a, at + i, b, at + i));
            }
        }
        for (int k = static_cast<int>(random() % 6); k > 0; --k) {
            hits.push_back(hits[random() % hits.size()]); // repeats
        }
        const auto key = [vertical](const Line& l) {
            return vertical ? std::tie(l.x1, l.y1, l.x2, l.y2) : std::tie(l.y1, l.x1, l.y2, l.x2);
        };
        if (trial % 3 == 0) {
            std::shuffle(hits.begin(), hits.end(), random);
        } else if (trial % 3 == 1) {
            std::stable_sort(hits.begin(), hits.end(), [&](const Line& a, const Line& b) {
                return vertical ? a.x1 < b.x1 : a.y1 < b.y1;
            });
        } else { // in scan order without repeats
            std::sort(hits.begin(), hits.end(),
                      [&](const Line& a, const Line& b) { return key(a) < key(b); });
            hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        expectPlainGrouping(hits);
        grouped += plainGrouping(hits).centres.empty() ? 0 : 1;
    }
    EXPECT_GT(grouped, 100);
}

TEST(FindPatternLineTest, TwelveRowsFormAGroupWhoseSeventhHitIsTheCentre) {
    std::vector<Line> hits;
    addRows(hits, 10, 44, 100, 111);       // length 34, 6 * 12 = 72 > 34
    hits.emplace_back(300, 150, 340, 150); // far below: ends the group with a break
    const Grouped g = group(hits);
    EXPECT_EQ(g.centres, (std::vector<Line>{{10, 106, 44, 106}}));
    EXPECT_EQ(g.ends, (std::vector<Line>{{10, 100, 44, 100}, {10, 111, 44, 111}}));
    EXPECT_EQ(g.left, (std::vector<Line>{{300, 150, 340, 150}}));

    // The same group exhausting the list is accepted at its last hit.
    hits.pop_back();
    EXPECT_EQ(group(hits).centres, (std::vector<Line>{{10, 106, 44, 106}}));
    EXPECT_TRUE(group(hits).left.empty());
}

TEST(FindPatternLineTest, ShortGroupsStayInTheList) {
    // 5 hits of length 34: 6 * 5 = 30 <= 34 when ended by a break, 5 * 5 = 25 <= 34 at the list's end.
    std::vector<Line> hits;
    addRows(hits, 10, 44, 100, 104);
    Grouped g = group(hits);
    EXPECT_TRUE(g.centres.empty());
    EXPECT_EQ(g.left, hits);
    hits.emplace_back(10, 200, 44, 200);
    g = group(hits);
    EXPECT_TRUE(g.centres.empty());
    EXPECT_EQ(g.left, hits);
    // Six hits ended by a break pass (36 > 34), but not at the list's end (30 <= 34).
    std::vector<Line> six;
    addRows(six, 10, 44, 100, 105);
    EXPECT_TRUE(group(six).centres.empty());
    six.emplace_back(10, 200, 44, 200);
    EXPECT_EQ(group(six).centres, (std::vector<Line>{{10, 103, 44, 103}}));
}

TEST(FindPatternLineTest, PatternsSideBySideAndTheSkippedSeed) {
    // UL and UR on the same rows: their hits alternate; each group skips the other's hits. After UL's
    // group (seeded at 0) is removed, UR's first hit moves into slot 0 and is never a seed: UR's group
    // starts on its second row.
    std::vector<Line> hits;
    for (int y = 100; y <= 111; ++y) {
        hits.emplace_back(10, y, 44, y);
        hits.emplace_back(200, y, 234, y);
    }
    const Grouped g = group(hits);
    EXPECT_EQ(g.centres, (std::vector<Line>{{10, 106, 44, 106}, {200, 106, 234, 106}}));
    EXPECT_EQ(g.ends,
              (std::vector<Line>{
                  {10, 100, 44, 100}, {10, 111, 44, 111}, {200, 101, 234, 101}, {200, 111, 234, 111}}));
    EXPECT_EQ(g.left, (std::vector<Line>{{200, 100, 234, 100}}));
}

TEST(FindPatternLineTest, HitMovedByTwoPixelsEndsTheGroup) {
    std::vector<Line> hits;
    addRows(hits, 10, 44, 100, 106);     // 7 hits: 42 > 34
    hits.emplace_back(12, 107, 44, 107); // left end moved by 2: not adjacent
    addRows(hits, 10, 44, 108, 110);     // adjacent to the moved hit only by its row
    const Grouped g = group(hits);
    ASSERT_EQ(g.centres.size(), 1u);
    EXPECT_EQ(g.centres[0], Line(10, 103, 44, 103));
    EXPECT_EQ(g.ends, (std::vector<Line>{{10, 100, 44, 100}, {10, 106, 44, 106}}));
}

TEST(FindPatternLineTest, GroupBreak) {
    struct Case {
        Line last, candidate;
        bool isBreak;
    };
    const Case cases[] = {
        {{10, 5, 40, 5}, {100, 6, 130, 6}, false}, // next row
        {{10, 5, 40, 5}, {100, 7, 130, 7}, true},  // two rows below
        {{10, 5, 40, 5}, {10, 4, 40, 4}, false},   {{8, 10, 8, 40}, {9, 100, 9, 130}, false}, // next column
        {{8, 10, 8, 40}, {10, 10, 10, 40}, true},  {{8, 10, 8, 40}, {0, 20, 20, 20}, true},   // crossing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FinderPattern::isGroupBreak(c.last, c.candidate), c.isBreak)
            << c.last.x1 << "," << c.last.y1 << " / " << c.candidate.x1 << "," << c.candidate.y1;
    }
}

TEST(FindLineCrossTest, CrossingsOfCentreHitsAndTheFiftyLimit) {
    const LineList rows = listOf({{10, 20, 44, 20}, {100, 21, 134, 21}});
    const LineList columns = listOf({{27, 3, 27, 37}, {117, 4, 117, 39}, {300, 0, 300, 50}});
    Point crossings[FinderPattern::kMaxCrossings];
    int count = -5;
    FinderPattern::findLineCross(crossings, count, rows, columns);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(crossings[0], Point(27, 20)); // x of the row hit's middle, y of the column hit's middle
    EXPECT_EQ(crossings[1], Point(117, 21));

    // 8 x 8 crossings: all counted, only the first fifty stored.
    std::vector<Line> manyRows, manyColumns;
    for (int i = 0; i < 8; ++i) {
        manyRows.emplace_back(0, 10 + i, 100, 10 + i);
        manyColumns.emplace_back(20 + i, 0, 20 + i, 100);
    }
    Point many[FinderPattern::kMaxCrossings];
    FinderPattern::findLineCross(many, count, listOf(manyRows), listOf(manyColumns));
    EXPECT_EQ(count, 64);
    EXPECT_EQ(many[49], Point(50, 50)); // the 50th: row 6, column 1 -> midpoint x 50, y 50
}

TEST(SortPatternPointTest, NamesTheCornersAndTheRotation) {
    struct Case {
        Point found[3];
        Point ul, ur, dl;
        int rotation;
    };
    const Case cases[] = {
        {{{100, 100}, {300, 100}, {100, 300}}, {100, 100}, {300, 100}, {100, 300}, 0},
        {{{300, 100}, {300, 300}, {100, 100}}, {300, 100}, {300, 300}, {100, 100}, 2}, // quarter turn cw
        {{{100, 300}, {100, 100}, {300, 300}}, {100, 300}, {100, 100}, {300, 300}, 1}, // quarter turn ccw
        {{{300, 300}, {300, 100}, {100, 300}}, {300, 300}, {100, 300}, {300, 100}, 3}, // upside down
        {{{300, 100}, {100, 300}, {100, 100}},
         {100, 100},
         {300, 100},
         {100, 300},
         0}, // found in another order
        // Two equally long longest sides (d12 = d20): the point opposite d12, P0, is the corner.
        {{{0, 0}, {100, 10}, {10, 100}}, {0, 0}, {100, 10}, {10, 100}, 0},
        {{{50, 50}, {50, 50}, {50, 50}}, {50, 50}, {50, 50}, {50, 50}, 3}, // all lengths 0: P0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.found[0].x << "," << c.found[0].y << " " << c.found[1].x << ","
                                        << c.found[1].y << " " << c.found[2].x << "," << c.found[2].y);
        Point ordered[3];
        FinderPattern::sortPatternPoint(ordered, c.found);
        EXPECT_EQ(ordered[FinderPattern::UL], c.ul);
        EXPECT_EQ(ordered[FinderPattern::UR], c.ur);
        EXPECT_EQ(ordered[FinderPattern::DL], c.dl);
        EXPECT_EQ(FinderPattern::checkLeftTopPattern(ordered), c.rotation);
    }
}

TEST(SortPatternLinesTest, WindowFromTheFirstRowGroupAndTheSixMatchRule) {
    // Upright patterns of 35 pixels centred at (27, 27), (127, 27), (27, 127); their centre hits are 34
    // long, so tol = 22.
    const Point ordered[3] = {{27, 27}, {127, 27}, {27, 127}};
    const LineList rowCentres = listOf({{10, 27, 44, 27}, {110, 27, 144, 27}, {10, 127, 44, 127}});
    const LineList columnCentres = listOf({{27, 10, 27, 44}, {127, 10, 127, 44}, {27, 110, 27, 144}});
    const LineList rowEnds = listOf({{10, 10, 44, 10},
                                     {10, 44, 44, 44},
                                     {110, 11, 144, 11},
                                     {110, 44, 144, 44},
                                     {10, 110, 44, 110},
                                     {10, 144, 44, 144}});
    const LineList columnEnds = listOf({{10, 10, 10, 44},
                                        {44, 10, 44, 44},
                                        {110, 10, 110, 44},
                                        {144, 10, 144, 44},
                                        {10, 110, 10, 144},
                                        {44, 110, 44, 144}});
    FinderPattern::BoundaryLines ul, ur, dl;
    ASSERT_TRUE(
        FinderPattern::sortPatternLines(ul, ur, dl, ordered, rowCentres, rowEnds, columnCentres, columnEnds));
    // UL's lower slot holds DL's last horizontal end (same columns, later in the list); UL's right slot
    // UR's right end.
    EXPECT_EQ(ul.upper, Line(10, 10, 44, 10));
    EXPECT_EQ(ul.lower, Line(10, 144, 44, 144));
    EXPECT_EQ(ul.left, Line(10, 10, 10, 44));
    EXPECT_EQ(ul.right, Line(144, 10, 144, 44));
    EXPECT_EQ(ur.upper, Line(110, 11, 144, 11));
    EXPECT_EQ(ur.lower, Line(110, 44, 144, 44));
    EXPECT_EQ(ur.left, Line(110, 10, 110, 44));
    EXPECT_EQ(ur.right, Line(144, 10, 144, 44));
    EXPECT_EQ(dl.upper, Line(10, 110, 44, 110));
    EXPECT_EQ(dl.lower, Line(10, 144, 44, 144));
    EXPECT_EQ(dl.left, Line(10, 110, 10, 144));
    EXPECT_EQ(dl.right, Line(44, 110, 44, 144));
}

TEST(SortPatternLinesTest, StrictWindowAndAtLeastSixMatches) {
    // Three patterns sharing no rows or columns, each with exactly its own six segments; the first row
    // centre is 34 long, so tol = 22. One of the middle pattern's row ends starting 22 pixels left of its
    // centre lies outside the window (5 matches, rejected), 21 pixels left inside (6 matches).
    const Point ordered[3] = {{27, 27}, {227, 227}, {427, 427}};
    std::vector<Line> centresH, centresV, endsV;
    for (const Point& q : ordered) {
        centresH.emplace_back(q.x - 17, q.y, q.x + 17, q.y);
        centresV.emplace_back(q.x, q.y - 17, q.x, q.y + 17);
        endsV.emplace_back(q.x - 17, q.y - 17, q.x - 17, q.y + 17);
        endsV.emplace_back(q.x + 17, q.y - 17, q.x + 17, q.y + 17);
    }
    for (const auto& [offset, accepted] : {std::pair{22, false}, std::pair{21, true}}) {
        const LineList rowEnds = listOf({{10, 10, 44, 10},
                                         {10, 44, 44, 44},
                                         {227 - offset, 210, 244, 210},
                                         {210, 244, 244, 244},
                                         {410, 410, 444, 410},
                                         {410, 444, 444, 444}});
        FinderPattern::BoundaryLines a, b, c;
        EXPECT_EQ(FinderPattern::sortPatternLines(a, b, c, ordered, listOf(centresH), rowEnds,
                                                  listOf(centresV), listOf(endsV)),
                  accepted)
            << offset;
    }
}

TEST(SortPatternLinesTest, GroupsOfNoPatternCountButFillNoSlot) {
    // A vertical group below UR whose middle hit crosses no horizontal middle hit (it belongs to no
    // pattern) lies inside UR's window: it adds to the count but must not replace UR's right edge.
    const Point ordered[3] = {{27, 27}, {127, 27}, {27, 127}};
    const LineList rowCentres = listOf({{10, 27, 44, 27}, {110, 27, 144, 27}, {10, 127, 44, 127}});
    const LineList columnCentres =
        listOf({{27, 10, 27, 44}, {127, 10, 127, 44}, {27, 110, 27, 144}, {131, 40, 131, 60}});
    const LineList rowEnds = listOf({{10, 10, 44, 10},
                                     {10, 44, 44, 44},
                                     {110, 10, 144, 10},
                                     {110, 44, 144, 44},
                                     {10, 110, 44, 110},
                                     {10, 144, 44, 144}});
    const LineList columnEnds = listOf({{10, 10, 10, 44},
                                        {44, 10, 44, 44},
                                        {110, 10, 110, 44},
                                        {144, 10, 144, 44},
                                        {10, 110, 10, 144},
                                        {44, 110, 44, 144},
                                        {129, 40, 129, 60},
                                        {133, 40, 133, 60}});
    FinderPattern::BoundaryLines ul, ur, dl;
    ASSERT_TRUE(
        FinderPattern::sortPatternLines(ul, ur, dl, ordered, rowCentres, rowEnds, columnCentres, columnEnds));
    EXPECT_EQ(ur.right, Line(144, 10, 144, 44));
    EXPECT_EQ(ul.right, Line(144, 10, 144, 44));
}

} // namespace
} // namespace kodeon
