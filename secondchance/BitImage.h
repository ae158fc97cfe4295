#pragma once
// A grey or black-and-white picture, row-major and top-down: pixel (x, y) at index y * width + x.
// For a black-and-white picture 1 = dark, 0 = light. A small owning value type.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodeon {

struct BitImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    BitImage() = default;
    BitImage(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // 0 (light) outside the picture.
    std::uint8_t darkAt(int x, int y) const { return contains(x, y) ? at(x, y) : 0; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

} // namespace kodeon
