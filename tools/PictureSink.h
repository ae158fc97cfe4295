#pragma once
// Receives a picture row by row, so that no reader has to hold a whole large picture: begin once, then
// `height` rows from the top, each width * channels bytes of 8-bit samples (1 grey, 2 grey + alpha, 3 RGB,
// 4 RGBA).

#include <utility>

namespace kodeon {

class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void begin(int width, int height, int channels) = 0;
    virtual void row(const unsigned char* samples) = 0;
    // The smallest size worth delivering for a picture of width x height: a reader that can scale while it
    // decodes may deliver a smaller picture, but no less than this. By default the full size.
    virtual std::pair<int, int> neededSize(int width, int height) const { return {width, height}; }
};

} // namespace kodeon
