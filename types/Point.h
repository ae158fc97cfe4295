#pragma once
// An integer pixel position of the binary image: x is the column, y the row (y grows downward).
// The default point (-1, -1) is the null point; a point is null when either coordinate is -1.

#include <cstdint>

namespace kodeon {

class Point {
public:
    Point() = default;
    Point(int px, int py) : x(px), y(py) {}
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;
    virtual ~Point() = default;

    int getX() const { return x; }
    int getY() const { return y; }
    void set(int px, int py) {
        x = px;
        y = py;
    }
    bool isNull() const { return x == -1 || y == -1; }
    // x * 10000 + y in 32-bit arithmetic (wrapping rather than overflowing for far-off positions); two
    // image positions are equal exactly when their keys are.
    std::int32_t key() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) * 10000u +
                                         static_cast<std::uint32_t>(y));
    }

    bool operator==(const Point& other) const { return x == other.x && y == other.y; }

    int x = -1;
    int y = -1;
};

} // namespace kodeon
