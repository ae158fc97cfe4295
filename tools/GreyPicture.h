#pragma once
// A picture at its own resolution as one grey plane, for the second-chance reader's pass over the whole
// picture: grey = (77 R + 151 G + 28 B) / 256, as the reader makes it from a camera frame; alpha is
// composited on white. A picture of more than kMaxPixels is halved (2 x 2 area average, the last row
// and column averaging what they hold) until it fits, so the plane never exceeds 16 MB; a JPEG is asked
// for that halved size, which its DCT scaling gives directly.
//
// Fed row by row as a PictureSink. Not thread-safe: one object per thread.

#include "secondchance/BitImage.h"
#include "tools/PictureSink.h"

#include <cstdint>
#include <vector>

namespace kodeon {

class GreyPicture : public PictureSink {
public:
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24; // 16,777,216

    // The power of two (1, 2, 4, ...) a width x height picture is divided by to hold at most kMaxPixels.
    static int reduction(int width, int height);

    void begin(int width, int height, int channels) override;
    void row(const unsigned char* samples) override;
    std::pair<int, int> neededSize(int width, int height) const override;

    // The grey plane, complete after the picture's last row (empty before begin).
    const BitImage& grey() const { return grey_; }
    // Moves the plane out (the picture is empty afterwards).
    BitImage take();

private:
    BitImage grey_;
    std::vector<std::uint32_t> sums_; // of the output row being gathered
    std::vector<std::uint8_t> line_;  // one input row in grey
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    int factor_ = 1;
    int row_ = 0; // input rows seen
};

} // namespace kodeon
