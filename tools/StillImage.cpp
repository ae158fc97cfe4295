/*
 * Decodes one still picture from an open file and hands it to a PictureSink row by row, as 8-bit
 * samples in one to four channels. StillImage::read picks the format from the first bytes, checks
 * the declared size against the file length and the limits, then runs libpng, libjpeg or stb_image
 * from the start of the file. A JPEG skips the early checks, because its decoder applies the
 * limits once it has read the header. Errors in libpng and libjpeg leave by longjmp, so what those
 * decoders own lives in state objects held by read. StillImage::decode takes the same path over
 * bytes in memory.
 */
#include "tools/StillImage.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <stb_image.h>
#include <string_view>

namespace kodeon {

namespace {

// The first bytes of a file, enough for every header checked here (a PGM/PPM header may carry comments).
constexpr std::size_t kHeaderBytes = std::size_t{64} << 10;
// No deflate stream expands one byte into more than about 1032 bytes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// The largest chunk length a PNG may declare (2^31 - 1).
constexpr std::uint64_t kMaxPngChunk = 0x7FFFFFFF;
// What libpng may allocate for any one chunk it keeps whole; the only ones kept are PLTE and tRNS (under
// 1 KB), so this only backs up the chunk walk.
constexpr png_alloc_size_t kMaxPngChunkMemory = 1 << 20;

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Reads four bytes, most significant first: 00 00 04 B0 gives 1200. The span is indexed unchecked,
// so the caller must already know that at + 3 lies inside it. Each byte is widened before its
// shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t bigEndian32(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// The BMP counterpart, least significant byte first, with the same demand that at + 3 is inside
// the span. A signed field is read through this too and cast by the caller: 9C FF FF FF becomes
// -100.
std::uint32_t littleEndian32(std::span<const unsigned char> b, std::size_t at) {
    return (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 1]} << 8) | b[at];
}

std::uint16_t littleEndian16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// What a header declares, checked against the file's length.
struct Declared {
    // Both sizes stay 0 for a JPEG, which is why read does not put those through withinLimits.
    // They are 64-bit so that an unsigned 32-bit PNG side and a negated BMP height both fit.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Selects the lower pixel limit in withinLimits, because the full picture is then in memory at
    // once. True for BMP, PGM/PPM and interlaced PNG.
    bool whole = false; // decoded whole, not row by row
};

// Stores the message and returns the empty result, so that a header check can refuse a file in a
// single return statement.
std::optional<Declared> fail(std::string& error, std::string message) {
    error = std::move(message);
    return std::nullopt;
}

// Works on the header bytes alone, before libpng sees the file. It refuses sizes that the
// compressed data could not possibly yield, which keeps a tiny file from claiming a huge picture.
std::optional<Declared> checkPng(std::span<const unsigned char> head, std::uint64_t length,
                                 std::string& error) {
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type, three more bytes.
    if (head.size() < 8 + 8 + 13) {
        // 29 bytes reach exactly to head[28], the interlace byte, which is the last one read
        // below.
        return fail(error, "cannot decode image: truncated PNG header");
    }
    if (std::memcmp(head.data() + 12, "IHDR", 4) != 0) {
        return fail(error, "cannot decode image: PNG without an IHDR header");
    }
    const std::int64_t width = bigEndian32(head, 16);
    const std::int64_t height = bigEndian32(head, 20);
    const unsigned depth = head[24];
    const unsigned colourType = head[25];
    // Grey and palette pictures (types 0 and 3) store one sample per pixel, RGB three, grey with
    // alpha two and RGB with alpha four. This counts samples as stored, so a palette entry is not
    // yet expanded to a colour here.
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    if (width < 1 || height < 1 || depth < 1 || depth > 16) {
        return fail(error, "cannot decode image: bad PNG header (" + sizeText(width, height) + ")");
    }
    // In floating point: the declared sizes may be far beyond any limit here.
    const double raw =
        static_cast<double>(height) * (1.0 + std::ceil(static_cast<double>(width) * channels * depth / 8.0));
    // Each row costs one filter byte plus its packed samples. A 1000 x 1000 RGB picture at 8 bits
    // needs 1000 * 3001 = 3001000 bytes, and divided by 1032 that is about 2907.9, so a file of
    // 2907 bytes is refused and one of 2908 passes.
    if (raw / static_cast<double>(kMaxDeflateRatio) > static_cast<double>(length)) {
        return fail(error, "cannot decode image: PNG declares " + sizeText(width, height) +
                               ", more than a file of " + std::to_string(length) + " bytes can hold");
    }
    // A non-zero interlace byte means that the rows cannot be passed on as they arrive, hence
    // whole.
    return Declared{width, height, head[28] != 0};
}

