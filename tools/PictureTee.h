#pragma once
// One picture delivered row by row into two sinks at once (the fitted frame and the picture at its own
// resolution), for a source that can be read only once, such as a grab of the screen. A reader that scales
// while it decodes is asked for the larger of the two sinks' needs. Owns neither sink; one thread.

#include "tools/PictureSink.h"

#include <algorithm>

namespace kodeon {

class PictureTee final : public PictureSink {
public:
    PictureTee(PictureSink& first, PictureSink& second) : first_(first), second_(second) {}

    void begin(int width, int height, int channels) override {
        first_.begin(width, height, channels);
        second_.begin(width, height, channels);
    }
    void row(const unsigned char* samples) override {
        first_.row(samples);
        second_.row(samples);
    }
    std::pair<int, int> neededSize(int width, int height) const override {
        const auto [w1, h1] = first_.neededSize(width, height);
        const auto [w2, h2] = second_.neededSize(width, height);
        return {std::max(w1, w2), std::max(h1, h2)};
    }

private:
    PictureSink& first_;
    PictureSink& second_;
};

} // namespace kodeon
