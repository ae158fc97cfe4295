#include "secondchance/FinderLocator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace kodeon {

namespace {

// How far a run may differ from its share of the pattern, in modules.
constexpr double kRunTolerance = 0.6;
// The centre run is at least this many times the mean of the four others (3 in a sharp pattern): without
// it even stripes of one width would pass the tolerance above.
constexpr int kMinCentreToSide = 2;
// Hits within this many module sizes of a candidate's centre belong to it.
constexpr double kClusterReach = 1.5;
// Triples: the largest ratio of module sizes and of side lengths, and the largest |cos| of the angle at
// the corner (about 66 to 114 degrees, room for a 40-degree tilt).
constexpr double kMaxSizeRatio = 2.4;
constexpr double kMaxSideRatio = 1.8;
constexpr double kMaxCosine = 0.58;
// Symbols of 21 to 177 modules, with room for a wrong module size.
constexpr double kMinModulesApart = 10;
constexpr double kMaxModulesApart = 190;

bool ratioOk(const double* runs) {
    double total = 0;
    for (int k = 0; k < 5; ++k) {
        if (runs[k] <= 0) {
            return false;
        }
        total += runs[k];
    }
    if (total < 7) {
        return false;
    }
    const double m = total / 7.0;
    const double tol = m * kRunTolerance;
    const double sides = runs[0] + runs[1] + runs[3] + runs[4];
    return runs[2] * 4 >= kMinCentreToSide * sides && std::abs(runs[0] - m) < tol &&
           std::abs(runs[1] - m) < tol && std::abs(runs[2] - 3 * m) < 3 * tol &&
           std::abs(runs[3] - m) < tol && std::abs(runs[4] - m) < tol;
}

double distance(PointF a, PointF b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct Cluster {
    double sumX = 0;
    double sumY = 0;
    double sumModule = 0;
    int hits = 0;
    PointF centre() const { return {sumX / hits, sumY / hits}; }
    double module() const { return sumModule / hits; }
};

// The first x in from..width - 1 whose pixel is not `colour` (width when there is none). Eight pixels are
// compared at a time: the first differing byte of a little-endian word is its lowest non-zero one.
int nextChange(const std::uint8_t* row, int from, int width, std::uint8_t colour) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t same = colour == 1 ? 0x0101010101010101ULL : 0;
    int x = from;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, row + x, 8);
        const std::uint64_t diff = word ^ same;
        if (diff != 0) {
            return x + (std::countr_zero(diff) >> 3);
        }
    }
    while (x < width && row[x] == colour) {
        ++x;
    }
    return x;
}

} // namespace

bool FinderLocator::isFinderRatio(const int* runs) {
    // The same test as ratioOk in whole numbers (7 x run against the total, tolerance 0.6 module), with
    // the smallest pattern kMinScanWidth pixels wide: single-pixel noise makes 1:1:3:1:1 runs everywhere.
    const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
    if (total < kMinScanWidth || runs[0] <= 0 || runs[1] <= 0 || runs[3] <= 0 || runs[4] <= 0) {
        return false;
    }
    const auto near = [total](int run, int modules) {
        const int d = 35 * run - 5 * modules * total;
        return (d < 0 ? -d : d) < 3 * modules * total;
    };
    const int sides = runs[0] + runs[1] + runs[3] + runs[4];
    return runs[2] * 4 >= kMinCentreToSide * sides && near(runs[0], 1) && near(runs[1], 1) &&
           near(runs[2], 3) && near(runs[3], 1) && near(runs[4], 1);
}