// Accepts the 12-byte info header and those of 40 to 124 bytes, then proves that the pixel rows
// fit in the file. The fields are read only after the head is known to hold the full info header.
std::optional<Declared> checkBmp(std::span<const unsigned char> head, std::uint64_t length,
                                 std::string& error) {
    if (head.size() < 18) {
        return fail(error, "cannot decode image: truncated BMP header");
    }
    const std::uint64_t dataOffset = littleEndian32(head, 10);
    const std::uint32_t infoSize = littleEndian32(head, 14);
    if (infoSize != 12 && (infoSize < 40 || infoSize > 124)) {
        return fail(error, "cannot decode image: bad BMP header");
    }
    if (head.size() < 14 + infoSize) {
        return fail(error, "cannot decode image: truncated BMP header");
    }
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    // The short header has unsigned 16-bit sizes and no compression field, so compression stays 0
    // and the rows count as uncompressed.
    if (infoSize == 12) {
        width = littleEndian16(head, 18);
        height = littleEndian16(head, 20);
        bits = littleEndian16(head, 24);
    } else {
        width = static_cast<std::int32_t>(littleEndian32(head, 18));
        height = static_cast<std::int32_t>(littleEndian32(head, 22)); // negative: rows top-down
        bits = littleEndian16(head, 28);
        compression = littleEndian32(head, 30);
    }
    // The sign only gives the row order, so the size check needs the magnitude. In 64 bits even
    // the most negative 32-bit height can be negated without overflow.
    height = height < 0 ? -height : height;
    if (width < 1 || height < 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return fail(error, "cannot decode image: bad BMP header (" + sizeText(width, height) + ", " +
                               std::to_string(bits) + " bits)");
    }
    // Uncompressed rows (BI_RGB) or rows with bit-field masks; run-length and embedded formats are not read.
    if (compression != 0 && compression != 3 && compression != 6) {
        return fail(error, "unsupported BMP compression " + std::to_string(compression));
    }
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes. The stride cannot be zero, since width and bits are at least 1 by
    // now.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    // The order of the tests matters: dataOffset > length must be ruled out before length -
    // dataOffset, which would wrap around otherwise. Dividing by the stride instead of multiplying
    // by the height leaves no product to overflow.
    if (dataOffset < 14 + infoSize || dataOffset > length ||
        static_cast<std::uint64_t>(height) > (length - dataOffset) / stride) {
        return fail(error, "cannot decode image: truncated BMP data (" + sizeText(width, height) + " in " +
                               std::to_string(length) + " bytes)");
    }
    return Declared{width, height, true};
}

