/*
 * Declares how a capture source, its status and its messages are described, around a graph that
 * keeps no state. Building returns 1 for every source, and the control calls do nothing.
 */
#pragma once
// Stand-in for the camera capture graph until the GStreamer capture lands: no device is ever found.

#include "platform/ComTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kodeon {

class CSampleGrabberCB;

class CaptureMessages {
public:
    virtual ~CaptureMessages() = default;
    virtual void showMessage(std::string_view text) = 0;
};

// The kind decides which field counts: camera(2) sets index 2 and leaves text empty, while a name
// or pipeline fills text and leaves index 0.
struct CaptureSource {
    enum class Kind { FirstCamera, CameraIndex, CameraName, Pipeline, File };
    Kind kind = Kind::FirstCamera;
    int index = 0;
    std::string text;
    static CaptureSource firstCamera() { return {}; }
    static CaptureSource camera(int index) { return {Kind::CameraIndex, index, {}}; }
    static CaptureSource cameraNamed(std::string name) { return {Kind::CameraName, 0, std::move(name)}; }
    static CaptureSource pipeline(std::string fragment) { return {Kind::Pipeline, 0, std::move(fragment)}; }
};

struct CaptureStatus {
    enum class State { Idle, Running, Paused, Ended, Failed };
    State state = State::Idle;
    std::string detail;
};

class CaptureGraph {
public:
    CaptureGraph(CSampleGrabberCB&, CaptureMessages&) {}
    int buildGraph(const CaptureSource&, std::uintptr_t) { return 1; }
    void run() {}
    void pause() {}
    void resizeVideoWindow(int, int) {}
    // Returns at once with Idle and an empty detail, whatever wait is given.
    CaptureStatus poll(std::chrono::milliseconds = std::chrono::milliseconds(0)) { return {}; }
    // The listener is discarded and never called.
    void setStatusListener(std::function<void()>) {}
};

} // namespace kodeon
