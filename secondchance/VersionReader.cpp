#include "secondchance/VersionReader.h"

#include "secondchance/VersionInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kodeon {

namespace {

// A finder's module size along a direction; its scan estimate when the runs there do not match.
double moduleAlong(const BitImage& bits, const FinderCandidate& c, double ux, double uy) {
    const double width = FinderGeometry::finderWidth(bits, c, ux, uy);
    const double m = width / 7.0;
    return m > 0.5 * c.moduleSize && m < 2.0 * c.moduleSize ? m : c.moduleSize;
}

// Reads the 18 bits of one version information block: bit k at offset (du(k), dv(k)) modules from the
// finder's centre, along the unit vectors (ux, uy) and (vx, vy) scaled by the module sizes mu and mv.
template <class Offset>
std::uint32_t readVersionBlock(const BitImage& bits, PointF centre, double ux, double uy, double mu,
                               double vx, double vy, double mv, Offset offset) {
    std::uint32_t word = 0;
    for (int k = 0; k < 18; ++k) {
        double du = 0;
        double dv = 0;
        offset(k, du, dv);
        const double x = centre.x + ux * du * mu + vx * dv * mv;
        const double y = centre.y + uy * du * mu + vy * dv * mv;
        if (bits.darkAtPoint(x, y) == 1) {
            word |= 1U << k;
        }
    }
    return word;
}

// Upper right: bit k in column dimension - 11 + k % 3, row k / 3: from the finder's centre
// (dimension - 3.5, 3.5) that is k % 3 - 7 modules across and k / 3 - 3 down.
void upperOffset(int k, double& du, double& dv) {
    du = k % 3 - 7;
    dv = k / 3 - 3;
}

// Lower left: bit k in column k / 3, row dimension - 11 + k % 3.
void lowerOffset(int k, double& du, double& dv) {
    du = k / 3 - 3;
    dv = k % 3 - 7;
}

// How far a finder's own module size may set the local scale apart from a side's mean.
constexpr double kMinLocalScale = 0.75;
constexpr double kMaxLocalScale = 1.35;

// The finders' module sizes along the two sides: the widths the geometry read along them, the two it did
// not need (upper right along the left side, lower left along the top) read here.
struct SideModules {
    double tlU, tlV, trU, trV, blU, blV;
};

SideModules sideModules(const BitImage& bits, const FinderGeometry& geometry, const FinderGeometry::Axes& a) {
    const FinderTriple& f = geometry.triple();
    const auto orScan = [](double own, const FinderCandidate& c) { return own > 0 ? own : c.moduleSize; };
    SideModules m{};
    if (geometry.sidesMeasured()) {
        const FinderGeometry::OwnModules& own = geometry.ownModules();
        m.tlU = orScan(own.upperLeftAlongTop, f.tl);
        m.tlV = orScan(own.upperLeftAlongLeft, f.tl);
        m.trU = orScan(own.upperRightAlongTop, f.tr);
        m.blV = orScan(own.lowerLeftAlongLeft, f.bl);
    } else {
        m.tlU = moduleAlong(bits, f.tl, a.ax, a.ay);
        m.tlV = moduleAlong(bits, f.tl, a.bx, a.by);
        m.trU = moduleAlong(bits, f.tr, a.ax, a.ay);
        m.blV = moduleAlong(bits, f.bl, a.bx, a.by);
    }
    m.trV = moduleAlong(bits, f.tr, a.bx, a.by);
    m.blU = moduleAlong(bits, f.bl, a.ax, a.ay);
    return m;
}

} // namespace

int VersionReader::read(const BitImage& bits, const FinderGeometry& geometry) {
    // The blocks lie seven modules from the finder centres, so a module size a few per cent off (widths
    // of two-pixel modules are measured to a quarter of a module) samples a neighbouring column, and a
    // word read that way is within three bits of some version's code word about one time in eight.
    // Hence each version near the finder distance's estimate is tried with the module size that its
    // own dimension gives the finder distance, and the version whose code word both blocks match best
    // is taken. The module size is taken as the side's mean, and once more scaled by the finder's own
    // width against the side's (the scale under perspective); each block counts its better reading.
    const FinderTriple& f = geometry.triple();
    const FinderGeometry::Axes a = FinderGeometry::axes(f);
    const auto [tlU, tlV, trU, trV, blU, blV] = sideModules(bits, geometry, a);
    const double meanU = (tlU + trU) / 2;
    const double meanV = (tlV + blV) / 2;
    const int estimate = static_cast<int>(std::lround(((a.la / meanU + a.lb / meanV) / 2 + 7 - 17) / 4));
    const int spread = 2 + estimate / 5;
    const int first = std::max(VersionInfo::kFirstVersion, estimate - spread);
    const int last = std::min(VersionInfo::kLastVersion, estimate + spread);
    const auto local = [](double own, double mean) {
        return std::clamp(own / mean, kMinLocalScale, kMaxLocalScale);
    };
    const double scales[2][2][2] = {{{1, 1}, {local(trU, meanU), local(trV, meanV)}},
                                    {{1, 1}, {local(blU, meanU), local(blV, meanV)}}};
    int best = 0;
    int bestSum = 0;
    int bestMin = 0;
    for (int v = first; v <= last; ++v) {
        const double between = 4 * v + 17 - 7; // modules between the finder centres
        const std::uint32_t code = VersionInfo::codeword(v);
        int wrong[2] = {18, 18};
        for (int block = 0; block < 2; ++block) {
            const FinderCandidate& c = block == 0 ? f.tr : f.bl;
            for (const auto& scale : scales[block]) {
                const std::uint32_t word =
                    block == 0 ? readVersionBlock(bits, c.centre, a.ax, a.ay, a.la / between * scale[0], a.bx,
                                                  a.by, a.lb / between * scale[1], upperOffset)
                               : readVersionBlock(bits, c.centre, a.ax, a.ay, a.la / between * scale[0], a.bx,
                                                  a.by, a.lb / between * scale[1], lowerOffset);
                wrong[block] = std::min(wrong[block], std::popcount(word ^ code));
            }
        }
        const int sum = wrong[0] + wrong[1];
        const int fewest = std::min(wrong[0], wrong[1]);
        if (fewest > VersionInfo::kMaxWrongBits) {
            continue;
        }
        const bool better =
            best == 0 || sum < bestSum || (sum == bestSum && fewest < bestMin) ||
            (sum == bestSum && fewest == bestMin && std::abs(v - estimate) < std::abs(best - estimate));
        if (better) {
            best = v;
            bestSum = sum;
            bestMin = fewest;
        }
    }
    return best;
}

} // namespace kodeon
