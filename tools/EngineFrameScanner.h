#pragma once
// kodeon-scan on Kodeon's engine: the one place where the command-line scanner meets the frame callback,
// the decode driver and the settings store.

#include "tools/FrameScanner.h"

namespace kodeon {

class EngineFrameScanner final : public FrameScanner {
public:
    // False while the decode driver and the frame callback's result handling are not wired in; the
    // program then warns that nothing can be decoded.
    static bool connected();

    Throttle savedThrottle() override;
    std::optional<Bytes> scanStill(const unsigned char* frame, std::size_t length) override;
    void beginClip(Throttle throttle) override;
    std::optional<Bytes> feedClipFrame(const unsigned char* frame, std::size_t length) override;
};

} // namespace kodeon