// Reads width, height and the largest sample value as decimal text, then checks that the binary
// samples after them fit in the file.
std::optional<Declared> checkPnm(std::span<const unsigned char> head, std::uint64_t length,
                                 std::string& error) {
    std::size_t at = 2; // after "P5" / "P6"
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Skips blanks and comments, which run from # to the end of their line, and reads one number.
    // It advances the shared position at, so the three calls below must stay in file order. No
    // digit at that place gives an empty result.
    const auto number = [&]() -> std::optional<std::uint64_t> {
        while (at < head.size() && (isSpace(head[at]) || head[at] == '#')) {
            if (head[at] == '#') {
                while (at < head.size() && head[at] != '\n' && head[at] != '\r') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        std::uint64_t value = 0;
        const std::size_t start = at;
        // Nine digits at most keep the value below 10^9. The byte count computed later is then
        // under 10^9 * 10^9 * 3 * 2 = 6 * 10^18, which fits in 64 bits.
        while (at < head.size() && head[at] >= '0' && head[at] <= '9' && at - start < 9) {
            value = value * 10 + (head[at++] - '0');
        }
        if (at == start) {
            return std::nullopt;
        }
        return value;
    };
    const auto width = number();
    const auto height = number();
    const auto maxValue = number();
    if (!width || !height || !maxValue || at >= head.size() || !isSpace(head[at])) {
        return fail(error, "cannot decode image: truncated or malformed PGM/PPM header");
    }
    if (*width < 1 || *height < 1 || *maxValue < 1 || *maxValue > 65535) {
        return fail(error, "cannot decode image: bad PGM/PPM header");
    }
    // Only one blank is skipped, because the next byte is already a sample and may itself have the
    // value of a blank.
    ++at; // the one blank that ends the header
    const std::uint64_t channels = head[1] == '5' ? 1 : 3;
    const std::uint64_t sampleSize = *maxValue > 255 ? 2 : 1;
    // Samples above 255 take two bytes. A 100 x 50 P6 picture with a largest value of 255 needs
    // 100 * 50 * 3 = 15000 bytes after the header, and one with 65535 needs 30000.
    if (*width * *height * channels * sampleSize > length - at) {
        return fail(error, "cannot decode image: truncated PGM/PPM data");
    }
    return Declared{static_cast<std::int64_t>(*width), static_cast<std::int64_t>(*height), true};
}

// Every chunk must fit in what is left of the file. libpng takes a text or profile chunk whole, allocating
// what its length declares before reading it, so a chunk is checked against the file's length before
// libpng sees it. The walk stops at IEND or at the end of the file (a file cut inside a chunk header is
// left to the decoder to report).
bool checkPngChunks(std::FILE* file, long start, std::uint64_t length, std::string& error) {
    // Offsets here count from start, the place where the picture begins, not from the beginning of
    // the underlying file.
    std::uint64_t at = 8; // after the signature
    bool ok = true;
    while (at + 8 <= length) {
        unsigned char header[8];
        if (std::fseek(file, start + static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(header, 1, sizeof header, file) != sizeof header) {
            break;
        }
        const std::uint64_t size = bigEndian32(header, 0);
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        const std::uint64_t left = length - at - 8;
        // A chunk is its data plus a 4-byte checksum, and left counts what follows the 8-byte
        // header. With 20 bytes left, a declared size of 16 just fits and 17 is refused.
        if (size > kMaxPngChunk || size + 4 > left) {
            // The type comes straight from the file, so it goes into the message only when all
            // four bytes are letters; otherwise control bytes could end up in the error line.
            const bool named = std::all_of(type.begin(), type.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            error = "cannot decode image: PNG chunk " + (named ? std::string(type) + " " : std::string()) +
                    "at byte " + std::to_string(at) + " declares " + std::to_string(size) +
                    " bytes, more than the file holds";
            ok = false;
            break;
        }
        if (type == "IEND") {
            break;
        }
        // Length, type and checksum make 12 bytes around the data: IHDR at 8 with 13 bytes of data
        // puts the next chunk at 33.
        at += 12 + size;
    }
    // The decoder reads the signature itself, so the file must be back at its start. This runs
    // after a refused chunk as well, and a failed seek replaces that chunk's message.
    if (std::fseek(file, start, SEEK_SET) != 0) {
        error = "cannot read the file from its start again";
        return false;
    }
    return ok;
}

// The sides are tested before the product, so width * height is computed only for sides within
// kMaxSide and cannot overflow, whatever a header declares.
bool withinLimits(std::int64_t width, std::int64_t height, bool whole, std::string& error) {
    if (width > StillImage::kMaxSide || height > StillImage::kMaxSide ||
        width * height > StillImage::kMaxPixels) {
        // The numbers in this text and the next one are written out, not built from the constants,
        // so a changed limit needs a changed text. The opening words are also matched in read.
        error =
            "image too large (" + sizeText(width, height) + "; at most 16384 per side and 67108864 pixels)";
        return false;
    }
    if (whole && width * height > StillImage::kMaxWholePixels) {
        error = "image too large (" + sizeText(width, height) +
                "; at most 16777216 pixels for BMP, PGM/PPM and interlaced PNG)";
        return false;
    }
    return true;
}

// --- PNG, through libpng. Its errors jump back to the setjmp in decodePng, which holds no objects with
// destructors; what must survive the jump lives in PngState.

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<unsigned char> samples;
    std::vector<png_bytep> rows;
    std::string error;

    // Not copyable, because libpng keeps a pointer to this object for its errors and the
    // destructor frees the two structs, which must happen once.
    PngState() = default;
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;
    ~PngState() {
        // Covers a decode that stopped after the first struct was created but before the second
        // one was.
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
};

// libpng does not expect its error handler to return. The message is copied into the state before
// the jump, since it may lie in a buffer of a function that the jump leaves.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    static_cast<PngState*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Streams a plain PNG with one row in memory and holds an interlaced one whole. A false result can
// come after the sink has received rows, even all of them, so a caller must discard what it
// collected.
bool decodePng(std::FILE* file, PictureSink& sink, PngState& s) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
    s.info = s.png != nullptr ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        s.error = "out of memory";
        return false;
    }
    // Control comes back here with a non-zero value when libpng fails in a later call. Only s is
    // needed by then, and pngError has already set its error. The jump buffer belongs to this
    // call, so no libpng call that can fail may run after the function has returned, apart from
    // the clean-up.
    if (setjmp(png_jmpbuf(s.png)) != 0) {
        return false;
    }
    png_init_io(s.png, file);
    png_set_user_limits(s.png, StillImage::kMaxSide, StillImage::kMaxSide);
    // Errors that libpng regards as harmless become warnings, and pngWarning drops those.
    png_set_benign_errors(s.png, 1);
    png_set_chunk_malloc_max(s.png, kMaxPngChunkMemory);
    // Only the chunks that make the picture are read (IHDR, PLTE, tRNS, IDAT, IEND); text, profiles and
    // every other chunk are skipped as they stream past, never held in memory.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(s.png, s.info);
    png_set_expand(s.png); // palette to RGB, grey below 8 bits to 8, transparency to alpha
    // Samples of 16 bits are cut to 8. Together with the expansion above, this makes every channel
    // one byte, which the row size check below relies on.
    png_set_strip_16(s.png);
    const int passes = png_set_interlace_handling(s.png);
    // Applies the requested conversions to the info struct. Channels and row bytes read before
    // this call would describe the stored format, not the rows that are delivered.
    png_read_update_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    const int channels = png_get_channels(s.png, s.info);
    const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
    if (!withinLimits(width, height, passes > 1, s.error)) {
        return false;
    }
    // The sink steps through a row by width times channels, so a row of another length would be
    // read wrongly or past its end.
    if (channels < 1 || channels > 4 || rowBytes != static_cast<std::size_t>(width) * channels) {
        s.error = "cannot decode image: unexpected PNG layout";
        return false;
    }
    sink.begin(static_cast<int>(width), static_cast<int>(height), channels);
    // The pass count is 1 for a plain picture and 7 for an interlaced one.
    if (passes == 1) {
        s.samples.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s.png, s.samples.data(), nullptr);
            sink.row(s.samples.data());
        }
    } else {
        // Interlaced rows arrive in seven passes over the whole picture.
        s.samples.resize(rowBytes * height);
        // libpng wants one pointer per row. These point into samples, which must not be resized
        // while they are in use.
        s.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            s.rows[y] = s.samples.data() + rowBytes * y;
        }
        png_read_image(s.png, s.rows.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            sink.row(s.rows[y]);
        }
    }
    png_read_end(s.png, nullptr); // the rest of the file, up to IEND, must be there
    return true;
}

