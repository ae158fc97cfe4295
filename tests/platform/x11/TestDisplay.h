#pragma once
// Test helper: the test's own connection to the fixture's Xvfb, to make titled windows, move the focus and
// the pointer, and hold keys, as a user and other programs would.

#include <cstdlib>
#include <string>
#include <string_view>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace kodeon::test {

class TestDisplay {
public:
    TestDisplay() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) == 0) {
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        }
    }
    ~TestDisplay() { xcb_disconnect(c_); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool ok() const { return screen_ != nullptr; }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    // A mapped window; `utf8Title` as _NET_WM_NAME, `wmName` (when not empty) as WM_NAME of type STRING.
    xcb_window_t createWindow(std::string_view utf8Title, std::string_view wmName = {},
                              xcb_window_t parent = XCB_WINDOW_NONE, int x = 0, int y = 0) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen_->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent == XCB_WINDOW_NONE ? root() : parent,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 100, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        if (!utf8Title.empty()) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                static_cast<std::uint32_t>(utf8Title.size()), utf8Title.data());
        }
        if (!wmName.empty()) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(wmName.size()), wmName.data());
        }
        xcb_map_window(c_, w);
        sync();
        return w;
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(c_, w);
        sync();
    }
    // The focus on `w`; when `w` goes, it falls back to `revertTo` (XCB_INPUT_FOCUS_PARENT: the root, so
    // keys then go to the window under the pointer, as with most window managers' next window).
    void setFocus(xcb_window_t w, std::uint8_t revertTo = XCB_INPUT_FOCUS_NONE) {
        xcb_set_input_focus(c_, revertTo, w, XCB_CURRENT_TIME);
        sync();
    }
    void warpPointer(xcb_window_t w, int x, int y) {
        xcb_warp_pointer(c_, XCB_WINDOW_NONE, w, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y));
        sync();
    }
    // Presses (true) or releases the key that carries `keysym` at its first level.
    void key(std::uint32_t keysym, bool press) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        if (reply == nullptr) {
            return;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int k = 0; k < count; ++k) {
            if (syms[k * reply->keysyms_per_keycode] == keysym) {
                xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                    static_cast<xcb_keycode_t>(setup->min_keycode + k), XCB_CURRENT_TIME,
                                    XCB_WINDOW_NONE, 0, 0, 0);
                break;
            }
        }
        std::free(reply);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_atom_t atom(std::string_view name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

private:
    xcb_connection_t* c_;
    const xcb_screen_t* screen_ = nullptr;
};

} // namespace kodeon::test
