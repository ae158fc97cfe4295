/*
 * Copies the root window into a sink as rows of 8-bit RGB. grab connects, finds the default screen
 * and has layoutOf derive a PixelLayout from the server's setup data; it then fetches strip after
 * strip and converts each pixel, by moving bytes for the common BGRX layout and through Channel
 * for the others. The setup, screen and visual pointers lie in memory of the connection and are
 * valid only while it is open. A failure after sink.begin leaves the sink with fewer rows than
 * announced, and only the false result tells the caller.
 */
#include "platform/screen/X11ScreenGrabber.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace kodeon {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// xcb allocates its replies with malloc, so they must go back through free and not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// One colour channel of a pixel value: its mask's position and width, scaled to 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;

    // Takes the mask to be one unbroken run of bits: 0x07E0 gives shift 5 and 6 bits. A zero mask
    // leaves both at 0, and the channel then reads as 0.
    explicit Channel(std::uint32_t mask) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            bits = std::popcount(mask);
        }
    }
    std::uint8_t of(std::uint32_t pixel) const {
        if (bits == 0) {
            return 0;
        }
        // The width is capped because shifting a 32-bit one by 32 places is undefined.
        const std::uint32_t value = (pixel >> shift) & ((std::uint32_t{1} << std::min(bits, 31)) - 1);
        // Wide channels keep their top 8 bits, so 1023 of 10 bits becomes 1023 >> 2 = 255. Narrow
        // ones are stretched so that their maximum also reaches 255: of 5 bits, 31 gives 255 and
        // 16 gives 16 * 255 / 31 = 131.
        return bits >= 8 ? static_cast<std::uint8_t>(value >> (bits - 8))
                         : static_cast<std::uint8_t>(value * 255 / ((1u << bits) - 1));
    }
};

// How the root's pixels are laid out in a ZPixmap image.
struct PixelLayout {
    // The room a pixel takes in the image, which can be more than the root's depth.
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    bool msbFirst = false;
    Channel red{0}, green{0}, blue{0};

    // Bytes from one row to the next, rounded up to the pad: 5 pixels of 24 bits are 120 bits,
    // which a pad of 32 makes 128, or 16 bytes. scanlinePad must not be 0; layoutOf sees to that.
    std::size_t stride(int width) const {
        const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
        const auto pad = static_cast<std::size_t>(scanlinePad);
        return (bits + pad - 1) / pad * pad / 8;
    }
    // The usual layout of a 24-bit root: 32 bits a pixel, blue, green, red and a pad byte in memory.
    bool isBgrx() const {
        return bitsPerPixel == 32 && !msbFirst && red.shift == 16 && red.bits == 8 && green.shift == 8 &&
               green.bits == 8 && blue.shift == 0 && blue.bits == 8;
    }
    // Puts the value together from its most significant byte down, so the host's own byte order
    // plays no part: with the least significant byte first, 34 12 in memory reads as 0x1234.
    std::uint32_t pixel(const std::uint8_t* p) const {
        const int bytes = bitsPerPixel / 8;
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int at = msbFirst ? i : bytes - 1 - i;
            value = (value << 8) | p[at];
        }
        return value;
    }
};

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                return v.data;
            }
        }
    }
    return nullptr;
}

bool layoutOf(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelLayout& layout, std::string& error) {
    const xcb_visualtype_t* visual = findVisual(screen, screen->root_visual);
    // In these two classes the masks split a pixel into red, green and blue; in the others a pixel
    // is a single index or grey level that masks cannot take apart.
    if (visual == nullptr ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
        error = "the screen has no true-colour visual";
        return false;
    }
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            layout.bitsPerPixel = f.data->bits_per_pixel;
            layout.scanlinePad = f.data->scanline_pad;
        }
    }
    // If no format has the root's depth, both values are still 0 and are refused here, before
    // stride could divide by them. A pad in whole bytes makes every stride a whole number of
    // bytes.
    if ((layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) ||
        layout.scanlinePad < 8 || layout.scanlinePad % 8 != 0) {
        error = "the screen's pixel format is not supported (" + std::to_string(layout.bitsPerPixel) +
                " bits per pixel)";
        return false;
    }
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    layout.red = Channel(visual->red_mask);
    layout.green = Channel(visual->green_mask);
    layout.blue = Channel(visual->blue_mask);
    return true;
}

} // namespace

bool X11ScreenGrabber::grab(PictureSink& sink, std::string& error) {
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, and that one must be disconnected too, so
    // the holder takes it before the error check.
    Connection c(xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber));
    if (xcb_connection_has_error(c.get()) != 0) {
        error = "cannot open the X display";
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        error = "the X display has no such screen";
        return false;
    }
    const xcb_screen_t* screen = it.data;
    PixelLayout layout;
    if (!layoutOf(setup, screen, layout, error)) {
        return false;
    }
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    if (width <= 0 || height <= 0) {
        error = "the screen is empty";
        return false;
    }
    const std::size_t stride = layout.stride(width);
    // A row of 1920 pixels at 32 bits takes 7680 bytes, so a strip has 4194304 / 7680 = 546 rows,
    // and a height of 1080 needs two, of 546 and 534. The minimum of one row keeps the loop
    // advancing.
    const int strip = std::max(1, static_cast<int>(kStripBytes / stride));
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    // Reused for every row, so a sink has to be done with the bytes when row returns.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    sink.begin(width, height, 3);
    for (int top = 0; top < height; top += strip) {
        const int rows = std::min(strip, height - top);
        xcb_generic_error_t* failure = nullptr;
        // Each strip is requested and awaited before the next, so only one is held at a time. The
        // strips show slightly different moments if the screen changes during the grab.
        std::unique_ptr<xcb_get_image_reply_t, FreeReply> reply(xcb_get_image_reply(
            c.get(),
            xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, static_cast<std::int16_t>(top),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), ~0u),
            &failure));
        // Freed unread, and null on success; the message is chosen from the connection's state
        // instead.
        std::free(failure);
        if (!reply) {
            error = xcb_connection_has_error(c.get()) != 0
                        ? "the X display went away during the grab"
                        : "the X server refused to give the screen's picture";
            return false;
        }
        // The reply must hold every row it was asked for: a short one is a server's fault, not a picture.
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
        if (reply->depth != screen->root_depth || length < stride * static_cast<std::size_t>(rows)) {
            error = "the X server gave a picture of another size or depth";
            return false;
        }
        const std::uint8_t* data = xcb_get_image_data(reply.get());
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* line = data + stride * static_cast<std::size_t>(y);
            // Gives what the general path would, without assembling pixels: 0x112233 lies in
            // memory as 33 22 11 00 and goes out as 11 22 33.
            if (layout.isBgrx()) {
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
                    std::uint8_t* out = rgb.data() + static_cast<std::size_t>(x) * 3;
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                }
                sink.row(rgb.data());
                continue;
            }
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = layout.pixel(line + static_cast<std::size_t>(x) * bytesPerPixel);
                rgb[static_cast<std::size_t>(x) * 3] = layout.red.of(pixel);
                rgb[static_cast<std::size_t>(x) * 3 + 1] = layout.green.of(pixel);
                rgb[static_cast<std::size_t>(x) * 3 + 2] = layout.blue.of(pixel);
            }
            sink.row(rgb.data());
        }
    }
    return true;
}

} // namespace kodeon
