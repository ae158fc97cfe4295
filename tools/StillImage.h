#pragma once
// A still picture decoded from PNG, JPEG, BMP or binary PGM/PPM (P5/P6) bytes: 8-bit samples,
// interleaved, rows top-down, with the file's own channel count (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA).
// The format is recognised by its signature, not by the file name; other formats are refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kodeon {

class StillImage {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26; // 67,108,864

    enum class Format { Unknown, Png, Jpeg, Bmp, Pnm };

    // The format the first bytes announce.
    static Format sniff(std::span<const unsigned char> bytes);

    // Decodes the bytes. Returns nothing, with a one-line reason in `error`, for an unknown format, a
    // damaged file or a picture larger than kMaxSide per side or kMaxPixels in all.
    static std::optional<StillImage> decode(std::span<const unsigned char> bytes, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    const unsigned char* pixels() const { return pixels_.get(); }

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };

    StillImage(unsigned char* pixels, int width, int height, int channels)
        : pixels_(pixels), width_(width), height_(height), channels_(channels) {}

    std::unique_ptr<unsigned char, Free> pixels_;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
};

} // namespace kodeon