double FinderLocator::crossCheck(const BitImage& bits, int x, int y, int dx, int dy, int maxRun,
                                 double& offset) {
    offset = 0;
    if (!bits.contains(x, y) || bits.at(x, y) == 0) {
        return 0;
    }
    std::array<double, 5> runs{};
    // Backwards: the centre run's first half, the light ring, the outer dark ring.
    int k = 0;
    int px = x;
    int py = y;
    while (bits.darkAt(px, py) == 1 && k <= 3 * maxRun) {
        ++runs[2];
        px -= dx;
        py -= dy;
        ++k;
    }
    int back = k; // pixels of the centre run behind and at (x, y)
    for (int state = 1; state >= 0; --state) {
        const std::uint8_t want = state == 1 ? 0 : 1;
        int n = 0;
        while (bits.contains(px, py) && bits.at(px, py) == want && n <= maxRun) {
            ++n;
            px -= dx;
            py -= dy;
        }
        if (n == 0 || n > maxRun) {
            return 0;
        }
        runs[static_cast<std::size_t>(state)] = n;
    }
    // Forwards.
    px = x + dx;
    py = y + dy;
    int ahead = 0;
    while (bits.darkAt(px, py) == 1 && ahead <= 3 * maxRun) {
        ++runs[2];
        px += dx;
        py += dy;
        ++ahead;
    }
    for (int state = 3; state <= 4; ++state) {
        const std::uint8_t want = state == 3 ? 0 : 1;
        int n = 0;
        while (bits.contains(px, py) && bits.at(px, py) == want && n <= maxRun) {
            ++n;
            px += dx;
            py += dy;
        }
        if (n == 0 || n > maxRun) {
            return 0;
        }
        runs[static_cast<std::size_t>(state)] = n;
    }
    if (!ratioOk(runs.data())) {
        return 0;
    }
    // The centre run spans steps -(back - 1) .. ahead.
    offset = (ahead - (back - 1)) / 2.0;
    return runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
}

double FinderLocator::widthAlong(const BitImage& bits, PointF centre, double ux, double uy, double maxWidth) {
    std::array<double, 5> runs{};
    const auto dark = [&](double t) { return bits.darkAtPoint(centre.x + ux * t, centre.y + uy * t) == 1; };
    if (!dark(0)) {
        return 0;
    }
    const double limit = maxWidth;
    double edges[2][3] = {};
    for (int side = 0; side < 2; ++side) {
        const double s = side == 0 ? -1 : 1;
        double t = 0;
        bool want = true;
        for (int edge = 0; edge < 3; ++edge) {
            while (dark(s * t) == want && t < limit) {
                t += 0.5;
            }
            if (t >= limit) {
                return 0;
            }
            edges[side][edge] = t;
            want = !want;
        }
    }
    runs[0] = edges[0][2] - edges[0][1];
    runs[1] = edges[0][1] - edges[0][0];
    runs[2] = edges[0][0] + edges[1][0];
    runs[3] = edges[1][1] - edges[1][0];
    runs[4] = edges[1][2] - edges[1][1];
    if (!ratioOk(runs.data())) {
        return 0;
    }
    return edges[0][2] + edges[1][2];
}

