#include "secondchance/Magnifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kodeon {

namespace {

// The colour changes between neighbouring pixels and the dark pixels of the `bytes` pixels from p (a
// multiple of 8; p[-1] is read for the first change, which is not counted): black-and-white pixels are
// 0 or 1, so a word of eight of them holds eight one-bit counts.
struct CellCounts {
    int changes = 0;
    int dark = 0;
};

CellCounts countCell(const std::uint8_t* p, int bytes) {
    constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
    CellCounts counts;
    for (int k = 0; k < bytes; k += 8) {
        std::uint64_t here = 0;
        std::uint64_t before = 0;
        std::memcpy(&here, p + k, 8);
        std::memcpy(&before, p + k - 1, 8);
        // The sum of a word's bytes (each 0 or 1) is its top byte once multiplied by kLowBits.
        counts.changes += static_cast<int>((((here ^ before) & kLowBits) * kLowBits) >> 56);
        counts.dark += static_cast<int>(((here & kLowBits) * kLowBits) >> 56);
    }
    // The pair (p[-1], p[0]) lies before the cell.
    counts.changes -= (p[0] ^ p[-1]) & 1U;
    return counts;
}

// A square region of the given side about the box's centre, inside the picture.
Magnifier::Region squareAbout(double x0, double y0, double x1, double y1, int side, int width, int height) {
    Magnifier::Region r;
    r.x = std::clamp(static_cast<int>(std::lround((x0 + x1 - side) / 2)), 0, std::max(0, width - side));
    r.y = std::clamp(static_cast<int>(std::lround((y0 + y1 - side) / 2)), 0, std::max(0, height - side));
    r.width = std::min(side, width - r.x);
    r.height = std::min(side, height - r.y);
    return r;
}

// The bounding box of the points within kMaxApart of the point that has most others that near: where a
// cluster of places lies. points is not empty.
struct Box {
    double x0, y0, x1, y1;
};

Box densestCluster(const std::vector<PointF>& points) {
    const auto near = [](PointF a, PointF b) {
        return std::hypot(a.x - b.x, a.y - b.y) <= Magnifier::kMaxApart;
    };
    std::size_t best = 0;
    long bestCount = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const long count =
            std::count_if(points.begin(), points.end(), [&](PointF p) { return near(points[i], p); });
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    Box box{points[best].x, points[best].y, points[best].x, points[best].y};
    for (const PointF& p : points) {
        if (near(points[best], p)) {
            box.x0 = std::min(box.x0, p.x);
            box.x1 = std::max(box.x1, p.x);
            box.y0 = std::min(box.y0, p.y);
            box.y1 = std::max(box.y1, p.y);
        }
    }
    return box;
}

} // namespace