// --- JPEG, through libjpeg(-turbo). The same discipline as for PNG: JpegState survives the jump.

struct JpegState {
    struct Error {
        // Must stay the first member: libjpeg only knows the address of the manager, and jpegError
        // casts it back to the surrounding Error to find the jump buffer.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info{};
    Error error{};
    // Tells the destructor whether there is a decompressor to destroy. It stays false when
    // creating it fails.
    bool created = false;
    std::vector<unsigned char> converted;
    std::string message;

    JpegState() = default;
    JpegState(const JpegState&) = delete;
    JpegState& operator=(const JpegState&) = delete;
    ~JpegState() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

[[noreturn]] void jpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegState::Error*>(info->err);
    std::longjmp(error->jump, 1);
}

// Warnings are ignored, except the one that says the file ended before the picture did.
void jpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        jpegError(info);
    }
}

// Decodes at a reduced size when the sink can do with less, so the size given to begin may be
// smaller than the one in the file. As with PNG, a failure can come after some rows were
// delivered.
bool decodeJpeg(std::FILE* file, PictureSink& sink, JpegState& s) {
    s.info.err = jpeg_std_error(&s.error.manager);
    s.error.manager.error_exit = jpegError;
    s.error.manager.emit_message = jpegMessage;
    // The jump target is set before the decompressor is created, because creating it can already
    // fail. The error manager still holds the code of the failure here, and format_message turns
    // it into text.
    if (setjmp(s.error.jump) != 0) {
        if (s.message.empty()) {
            char text[JMSG_LENGTH_MAX] = {};
            s.error.manager.format_message(reinterpret_cast<j_common_ptr>(&s.info), text);
            s.message = s.error.manager.msg_code == JERR_NO_BACKING_STORE
                            ? "image too large to decode in memory (progressive JPEG)"
                            : std::string("cannot decode image: ") + text;
        }
        return false;
    }
    jpeg_create_decompress(&s.info);
    s.created = true;
    // A progressive picture has its coefficients buffered for the whole image. When that passes
    // this budget the library asks for temporary storage, and a build without it raises the error
    // that is given its own text above.
    s.info.mem->max_memory_to_use = StillImage::kMaxJpegMemory;
    jpeg_stdio_src(&s.info, file);
    jpeg_read_header(&s.info, TRUE);
    if (!withinLimits(s.info.image_width, s.info.image_height, false, s.message)) {
        return false;
    }
    const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    // The library converts YCCK to CMYK but not CMYK to RGB, so four-component pictures are
    // requested as CMYK and turned into RGB in the row loop.
    s.info.out_color_space = s.info.num_components == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The smallest DCT scale that still gives the sink what it needs.
    const auto [neededWidth, neededHeight] =
        sink.neededSize(static_cast<int>(s.info.image_width), static_cast<int>(s.info.image_height));
    s.info.scale_denom = 8;
    // Tries 1/8, 2/8 and so on up to full size and keeps the first that is large enough on both
    // sides. For 1600 x 1200 with 500 x 300 needed, 1/8 gives 200 x 150, 2/8 gives 400 x 300,
    // which is too narrow, and 3/8 gives 600 x 450. If none suffices, the loop ends with full size
    // set.
    for (unsigned scale = 1; scale <= 8; ++scale) {
        s.info.scale_num = scale;
        jpeg_calc_output_dimensions(&s.info);
        if (s.info.output_width >= static_cast<JDIMENSION>(neededWidth) &&
            s.info.output_height >= static_cast<JDIMENSION>(neededHeight)) {
            break;
        }
    }
    jpeg_start_decompress(&s.info);
    const int components = s.info.output_components;
    const int channels = cmyk ? 3 : components;
    if ((components != 1 && components != 3 && components != 4) || (components == 4 && !cmyk)) {
        s.message = "cannot decode image: unexpected JPEG colour layout";
        return false;
    }
    const JDIMENSION width = s.info.output_width;
    // Allocated from the library's image pool, which is released with the decompressor, so a jump
    // out of the loop cannot leak it.
    JSAMPARRAY row = (*s.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.info), JPOOL_IMAGE,
                                                 width * static_cast<JDIMENSION>(components), 1);
    s.converted.resize(static_cast<std::size_t>(width) * 3);
    sink.begin(static_cast<int>(width), static_cast<int>(s.info.output_height), channels);
    while (s.info.output_scanline < s.info.output_height) {
        if (jpeg_read_scanlines(&s.info, row, 1) != 1) {
            s.message = "cannot decode image: truncated JPEG data";
            return false;
        }
        if (!cmyk) {
            sink.row(row[0]);
            continue;
        }
        // Adobe's inverted CMYK, as the decoder delivers it: each colour is its ink value times black.
        for (JDIMENSION x = 0; x < width; ++x) {
            const unsigned char* p = row[0] + static_cast<std::size_t>(x) * 4;
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to the nearest value: 200 * 128 = 25600, and (25600 + 127) /
                // 255 = 100. Two values of 255 give 255, so the result stays within a byte.
                s.converted[static_cast<std::size_t>(x) * 3 + c] =
                    static_cast<unsigned char>((p[c] * p[3] + 127) / 255);
            }
        }
        sink.row(s.converted.data());
    }
    jpeg_finish_decompress(&s.info);
    return true;
}

