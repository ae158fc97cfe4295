#include "scan/FullFrame.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kodeon {

namespace {

thread_local const FullFrame* held = nullptr;

// The row loops are built for the processor's widest vectors where it has AVX2, chosen when the program
// loads (not under ThreadSanitizer, whose runtime is not ready when the choice is made).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KODEON_GREY_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KODEON_GREY_CLONES
#endif

// Grey of colour pixels whose red and blue are at offsets R and B of each 3 bytes (green in the middle).
template <int R, int B>
[[gnu::always_inline]] inline void colourToGrey(const unsigned char* row, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const unsigned char* p = row + static_cast<std::size_t>(x) * 3;
        out[x] = static_cast<std::uint8_t>((77 * p[R] + 151 * p[1] + 28 * p[B]) >> 8);
    }
}
KODEON_GREY_CLONES void bgrToGrey(const unsigned char* row, int width, std::uint8_t* out) {
    colourToGrey<2, 0>(row, width, out);
}
KODEON_GREY_CLONES void rgbToGrey(const unsigned char* row, int width, std::uint8_t* out) {
    colourToGrey<0, 2>(row, width, out);
}

// Luma stretched from 16..235 to 0..255, clamped.
constexpr std::array<std::uint8_t, 256> makeLuma() {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        t[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(std::clamp((298 * (v - 16) + 128) >> 8, 0, 255));
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kLuma = makeLuma();

// One picture row in grey, full width.
void greyRow(const FullFrame& f, int y, std::uint8_t* out) {
    const unsigned char* row = f.planes[0] + static_cast<std::size_t>(y) * f.strides[0];
    switch (f.layout) {
    case FullFrame::Layout::Bgr:
        bgrToGrey(row, f.width, out);
        break;
    case FullFrame::Layout::Rgb:
        rgbToGrey(row, f.width, out);
        break;
    case FullFrame::Layout::I420:
    case FullFrame::Layout::NV12:
        for (int x = 0; x < f.width; ++x) {
            out[x] = kLuma[row[x]];
        }
        break;
    case FullFrame::Layout::YUY2:
        for (int x = 0; x < f.width; ++x) {
            out[x] = kLuma[row[2 * x]];
        }
        break;
    }
}

} // namespace

int FullFrame::reduction(int width, int height) {
    int k = 1;
    while (static_cast<std::int64_t>((width + k - 1) / k) * ((height + k - 1) / k) > kMaxPixels) {
        ++k;
    }
    return k;
}

void FullFrame::toGrey(BitImage& grey) const {
    if (planes[0] == nullptr || width <= 0 || height <= 0) {
        grey.width = grey.height = 0;
        grey.pixels.clear();
        return;
    }
    const int k = reduction(width, height);
    grey.width = (width + k - 1) / k;
    grey.height = (height + k - 1) / k;
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
    if (k == 1) {
        for (int y = 0; y < height; ++y) {
            greyRow(*this, y, grey.row(y));
        }
        return;
    }
    // k x k blocks (the last row and column of blocks average what they hold), rounded.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width));
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(grey.width));
    for (int gy = 0; gy < grey.height; ++gy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y1 = std::min(height, (gy + 1) * k);
        for (int y = gy * k; y < y1; ++y) {
            greyRow(*this, y, line.data());
            for (int x = 0; x < width; ++x) {
                sums[static_cast<std::size_t>(x / k)] += line[static_cast<std::size_t>(x)];
            }
        }
        std::uint8_t* out = grey.row(gy);
        const int rows = y1 - gy * k;
        for (int gx = 0; gx < grey.width; ++gx) {
            const int n = rows * (std::min(width, (gx + 1) * k) - gx * k);
            out[gx] = static_cast<std::uint8_t>((sums[static_cast<std::size_t>(gx)] + n / 2) / n);
        }
    }
}

const FullFrame* FullFrame::inHand() {
    return held;
}

FullFrame::Hold::Hold(const FullFrame& frame) : previous(held) {
    held = &frame;
}

FullFrame::Hold::~Hold() {
    held = previous;
}

} // namespace kodeon