std::vector<FinderCandidate> FinderLocator::findCandidates(const BitImage& bits, int* clustersSeen) {
    std::vector<Cluster> clusters;
    clusters.reserve(64);
    for (int y = kRowStep / 2; y < bits.height; y += kRowStep) {
        const std::uint8_t* row = bits.row(y);
        // r0..r4: the last five runs, the newest r4; the newest run is dark when the row's pixel is. Held
        // in scalars (registers) rather than an array: shifting an array in memory stalls on every run.
        int r0 = 0;
        int r1 = 0;
        int r2 = 0;
        int r3 = 0;
        int r4 = 0;
        // Start at the first dark pixel.
        int x = nextChange(row, 0, bits.width, 0);
        std::uint8_t colour = 1;
        int runCount = 0;
        while (x <= bits.width) {
            const bool end = x == bits.width;
            if (!end && row[x] == colour) {
                const int next = nextChange(row, x, bits.width, colour);
                r4 += next - x;
                x = next;
                continue;
            }
            // A run ended at x.
            ++runCount;
            // The cheap part of the ratio test first: the centre run at least half the four others, and the
            // pattern wide enough.
            if (colour == 1 && runCount >= 5 && 2 * r2 >= r0 + r1 + r3 + r4 &&
                r0 + r1 + r2 + r3 + r4 >= kMinScanWidth &&
                isFinderRatio(std::array<int, 5>{r0, r1, r2, r3, r4}.data())) {
                const int total = r0 + r1 + r2 + r3 + r4;
                const int cx = x - r4 - r3 - r2 / 2 - 1;
                double offset = 0;
                const double vertical = crossCheck(bits, cx, y, 0, 1, total, offset);
                if (vertical > 0 && vertical < 2.0 * total && vertical * 2.0 > total) {
                    const int cy = static_cast<int>(std::lround(y + offset));
                    double hOffset = 0;
                    const double horizontal = crossCheck(bits, cx, cy, 1, 0, total, hOffset);
                    const int ccx = static_cast<int>(std::lround(cx + hOffset));
                    double d1 = 0;
                    double d2 = 0;
                    const double diag1 = horizontal > 0 ? crossCheck(bits, ccx, cy, 1, 1, total, d1) : 0;
                    const double diag2 = horizontal > 0 ? crossCheck(bits, ccx, cy, 1, -1, total, d2) : 0;
                    // One diagonal may fail where small modules meet the diagonal in single pixels.
                    if (horizontal > 0 && (diag1 > 0 || diag2 > 0)) {
                        // A finder's widths: along two lines near its sides' directions and two at 45
                        // degrees to them; the smaller of each pair is nearest to seven modules.
                        const double axial = std::min(horizontal, vertical);
                        const double diagonal =
                            (diag1 > 0 && diag2 > 0 ? std::min(diag1, diag2) : std::max(diag1, diag2)) *
                            std::sqrt(2.0);
                        const double module = std::min(axial, diagonal) / 7.0;
                        const PointF centre{ccx + 0.5, cy + 0.5};
                        bool merged = false;
                        for (Cluster& c : clusters) {
                            const PointF at = c.centre();
                            const double reach = kClusterReach * std::max(module, c.module());
                            if (std::abs(at.x - centre.x) <= reach && std::abs(at.y - centre.y) <= reach &&
                                module < 2 * c.module() && c.module() < 2 * module) {
                                c.sumX += centre.x;
                                c.sumY += centre.y;
                                c.sumModule += module;
                                ++c.hits;
                                merged = true;
                                break;
                            }
                        }
                        if (!merged && clusters.size() < 256) {
                            clusters.push_back(Cluster{centre.x, centre.y, module, 1});
                        }
                    }
                }
            }
            if (end) {
                break;
            }
            r0 = r1;
            r1 = r2;
            r2 = r3;
            r3 = r4;
            r4 = 1;
            colour = row[x];
            ++x;
        }
    }
    if (clustersSeen != nullptr) {
        *clustersSeen = static_cast<int>(clusters.size());
    }
    std::vector<FinderCandidate> candidates;
    candidates.reserve(clusters.size());
    for (const Cluster& c : clusters) {
        candidates.push_back(FinderCandidate{c.centre(), c.module(), c.hits});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const FinderCandidate& a, const FinderCandidate& b) { return a.hits > b.hits; });
    if (candidates.size() > static_cast<std::size_t>(kMaxCandidates)) {
        candidates.resize(static_cast<std::size_t>(kMaxCandidates));
    }
    return candidates;
}

