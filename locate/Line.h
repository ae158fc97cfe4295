#pragma once
// A directed segment between two pixel positions. Scan segments are horizontal with x1 < x2 (row scan)
// or vertical with y1 < y2 (column scan).

#include "locate/Point.h"

namespace kodeon {

class Line {
public:
    Line() = default;
    Line(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    Line(const Point& start, const Point& end) : x1(start.x), y1(start.y), x2(end.x), y2(end.y) {}
    Line(const Line&) = default;
    Line& operator=(const Line&) = default;
    virtual ~Line() = default;

    void set(int ax1, int ay1, int ax2, int ay2) {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
    }
    Point getStartPoint() const { return Point(x1, y1); }
    Point getEndPoint() const { return Point(x2, y2); }
    bool isHorizontal() const { return y1 == y2; }
    bool isVertical() const { return x1 == x2; }
    // ((x1 + x2) / 2, (y1 + y2) / 2), truncated toward zero.
    Point getMidPoint() const;
    // sqrt(dx * dx + dy * dy) truncated toward zero.
    int getLength() const;

    // Crossing of the line through p1 and p2 with the line through p3 and p4. status is 0 on success;
    // -1 with the null point for a null input point, two vertical or two horizontal lines, equal slopes,
    // or a crossing too far away to be a pixel position. The result depends on the argument order: the
    // general case is anchored on p2 and p4.
    static Point calcCrossPoint(const Point& p1, const Point& p2, const Point& p3, const Point& p4,
                                int& status);
    // The same with p1, p2 = a's start and end, p3, p4 = b's start and end.
    static Point calcCrossPoint(const Line& a, const Line& b, int& status);

    bool operator==(const Line& other) const {
        return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
    }

    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

} // namespace kodeon