std::optional<Magnifier::Region> Magnifier::region(const FinderLocator::ScanNotes& notes, int width,
                                                   int height) {
    const std::vector<PointF>& places = notes.narrowPlaces;
    if (notes.rowPlacesFull || places.size() < 2 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // The place with most others within reach, and the box of those.
    const auto [x0, y0, x1, y1] = densestCluster(places);
    const double span = std::hypot(x1 - x0, y1 - y0);
    if (span < kMinSpan) {
        return std::nullopt;
    }
    // Two finders of a side seen: the third lies a side's length beside them, its outer edge and the
    // quiet zone a few modules beyond.
    const int side = std::clamp(static_cast<int>(std::lround(2.6 * span + 16)), kMinRegion, kMaxRegion);
    const Region r = squareAbout(x0, y0, x1, y1, side, width, height);
    const auto busy = std::count_if(notes.rowPlaces.begin(), notes.rowPlaces.end(), [&r](PointF p) {
        return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
    });
    if (busy > kMaxRegionRowPlaces) {
        return std::nullopt;
    }
    return r;
}

bool Magnifier::showsFineModules(const BitImage& bits, const Region& region) {
    const int x0 = std::max(0, region.x);
    const int x1 = std::min(bits.width, region.x + region.width);
    const int y1 = std::min(bits.height, region.y + region.height);
    int fine = 0;
    int cells = 0;
    for (int y = std::max(0, region.y) + kDenseRowStep / 2; y < y1; y += kDenseRowStep) {
        const std::uint8_t* row = bits.row(y);
        // Cells start at the second column at the earliest: the count of changes reads the pixel before.
        for (int cx = std::max(x0, 1); cx + kFineCell <= x1; cx += kFineCell) {
            const auto [changes, dark] = countCell(row + cx, kFineCell);
            const bool busy =
                changes >= kMinFineChanges && dark >= kMinFineDark && dark <= kFineCell - kMinFineDark;
            fine += busy ? 1 : 0;
            ++cells;
        }
    }
    return fine >= kMinFineCells && fine * 2 <= cells;
}

std::optional<Magnifier::Region> Magnifier::denseRegion(const BitImage& bits,
                                                        const FinderLocator::ScanNotes& notes) {
    const long area = static_cast<long>(bits.width) * bits.height;
    constexpr long kFrameArea = 640L * 480;
    if (notes.rowPlacesFull || bits.width < kCell || bits.height < kDenseRowStep ||
        static_cast<long>(notes.rowPlaces.size()) * kFrameArea > kMaxQuietRowPlaces * area) {
        return std::nullopt;
    }
    // The dense cells' centres.
    std::vector<PointF> dense;
    // Cell c covers the pixels from 1 + c * kCell (the count of changes reads the pixel before).
    const int cells = (bits.width - 1) / kCell;
    for (int y = kDenseRowStep / 2; y < bits.height; y += kDenseRowStep) {
        const std::uint8_t* row = bits.row(y);
        for (int c = 0; c < cells; ++c) {
            const auto [changes, dark] = countCell(row + 1 + c * kCell, kCell);
            if (changes >= kMinCellChanges && dark >= kMinCellDark && dark <= kCell - kMinCellDark) {
                if (dense.size() == kMaxDenseCells) {
                    return std::nullopt; // a texture, a page of print: no small symbol's patch
                }
                dense.push_back(PointF{1 + c * kCell + kCell / 2.0, y + 0.5});
            }
        }
    }
    if (dense.size() < static_cast<std::size_t>(kMinDenseRows)) {
        return std::nullopt;
    }
    const auto [x0, y0, x1, y1] = densestCluster(dense);
    if (y1 - y0 < (kMinDenseRows - 1) * kDenseRowStep) {
        return std::nullopt;
    }
    // The cells' centres lie up to half a cell inside the symbol's edge, the rows up to a row step.
    const double extent = std::max(x1 - x0 + kCell, y1 - y0 + 2 * kDenseRowStep);
    const int side = std::clamp(static_cast<int>(std::lround(extent + 32)), kMinRegion, kMaxRegion);
    return squareAbout(x0, y0, x1, y1, side, bits.width, bits.height);
}

void Magnifier::magnify(const BitImage& grey, const Region& region, BitImage& out) {
    const int w = std::max(0, region.width);
    const int h = std::max(0, region.height);
    out.width = w * kScale;
    out.height = h * kScale;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    if (w == 0 || h == 0 || grey.width <= 0 || grey.height <= 0) {
        return;
    }
    // Doubling puts every new pixel centre a quarter of a pixel from one old centre and three quarters
    // from the next: weights 3 and 1 along each axis, 16 in all. Each source row is first doubled across
    // (weights times 4), then pairs of those rows down.
    const auto column = [&](int x) { return std::clamp(region.x + x, 0, grey.width - 1); };
    const auto row = [&](int y) { return std::clamp(region.y + y, 0, grey.height - 1); };
    std::vector<std::uint16_t> across(static_cast<std::size_t>(out.width) * (h + 2));
    for (int y = -1; y <= h; ++y) {
        const std::uint8_t* src = grey.row(row(y));
        std::uint16_t* dst = across.data() + static_cast<std::size_t>(y + 1) * out.width;
        for (int x = 0; x < w; ++x) {
            const int here = src[column(x)];
            dst[2 * x] = static_cast<std::uint16_t>(3 * here + src[column(x - 1)]);
            dst[2 * x + 1] = static_cast<std::uint16_t>(3 * here + src[column(x + 1)]);
        }
    }
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* above = across.data() + static_cast<std::size_t>(y) * out.width;
        const std::uint16_t* here = above + out.width;
        const std::uint16_t* below = here + out.width;
        std::uint8_t* top = out.row(2 * y);
        std::uint8_t* bottom = out.row(2 * y + 1);
        for (int x = 0; x < out.width; ++x) {
            top[x] = static_cast<std::uint8_t>((3 * here[x] + above[x] + 8) / 16);
            bottom[x] = static_cast<std::uint8_t>((3 * here[x] + below[x] + 8) / 16);
        }
    }
}

} // namespace kodeon
