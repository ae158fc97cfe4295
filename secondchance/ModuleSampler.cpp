#include "secondchance/ModuleSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kodeon {

namespace {

// Sampling on the grey picture: each module's grey is sharpened against the mean of its four neighbours by
// this factor (undoing most of what blur mixed in from them) and compared with the mean grey of the
// modules within kGreyWindow modules.
constexpr double kSharpen = 1.0;
constexpr int kGreyWindow = 6;

// The grey at (x, y) interpolated between the four nearest pixel centres; points outside the picture take
// the nearest edge pixel's.
double greyAt(const BitImage& grey, double x, double y) {
    x = std::clamp(x, 0.5, grey.width - 0.5) - 0.5;
    y = std::clamp(y, 0.5, grey.height - 0.5) - 0.5;
    const int ix = std::min(static_cast<int>(x), grey.width - 2);
    const int iy = std::min(static_cast<int>(y), grey.height - 2);
    const double fx = x - ix;
    const double fy = y - iy;
    const std::uint8_t* top = grey.row(iy) + ix;
    const std::uint8_t* bottom = grey.row(iy + 1) + ix;
    return (top[0] * (1 - fx) + top[1] * fx) * (1 - fy) + (bottom[0] * (1 - fx) + bottom[1] * fx) * fy;
}

} // namespace

ByteArray2D ModuleSampler::sample(const BitImage& bits, const PerspectiveTransform& t, int dimension) {
    ByteArray2D grid(dimension, dimension);
    for (int x = 0; x < dimension; ++x) {
        for (int y = 0; y < dimension; ++y) {
            const PointF p = t.map(x + 0.5, y + 0.5);
            const bool finite =
                std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e6 && std::abs(p.y) < 1e6;
            grid[x][y] = finite ? bits.darkAtPoint(p.x, p.y) : 0;
        }
    }
    return grid;
}

ByteArray2D ModuleSampler::sampleGrey(const BitImage& grey, const PerspectiveTransform& t, int dimension) {
    ByteArray2D grid(dimension, dimension);
    if (grey.width < 2 || grey.height < 2 || dimension <= 0) {
        return grid;
    }
    // The module centres' grey with a ring of the quiet zone around: g[(x + 1) * side + y + 1] for module
    // (x, y).
    const int side = dimension + 2;
    std::vector<double> g(static_cast<std::size_t>(side) * side);
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            const PointF p = t.map(x - 0.5, y - 0.5);
            const bool finite =
                std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e6 && std::abs(p.y) < 1e6;
            g[static_cast<std::size_t>(x) * side + y] = finite ? greyAt(grey, p.x, p.y) : 255.0;
        }
    }
    // Sums over the symbol's modules: sums[(x) * (dimension + 1) + y] of the modules left of x and above y.
    const int n = dimension + 1;
    std::vector<double> sums(static_cast<std::size_t>(n) * n, 0.0);
    for (int x = 0; x < dimension; ++x) {
        double column = 0;
        for (int y = 0; y < dimension; ++y) {
            column += g[static_cast<std::size_t>(x + 1) * side + y + 1];
            sums[static_cast<std::size_t>(x + 1) * n + y + 1] =
                sums[static_cast<std::size_t>(x) * n + y + 1] + column;
        }
    }
    const auto at = [&](int x, int y) { return g[static_cast<std::size_t>(x + 1) * side + y + 1]; };
    for (int x = 0; x < dimension; ++x) {
        const int x0 = std::max(0, x - kGreyWindow);
        const int x1 = std::min(dimension, x + kGreyWindow + 1);
        for (int y = 0; y < dimension; ++y) {
            const int y0 = std::max(0, y - kGreyWindow);
            const int y1 = std::min(dimension, y + kGreyWindow + 1);
            const double total =
                sums[static_cast<std::size_t>(x1) * n + y1] - sums[static_cast<std::size_t>(x0) * n + y1] -
                sums[static_cast<std::size_t>(x1) * n + y0] + sums[static_cast<std::size_t>(x0) * n + y0];
            const double mean = total / ((x1 - x0) * (y1 - y0));
            const double own = at(x, y);
            const double around = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
            grid[x][y] = own + kSharpen * (own - around) < mean ? 1 : 0;
        }
    }
    return grid;
}

} // namespace kodeon
