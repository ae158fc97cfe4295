// Fuzz target: camera frames through the frame callback, CSampleGrabberCB::BufferCB: the throttle, the grey
// image, threshold band, Otsu threshold and binarization, the result handling and the containment of
// whatever the decode step raises. The decode step is a stand-in (the decode driver has its own target,
// `driver`, on the same binary images): scanning a whole frame with the driver costs about 20 ms under the
// sanitizers and coverage, which held this target to a few runs a second.
//
// A frame is 921,600 bytes; the input describes one compactly (bytes missing at the end count as 0):
//   byte 0: the grey level of dark pixels;   byte 1: the grey level of light pixels;
//   byte 2: noise: bits 0-5 its amplitude, bit 6 a tint on blue and red, bit 7 a second frame, the
//           bitmap's area 30 grey levels darker (when the decode step hands over texts, the only case where
//           a changed picture matters to the result handling);
//   byte 3: bits 0-2 the scan speed (one of 1, 2, 3, 6, 10), bits 3-5 the scan delay (0, 10, 20, 30, 40,
//           60 frames), bits 6-7 what the decode step does: hand over a text made from the image, hand
//           over the single space, hand over nothing, or throw std::bad_alloc;
//   the rest: a binary image in the layout of the driver target (ImageInput.h), so its corpus carries over
//   with four bytes in front.
// Each input gets a fresh callback object on a fresh settings record; it gets the frame as many times as
// the scan speed, so that one of them is scanned, the second frame as often when asked, then frames one
// byte short and a null buffer.
//
// Checked: BufferCB answers S_OK for every buffer, E_POINTER for the null one; with two grey levels, no
// noise or tint and both levels in the threshold band (the lighter at least 2), the binary image is the
// painted one exactly (the darker level dark); the image is 640 x 480 of 0 and 1; the remembered result is
// only ever a text the decode step handed over, never one it threw from, and a dropped frame changes nothing;
// at scan speed 1 with no delay every frame is scanned.

#include "fuzz/FuzzCheck.h"
#include "fuzz/ImageInput.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameBinarizer.h"
#include "settings/ScanSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodeon;

struct Look {
    int dark = 0;
    int light = 0;
    int noise = 0; // amplitude, 0..63
    bool tint = false;
};

enum class Action { Text, Space, Nothing, Throw };

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0;
};

