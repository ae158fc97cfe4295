#include "secondchance/PerspectiveTransform.h"

#include <algorithm>
#include <cmath>

namespace kodeon {

namespace {

// Solves the 8 x 8 system a x = b in place by Gaussian elimination with partial pivoting.
bool solve(std::array<std::array<double, 9>, 8>& m, std::array<double, 8>& x) {
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) {
                pivot = r;
            }
        }
        if (std::abs(m[pivot][col]) < 1e-12) {
            return false;
        }
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col) {
                continue;
            }
            const double f = m[r][col] / m[col][col];
            if (f == 0) {
                continue;
            }
            for (int c = col; c < 9; ++c) {
                m[r][c] -= f * m[col][c];
            }
        }
    }
    for (int r = 0; r < 8; ++r) {
        x[r] = m[r][8] / m[r][r];
        if (!std::isfinite(x[r])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<PerspectiveTransform> PerspectiveTransform::fit(std::span<const Pair> pairs) {
    if (pairs.size() < 4) {
        return std::nullopt;
    }
    // Normal equations of the linearised problem: for each pair two rows
    // [u v 1 0 0 0 -u x -v x] h = x and [0 0 0 u v 1 -u y -v y] h = y.
    // Symbol coordinates are scaled to about 1 for conditioning.
    double scale = 1;
    for (const Pair& p : pairs) {
        scale = std::max({scale, std::abs(p.symbol.x), std::abs(p.symbol.y)});
    }
    double pscale = 1;
    for (const Pair& p : pairs) {
        pscale = std::max({pscale, std::abs(p.picture.x), std::abs(p.picture.y)});
    }
    // Each pair adds the products of its two rows' entries. The rows are zero at three places each (the
    // first at 3..5, the second at 0..2), which add nothing, so only the others are summed (a sum that
    // starts at +0 is never -0, so leaving out the zero products changes no bit); the 8 x 8 part is
    // symmetric and its lower half is copied from the upper.
    std::array<std::array<double, 9>, 8> m{};
    constexpr int kFirst[6] = {0, 1, 2, 6, 7, 8};  // where the first row is not zero
    constexpr int kSecond[6] = {3, 4, 5, 6, 7, 8}; // where the second row is not zero
    for (const Pair& p : pairs) {
        const double u = p.symbol.x / scale;
        const double v = p.symbol.y / scale;
        const double x = p.picture.x / pscale;
        const double y = p.picture.y / pscale;
        const double rows[2][9] = {{u, v, 1, 0, 0, 0, -u * x, -v * x, x},
                                   {0, 0, 0, u, v, 1, -u * y, -v * y, y}};
        for (int r = 0; r < 2; ++r) {
            const double* row = rows[r];
            const int* at = r == 0 ? kFirst : kSecond;
            for (int a = 0; a < 5; ++a) {
                const int i = at[a];
                for (int b = a; b < 6; ++b) {
                    const int j = at[b];
                    m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += row[i] * row[j];
                }
            }
        }
    }
    for (int i = 1; i < 8; ++i) {
        for (int j = 0; j < i; ++j) {
            m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                m[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
        }
    }
    std::array<double, 8> h{};
    if (!solve(m, h)) {
        return std::nullopt;
    }
    // Undo the scaling: picture = pscale * H(symbol / scale).
    const std::array<double, 8> coefficients = {h[0] * pscale / scale, h[1] * pscale / scale, h[2] * pscale,
                                                h[3] * pscale / scale, h[4] * pscale / scale, h[5] * pscale,
                                                h[6] / scale,          h[7] / scale};
    return PerspectiveTransform(coefficients);
}

std::optional<PerspectiveTransform> PerspectiveTransform::affine(const Pair& a, const Pair& b,
                                                                 const Pair& c) {
    // The fourth corner of the parallelogram makes the four-point fit affine.
    const Pair d{{b.symbol.x + c.symbol.x - a.symbol.x, b.symbol.y + c.symbol.y - a.symbol.y},
                 {b.picture.x + c.picture.x - a.picture.x, b.picture.y + c.picture.y - a.picture.y}};
    const Pair pairs[4] = {a, b, c, d};
    return fit(pairs);
}

} // namespace kodeon