// --- BMP and PGM/PPM, decoded whole by stb_image from the file (never the whole file in memory).
bool decodeWhole(std::FILE* file, const Declared& declared, PictureSink& sink, std::string& error) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 0 asks for as many channels as the picture has, so nothing is added or dropped.
    unsigned char* pixels = stbi_load_from_file(file, &width, &height, &channels, 0);
    if (pixels == nullptr) {
        error = std::string("cannot decode image: ") + stbi_failure_reason();
        return false;
    }
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(pixels, stbi_image_free);
    // The limits were checked against the size found by our own header check. A different size
    // from stb_image would mean that the two read the header differently, so the picture is
    // refused.
    if (width != declared.width || height != declared.height || channels < 1 || channels > 4) {
        error = "cannot decode image: unexpected layout";
        return false;
    }
    sink.begin(width, height, channels);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        sink.row(pixels + stride * y);
    }
    return true;
}

// Collects a whole picture.
class Collector : public PictureSink {
public:
    // Must come before the first row, which takes its length from the sizes stored here. Widening
    // the width first keeps the product out of int arithmetic.
    void begin(int width, int height, int channels) override {
        width_ = width;
        height_ = height;
        channels_ = channels;
        pixels_.clear();
        pixels_.reserve(static_cast<std::size_t>(width) * height * channels);
    }
    // Copies the samples, because the decoders reuse their row buffer for the next row.
    void row(const unsigned char* samples) override {
        pixels_.insert(pixels_.end(), samples, samples + static_cast<std::size_t>(width_) * channels_);
    }

    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
};

} // namespace

