/*
 * Makes the input of the capture tests and waits for what comes of it. A picture is computed in
 * memory, written as a numbered PNG, and then either played through the fragment from pngSequence
 * or encoded by writeWebm into a clip. Failures while preparing pictures or the folder throw,
 * whereas writeWebm and waitForFrames return false for the test to assert on.
 */
#include "tests/capture/CaptureFixtures.h"

#include "platform/gstreamer/GstRuntime.h"
#include "tests/support/SymbolRenderer.h"

#include <cstdlib>
#include <gst/gst.h>
#include <stdexcept>
#include <thread>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace kodeon::test {

// mkdtemp fills in the X's in place, so it needs a writable string, and path_ is taken from it
// only afterwards.
ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kodeon-capture-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(path_, ec);
}

RgbPicture patternPicture(int width, int height) {
    RgbPicture p{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            px[0] = static_cast<unsigned char>(x * 7 + y * 3);
            // Values wrap at 256, so without the special case row 256 would equal row 0 in all
            // three channels. With it their greens never match: 255 - x equal to x * 13 would need
            // the even number x * 14 to leave 255 modulo 256.
            px[1] = static_cast<unsigned char>(y == 0 ? 255 - x : x * 13 + y * 5);
            px[2] = static_cast<unsigned char>((x ^ y) * 11);
        }
    }
    return p;
}

// Empty data skips the encoding and uses a default Picture as it stands. Each grey value is then
// written three times, as red, green and blue.
RgbPicture symbolPicture(const std::string& data) {
    Picture grey;
    if (!data.empty()) {
        const auto symbol = encodeSymbol(data, 3, 'M', Mode::Byte);
        if (!symbol) {
            throw std::runtime_error("cannot encode the symbol");
        }
        Placement placement;
        placement.moduleSize = 5;
        grey = renderPicture(*symbol, placement);
    }
    RgbPicture p{Picture::width, Picture::height, {}};
    p.rgb.reserve(grey.grey.size() * 3);
    for (const unsigned char g : grey.grey) {
        p.rgb.insert(p.rgb.end(), {g, g, g});
    }
    return p;
}

void writePng(const std::string& path, const RgbPicture& picture) {
    stbi_write_png_compression_level = 1; // quick: the files live for one test
    if (stbi_write_png(path.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                       picture.width * 3) == 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

// last is inclusive: 29 plays 30 pictures, one second. The caps supply the frame rate, which PNG
// files do not carry.
std::string pngSequence(const std::string& pattern, int last) {
    return "multifilesrc location=\"" + pattern + "\" index=0 stop-index=" + std::to_string(last) +
           " caps=image/png,framerate=30/1 ! pngdec";
}

bool writeWebm(const std::string& pattern, int last, const std::string& clip) {
    if (!GstRuntime::ensure()) {
        return false;
    }
    // Nearly lossless, one key frame per second: the symbol's edges stay sharp.
    const std::string description = pngSequence(pattern, last) +
                                    " ! videoconvert ! vp8enc min-quantizer=0 max-quantizer=4 "
                                    "target-bitrate=8000000 keyframe-max-dist=30 deadline=1 ! webmmux ! "
                                    "filesink location=\"" +
                                    clip + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline and still set an error, so both are checked and
    // whichever exists is released.
    if (pipeline == nullptr || error != nullptr) {
        if (error != nullptr) {
            g_error_free(error);
        }
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks for up to a minute; a time-out gives a null message and counts as failure. End of
    // stream reaches the bus only after the sink has received it, when the muxer has finished its
    // output.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes; this also closes
    // the clip's file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Polls at least once, even with a limit of zero. On time-out the last, unfinished status is
// returned, so the caller has to check its state.
CaptureStatus waitForEnd(CaptureGraph& graph, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    CaptureStatus status = graph.poll();
    while (!status.finished() && std::chrono::steady_clock::now() < deadline) {
        status = graph.poll(std::chrono::milliseconds(50));
    }
    return status;
}

// n is compared with the callback's total since it was made, so a test that waits for 3 more
// frames passes its current count plus 3. The count is checked before the clock, so enough frames
// give true even after the limit.
bool waitForFrames(const RecordingCallback& callback, int n, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (callback.count() < n) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kodeon::test