namespace {

// The corner opposite the longest of the three sides (0, 1 or 2), with the sides' lengths d01, d02, d12.
int cornerOpposite(double d01, double d02, double d12) {
    if (d12 >= d01 && d12 >= d02) {
        return 0;
    }
    return d02 >= d01 && d02 >= d12 ? 1 : 2;
}

// The triple with its right angle at c[corner], when its sides and angle are plausible.
bool judgeTriple(const FinderCandidate* const* c, int corner, double sizeRatio, FinderTriple& triple) {
    const FinderCandidate& tl = *c[corner];
    const FinderCandidate& p = *c[(corner + 1) % 3];
    const FinderCandidate& q = *c[(corner + 2) % 3];
    const double ax = p.centre.x - tl.centre.x;
    const double ay = p.centre.y - tl.centre.y;
    const double bx = q.centre.x - tl.centre.x;
    const double by = q.centre.y - tl.centre.y;
    const double la = std::hypot(ax, ay);
    const double lb = std::hypot(bx, by);
    if (la <= 0 || lb <= 0 || std::max(la, lb) > kMaxSideRatio * std::min(la, lb)) {
        return false;
    }
    const double cosine = (ax * bx + ay * by) / (la * lb);
    if (std::abs(cosine) > kMaxCosine) {
        return false;
    }
    const double module = (c[0]->moduleSize + c[1]->moduleSize + c[2]->moduleSize) / 3;
    const double apart = (la + lb) / 2 / module;
    if (apart < kMinModulesApart || apart > kMaxModulesApart) {
        return false;
    }
    triple.tl = tl;
    // In a top-down picture the upper-right pattern lies clockwise of the lower-left one.
    const bool pIsRight = ax * by - ay * bx > 0;
    triple.tr = pIsRight ? p : q;
    triple.bl = pIsRight ? q : p;
    triple.score = std::abs(cosine) + std::abs(la - lb) / std::max(la, lb) + (sizeRatio - 1);
    return true;
}

} // namespace

std::vector<FinderTriple> FinderLocator::findTriples(const std::vector<FinderCandidate>& candidates) {
    std::vector<FinderTriple> triples;
    const std::size_t n = candidates.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (std::size_t k = j + 1; k < n; ++k) {
                const FinderCandidate* c[3] = {&candidates[i], &candidates[j], &candidates[k]};
                // Three patterns each seen by a single scanned row are speckle (noise, fine print): a real
                // finder pattern is at least 10 pixels tall and crosses several of the scanned rows.
                if (c[0]->hits + c[1]->hits + c[2]->hits < 4) {
                    continue;
                }
                const double sizes[3] = {c[0]->moduleSize, c[1]->moduleSize, c[2]->moduleSize};
                const double smallest = std::min({sizes[0], sizes[1], sizes[2]});
                const double largest = std::max({sizes[0], sizes[1], sizes[2]});
                if (smallest <= 0 || largest > kMaxSizeRatio * smallest) {
                    continue;
                }
                // The corner is opposite the longest side, the diagonal. Under a steep tilt the near side
                // can be more pixels long than the diagonal, which is still the longest in modules: where
                // pixels and modules disagree, both corners are judged.
                const double d01 = distance(c[0]->centre, c[1]->centre);
                const double d02 = distance(c[0]->centre, c[2]->centre);
                const double d12 = distance(c[1]->centre, c[2]->centre);
                const int corner = cornerOpposite(d01, d02, d12);
                const int inModules =
                    cornerOpposite(d01 / std::sqrt(sizes[0] * sizes[1]), d02 / std::sqrt(sizes[0] * sizes[2]),
                                   d12 / std::sqrt(sizes[1] * sizes[2]));
                FinderTriple triple;
                if (judgeTriple(c, corner, largest / smallest, triple)) {
                    triples.push_back(triple);
                }
                if (inModules != corner && judgeTriple(c, inModules, largest / smallest, triple)) {
                    triples.push_back(triple);
                }
            }
        }
    }
    std::stable_sort(triples.begin(), triples.end(),
                     [](const FinderTriple& a, const FinderTriple& b) { return a.score < b.score; });
    if (triples.size() > static_cast<std::size_t>(kMaxTriples)) {
        triples.resize(static_cast<std::size_t>(kMaxTriples));
    }
    return triples;
}

} // namespace kodeon
