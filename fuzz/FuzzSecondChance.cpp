// Fuzz target: the second-chance reader on raw pictures. The first byte chooses what the rest becomes:
//  - even: a grey picture of (21 + byte 1 % 300) x (21 + byte 2 % 300) pixels, row-major, the rest of the
//    input repeated to fill it, read by readGrey (binarization, finder search, sampling, decoding);
//  - odd: a camera frame (640 x 480 BGR, bottom-up) tiled from the rest of the input, read by readFrame;
//  - byte 0 % 4 == 3 as well: a module matrix of version 1 + byte 1 % 40 from the bits of the rest, read
//    by decodeGrid (the tables and the segment decoder of every version).
// Whatever is read must be a well-formed text of at most the longest text of any version.

#include "decode/QRdecode.h"
#include "fuzz/TextCheck.h"
#include "secondchance/SecondChanceReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(const kodeon::DecodedText& text) {
    if (!text.empty()) {
        kodeon::fuzz::checkText(text, kodeon::QRdecode::kMaxLongTextLength);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    if (size < 4) {
        return 0;
    }
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    SecondChanceReader reader;
    if (data[0] % 4 == 3) {
        const int dimension = 4 * (1 + data[1] % 40) + 17;
        ByteArray2D grid(dimension, dimension);
        for (int x = 0; x < dimension; ++x) {
            for (int y = 0; y < dimension; ++y) {
                const std::size_t bit = static_cast<std::size_t>(x) * dimension + y;
                grid[x][y] = (rest[(bit / 8) % restSize] >> (bit % 8)) & 1U;
            }
        }
        check(SecondChanceReader::decodeGrid(grid, dimension));
    } else if (data[0] % 2 == 0) {
        BitImage grey(21 + data[1] % 300, 21 + data[2] % 300);
        for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
            grey.pixels[i] = rest[i % restSize];
        }
        check(reader.readGrey(grey));
    } else {
        std::vector<std::uint8_t> frame(SecondChanceReader::kFrameBytes);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = rest[i % restSize];
        }
        check(reader.readFrame(frame.data(), frame.size()));
    }
    return 0;
}
