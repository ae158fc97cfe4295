// Fuzz target: the input bytes as a YUV4MPEG2 clip, read by Y4mReader frame after frame (at most eight)
// and converted into the 640 x 480 camera frame (ImageFrame::assignYuv420).
//
// Checked: a header accepted has a size within the limits and frames of W x H + 2 chroma planes; each
// frame read fills exactly that many bytes; an error comes with a one-line reason.

#include "fuzz/FuzzCheck.h"
#include "tools/ImageFrame.h"
#include "tools/Y4mReader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Y4mReader reader(in);
    const auto oneLine = [](const std::string& text) {
        return !text.empty() && text.find('\n') == std::string::npos;
    };
    if (!reader.readHeader()) {
        if (!oneLine(reader.error())) {
            fuzz::fail("a refused header without a one-line reason");
        }
        return 0;
    }
    const std::int64_t w = reader.width();
    const std::int64_t h = reader.height();
    if (w < 1 || h < 1 || w > Y4mReader::kMaxSide || h > Y4mReader::kMaxSide ||
        w * h > Y4mReader::kMaxPixels) {
        fuzz::fail("a frame size beyond the limits");
    }
    if (reader.frameBytes() != static_cast<std::size_t>(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2))) {
        fuzz::fail("a frame size that does not match the header");
    }
    static ImageFrame frame;
    std::vector<unsigned char> planes;
    for (int i = 0; i < 8; ++i) {
        const Y4mReader::Next next = reader.readFrame(planes);
        if (next == Y4mReader::Next::End) {
            break;
        }
        if (next == Y4mReader::Next::Error) {
            if (!oneLine(reader.error())) {
                fuzz::fail("a bad frame without a one-line reason");
            }
            break;
        }
        if (planes.size() != reader.frameBytes()) {
            fuzz::fail("a frame of the wrong size");
        }
        frame.assignYuv420(planes.data(), reader.width(), reader.height());
    }
    return 0;
}
