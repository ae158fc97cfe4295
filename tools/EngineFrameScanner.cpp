#include "tools/EngineFrameScanner.h"

#include "settings/ScanSettings.h"

// Still to be wired, once the decode driver and the frame callback's result handling exist. The result
// handling needs one overridable step for an accepted result (after the empty/" " test, the repeat test,
// startPause and rememberText) that replaces the beep and the delivery; a CSampleGrabberCB subclass here
// overrides it to keep decodedBytes(text, length) for the caller.
// - beginClip: a fresh subclass object on a ScanSettings record of its own (not the process's), with
//   setScanSpeed(throttle.speed) and setScanDelay(throttle.delay): start-up counters, empty last text.
// - feedClipFrame: BufferCB(0, frame, length) on it; the bytes accepted during this call, if any.
// - scanStill: SaveBitmap(frame, length) on a fresh subclass object whose settings have delay 0 (no
//   repeat test); the bytes accepted, if any.
// - connected: true.

namespace kodeon {

bool EngineFrameScanner::connected() {
    return false;
}

// The settings store's file, as the program itself reads it (created with the defaults when missing);
// -1 codes pass on unchanged.
Throttle EngineFrameScanner::savedThrottle() {
    ScanSettings& settings = ScanSettings::instance();
    settings.loadSettings();
    return Throttle{settings.getScanSpeed(), settings.getScanDelay()};
}

std::optional<FrameScanner::Bytes> EngineFrameScanner::scanStill(const unsigned char* frame,
                                                                 std::size_t length) {
    (void)frame;
    (void)length;
    return std::nullopt;
}

void EngineFrameScanner::beginClip(Throttle throttle) {
    (void)throttle;
}

std::optional<FrameScanner::Bytes> EngineFrameScanner::feedClipFrame(const unsigned char* frame,
                                                                     std::size_t length) {
    (void)frame;
    (void)length;
    return std::nullopt;
}

} // namespace kodeon
