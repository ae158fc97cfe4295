#pragma once
// A picture turned into the frame the camera delivers: 640 x 480 pixels, 3 bytes per pixel in the order
// blue, green, red, rows bottom-up (the first 1,920 bytes are the bottom row), 921,600 bytes in all.
//
// A picture of another size is fitted into the frame with its aspect ratio kept and centred on white:
// - larger than 640 x 480 in either direction: shrunk by area averaging to the largest size that fits
//   (each frame pixel is the coverage-weighted mean of the picture pixels under it);
// - otherwise: enlarged by the largest whole factor k that fits, each picture pixel becoming a k x k
//   block (k = 1 for a picture wider than 320 or taller than 240, which keeps its size).
// The margins are white. Alpha is composited on white; a grey picture gives all three colours.
//
// The fitting works on one picture row at a time (begin, then the rows from the top), so a large picture
// never has to be held whole: shrinking keeps one sum per frame pixel and colour.
// Not thread-safe; one object per thread.

#include "tools/PictureSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kodeon {

// Where the fitted picture lands in the frame, counted from the top-left corner.
struct FitRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class ImageFrame : public PictureSink {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr std::size_t kBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;

    ImageFrame(); // all white

    // `pixels`: interleaved 8-bit samples, rows top-down with no padding; channels 1 (grey), 2 (grey,
    // alpha), 3 (red, green, blue) or 4 (red, green, blue, alpha). width and height must be positive.
    void assign(const unsigned char* pixels, int width, int height, int channels);

    // Planar 4:2:0 Y'CbCr, BT.601 limited range (Y 16..235, Cb/Cr 16..240): the Y plane of
    // width x height bytes, then Cb and Cr planes of ((width + 1) / 2) x ((height + 1) / 2) bytes each;
    // each chroma sample covers a 2 x 2 block of Y samples.
    void assignYuv420(const unsigned char* planes, int width, int height);

    // The same picture fed row by row: `height` rows of width * channels samples, top-down. The frame
    // is complete after the last row; until then (or after a bad begin) it is white where no row landed.
    void begin(int width, int height, int channels) override;
    void row(const unsigned char* samples) override;
    // For a picture that is shrunk, the fitted size: any picture at least that large shrinks to the same
    // frame pixels' worth of detail.
    std::pair<int, int> neededSize(int width, int height) const override;

    // The placement rule above.
    static FitRect fit(int width, int height);

    const unsigned char* data() const { return frame_.data(); }
    std::size_t size() const { return frame_.size(); }

    // Blue, green, red of picture pixel (x, y), y = 0 at the top of the picture.
    std::array<unsigned char, 3> bgrAt(int x, int y) const;

    // How one picture pixel along an axis spreads over the frame pixels when shrinking, in units of
    // 1 / (picture pixels * fitted pixels); it overlaps at most two of them.
    struct Spread {
        int first;         // first fitted pixel it overlaps
        unsigned weight;   // its weight there
        unsigned overflow; // its weight in the fitted pixel after `first` (0 when it does not reach it)
    };

private:
    void shrinkRow(const unsigned char* samples);
    void enlargeRow(const unsigned char* samples);
    void finishShrink();

    std::vector<unsigned char> frame_;
    // The picture being fed.
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    int rowsSeen_ = 0;
    bool shrinking_ = false;
    FitRect to_;
    std::vector<Spread> across_;        // shrinking: how each picture column spreads over frame columns
    std::vector<Spread> down_;          // shrinking: the same for rows
    std::vector<std::uint64_t> sums_;   // shrinking: weighted sums per frame pixel and colour
    std::vector<std::uint64_t> rowSum_; // shrinking: one picture row reduced to the fitted width
    std::vector<unsigned char> rgb_;    // one converted video row
};

} // namespace kodeon
