#pragma once
// Stand-in for the camera capture graph until the GStreamer capture lands: no device is ever found.

#include <string>

namespace kodeon {

class CSampleGrabberCB;

class CaptureMessages {
public:
    virtual ~CaptureMessages() = default;
    virtual void showCaptureMessage(const std::string& text) = 0;
};

struct CaptureSource {
    enum class Kind { FirstCamera, DeviceIndex, DeviceName, Pipeline };
    Kind kind = Kind::FirstCamera;
    int index = 0;
    std::string text;
};

class CaptureGraph {
public:
    CaptureGraph(CSampleGrabberCB&, CaptureMessages&) {}
    int buildGraph(const CaptureSource&, unsigned long) { return 1; }
    void run() {}
    void pause() {}
    void resizeVideoWindow(int, int) {}
};

} // namespace kodeon
