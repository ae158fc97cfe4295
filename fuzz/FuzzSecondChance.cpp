// Fuzz target: the second-chance reader on raw pictures. The first byte chooses what the rest becomes:
//  - even: a grey picture of (21 + byte 1 % 120) x (21 + byte 2 % 120) pixels, row-major, the rest of the
//    input repeated to fill it, read by readGrey (binarization, finder search, sampling, decoding);
//  - byte 0 % 4 == 1: a camera frame of that size (3 bytes a pixel, blue, green, red, bottom-up) tiled
//    from the rest: its grey picture and block statistics in one pass (LocalBinarizer::measureFrame) and
//    its binarization (the nearer reach when bit 2 of byte 0 is set), the grey picture compared with the
//    separate conversion and, when bit 3 is set, both with the path without the widest vectors; then
//    read by readBits;
//  - byte 0 % 4 == 3: a module matrix of version 1 + byte 1 % 40 from the bits of the rest, read by
//    decodeGrid (the tables and the segment decoder of every version).
// Pictures stay at most 140 pixels a side: the stages' work grows with the pixels, and a whole camera
// frame (640 x 480) ran at about 35 inputs a second under the sanitizers. readFrame itself adds only the
// frame-size check, tried with a short buffer.
// Whatever is read must be a well-formed text of at most the longest text of any version.

#include "decode/QRdecode.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/TextCheck.h"
#include "secondchance/LocalBinarizer.h"
#include "secondchance/SecondChanceReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace kodeon;

constexpr int kMinSide = 21;
constexpr int kSides = 120; // sides 21 to 140

void check(const DecodedText& text) {
    if (!text.empty()) {
        fuzz::checkText(text, QRdecode::kMaxLongTextLength);
    }
}

// out[i] = rest[i % restSize] for every i.
KODEON_FUZZ_HARNESS void tile(const std::uint8_t* rest, std::size_t restSize, std::uint8_t* out,
                              std::size_t size) {
    for (std::size_t i = 0; i < size; i += restSize) {
        __builtin_memcpy(out + i, rest, size - i < restSize ? size - i : restSize);
    }
}

// cells[x][y] = bit x * dimension + y of the rest, repeated, for a dimension x dimension matrix.
KODEON_FUZZ_HARNESS void fillGrid(const std::uint8_t* rest, std::size_t restSize, unsigned char* const* cells,
                                  int dimension) {
    for (int x = 0; x < dimension; ++x) {
        for (int y = 0; y < dimension; ++y) {
            const std::size_t bit = static_cast<std::size_t>(x) * dimension + y;
            cells[x][y] = (rest[(bit / 8) % restSize] >> (bit % 8)) & 1U;
        }
    }
}

// The frame branch: the fused grey conversion and measurement against the separate conversion, and the
// binarization with the widest vectors against the one without.
void readSmallFrame(SecondChanceReader& reader, int width, int height, int reach, bool comparePlain,
                    const std::uint8_t* rest, std::size_t restSize) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
    tile(rest, restSize, frame.data(), frame.size());
    LocalBinarizer widest;
    BitImage grey;
    widest.measureFrame(frame.data(), width, height, grey);
    const BitImage separate = LocalBinarizer::greyFromFrame(frame.data(), width, height);
    if (grey.width != width || grey.height != height || grey.pixels != separate.pixels) {
        fuzz::fail("the measured frame's grey picture differs from its conversion");
    }
    BitImage bits;
    widest.binarizeMeasured(grey, reach, bits);
    if (bits.width != width || bits.height != height) {
        fuzz::fail("a black-and-white picture of another size");
    }
    if (comparePlain) {
        LocalBinarizer plain(false);
        BitImage plainGrey;
        BitImage plainBits;
        plain.measureFrame(frame.data(), width, height, plainGrey);
        plain.binarizeMeasured(plainGrey, reach, plainBits);
        if (plainGrey.pixels != grey.pixels || plainBits.pixels != bits.pixels) {
            fuzz::fail("the frame's pictures with and without the widest vectors differ");
        }
    }
    for (const std::uint8_t v : bits.pixels) {
        if (v > 1) {
            fuzz::fail("a black-and-white pixel other than 0 or 1");
        }
    }
    check(reader.readBits(bits));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    SecondChanceReader reader;
    const int width = kMinSide + data[1] % kSides;
    const int height = kMinSide + data[2] % kSides;
    if (data[0] % 4 == 3) {
        const int dimension = 4 * (1 + data[1] % 40) + 17;
        ByteArray2D grid(dimension, dimension);
        fillGrid(rest, restSize, grid.get(), dimension);
        check(SecondChanceReader::decodeGrid(grid, dimension));
    } else if (data[0] % 2 == 0) {
        BitImage grey(width, height);
        tile(rest, restSize, grey.pixels.data(), grey.pixels.size());
        check(reader.readGrey(grey));
    } else {
        const int reach = (data[0] & 4) != 0 ? LocalBinarizer::kNearReach : LocalBinarizer::kReach;
        readSmallFrame(reader, width, height, reach, (data[0] & 8) != 0, rest, restSize);
        if (!reader.readFrame(rest, restSize < SecondChanceReader::kFrameBytes ? restSize : 0).empty()) {
            fuzz::fail("a short frame was read");
        }
    }
    return 0;
}
