// Fuzz target: the input bytes as a still picture file (PNG, JPEG, BMP, PGM/PPM), read by StillImage
// into the 640 x 480 camera frame (ImageFrame) and scanned through CSampleGrabberCB::SaveBitmap.
//
// Checked: a refused file gives a one-line reason; an accepted one fills the frame; a picture decoded
// whole agrees with the one read row by row.

#include "fuzz/FuzzCheck.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tools/ImageFrame.h"
#include "tools/StillImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    if (size == 0) {
        return 0;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<std::uint8_t*>(data), size, "rb"), std::fclose);
    if (!file) {
        fuzz::fail("fmemopen failed");
    }
    static ImageFrame frame;
    std::string error;
    const bool read = StillImage::read(file.get(), size, frame, error);
    if (!read) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            fuzz::fail("a refusal without a one-line reason");
        }
        return 0;
    }
    ScanSettings settings{std::string()};
    CSampleGrabberCB callback(settings);
    callback.SaveBitmap(frame.data(), static_cast<long>(frame.size()));

    // The whole picture, fitted in one piece, gives the same frame (a JPEG is decoded scaled down for the
    // frame, so it cannot agree exactly).
    if (StillImage::sniff(std::span(data, size)) == StillImage::Format::Jpeg) {
        return 0;
    }
    const auto image = StillImage::decode(std::span(data, size), error);
    if (!image) {
        fuzz::fail("a picture read row by row is refused whole");
    }
    static ImageFrame whole;
    whole.assign(image->pixels(), image->width(), image->height(), image->channels());
    if (std::memcmp(whole.data(), frame.data(), frame.size()) != 0) {
        fuzz::fail("the picture fitted whole differs from the one fitted row by row");
    }
    return 0;
}
