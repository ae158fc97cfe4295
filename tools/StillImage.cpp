#include "tools/StillImage.h"

#include <climits>
#include <cstring>
#include <stb_image.h>

namespace kodeon {

namespace {

// The sample bytes a binary PGM/PPM header announces and how many bytes follow the header; nothing when
// the header is malformed (the image decoder then refuses it). The decoder does not notice a file that
// ends before its samples do, so the caller checks.
struct PnmLayout {
    std::uint64_t sampleBytes;
    std::uint64_t available;
};

std::optional<PnmLayout> pnmLayout(std::span<const unsigned char> bytes) {
    std::size_t at = 2; // after "P5" / "P6"
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto number = [&]() -> std::optional<std::uint64_t> {
        while (at < bytes.size() && (isSpace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        std::uint64_t value = 0;
        const std::size_t start = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 9) {
            value = value * 10 + (bytes[at++] - '0');
        }
        if (at == start) {
            return std::nullopt;
        }
        return value;
    };
    const auto width = number();
    const auto height = number();
    const auto maxValue = number();
    if (!width || !height || !maxValue || at >= bytes.size() || !isSpace(bytes[at])) {
        return std::nullopt;
    }
    ++at; // the one blank that ends the header
    const std::uint64_t channels = bytes[1] == '5' ? 1 : 3;
    const std::uint64_t sampleSize = *maxValue > 255 ? 2 : 1;
    return PnmLayout{*width * *height * channels * sampleSize, bytes.size() - at};
}

} // namespace

void StillImage::Free::operator()(unsigned char* p) const {
    stbi_image_free(p);
}

StillImage::Format StillImage::sniff(std::span<const unsigned char> bytes) {
    const auto startsWith = [&](std::string_view signature) {
        return bytes.size() >= signature.size() &&
               std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1a\n")) {
        return Format::Png;
    }
    if (startsWith("\xFF\xD8\xFF")) {
        return Format::Jpeg;
    }
    if (startsWith("BM")) {
        return Format::Bmp;
    }
    // Binary PGM and PPM: "P5" or "P6" followed by white space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6') &&
        std::strchr(" \t\r\n", bytes[2]) != nullptr && bytes[2] != 0) {
        return Format::Pnm;
    }
    return Format::Unknown;
}

std::optional<StillImage> StillImage::decode(std::span<const unsigned char> bytes, std::string& error) {
    if (sniff(bytes) == Format::Unknown) {
        error = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7'
                    ? "unsupported PNM variant (only binary P5/P6)"
                    : "not a supported image (PNG, JPEG, BMP, PGM/PPM) or YUV4MPEG2 clip";
        return std::nullopt;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "file too large";
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header first, so that a huge picture is refused before anything is allocated for it.
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        error = std::string("cannot decode image: ") + stbi_failure_reason();
        return std::nullopt;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::int64_t>(width) * height > kMaxPixels) {
        error = "image too large (" + std::to_string(width) + " x " + std::to_string(height) +
                "; at most 16384 per side and 67108864 pixels)";
        return std::nullopt;
    }
    if (sniff(bytes) == Format::Pnm) {
        const std::optional<PnmLayout> layout = pnmLayout(bytes);
        if (layout && layout->available < layout->sampleBytes) {
            error = "cannot decode image: truncated PGM/PPM data";
            return std::nullopt;
        }
    }
    unsigned char* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 0);
    if (pixels == nullptr) {
        error = std::string("cannot decode image: ") + stbi_failure_reason();
        return std::nullopt;
    }
    if (channels < 1 || channels > 4) {
        stbi_image_free(pixels);
        error = "cannot decode image: unexpected channel count";
        return std::nullopt;
    }
    return StillImage(pixels, width, height, channels);
}

} // namespace kodeon
