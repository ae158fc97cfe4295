#include "tools/StillImage.h"

#include "tests/support/PngChunks.h"
#include "tests/support/SymbolRenderer.h"
#include "tools/ImageFrame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace kodeon {
namespace {

std::vector<unsigned char> encodeWith(int (*write)(stbi_write_func*, void*, int, int, int, const void*),
                                      int width, int height, int channels,
                                      const std::vector<unsigned char>& pixels) {
    std::vector<unsigned char> out;
    write(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(context);
            bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                          static_cast<unsigned char*>(data) + size);
        },
        &out, width, height, channels, pixels.data());
    return out;
}

int writePng(stbi_write_func* f, void* c, int w, int h, int comp, const void* data) {
    return stbi_write_png_to_func(f, c, w, h, comp, data, w * comp);
}

int writeJpeg(stbi_write_func* f, void* c, int w, int h, int comp, const void* data) {
    return stbi_write_jpg_to_func(f, c, w, h, comp, data, 95);
}

std::vector<unsigned char> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(StillImage, DecodesEachSupportedFormatWithItsChannels) {
    std::vector<unsigned char> pixels(6 * 4 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7);
    }
    std::string pgm = "P5\n6 4\n255\n";
    pgm.append(reinterpret_cast<const char*>(pixels.data()), 24);
    std::string ppm16 = "P6 # sixteen bits\n6 4\n65535\n";
    ppm16.append(144, '\x40');
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        StillImage::Format format;
        int channels;
        bool exact;
    };
    const Case cases[] = {
        {"grey png", encodeWith(writePng, 6, 4, 1, pixels), StillImage::Format::Png, 1, true},
        {"grey+alpha png", encodeWith(writePng, 6, 4, 2, pixels), StillImage::Format::Png, 2, true},
        {"rgb png", encodeWith(writePng, 6, 4, 3, pixels), StillImage::Format::Png, 3, true},
        {"rgba png", encodeWith(writePng, 6, 4, 4, pixels), StillImage::Format::Png, 4, true},
        {"rgb bmp", encodeWith(stbi_write_bmp_to_func, 6, 4, 3, pixels), StillImage::Format::Bmp, 3, true},
        {"rgb jpeg", encodeWith(writeJpeg, 6, 4, 3, pixels), StillImage::Format::Jpeg, 3, false},
        {"pgm", bytesOf(pgm), StillImage::Format::Pnm, 1, true},
        {"16-bit ppm", bytesOf(ppm16), StillImage::Format::Pnm, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StillImage::sniff(c.bytes), c.format) << c.name;
        std::string error;
        const auto image = StillImage::decode(c.bytes, error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        EXPECT_EQ(image->width(), 6) << c.name;
        EXPECT_EQ(image->height(), 4) << c.name;
        EXPECT_EQ(image->channels(), c.channels) << c.name;
        if (c.exact) {
            EXPECT_EQ(std::memcmp(image->pixels(), pixels.data(), 24u * c.channels), 0) << c.name;
        }
    }
}

TEST(StillImage, RefusesWhatIsNotASupportedImage) {
    const std::vector<unsigned char> png = encodeWith(writePng, 6, 4, 1, std::vector<unsigned char>(24, 9));
    // A PNG header announcing 20000 x 10 pixels (the chunk CRC is not checked before the size).
    std::vector<unsigned char> huge = bytesOf(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    for (const unsigned char b : {0x00, 0x00, 0x4e, 0x20, 0x00, 0x00, 0x00, 0x0a, 0x08, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00}) {
        huge.push_back(b);
    }
    std::vector<unsigned char> hugeInLargeFile = huge;
    hugeInLargeFile.resize(4096); // enough bytes to hold 200,010 deflated bytes
    const std::pair<std::vector<unsigned char>, std::string> cases[] = {
        {bytesOf("hello, world\n"), "not a supported image"},
        {bytesOf("GIF89a\x01\x00\x01\x00"), "not a supported image"},
        {bytesOf("P2\n2 2\n255\n0 0 0 0\n"), "unsupported PNM variant (only binary P5/P6)"},
        {{}, "not a supported image"},
        {std::vector<unsigned char>(png.begin(), png.begin() + 40), "cannot decode image"},
        {bytesOf("BM garbage that is no bitmap"), "cannot decode image"},
        {bytesOf("P5\n6 4\n255\nabc"), "cannot decode image: truncated PGM/PPM data"},
        {bytesOf("P6 # comment\n2 1 65535\n0123456789a"), "cannot decode image: truncated PGM/PPM data"},
        {huge, "PNG declares 20000 x 10, more than a file of 33 bytes can hold"},
        {hugeInLargeFile, "image too large (20000 x 10"},
    };
    for (const auto& [bytes, message] : cases) {
        std::string error;
        EXPECT_FALSE(StillImage::decode(bytes, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << message << " -> " << error;
    }
}

// A chunk that declares more bytes than the file holds is refused before libpng reads it: libpng takes a
// text or profile chunk whole and would first allocate what it declares (2 GB for this 129-byte file).
TEST(StillImage, PngChunkLongerThanTheFileIsRefused) {
    const std::string tail = std::string("Comment\0", 8) + std::string(80, 'x'); // 88 bytes after the type
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "IDAT"}) {
        // The largest lengths, and one byte more than the rest of the file holds with the CRC.
        for (const std::uint32_t declared : {0x7FFFFFF0u, 0x10000000u, 85u}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(declared));
            const std::string png = test::pngHeader(16, 16, 8, 0) + test::bigEndian32(declared) + type + tail;
            ASSERT_EQ(png.size(), 129u);
            std::string error;
            EXPECT_FALSE(StillImage::decode(bytesOf(png), error));
            EXPECT_EQ(error, "cannot decode image: PNG chunk " + std::string(type) + " at byte 33 declares " +
                                 std::to_string(declared) + " bytes, more than the file holds");
        }
    }
}

