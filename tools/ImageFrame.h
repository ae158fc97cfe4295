#pragma once
// A picture turned into the frame the camera delivers: 640 x 480 pixels, 3 bytes per pixel in the order
// blue, green, red, rows bottom-up (the first 1,920 bytes are the bottom row), 921,600 bytes in all.
//
// A picture of another size is fitted into the frame as camera frames are (scan/FrameFitter.h): aspect
// ratio kept, centred on white, area-averaged shrink or whole-factor enlargement. Alpha is composited on
// white; a grey picture gives all three colours.
//
// Not thread-safe: one object per thread.

#include "scan/FrameFitter.h"
#include "tools/PictureSink.h"
#include "types/FrameGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodeon {

class ImageFrame : public PictureSink {
public:
    static constexpr int kWidth = kFrameWidth;
    static constexpr int kHeight = kFrameHeight;
    static constexpr std::size_t kBytes = static_cast<std::size_t>(kFrameBytes);

    ImageFrame(); // all white

    // `pixels`: interleaved 8-bit samples, rows top-down with no padding; channels 1 (grey), 2 (grey,
    // alpha), 3 (red, green, blue) or 4 (red, green, blue, alpha). width and height must be positive.
    void assign(const unsigned char* pixels, int width, int height, int channels);

    // Planar 4:2:0 Y'CbCr, BT.601 limited range (Y 16..235, Cb/Cr 16..240): the Y plane of
    // width x height bytes, then Cb and Cr planes of ((width + 1) / 2) x ((height + 1) / 2) bytes each;
    // each chroma sample covers a 2 x 2 block of Y samples.
    void assignYuv420(const unsigned char* planes, int width, int height);

    // The same picture fed row by row (a reader that never holds it whole): `height` rows of
    // width * channels samples, top-down. The frame is complete after the last row.
    void begin(int width, int height, int channels) override;
    void row(const unsigned char* samples) override;
    // For a picture that is shrunk, its fitted size: any picture at least that large gives the frame as
    // much detail as the whole one.
    std::pair<int, int> neededSize(int width, int height) const override;

    // The placement rule above.
    static FitRect fit(int width, int height) { return FrameFitter::fit(width, height); }

    const unsigned char* data() const { return frame_.data(); }
    std::size_t size() const { return frame_.size(); }

    // Blue, green, red of picture pixel (x, y), y = 0 at the top of the picture.
    std::array<unsigned char, 3> bgrAt(int x, int y) const;

private:
    std::vector<unsigned char> frame_;
    FrameFitter fitter_;
};

} // namespace kodeon
