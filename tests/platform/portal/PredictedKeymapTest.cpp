// The keyboard map prediction against the test Xvfb: characters bound on the map while the test runs count
// only where the compositor reaches them (the active layout, Shift), and the map is read anew each time.
#include "platform/portal/PredictedKeymap.h"

#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

namespace kodeon {
namespace {

constexpr xcb_keysym_t kUdiaeresis = 0x00fc; // ü

// A keycode of the Xvfb's map with no keysym, bound for one test and emptied again afterwards.
class SpareKey {
public:
    SpareKey() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        if (reply == nullptr) {
            return;
        }
        perKeycode_ = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        for (int k = count - 1; k >= 0 && keycode_ == 0; --k) {
            bool empty = true;
            for (int s = 0; s < perKeycode_; ++s) {
                empty = empty && syms[k * perKeycode_ + s] == 0;
            }
            if (empty) {
                keycode_ = static_cast<xcb_keycode_t>(setup->min_keycode + k);
            }
        }
        free(reply);
    }
    ~SpareKey() {
        bind({});
        xcb_disconnect(c_);
    }
    SpareKey(const SpareKey&) = delete;
    SpareKey& operator=(const SpareKey&) = delete;

    bool ok() const { return keycode_ != 0 && perKeycode_ >= 3; }

    // Binds the keysyms of the core map's columns (0: the first layout, 1: with Shift, 2: the second
    // layout) to the key; the rest of its columns stay empty.
    void bind(const std::vector<xcb_keysym_t>& columns) {
        std::vector<xcb_keysym_t> syms(perKeycode_, 0);
        std::copy(columns.begin(), columns.end(), syms.begin());
        xcb_change_keyboard_mapping(c_, 1, keycode_, perKeycode_, syms.data());
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
    xcb_keycode_t keycode_ = 0;
    std::uint8_t perKeycode_ = 0;
};

TEST(PredictedKeymap, CountsACharacterOnlyWhereTheActiveLayoutReachesIt) {
    ASSERT_TRUE(test::useXvfbDisplay());
    SpareKey key;
    ASSERT_TRUE(key.ok());
    PredictedKeymap keymap("");
    ASSERT_TRUE(keymap.covers(U"abc"));
    ASSERT_FALSE(keymap.covers(U"\u00fc"));

    struct Case {
        const char* where;
        std::vector<xcb_keysym_t> columns;
        bool typeable;
    };
    const Case cases[] = {
        {"the first level", {kUdiaeresis}, true},
        {"with Shift", {'x', kUdiaeresis}, true},
        {"only in the second layout", {0, 0, kUdiaeresis}, false},
        {"bound and emptied again", {}, false},
    };
    for (const Case& c : cases) {
        key.bind(c.columns);
        EXPECT_EQ(keymap.covers(U"a\u00fc"), c.typeable) << c.where;
    }
}

TEST(PredictedKeymap, NothingIsTypeableWithoutAnXServer) {
    PredictedKeymap keymap(":9999");
    EXPECT_FALSE(keymap.covers(U"a"));
    EXPECT_TRUE(keymap.covers(U"")) << "an empty text needs no key";
}

TEST(PredictedKeymap, KeysymsOfCodePoints) {
    struct Case {
        char32_t c;
        std::uint32_t keysym;
    };
    const Case cases[] = {
        {U'a', 'a'},         {U'\t', 0xff09},       {U'\r', 0xff0d},         {U'\n', 0xff0d},
        {U'\u00fc', 0x00fc}, {U'\u20ac', 0x20ac},   {U'\u6f22', 0x1006f22},  {U'\u0001', 0},
        {U'\u007f', 0},      {char32_t{0xD800}, 0}, {char32_t{0x110000}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PredictedKeymap::keysymFor(c.c), c.keysym) << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

} // namespace
} // namespace kodeon