// Text, profiles and unknown chunks are skipped; the palette and its transparency still make the picture.
TEST(StillImage, PngAncillaryChunksAreSkippedAndTransparencyKept) {
    const std::string text = std::string("Comment\0", 8) + "a note";
    const std::string png =
        test::pngHeader(2, 1, 8, 3) +
        test::pngChunk("iCCP", std::string("icc\0\0", 5) + test::zlibStored("no profile")) +
        test::pngChunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)) +
        test::pngChunk("tRNS", std::string("\x00", 1)) + test::pngChunk("tEXt", text) +
        test::pngChunk("zTXt", std::string("Comment\0\0", 9) + test::zlibStored("a longer note")) +
        test::pngChunk("iTXt", std::string("Comment\0\0\0\0\0", 12) + "note") +
        test::pngChunk("prVt", "private") +
        test::pngChunk("IDAT", test::zlibStored(std::string("\0\0\1", 3))) + test::pngChunk("tEXt", text) +
        test::pngChunk("IEND", "");
    std::string error;
    const auto image = StillImage::decode(bytesOf(png), error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->channels(), 4);
    const std::vector<unsigned char> pixels(image->pixels(), image->pixels() + 8);
    EXPECT_EQ(pixels, (std::vector<unsigned char>{0x10, 0x20, 0x30, 0x00, 0xF0, 0xE0, 0xD0, 0xFF}));
}

TEST(StillImage, RenderedSymbolRoundTripsToTheCameraFrame) {
    const auto symbol = test::encodeSymbol("KODEON", 1, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    const test::Picture picture = test::renderPicture(*symbol, {.moduleSize = 7, .quarterTurns = 1});
    const std::vector<unsigned char> png = encodeWith(writePng, 640, 480, 1, picture.grey);
    std::string error;
    const auto image = StillImage::decode(png, error);
    ASSERT_TRUE(image) << error;
    ImageFrame frame;
    frame.assign(image->pixels(), image->width(), image->height(), image->channels());
    const std::vector<unsigned char> expected = test::toFrame(picture);
    ASSERT_EQ(frame.size(), expected.size());
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), expected.size()), 0);
}

// A large JPEG is decoded already shrunk by its DCT to no less than the frame needs, and fits into the
// frame almost as the whole picture does.
TEST(StillImage, LargeJpegIsDecodedScaledDownToTheFittedSize) {
    const auto symbol = test::encodeSymbol("SCALED", 1, 'Q', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    const test::Picture picture = test::renderPicture(*symbol, {.moduleSize = 8});
    constexpr int kScale = 4;
    std::vector<unsigned char> large(static_cast<std::size_t>(picture.width) * kScale * picture.height *
                                     kScale);
    for (int y = 0; y < picture.height * kScale; ++y) {
        for (int x = 0; x < picture.width * kScale; ++x) {
            large[static_cast<std::size_t>(y) * picture.width * kScale + x] =
                picture.grey[static_cast<std::size_t>(y / kScale) * picture.width + x / kScale];
        }
    }
    const std::vector<unsigned char> jpeg =
        encodeWith(writeJpeg, picture.width * kScale, picture.height * kScale, 1, large);

    struct Fitting : ImageFrame {
        int delivered = 0;
        void begin(int width, int height, int channels) override {
            delivered = width;
            ImageFrame::begin(width, height, channels);
        }
    } scaled;
    std::FILE* file = fmemopen(const_cast<unsigned char*>(jpeg.data()), jpeg.size(), "rb");
    ASSERT_NE(file, nullptr);
    std::string error;
    const bool read = StillImage::read(file, jpeg.size(), scaled, error);
    std::fclose(file);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(scaled.delivered, 640); // 2560 at 2/8

    const auto whole = StillImage::decode(jpeg, error);
    ASSERT_TRUE(whole) << error;
    ImageFrame fitted;
    fitted.assign(whole->pixels(), whole->width(), whole->height(), whole->channels());
    double difference = 0;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        difference += std::abs(int{fitted.data()[i]} - int{scaled.data()[i]});
    }
    EXPECT_LT(difference / static_cast<double>(fitted.size()), 2.0);
}

} // namespace
} // namespace kodeon
