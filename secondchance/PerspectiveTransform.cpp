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
    // starts at +0 is never -0, so leaving out the zero products changes no bit); the 8 x 8 matrix is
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

std::optional<PerspectiveTransform> PerspectiveTransform::square(double u0, double v0, double side,
                                                                 PointF p00, PointF p10, PointF p11,
                                                                 PointF p01) {
    if (!(side > 0)) {
        return std::nullopt;
    }
    // The unit square onto the quadrilateral: x = (a s + b t + c) / (g s + h t + 1), likewise y.
    const double dx3 = p00.x - p10.x + p11.x - p01.x;
    const double dy3 = p00.y - p10.y + p11.y - p01.y;
    const double dx1 = p10.x - p11.x;
    const double dx2 = p01.x - p11.x;
    const double dy1 = p10.y - p11.y;
    const double dy2 = p01.y - p11.y;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (!(std::abs(den) > 1e-9)) {
        return std::nullopt;
    }
    const double g = (dx3 * dy2 - dx2 * dy3) / den;
    const double h = (dx1 * dy3 - dx3 * dy1) / den;
    const double a = p10.x - p00.x + g * p10.x;
    const double b = p01.x - p00.x + h * p01.x;
    const double d = p10.y - p00.y + g * p10.y;
    const double e = p01.y - p00.y + h * p01.y;
    // Then s = (u - u0) / side and t = (v - v0) / side.
    const double k = 1 / side;
    const double w0 = 1 - (g * u0 + h * v0) * k;
    if (!(std::abs(w0) > 1e-12)) {
        return std::nullopt;
    }
    const std::array<double, 8> coefficients = {a * k / w0, b * k / w0, (p00.x - (a * u0 + b * v0) * k) / w0,
                                                d * k / w0, e * k / w0, (p00.y - (d * u0 + e * v0) * k) / w0,
                                                g * k / w0, h * k / w0};
    for (const double c : coefficients) {
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
    }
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
