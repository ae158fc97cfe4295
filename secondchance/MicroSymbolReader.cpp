#include "secondchance/MicroSymbolReader.h"

#include "decode/MicroQrDecoder.h"
#include "decode/MicroQrReader.h"
#include "decode/MicroQrTables.h"
#include "secondchance/ModuleSampler.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

namespace kodeon {

namespace {

// Rays cast from a finder's centre to find its outer edge, and their step: half a pixel, or a sixth of a
// module where modules are larger (the sides are fitted once more, finely, where it matters).
constexpr int kRays = 32;
constexpr double kMinRayStep = 0.5;
constexpr double kRayStepModules = 1.0 / 6;
// The outer edge lies 3.5 modules from the centre along a side's normal, 4.95 towards a corner.
constexpr double kMinEdgeModules = 2.6;
constexpr double kMaxEdgeModules = 5.8;
// Edge points within this angle of a side's normal are that side's (those near the corners are left out).
constexpr double kSideSpread = 30.0 * std::numbers::pi / 180.0;
// Edge points farther than this from their side's line (modules) are dropped before the line is fitted
// once more; a side needs this many points.
constexpr double kMaxLineOffset = 0.6;
constexpr int kMinSidePoints = 3;
// The second fit of each side: edge points from 2.75 modules to one side of the centre to 2.75 to the
// other, a quarter module apart, found in steps of a quarter pixel.
constexpr double kRefineSpan = 2.75;
constexpr double kRefineStep = 0.25;
constexpr double kEdgeStep = 0.25;
// A side of the outline is 7 modules; under a tilt of about 50 degrees, 4.5 to 10.
constexpr double kMinSideModules = 4.5;
constexpr double kMaxSideModules = 10.0;

// The timing patterns are followed module by module from the finder, as the distance between the dark
// modules found so far predicts the next (the finder's transform alone drifts by a module at the far end of
// a tilted M4): the colour of a light module is the majority of five samples around its centre (a quarter
// module apart), which single-pixel speckle does not turn; a dark module is the dark run (at least 0.4
// modules long, sampled every eighth of a module) whose middle lies nearest where it is expected, within
// a quarter of the distance, and at most 1.6 modules long. The pattern ends at the first dark module not
// found: two light modules there, the quiet zone.
constexpr double kVoteOffset = 0.25;
constexpr double kFineStep = 0.125;
constexpr double kMinRun = 0.4;
constexpr double kMaxShift = 0.25;
constexpr double kMaxDarkRun = 1.6;
// The most the line is turned to follow the edge: about 3 degrees.
constexpr double kMaxDrift = 0.05;
constexpr int kMinTimingDark = 2; // M1: dark modules 8 and 10
constexpr int kMaxTimingDark = 5; // M4: 8, 10, ..., 16

// A symbol's finder has timing patterns and data beside it: on the circle of 6 modules around its centre
// (outside the finder's 4.95) about a third of the points lie in the symbol, half of them dark. A finder
// alone on paper (a logo, a target) has none; the cheap test before its outline.
constexpr double kRingModules = 6;
constexpr int kMinRingDark = 2;

// Each ray's direction, and the cosine and sine of four times its angle (the fourfold harmonic).
struct Ray {
    double dx, dy, cos4, sin4;
};
const std::array<Ray, kRays> kRayTable = [] {
    std::array<Ray, kRays> rays{};
    for (int i = 0; i < kRays; ++i) {
        const double a = 2 * std::numbers::pi * i / kRays;
        rays[static_cast<std::size_t>(i)] = Ray{std::cos(a), std::sin(a), std::cos(4 * a), std::sin(4 * a)};
    }
    return rays;
}();

double wrapAngle(double a) {
    while (a > std::numbers::pi) {
        a -= 2 * std::numbers::pi;
    }
    while (a <= -std::numbers::pi) {
        a += 2 * std::numbers::pi;
    }
    return a;
}

struct Line {
    PointF point;
    double dx = 1;
    double dy = 0;
    double distance(PointF p) const { return std::abs((p.x - point.x) * dy - (p.y - point.y) * dx); }
};

// The least-squares line through the points (their principal axis).
std::optional<Line> fitLine(const std::vector<PointF>& points) {
    if (static_cast<int>(points.size()) < kMinSidePoints) {
        return std::nullopt;
    }
    double mx = 0;
    double my = 0;
    for (const PointF& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double sxx = 0;
    double syy = 0;
    double sxy = 0;
    for (const PointF& p : points) {
        sxx += (p.x - mx) * (p.x - mx);
        syy += (p.y - my) * (p.y - my);
        sxy += (p.x - mx) * (p.y - my);
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    return Line{{mx, my}, std::cos(angle), std::sin(angle)};
}

std::optional<PointF> intersect(const Line& a, const Line& b) {
    const double den = a.dx * b.dy - a.dy * b.dx;
    if (std::abs(den) < 1e-6) {
        return std::nullopt;
    }
    const double t = ((b.point.x - a.point.x) * b.dy - (b.point.y - a.point.y) * b.dx) / den;
    return PointF{a.point.x + t * a.dx, a.point.y + t * a.dy};
}

// One side's line: fitted, the points too far from it dropped, fitted again.
std::optional<Line> sideLine(std::vector<PointF> points, double module) {
    const std::optional<Line> first = fitLine(points);
    if (!first) {
        return std::nullopt;
    }
    std::erase_if(points, [&](PointF p) { return first->distance(p) > kMaxLineOffset * module; });
    return fitLine(points);
}

// A side's line once more from many edge points: from half a module inside the first line (in the outer
// dark ring), every quarter module along the side, outwards in quarter-pixel steps to the first light
// pixel. The rays' few points fix a side's direction to a few degrees at modules of three pixels, which
// puts the timing pattern's far end beside its row.
std::optional<Line> refineSide(const BitImage& bits, const Line& line, PointF centre, double module) {
    // The outward normal.
    double nx = line.dy;
    double ny = -line.dx;
    if ((line.point.x - centre.x) * nx + (line.point.y - centre.y) * ny < 0) {
        nx = -nx;
        ny = -ny;
    }
    // The foot of the centre on the line.
    const double along = (centre.x - line.point.x) * line.dx + (centre.y - line.point.y) * line.dy;
    const PointF foot{line.point.x + along * line.dx, line.point.y + along * line.dy};
    std::vector<PointF> points;
    for (double s = -kRefineSpan; s <= kRefineSpan + 1e-9; s += kRefineStep) {
        const double x0 = foot.x + s * module * line.dx - 0.5 * module * nx;
        const double y0 = foot.y + s * module * line.dy - 0.5 * module * ny;
        if (bits.darkAtPoint(x0, y0) != 1) {
            continue;
        }
        for (double t = kEdgeStep; t < 1.5 * module; t += kEdgeStep) {
            if (bits.darkAtPoint(x0 + t * nx, y0 + t * ny) != 1) {
                points.push_back({x0 + (t - kEdgeStep / 2) * nx, y0 + (t - kEdgeStep / 2) * ny});
                break;
            }
        }
    }
    return sideLine(std::move(points), module);
}

// Where a finder's outer edge crosses one of the rays from its centre.
struct Edge {
    double angle; // the ray's index
    double radius;
    PointF point;
};

// The direction of a finder's corners from its centre: where the edge is farthest, the phase of the edge
// radius's fourfold harmonic.
double cornerDirection(const Edge* edges, int count, double meanRadius) {
    double sx = 0;
    double sy = 0;
    for (int i = 0; i < count; ++i) {
        const Edge& e = edges[i];
        const Ray& ray = kRayTable[static_cast<std::size_t>(e.angle)];
        sx += (e.radius - meanRadius) * ray.cos4;
        sy += (e.radius - meanRadius) * ray.sin4;
    }
    return std::atan2(sy, sx) / 4;
}

// One timing pattern leaving the finder: the middles of its dark modules, in the finder transform's
// coordinate along the line. at(u, w) is the picture point at u along the line and w across it (modules).
// The middle of the dark run nearest to u along a timing line (within kMaxShift x pitch) of modules
// `size` long; sample(u, 0) is 1 where the line is dark at u.
template <class Sample> std::optional<double> darkRunMiddle(Sample& sample, double u, double size) {
    const double step = kFineStep * size;
    std::optional<double> best;
    double begin = 0;
    bool inRun = false;
    for (double t = u - size; t <= u + size + step / 2; t += step) {
        const bool dark = t < u + size && sample(t, 0) == 1;
        if (dark && !inRun) {
            begin = t;
        } else if (!dark && inRun) {
            const double middle = (begin + t - step) / 2;
            if (t - begin >= kMinRun * size && t - begin <= kMaxDarkRun * size &&
                std::abs(middle - u) < kMaxShift * 2 * size &&
                (!best || std::abs(middle - u) < std::abs(*best - u))) {
                best = middle;
            }
        }
        inRun = dark;
    }
    return best;
}

struct TimingModule {
    double middle; // along the line, in the finder transform's coordinate
    PointF edge;   // the picture point of the symbol's outer edge beside it
};

template <class Dark, class At>
std::optional<std::vector<TimingModule>> readTiming(Dark darkAt, At at, bool follow) {
    // The line follows the symbol's outer edge as the dark modules found so far show it (a finder of a few
    // pixels leaves its sides' directions a degree or two off, a third of a module at the far end of an
    // M4): the row's centre half a module inside the edge, its across-shift growing from 0 at the finder's
    // centre by the slope fitted through the edges found (least squares through that point).
    double sumXY = 0;
    double sumXX = 0;
    const auto shift = [&](double u) {
        return sumXX > 0 ? std::clamp(sumXY / sumXX, -kMaxDrift, kMaxDrift) * (u - 3.5) : 0.0;
    };
    const auto sample = [&](double u, double w) { return darkAt(at(u, w + shift(u))) ? 1 : 0; };
    // A module centred at u, modules `size` long along the line.
    const auto light = [&](double u, double size) {
        const double d = kVoteOffset * size;
        return sample(u, 0) + sample(u - d, 0) + sample(u + d, 0) + sample(u, -kVoteOffset) +
                   sample(u, kVoteOffset) <
               3;
    };
    const auto darkMiddle = [&](double u, double size) { return darkRunMiddle(sample, u, size); };
    if (!light(7.5, 1)) {
        return std::nullopt; // the separator
    }
    // The symbol's outer edge beside a dark module: outwards from its middle to the first light sample
    // (the quiet zone), where the transform puts the edge when none is within a module.
    // Its across-position (finder coordinates; the row's centre is at 0).
    const auto outerEdge = [&](double u) -> std::optional<double> {
        for (double w = 0; w > -1; w -= kFineStep) {
            if (sample(u, w) == 0) {
                return w + kFineStep / 2 + shift(u);
            }
        }
        return std::nullopt;
    };
    std::vector<TimingModule> middles;
    double pitch = 2;      // between two dark modules
    double expected = 8.5; // the next dark module's middle
    while (true) {
        const std::optional<double> middle = darkMiddle(expected, pitch / 2);
        if (!middle) {
            break;
        }
        if (!middles.empty()) {
            pitch = *middle - middles.back().middle;
            if (!light(middles.back().middle + pitch / 2, pitch / 2)) {
                return std::nullopt;
            }
        }
        const std::optional<double> edge = outerEdge(*middle);
        const double w = edge ? *edge : shift(*middle) - 0.5;
        middles.push_back(TimingModule{*middle, at(*middle, w)});
        if (edge && follow) {
            sumXY += (*edge + 0.5) * (*middle - 3.5);
            sumXX += (*middle - 3.5) * (*middle - 3.5);
        }
        if (middles.size() > static_cast<std::size_t>(kMaxTimingDark)) {
            return std::nullopt;
        }
        expected = *middle + pitch;
    }
    // The two light modules after the last dark one are the quiet zone.
    if (middles.size() < static_cast<std::size_t>(kMinTimingDark) ||
        !light(middles.back().middle + pitch / 2, pitch / 2) ||
        !light(middles.back().middle + pitch, pitch / 2)) {
        return std::nullopt;
    }
    return middles;
}

using Timing = std::vector<TimingModule>;

// The grey at a point (the nearest pixel's; the edge pixel's outside the picture).
double greyAt(const BitImage& grey, PointF p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, grey.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, grey.height - 1);
    return grey.at(x, y);
}

// Halfway between the finder's centre (ink) and the quiet zone beside its outer sides (paper).
double greyThreshold(const BitImage& grey, const PerspectiveTransform& finder) {
    constexpr std::array<PointF, 5> kInk = {{{3.5, 3.5}, {3, 3}, {4, 4}, {3, 4}, {4, 3}}};
    constexpr std::array<PointF, 4> kPaper = {{{-1, 2}, {-1, 5}, {2, -1}, {5, -1}}};
    double ink = 0;
    for (const PointF& m : kInk) {
        ink += greyAt(grey, finder.map(m.x, m.y));
    }
    double paper = 0;
    for (const PointF& m : kPaper) {
        paper += greyAt(grey, finder.map(m.x, m.y));
    }
    return (ink / kInk.size() + paper / kPaper.size()) / 2;
}

// One reading of a matrix, mirrored or not.
DecodedText decodeOnce(const ByteArray2D& grid, int dimension, bool mirrored) {
    ByteArray2D copy(dimension, dimension);
    for (int x = 0; x < dimension; ++x) {
        for (int y = 0; y < dimension; ++y) {
            copy[x][y] = mirrored ? grid[y][x] : grid[x][y];
        }
    }
    const auto data = MicroQrReader::read(copy.get(), dimension);
    if (!data) {
        return {};
    }
    std::optional<DecodedText> text = MicroQrDecoder::decode(data->bits, data->type->version);
    if (!text || text->isIgnored()) {
        return {};
    }
    text->setReader(TextReader::SecondChance);
    return std::move(*text);
}

// The matrix through the transform, on the black-and-white picture and, when that does not read, on the
// grey one.
DecodedText readPlaced(const BitImage& bits, const BitImage* grey, const PerspectiveTransform& transform,
                       int dimension) {
    DecodedText text =
        MicroSymbolReader::decodeGrid(ModuleSampler::sample(bits, transform, dimension), dimension);
    if (text.empty() && grey != nullptr) {
        text =
            MicroSymbolReader::decodeGrid(ModuleSampler::sampleGrey(*grey, transform, dimension), dimension);
    }
    return text;
}

} // namespace

std::optional<MicroSymbolReader::FinderOutline>
MicroSymbolReader::outline(const BitImage& bits, const FinderCandidate& finder, bool refined) {
    const double module = finder.moduleSize;
    const PointF c = finder.centre;
    if (!(module > 0) || bits.darkAtPoint(c.x, c.y) != 1) {
        return std::nullopt;
    }
    // The outer edge along each ray: the third colour change from the dark centre.
    std::array<Edge, kRays> edges{};
    int count = 0;
    double meanRadius = 0;
    const double step = std::max(kMinRayStep, kRayStepModules * module);
    for (int i = 0; i < kRays; ++i) {
        const Ray& ray = kRayTable[static_cast<std::size_t>(i)];
        bool dark = true;
        int changes = 0;
        double t = step;
        for (; t < kMaxEdgeModules * module && changes < 3; t += step) {
            const bool here = bits.darkAtPoint(c.x + t * ray.dx, c.y + t * ray.dy) == 1;
            changes += here != dark ? 1 : 0;
            dark = here;
        }
        const double radius = t - 1.5 * step;
        if (changes == 3 && radius >= kMinEdgeModules * module) {
            edges[static_cast<std::size_t>(count++)] =
                Edge{static_cast<double>(i), radius, {c.x + radius * ray.dx, c.y + radius * ray.dy}};
            meanRadius += radius;
        }
    }
    if (count < 4 * kMinSidePoints) {
        return std::nullopt;
    }
    meanRadius /= count;
    const double cornerAngle = cornerDirection(edges.data(), count, meanRadius);
    std::array<Line, 4> sides{};
    for (int k = 0; k < 4; ++k) {
        const double normal = cornerAngle + std::numbers::pi / 4 + k * std::numbers::pi / 2;
        std::vector<PointF> points;
        for (int i = 0; i < count; ++i) {
            const double angle = 2 * std::numbers::pi * edges[static_cast<std::size_t>(i)].angle / kRays;
            if (std::abs(wrapAngle(angle - normal)) < kSideSpread) {
                points.push_back(edges[static_cast<std::size_t>(i)].point);
            }
        }
        const std::optional<Line> line = sideLine(std::move(points), module);
        if (!line) {
            return std::nullopt;
        }
        const std::optional<Line> fine = refined ? refineSide(bits, *line, c, module) : std::nullopt;
        sides[static_cast<std::size_t>(k)] = fine ? *fine : *line;
    }
    FinderOutline corners{};
    for (int k = 0; k < 4; ++k) {
        const auto corner =
            intersect(sides[static_cast<std::size_t>(k)], sides[static_cast<std::size_t>((k + 1) % 4)]);
        if (!corner) {
            return std::nullopt;
        }
        corners[static_cast<std::size_t>(k)] = *corner;
    }
    for (int k = 0; k < 4; ++k) {
        const PointF a = corners[static_cast<std::size_t>(k)];
        const PointF b = corners[static_cast<std::size_t>((k + 1) % 4)];
        const double side = std::hypot(a.x - b.x, a.y - b.y) / module;
        if (side < kMinSideModules || side > kMaxSideModules) {
            return std::nullopt;
        }
    }
    return corners;
}

std::optional<MicroSymbolReader::Placement> MicroSymbolReader::place(const BitImage& bits,
                                                                     const FinderOutline& outline, int corner,
                                                                     const BitImage* grey) {
    const auto at = [&outline, corner](int k) { return outline[static_cast<std::size_t>((corner + k) % 4)]; };
    const auto finder = PerspectiveTransform::square(0, 0, 7, at(0), at(1), at(2), at(3));
    if (!finder) {
        return std::nullopt;
    }
    const auto walk = [&finder](auto darkAt, bool follow) -> std::optional<std::pair<Timing, Timing>> {
        auto top = readTiming(
            darkAt, [&finder](double u, double w) { return finder->map(u, 0.5 + w); }, follow);
        if (!top) {
            return std::nullopt;
        }
        auto left = readTiming(
            darkAt, [&finder](double v, double w) { return finder->map(0.5 + w, v); }, follow);
        if (!left || left->size() != top->size()) {
            return std::nullopt;
        }
        return std::pair{std::move(*top), std::move(*left)};
    };
    // Following the edge first, then along the finder's sides as they are (which blur's softer edges
    // mislead less).
    std::optional<std::pair<Timing, Timing>> lines;
    for (const bool follow : {true, false}) {
        if (!lines) {
            lines = walk([&bits](PointF p) { return bits.darkAtPoint(p.x, p.y) == 1; }, follow);
        }
    }
    if (!lines && grey != nullptr) {
        // Blur merges a timing pattern's light modules into their dark neighbours in the black-and-white
        // picture; on the grey one they stay lighter than halfway from the finder's ink to the paper around
        // it.
        const double threshold = greyThreshold(*grey, *finder);
        for (const bool follow : {true, false}) {
            if (!lines) {
                lines = walk([grey, threshold](PointF p) { return greyAt(*grey, p) < threshold; }, follow);
            }
        }
    }
    if (!lines) {
        return std::nullopt;
    }
    const Timing* top = &lines->first;
    const Timing* left = &lines->second;
    const int dimension = 2 * static_cast<int>(top->size()) + 7;
    // The finder's outer corners and the symbol's outer edge beside each timing module (both where dark meets
    // the quiet zone, so that a threshold that widens dark moves them alike), each where it belongs.
    std::vector<PerspectiveTransform::Pair> pairs = {
        {{0, 0}, at(0)}, {{7, 0}, at(1)}, {{7, 7}, at(2)}, {{0, 7}, at(3)}};
    for (std::size_t j = 0; j < top->size(); ++j) {
        const double u = 8.5 + 2.0 * static_cast<double>(j);
        pairs.push_back({{u, 0}, (*top)[j].edge});
        pairs.push_back({{0, u}, (*left)[j].edge});
    }
    const auto transform = PerspectiveTransform::fit(pairs);
    if (!transform) {
        return std::nullopt;
    }
    // Without perspective: the finder's centre and the two timing patterns' last dark modules, the points
    // farthest apart (the finder's own shape, which sets the perspective above, is a few pixels across).
    const double last = dimension - 0.5;
    const auto flat = PerspectiveTransform::affine(
        {{3.5, 3.5}, finder->map(3.5, 3.5)}, {{last, 0}, top->back().edge}, {{0, last}, left->back().edge});
    return Placement{*transform, dimension, flat};
}

bool MicroSymbolReader::timingStarts(const BitImage& bits, const FinderOutline& outline, int corner) {
    const auto at = [&outline, corner](int k) { return outline[static_cast<std::size_t>((corner + k) % 4)]; };
    const auto finder = PerspectiveTransform::square(0, 0, 7, at(0), at(1), at(2), at(3));
    if (!finder) {
        return false;
    }
    // Lenient (two of five samples): the rays' outline may be a little off at small modules.
    const auto someDark = [&](double u, double v) {
        int votes = 0;
        for (const auto& [du, dv] : {std::pair{0.0, 0.0},
                                     {-kVoteOffset, 0.0},
                                     {kVoteOffset, 0.0},
                                     {0.0, -kVoteOffset},
                                     {0.0, kVoteOffset}}) {
            const PointF p = finder->map(u + du, v + dv);
            votes += bits.darkAtPoint(p.x, p.y);
        }
        return votes >= 2;
    };
    return someDark(8.5, 0.5) && someDark(0.5, 8.5);
}

DecodedText MicroSymbolReader::decodeGrid(const ByteArray2D& grid, int dimension) {
    if (!grid || dimension < MicroQrTables::kMinDimension || dimension > MicroQrTables::kMaxDimension) {
        return {};
    }
    DecodedText text = decodeOnce(grid, dimension, false);
    return text.empty() ? decodeOnce(grid, dimension, true) : text;
}

DecodedText MicroSymbolReader::read(const BitImage& bits, const BitImage* grey,
                                    const std::vector<FinderCandidate>& found) {
    std::optional<SymbolReading> reading = readSymbol(bits, grey, found);
    return reading ? std::move(reading->text) : DecodedText{};
}

std::optional<SymbolReading> MicroSymbolReader::readSymbol(const BitImage& bits, const BitImage* grey,
                                                           const std::vector<FinderCandidate>& found) {
    int tried = 0;
    for (const FinderCandidate& candidate : found) {
        if (tried >= kMaxCandidates) {
            break;
        }
        if (candidate.hits < 2) {
            continue; // speckle: a finder at least 10 pixels tall crosses several scanned rows
        }
        ++tried;
        int ringDark = 0;
        for (const Ray& ray : kRayTable) {
            ringDark += bits.darkAtPoint(candidate.centre.x + kRingModules * candidate.moduleSize * ray.dx,
                                         candidate.centre.y + kRingModules * candidate.moduleSize * ray.dy);
        }
        if (ringDark < kMinRingDark) {
            continue;
        }
        // The rays' outline tells whether any corner starts two timing patterns; only then is it fitted
        // finely and followed.
        const std::optional<FinderOutline> rough = outline(bits, candidate, false);
        std::array<bool, 4> starts{};
        for (int corner = 0; rough && corner < 4; ++corner) {
            starts[static_cast<std::size_t>(corner)] = timingStarts(bits, *rough, corner);
        }
        if (std::none_of(starts.begin(), starts.end(), [](bool b) { return b; })) {
            continue;
        }
        const std::optional<FinderOutline> corners = outline(bits, candidate);
        if (!corners) {
            continue;
        }
        for (int corner = 0; corner < 4; ++corner) {
            const std::optional<Placement> placement = place(bits, *corners, corner, grey);
            if (!placement) {
                continue;
            }
            const PerspectiveTransform* transform = &placement->transform;
            DecodedText text = readPlaced(bits, grey, *transform, placement->dimension);
            if (text.empty() && placement->flat) {
                transform = &*placement->flat;
                text = readPlaced(bits, grey, *transform, placement->dimension);
            }
            if (!text.empty()) {
                const int d = placement->dimension;
                SymbolReading reading;
                reading.text = std::move(text);
                reading.corners = {transform->map(0, 0), transform->map(d, 0), transform->map(d, d),
                                   transform->map(0, d)};
                reading.version = (d - 9) / 2; // M1 to M4
                return reading;
            }
        }
    }
    return std::nullopt;
}

} // namespace kodeon
