// A window for the screen tests: shows QR codes (libqrencode, level M, 8-bit) side by side, each with a
// quiet zone of four modules, on a white window placed at X, Y of the root, and prints "ready <window id>"
// once the server has the window mapped with its picture. The picture is the window's background pixmap,
// so the server repaints it by itself whenever it is uncovered. Runs until it is ended.
//
//   kodeon_code_window X Y MODULE_PIXELS [--dark RRGGBB] [--below] TEXT...
//
// --dark: the dark modules' colour (default 000000), for telling the colour channels apart. --below: the
// window goes to the bottom of the stack, under every other window.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <qrencode.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int kQuietModules = 4;

struct Code {
    int width = 0; // modules per side
    std::vector<std::uint8_t> dark;
};

int fail(const char* what) {
    std::fprintf(stderr, "kodeon_code_window: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return fail("usage: kodeon_code_window X Y MODULE_PIXELS [--dark RRGGBB] TEXT...");
    }
    const int left = std::atoi(argv[1]);
    const int top = std::atoi(argv[2]);
    const int module = std::max(1, std::atoi(argv[3]));
    std::uint32_t darkPixel = 0;
    int first = 4;
    if (std::strcmp(argv[first], "--dark") == 0 && first + 1 < argc) {
        darkPixel = static_cast<std::uint32_t>(std::strtoul(argv[first + 1], nullptr, 16));
        first += 2;
    }
    bool below = false;
    if (first < argc && std::strcmp(argv[first], "--below") == 0) {
        below = true;
        ++first;
    }
    std::vector<Code> codes;
    for (int i = first; i < argc; ++i) {
        QRcode* qr = QRcode_encodeString8bit(argv[i], 0, QR_ECLEVEL_M);
        if (qr == nullptr) {
            return fail("libqrencode refused a text");
        }
        Code code;
        code.width = qr->width;
        for (int c = 0; c < qr->width * qr->width; ++c) {
            code.dark.push_back(qr->data[c] & 1);
        }
        QRcode_free(qr);
        codes.push_back(std::move(code));
    }
    if (codes.empty()) {
        return fail("no text");
    }
    int width = 0;
    int height = 0;
    for (const Code& code : codes) {
        width += (code.width + 2 * kQuietModules) * module;
        height = std::max(height, (code.width + 2 * kQuietModules) * module);
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return fail("cannot open the display");
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint8_t depth = screen->root_depth;
    if (depth != 24 && depth != 16) {
        return fail("the root is neither 24 nor 16 bits deep");
    }
    // The picture as 32-bit pixels 0xRRGGBB, white with the codes from the left.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x00ffffff);
    int x0 = 0;
    for (const Code& code : codes) {
        for (int my = 0; my < code.width; ++my) {
            for (int mx = 0; mx < code.width; ++mx) {
                if (code.dark[static_cast<std::size_t>(my) * code.width + mx] == 0) {
                    continue;
                }
                for (int y = 0; y < module; ++y) {
                    for (int x = 0; x < module; ++x) {
                        const int px = x0 + (kQuietModules + mx) * module + x;
                        const int py = (kQuietModules + my) * module + y;
                        pixels[static_cast<std::size_t>(py) * width + px] = darkPixel;
                    }
                }
            }
        }
        x0 += (code.width + 2 * kQuietModules) * module;
    }
    // In the root depth's ZPixmap layout: 32 bits a pixel for 24, red-green-blue 5-6-5 for 16, rows padded
    // to 32 bits, least significant byte first (Xvfb's order).
    const std::size_t stride =
        depth == 24 ? static_cast<std::size_t>(width) * 4 : (static_cast<std::size_t>(width) * 2 + 3) / 4 * 4;
    std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            std::uint8_t* out = image.data() + stride * static_cast<std::size_t>(y);
            if (depth == 24) {
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &p, 4);
            } else {
                const auto v = static_cast<std::uint16_t>(((p >> 19) & 0x1f) << 11 | ((p >> 10) & 0x3f) << 5 |
                                                          ((p >> 3) & 0x1f));
                out[static_cast<std::size_t>(x) * 2] = static_cast<std::uint8_t>(v & 0xff);
                out[static_cast<std::size_t>(x) * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, screen->root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In strips well within the core protocol's request size.
    const int rows = std::max(1, static_cast<int>(60000 / stride));
    for (int y = 0; y < height; y += rows) {
        const int n = std::min(rows, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, depth,
                      static_cast<std::uint32_t>(stride * static_cast<std::size_t>(n)),
                      image.data() + stride * static_cast<std::size_t>(y));
    }
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {pixmap, 1};
    // Placed exactly where asked: no window manager may move it.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    if (below) {
        const std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, stack);
    }
    // A round trip: the window is mapped and painted when the answer comes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready %u\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