// Looks at signatures only, so a match does not mean that the rest of the file is sound. Input
// shorter than a signature simply does not match it.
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

// Reads from the current position, which must be seekable, and takes length as the bytes from
// there on. The checks run from cheap to costly: signature, header, limits, chunk walk, then
// decoding. The caller keeps ownership of the file, and after a false result only error is
// meaningful.
bool StillImage::read(std::FILE* file, std::uint64_t length, PictureSink& sink, std::string& error) {
    const long start = std::ftell(file);
    std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::uint64_t>(length, kHeaderBytes)));
    head.resize(std::fread(head.data(), 1, head.size(), file));
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        error = "cannot read the file from its start again";
        return false;
    }
    // The head may be shorter than 64 KB only if the file is. Anything less means that the read
    // failed or the file is shorter than the caller said.
    if (head.size() < std::min<std::uint64_t>(length, kHeaderBytes)) {
        error = "read error";
        return false;
    }
    const Format format = sniff(head);
    std::optional<Declared> declared;
    switch (format) {
    case Format::Unknown:
        error = head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7'
                    ? "unsupported PNM variant (only binary P5/P6)"
                    : "not a supported image (PNG, JPEG, BMP, PGM/PPM) or YUV4MPEG2 clip";
        return false;
    case Format::Png:
        declared = checkPng(head, length, error);
        break;
    case Format::Bmp:
        declared = checkBmp(head, length, error);
        break;
    case Format::Pnm:
        declared = checkPnm(head, length, error);
        break;
    case Format::Jpeg:
        declared = Declared{}; // its header is read by the decoder itself
        break;
    }
    if (!declared) {
        return false;
    }
    if (format != Format::Jpeg && !withinLimits(declared->width, declared->height, declared->whole, error)) {
        return false;
    }
    if (format == Format::Png && !checkPngChunks(file, start, length, error)) {
        return false;
    }
    switch (format) {
    case Format::Png: {
        PngState state;
        if (!decodePng(file, sink, state)) {
            // The size refusal is already a full message and is recognised by its opening words,
            // so these must match the text set in withinLimits. The state must outlive this line,
            // since it holds the message.
            error = state.error.starts_with("image too large") ? state.error
                                                               : "cannot decode image: " + state.error;
            return false;
        }
        return true;
    }
    case Format::Jpeg: {
        JpegState state;
        if (!decodeJpeg(file, sink, state)) {
            error = state.message;
            return false;
        }
        return true;
    }
    default:
        return decodeWhole(file, *declared, sink, error);
    }
}

// Needs the bytes only during the call, as the picture returned owns its own samples.
std::optional<StillImage> StillImage::decode(std::span<const unsigned char> bytes, std::string& error) {
    // An empty buffer is answered here, because fmemopen may refuse a size of zero and that would
    // be reported as lack of memory.
    if (bytes.empty()) {
        error = "not a supported image (PNG, JPEG, BMP, PGM/PPM) or YUV4MPEG2 clip";
        return std::nullopt;
    }
    // The cast is needed for the signature of fmemopen only; a stream opened for reading does not
    // write to the buffer.
    std::FILE* file = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) {
        error = "out of memory";
        return std::nullopt;
    }
    Collector collector;
    const bool ok = read(file, bytes.size(), collector, error);
    std::fclose(file);
    // Rows collected before a failure are dropped with the collector, so a partial picture is not
    // returned.
    if (!ok) {
        return std::nullopt;
    }
    StillImage image;
    image.pixels_ = std::move(collector.pixels_);
    image.width_ = collector.width_;
    image.height_ = collector.height_;
    image.channels_ = collector.channels_;
    return image;
}

} // namespace kodeon
