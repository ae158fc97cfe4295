#pragma once
// kodeon-scan's video on the capture graph: cameras, GStreamer sources and video files, with no picture.
// While a stream runs, SIGINT and SIGTERM end it cleanly (the previous handlers are restored after).

#include "tools/VideoStream.h"

namespace kodeon {

class CaptureVideoStream final : public VideoStream {
public:
    void listCameras(std::ostream& out) override;
    End stream(const Request& request, const FrameHandler& onFrame, const std::function<bool()>& shouldStop,
               std::string& error) override;
};

} // namespace kodeon