// Paints the pixels of `area` into the bottom-up BGR frame: each pixel its class in the binary image (all
// light when image is null) at its grey level minus `shift`, plus a fixed pseudo-random offset of at most
// the noise amplitude, with blue and red apart by the tint; with darkOnly, only the dark pixels. (The harness
// functions use raw pointers and no helpers: a call from them into instrumented code would bring the hooks
// back.)
KODEON_FUZZ_HARNESS void paintArea(unsigned char* const* image, const Look& look, int shift, Rect area,
                                   bool darkOnly, unsigned char* frame) {
    const int span = 2 * look.noise + 1;
    const int tint = look.tint ? 40 : 0;
    unsigned char levels[2][128][3]; // [class][offset][blue, green, red]
    for (int cls = 0; cls < 2; ++cls) {
        for (int k = 0; k < span; ++k) {
            const int v = (cls != 0 ? look.dark : look.light) - shift + k - look.noise;
            const int bgr[3] = {v + tint, v, v - tint};
            for (int c = 0; c < 3; ++c) {
                levels[cls][k][c] = static_cast<unsigned char>(bgr[c] < 0 ? 0 : bgr[c] > 255 ? 255 : bgr[c]);
            }
        }
    }
    if (image == nullptr && span == 1) {
        // One colour: the first row of the area pixel by pixel, the other rows copied from it.
        unsigned char* first =
            frame + (static_cast<std::size_t>(kImageHeight - 1 - area.top) * kImageWidth) * 3;
        for (int x = area.left; x < area.right; ++x) {
            __builtin_memcpy(first + x * 3, levels[0][0], 3);
        }
        for (int y = area.top + 1; y < area.bottom; ++y) {
            unsigned char* row = frame + (static_cast<std::size_t>(kImageHeight - 1 - y) * kImageWidth) * 3;
            __builtin_memcpy(row + area.left * 3, first + area.left * 3,
                             static_cast<std::size_t>(area.right - area.left) * 3);
        }
        return;
    }
    for (int x = area.left; x < area.right; ++x) {
        const unsigned char* column = image != nullptr ? image[x] : nullptr;
        for (int y = area.top; y < area.bottom; ++y) {
            const int cls = column != nullptr && column[y] != 0 ? 1 : 0;
            if (darkOnly && cls == 0) {
                continue;
            }
            const unsigned hash =
                (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
            const unsigned k = span == 1 ? 0u : ((hash >> 8) & 0xFFFFu) * static_cast<unsigned>(span) >> 16;
            const unsigned char* bgr = levels[cls][k];
            unsigned char* pixel =
                frame + (static_cast<std::size_t>(kImageHeight - 1 - y) * kImageWidth + x) * 3;
            pixel[0] = bgr[0];
            pixel[1] = bgr[1];
            pixel[2] = bgr[2];
        }
    }
}

// Paints the whole frame. Every pixel outside `cells` (the bitmap's area) is light, so the frame starts as
// a copy of the all-light frame of the same look, which is kept from one input to the next.
KODEON_FUZZ_HARNESS void paint(unsigned char* const* image, const Look& look, Rect cells,
                               unsigned char* frame) {
    static unsigned char background[kFrameBytes];
    static Look painted{-1, -1, -1, false};
    if (painted.dark != look.dark || painted.light != look.light || painted.noise != look.noise ||
        painted.tint != look.tint) {
        paintArea(nullptr, look, 0, Rect{0, 0, kImageWidth, kImageHeight}, false, background);
        painted = look;
    }
    __builtin_memcpy(frame, background, kFrameBytes);
    paintArea(image, look, 0, cells, true, frame);
}

// Whether the threshold band holds pixels of both classes of the image.
KODEON_FUZZ_HARNESS bool bandHoldsBoth(unsigned char* const* image) {
    bool seen[2] = {false, false};
    const int top = kImageHeight - FrameBinarizer::kBandFirstRow - FrameBinarizer::kBandRows;
    for (int x = FrameBinarizer::kBandLeft; x < FrameBinarizer::kBandLeft + FrameBinarizer::kBandColumns;
         ++x) {
        for (int y = top; y < top + FrameBinarizer::kBandRows; ++y) {
            seen[image[x][y] != 0 ? 1 : 0] = true;
        }
    }
    return seen[0] && seen[1];
}

// -2 when got holds a cell other than 0 or 1; else 1 when got differs from want (flipped when invert)
// anywhere, or 0, looking at every step-th row. want may be null (only the cells' values are checked).
KODEON_FUZZ_HARNESS int compareImages(unsigned char* const* got, unsigned char* const* want, bool invert,
                                      int step) {
    unsigned bad = 0;
    unsigned differs = 0;
    const unsigned flip = invert ? 1u : 0u;
    for (int x = 0; x < kImageWidth; ++x) {
        const unsigned char* g = got[x];
        const unsigned char* w = want != nullptr ? want[x] : g;
        const unsigned f = want != nullptr ? flip : 0u;
        for (int y = 0; y < kImageHeight; y += step) {
            bad |= g[y] & 0xFEu;
            differs |= (g[y] ^ w[y] ^ f) & 1u;
        }
    }
    return bad != 0 ? -2 : differs != 0 ? 1 : 0;
}

// The frame callback with the decode step replaced: it checks the binary image and does what the input
// asked.
class StandInCallback : public CSampleGrabberCB {
public:
    using CSampleGrabberCB::CSampleGrabberCB;

    Action action = Action::Text;
    const ByteArray2D* expected = nullptr; // the image the binarization must give, or null
    bool inverted = false;                 // expected with dark and light swapped
    int scans = 0;
    std::vector<std::string> handed; // every text handed to the result handling

protected:
    void handleBinaryImage(ByteArray2D image) override {
        ++scans;
        if (image.get() == nullptr || image.columns() != kImageWidth || image.rows() != kImageHeight) {
            fuzz::fail("no 640 x 480 binary image");
        }
        // Every cell is checked against the painted image where one is expected; otherwise a sample of rows
        // for their values (a whole-image pass per frame would cost as much as the binarization).
        const int difference = compareImages(image.get(), expected != nullptr ? expected->get() : nullptr,
                                             inverted, expected != nullptr ? 1 : 61);
        if (difference == -2) {
            fuzz::fail("a binary image cell other than 0 or 1");
        }
        if (difference != 0) {
            fuzz::fail("the binary image is not the painted one");
        }
        switch (action) {
        case Action::Text: {
            // A text that follows the picture, so that a changed frame hands over a new one.
            long dark = 0;
            for (int x = 0; x < kImageWidth; x += 8) {
                dark += image[x][kImageHeight / 2];
            }
            std::string text = "frame " + std::to_string(dark);
            handed.push_back(text);
            handleResult(DecodedText::fromBytes(std::move(text)));
            break;
        }
        case Action::Space:
            handleResult(DecodedText::fromBytes(" "));
            break;
        case Action::Nothing:
            handleResult(DecodedText());
            break;
        case Action::Throw:
            throw std::bad_alloc();
        }
    }
};

constexpr int kSpeeds[] = {1, 2, 3, 6, 10};
constexpr int kDelays[] = {0, 10, 20, 30, 40, 60};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto at = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    Look look;
    look.dark = static_cast<int>(at(0));
    look.light = static_cast<int>(at(1));
    look.noise = static_cast<int>(at(2) & 0x3F);
    look.tint = (at(2) & 0x40) != 0;
    const bool second = (at(2) & 0x80) != 0;
    const int speed = kSpeeds[(at(3) & 7) % 5];
    const int delay = kDelays[((at(3) >> 3) & 7) % 6];
    const auto action = static_cast<Action>(at(3) >> 6);
    const std::size_t skip = size < 4 ? size : 4;
    static ByteArray2D image(kImageWidth, kImageHeight); // kept: a fresh one would be mapped anew each run
    fuzz::fillImageFromBytes(data + skip, size - skip, image);
    Rect cells;
    if (size > skip + fuzz::kImageHeaderSize) {
        const fuzz::ImageLayout layout = fuzz::imageLayoutOf(data + skip, size - skip);
        const std::size_t bits = (size - skip - fuzz::kImageHeaderSize) * 8;
        const auto rows = static_cast<int>(
            std::min<std::size_t>((bits + layout.columns - 1) / layout.columns, kImageHeight));
        cells = {layout.left, layout.top, std::min(kImageWidth, layout.left + layout.columns * layout.scale),
                 std::min(kImageHeight, layout.top + rows * layout.scale)};
    }
    const bool clean = look.noise == 0 && !look.tint && bandHoldsBoth(image.get());

    static std::vector<unsigned char> frame(CSampleGrabberCB::kFrameBytes);
    ScanSettings settings{std::string()};
    settings.setScanSpeed(speed);
    settings.setScanDelay(delay);
    StandInCallback callback(settings);
    callback.action = action;
    int frames = 0;
    const auto feed = [&](int times) {
        for (int i = 0; i < times; ++i) {
            if (callback.BufferCB(frames++, frame.data(), CSampleGrabberCB::kFrameBytes) != S_OK) {
                fuzz::fail("BufferCB did not answer S_OK");
            }
        }
    };
    paint(image.get(), look, cells, frame.data());
    // Otsu's split lies between levels 1 and 254, so grey levels 0 and 1 alone are both dark.
    callback.expected =
        clean && look.dark != look.light && std::max(look.dark, look.light) >= 2 ? &image : nullptr;
    callback.inverted = look.dark > look.light;
    // Each frame as often as the throttle needs to let one through.
    feed(speed);
    if (second && action == Action::Text) {
        // The bitmap's area 30 grey levels darker: more than two levels, so no exact image to expect.
        paintArea(image.get(), look, 30, cells, false, frame.data());
        callback.expected = nullptr;
        feed(speed);
    }
    const DecodedText before = callback.copyLastText();
    if (speed == 1 && delay == 0 && callback.scans != frames) {
        fuzz::fail("a frame was not scanned at speed 1 without delay");
    }
    if (action != Action::Text && !before.empty()) {
        fuzz::fail("a result was remembered that was never handed over");
    }
    if (!before.empty() &&
        std::find(callback.handed.begin(), callback.handed.end(), before.bytes()) == callback.handed.end()) {
        fuzz::fail("the remembered result is not one that was handed over");
    }
    if (action == Action::Text && !callback.handed.empty() && before.empty()) {
        fuzz::fail("a handed-over text was not accepted");
    }

    // A short buffer is dropped and a null one refused: nothing about the last result may change.
    const int scans = callback.scans;
    for (int i = 0; i < 2 * speed; ++i) {
        if (callback.BufferCB(frames++, frame.data(), CSampleGrabberCB::kFrameBytes - 1) != S_OK) {
            fuzz::fail("BufferCB did not answer S_OK for a short buffer");
        }
    }
    if (callback.BufferCB(frames++, nullptr, CSampleGrabberCB::kFrameBytes) != E_POINTER) {
        fuzz::fail("a null buffer did not give E_POINTER");
    }
    const DecodedText last = callback.copyLastText();
    if (callback.scans != scans) {
        fuzz::fail("a short buffer reached the decode step");
    }
    if (!last.sameText(before)) {
        fuzz::fail("a dropped frame changed the last result");
    }
    return 0;
}
