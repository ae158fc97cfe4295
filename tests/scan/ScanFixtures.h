#pragma once
// Test helpers for the frame callback: frames and a callback that records what it scans.

#include "scan/CSampleGrabberCB.h"
#include "scan/FrameBinarizer.h"
#include "types/Array2D.h"

#include <functional>
#include <vector>

namespace kodeon::test {

// A frame of one colour (blue, green, red).
inline std::vector<unsigned char> uniformFrame(unsigned char b, unsigned char g, unsigned char r) {
    std::vector<unsigned char> frame(FrameBinarizer::kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = b;
        frame[i + 1] = g;
        frame[i + 2] = r;
    }
    return frame;
}

// Keeps every binary image the callback hands on; onImage, when set, runs for each of them.
class RecordingCallback : public CSampleGrabberCB {
public:
    using CSampleGrabberCB::CSampleGrabberCB;
    using CSampleGrabberCB::frameDelay;
    using CSampleGrabberCB::frameSpeed;
    using CSampleGrabberCB::getLastText;
    using CSampleGrabberCB::handleResult;
    using CSampleGrabberCB::rememberText;
    using CSampleGrabberCB::startPause;

    std::vector<ByteArray2D> images;
    std::function<void(RecordingCallback&)> onImage;

protected:
    void handleBinaryImage(ByteArray2D image) override {
        images.push_back(std::move(image));
        if (onImage) {
            onImage(*this);
        }
    }
};

} // namespace kodeon::test
