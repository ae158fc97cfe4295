#pragma once
// A non-owning view of a binary image: column pointers image[x][y] (1 = dark, 0 = light) with the image's
// width and height. Cheap to copy; the image it looks at must outlive it. Reading is thread-safe as long as
// nobody writes the image.

#include "types/FrameGeometry.h"

namespace kodeon {

class BinaryImage {
public:
    BinaryImage() = default;
    BinaryImage(const unsigned char* const* columns, int width, int height)
        : columns_(columns), width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    const unsigned char* const* columns() const { return columns_; }
    explicit operator bool() const { return columns_ != nullptr; }

    // (x, y) is a pixel of the image.
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // The pixel is dark; (x, y) must lie inside the image.
    bool isDark(int x, int y) const { return columns_[x][y] != 0; }
    // The pixel's value (1 = dark); (x, y) must lie inside the image.
    unsigned char at(int x, int y) const { return columns_[x][y]; }
    // Column x, as image[x][y] reads the cells; x must lie inside the image.
    const unsigned char* operator[](int x) const { return columns_[x]; }
    // Whether (x, y) is a pixel of a width x height image.
    static bool contains(int width, int height, int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height;
    }

private:
    const unsigned char* const* columns_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace kodeon
