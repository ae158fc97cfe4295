// Fuzz target: a whole camera frame through the frame callback, CSampleGrabberCB::BufferCB (grey image,
// threshold band, Otsu threshold, binarization, the decode driver, result handling).
//
// A frame is 921,600 bytes; the input describes one compactly (bytes missing at the end count as 0):
//   byte 0: the grey level of dark pixels;   byte 1: the grey level of light pixels;
//   byte 2: noise: bits 0-5 its amplitude, bit 6 a tint on blue and red, bit 7 a second, darker frame
//           (the repeat test with a changed picture);
//   the rest: a binary image in the layout of the driver target (ImageInput.h), so its corpus carries over
//   with three bytes in front.
// Each input gets a fresh callback object on a fresh settings record (scan every frame, no delay), which
// sees the frame twice and then a frame one byte short (dropped).

#include "fuzz/FuzzCheck.h"
#include "fuzz/ImageInput.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    const auto at = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    const unsigned dark = at(0);
    const unsigned light = at(1);
    const unsigned noise = at(2) & 0x3F;
    const bool tint = (at(2) & 0x40) != 0;
    const bool second = (at(2) & 0x80) != 0;
    const std::size_t skip = size < 3 ? size : 3;
    const ByteArray2D image = fuzz::imageFromBytes(data + skip, size - skip);

    static std::vector<unsigned char> frame(CSampleGrabberCB::kFrameBytes);
    const auto paint = [&](unsigned shift) {
        for (int y = 0; y < kImageHeight; ++y) {
            unsigned char* row =
                frame.data() + static_cast<std::size_t>(kImageHeight - 1 - y) * kImageWidth * 3;
            for (int x = 0; x < kImageWidth; ++x) {
                const unsigned hash =
                    (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
                int v = static_cast<int>(image[x][y] != 0 ? dark : light) - static_cast<int>(shift);
                if (noise != 0) {
                    v += static_cast<int>(hash % (2 * noise + 1)) - static_cast<int>(noise);
                }
                const auto clamp = [](int c) {
                    return static_cast<unsigned char>(c < 0 ? 0 : c > 255 ? 255 : c);
                };
                row[x * 3 + 0] = clamp(v + (tint ? 40 : 0));
                row[x * 3 + 1] = clamp(v);
                row[x * 3 + 2] = clamp(v - (tint ? 40 : 0));
            }
        }
    };

    ScanSettings settings{std::string()};
    CSampleGrabberCB callback(settings);
    paint(0);
    for (int i = 0; i < 2; ++i) {
        if (callback.BufferCB(i, frame.data(), CSampleGrabberCB::kFrameBytes) != S_OK) {
            fuzz::fail("BufferCB did not answer S_OK");
        }
    }
    const DecodedText first = callback.copyLastText();
    if (second) {
        paint(30);
        callback.BufferCB(2, frame.data(), CSampleGrabberCB::kFrameBytes);
    }
    // A short buffer is dropped: nothing about the last result may change.
    if (callback.BufferCB(3, frame.data(), CSampleGrabberCB::kFrameBytes - 1) != S_OK) {
        fuzz::fail("BufferCB did not answer S_OK for a short buffer");
    }
    const DecodedText last = callback.copyLastText();
    if (first.reportedLength() < 0 || last.reportedLength() < 0) {
        fuzz::fail("a negative last length");
    }
    if (!second && (last.reportedLength() != first.reportedLength() || last.bytes() != first.bytes())) {
        fuzz::fail("a dropped frame changed the last result");
    }
    if (callback.BufferCB(4, nullptr, CSampleGrabberCB::kFrameBytes) != E_POINTER) {
        fuzz::fail("a null buffer did not give E_POINTER");
    }
    return 0;
}
