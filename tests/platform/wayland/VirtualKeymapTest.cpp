// The virtual keyboard's keymap, compiled as the compositor and the receiving program compile it.
#include "platform/wayland/VirtualKeymap.h"

#include <gtest/gtest.h>
#include <memory>
#include <xkbcommon/xkbcommon.h>

namespace kodeon {
namespace {

struct Compiled {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES), &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{nullptr, &xkb_state_unref};

    explicit Compiled(const std::string& text) {
        keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap) {
            state.reset(xkb_state_new(keymap.get()));
        }
    }
    // What pressing the key gives, as a program reads it (the keysym's character).
    char32_t character(std::uint32_t key) const {
        return static_cast<char32_t>(xkb_state_key_get_utf32(state.get(), key + 8));
    }
};

TEST(VirtualKeymapTest, EveryCharacterOfTheTextHasAKeyThatGivesIt) {
    const std::u32string texts[] = {U"Hello, World!", U"Grüße ä ÿ", U"漢字テスト", U"😀 𝄞", U"a\tb\r"};
    for (const std::u32string& text : texts) {
        const VirtualKeymap keymap(text);
        const Compiled compiled(keymap.text());
        ASSERT_TRUE(compiled.state) << keymap.text();
        for (char32_t c : text) {
            const auto key = keymap.key(c);
            ASSERT_TRUE(key) << static_cast<std::uint32_t>(c);
            EXPECT_EQ(compiled.character(*key), c) << static_cast<std::uint32_t>(c);
        }
    }
}

TEST(VirtualKeymapTest, CharactersWithoutAKeysymHaveNoKey) {
    for (char32_t c :
         {char32_t{0x01}, char32_t{0x7F}, char32_t{0x85}, char32_t{0xD800}, char32_t{0x110000}}) {
        EXPECT_FALSE(VirtualKeymap::keysym(c)) << static_cast<std::uint32_t>(c);
        EXPECT_FALSE(VirtualKeymap(std::u32string(1, c)).key(c));
    }
}

// XWayland's programs see only keycodes up to 255: a text with more distinct characters than one keymap
// holds is typed in parts, each part's characters all on its keymap.
TEST(VirtualKeymapTest, ATextWithMoreDistinctCharactersThanAKeymapHoldsIsSplitIntoParts) {
    std::u32string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 500; ++c) {
        text += c;
        text += U'a';
    }
    const auto parts = VirtualKeymap::split(text);
    ASSERT_EQ(parts.size(), 3u);
    std::u32string joined;
    for (const auto part : parts) {
        joined += part;
        const VirtualKeymap keymap(part);
        const Compiled compiled(keymap.text());
        ASSERT_TRUE(compiled.state);
        for (char32_t c : part) {
            const auto key = keymap.key(c);
            ASSERT_TRUE(key);
            EXPECT_LE(*key + 8, 255u);
            EXPECT_EQ(compiled.character(*key), c);
        }
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(VirtualKeymap::split(U"").size(), 0u);
}

} // namespace
} // namespace kodeon
