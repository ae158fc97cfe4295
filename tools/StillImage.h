#pragma once
// Still pictures from PNG, JPEG, BMP or binary PGM/PPM (P5/P6) files: 8-bit samples, interleaved, rows
// top-down, with the picture's own channel count (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA). The format is
// recognised by its signature, not by the file name; other formats are refused.
//
// Memory stays bounded whatever a file declares. The header is checked first: the declared size must fit
// the limits below and what a file of that length can hold (a BMP or PGM/PPM must hold all its samples; a
// PNG at most what deflate can expand its length to). PNG and JPEG pictures are decoded row by row into a
// PictureSink, which may shrink them as they arrive, and a JPEG is decoded already scaled down (by its DCT,
// 1/8 to 8/8) to no less than the size the sink needs. BMP, PGM/PPM and interlaced PNG pictures are decoded
// whole, so they are held to kMaxWholePixels. A file that ends early is an error, never a picture.
//
// Not thread-safe per call; separate calls may run on separate threads.

#include "tools/PictureSink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kodeon {

class StillImage {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26; // 67,108,864: any picture
    // Pictures decoded whole (BMP, PGM/PPM, interlaced PNG): 16,777,216 pixels, e.g. 4096 x 4096, which
    // keeps their decoding within about 150 MB.
    static constexpr std::int64_t kMaxWholePixels = std::int64_t{1} << 24;
    // A JPEG decoder's own working memory (a progressive JPEG keeps all its coefficients).
    static constexpr long kMaxJpegMemory = 240L << 20;

    enum class Format { Unknown, Png, Jpeg, Bmp, Pnm };

    // The format the first bytes announce.
    static Format sniff(std::span<const unsigned char> bytes);

    // Reads the picture in `file`, which holds `length` bytes from its current position, into the sink.
    // Returns false with a one-line reason in `error` for an unknown format, a damaged or truncated file
    // or a picture beyond the limits; the sink may then have seen part of the picture.
    static bool read(std::FILE* file, std::uint64_t length, PictureSink& sink, std::string& error);

    // Decodes a whole picture held in memory.
    static std::optional<StillImage> decode(std::span<const unsigned char> bytes, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    const unsigned char* pixels() const { return pixels_.data(); }

private:
    StillImage() = default;

    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
};

} // namespace kodeon
