// Typing into a real program's window (Qt, with its own keyboard handling) through delivery's key mode.
#include "delivery/WindowDelivery.h"
#include "platform/x11/X11WindowSystem.h"
#include "settings/ScanSettings.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/TestDisplay.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The Qt test window (its options after the title: see TypingWindow.cpp).
class TypingWindow {
public:
    explicit TypingWindow(const std::string& title, std::vector<std::string> options = {})
        : process_(withProgram(title, std::move(options))) {
        if (auto line = process_.readLine(20s); line && line->starts_with("ready ")) {
            window_ = static_cast<xcb_window_t>(std::stoull(line->substr(6)));
        }
    }
    xcb_window_t window() const { return window_; }

    // What the window received, until `expectedKeys` characters have arrived or nothing came for 20 s (typing
    // pauses while spare places wait to take new characters, longer on a busy machine).
    std::string received(std::size_t expectedKeys) {
        std::string text;
        for (std::size_t keys = 0; keys < expectedKeys;) {
            const auto line = process_.readLine(20s);
            if (!line) {
                break;
            }
            // Modifier keys (the test's own Shift, Caps Lock) come without text and do not count.
            if (line->starts_with("key ") && *line != "key -") {
                ++keys;
                text += fromHex(line->substr(4));
            }
        }
        return text;
    }

    // Every key press (with text or not) until nothing came for `quiet`; the characters typed.
    std::pair<std::size_t, std::string> keysUntilQuiet(std::chrono::milliseconds quiet) {
        std::pair<std::size_t, std::string> keys;
        while (const auto line = process_.readLine(quiet)) {
            if (line->starts_with("key ")) {
                ++keys.first;
                keys.second += fromHex(line->substr(4));
            }
        }
        return keys;
    }

private:
    static std::vector<std::string> withProgram(const std::string& title, std::vector<std::string> options) {
        options.insert(options.begin(), {KODEON_TYPING_WINDOW, title});
        return options;
    }

    test::ChildProcess process_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

class X11TypingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::useXvfbDisplay());
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    X11TypingTest() : settings(scratch.directory()) {}

    test::ScratchDirectory scratch;
    ScanSettings settings;
    test::TestDisplay display;
    X11WindowSystem windows;
    std::ostringstream notes;
};

std::size_t countCharacters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

TEST_F(X11TypingTest, TypesEveryKindOfTextAndTheSuffix) {
    TypingWindow target("Kodeon typing target");
    ASSERT_NE(target.window(), XCB_WINDOW_NONE);
    display.setFocus(target.window());
    struct Case {
        const char* name;
        DecodedText text;
        int dataMode;
        std::string expected; // UTF-8; Tab and Return as Qt reports them
    };
    const Case cases[] = {
        {"Latin-1",
         DecodedText::fromBytes("Gr\xFC\xDF"
                                "e, caf\xE9!"),
         CONF_DATAMODE_DEF, "Gr\u00FC\u00DFe, caf\u00E9!"},
        {"kana", DecodedText::fromBytes("\xE3\x82\xAB\xE3\x81\xAA"), CONF_DATAMODE_DEF, "\u30AB\u306A"},
        {"kanji, Shift JIS",
         DecodedText("\x93\xFA\x96\x7B", 7, {{SegmentMode::Kanji, 0, 4, 0, 4, -1}}, "\x93\xFA\x96\x7B"),
         CONF_DATAMODE_DEF, "\u65E5\u672C"},
        {"GB 2312",
         DecodedText("\xD6\xD0\xCE\xC4", 7, {{SegmentMode::Chinese, 0, 4, 0, 4, -1}}, "\xD6\xD0\xCE\xC4"),
         CONF_DATAMODE_DEF, "\u4E2D\u6587"},
        {"a line feed is a space", DecodedText::fromBytes("a\nb"), CONF_DATAMODE_DEF, "a b"},
        {"Tab suffix", DecodedText::fromBytes("AB"), CONF_DATAMODE_TAB, "AB\t"},
        {"Enter suffix", DecodedText::fromBytes("AB"), CONF_DATAMODE_ENTER, "AB\r"},
    };
    WindowDelivery delivery(windows, settings, notes);
    for (const Case& c : cases) {
        settings.setDataMode(c.dataMode);
        delivery.sendByKeys(c.text);
        EXPECT_EQ(target.received(countCharacters(c.expected)), c.expected) << c.name;
    }
}

TEST_F(X11TypingTest, HeldModifiersAndCapsLockDoNotChangeWhatIsTyped) {
    TypingWindow target("Kodeon modifier target");
    ASSERT_NE(target.window(), XCB_WINDOW_NONE);
    display.setFocus(target.window());
    WindowDelivery delivery(windows, settings, notes);

    display.key(0xFFE1, true); // Shift_L held, as after a shortcut; released while typing waits
    delivery.sendByKeys(DecodedText::fromBytes("abc"));
    std::this_thread::sleep_for(100ms);
    display.key(0xFFE1, false);
    EXPECT_EQ(target.received(3), "abc");

    display.key(0xFFE3, true); // Control_L held for longer than the wait: released by the typing
    delivery.sendByKeys(DecodedText::fromBytes("xyz"));
    delivery.waitUntilIdle();
    EXPECT_EQ(target.received(3), "xyz");
    display.key(0xFFE3, false);

    display.key(0xFFE5, true); // Caps Lock on
    display.key(0xFFE5, false);
    delivery.sendByKeys(DecodedText::fromBytes("aB"));
    EXPECT_EQ(target.received(2), "aB");
    display.key(0xFFE5, true); // and off again
    display.key(0xFFE5, false);
}

TEST_F(X11TypingTest, NamedWindowWithoutTheFocusGetsSyntheticKeys) {
    TypingWindow target("Kodeon synthetic target");
    ASSERT_NE(target.window(), XCB_WINDOW_NONE);
    display.setFocus(XCB_WINDOW_NONE);
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    settings.setReceiveAppName("kodeon SYNTHETIC target");
    WindowDelivery delivery(windows, settings, notes);
    delivery.sendByKeys(DecodedText::fromBytes("ok"));
    EXPECT_EQ(target.received(2), "ok");
}

TEST_F(X11TypingTest, FiveHundredCharactersArriveCompleteAndInOrder) {
    TypingWindow target("Kodeon long text target");
    ASSERT_NE(target.window(), XCB_WINDOW_NONE);
    display.setFocus(target.window());
    // Latin letters and digits, kana, kanji and Chinese characters, more of them distinct than the keyboard
    // map has spare places, so that places get new characters while the text is typed.
    std::string distinct;
    for (char32_t c = 0x4E00; c < 0x4E28; ++c) { // 40 characters from U+4E00, three UTF-8 bytes each
        distinct += static_cast<char>(0xE0 | (c >> 12));
        distinct += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        distinct += static_cast<char>(0x80 | (c & 0x3F));
    }
    distinct += ' ';
    std::string text;
    const char* pieces[] = {"Kodeon 0123456789 abcdefghijklmnopqrstuvwxyz ",
                            "\u3042\u3044\u3046\u3048\u304A\u30AB\u30AD\u30AF ",
                            "\u65E5\u672C\u8A9E\u6F22\u5B57\u6771\u4EAC ",
                            "\u4E2D\u6587\u6C49\u5B57\u5317\u4EAC ",
                            "\u00E4\u00F6\u00FC\u00DF\u00E9 ",
                            distinct.c_str()};
    while (countCharacters(text) < 500) {
        for (const char* p : pieces) {
            text += p;
        }
    }
    while (countCharacters(text) > 500) {
        text.pop_back();
        while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
            text.pop_back();
        }
        if ((static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) {
            text.pop_back();
        }
    }
    WindowDelivery delivery(windows, settings, notes);
    const auto start = std::chrono::steady_clock::now();
    delivery.sendByKeys(DecodedText::fromBytes(text));
    const std::string received = target.received(countCharacters(text));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(received, text);
    RecordProperty("characters_per_second", static_cast<int>(countCharacters(text) / seconds));
}

// A form that closes itself after 50 characters (or that the user leaves for another window after 50), a
// full-screen window under the pointer that takes the keys once the form has gone, and a text of 300
// distinct Chinese characters (more than the spare keycodes, so typing also pauses between pieces).
// Typing stops within WindowSystem::kFocusCheckKeys key presses, the rest is not typed, and the sender is
// told: kodeon-send exits with 3, delivery tells its stop listener.
TEST_F(X11TypingTest, TypingStopsWhenTheTargetClosesOrLosesTheFocusPartWay) {
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    struct Case {
        const char* name;
        std::vector<std::string> sendArguments; // empty: through delivery's key mode in this process
        bool targetFocused;
        bool formCloses; // else the focus moves to the full-screen window after 50 characters
    };
    const Case cases[] = {
        {"kodeon-send, the focused window", {"--type"}, true, true},
        {"kodeon-send --title, the window holding the focus",
         {"--type", "--title", "Kodeon closing form"},
         true,
         true},
        {"kodeon-send --title, keys addressed to the window",
         {"--type", "--title", "Kodeon closing form"},
         false,
         true},
        {"kodeon-send, the user moves to another window", {"--type"}, true, false},
        // Last: this process's own keyboard keeps its bindings for a while, which another program's typing
        // would find and use.
        {"delivery's key mode", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingWindow bystander("Kodeon bystander", {"--full-screen"});
        ASSERT_NE(bystander.window(), XCB_WINDOW_NONE);
        TypingWindow form("Kodeon closing form", c.formCloses
                                                     ? std::vector<std::string>{"--close-after", "50"}
                                                     : std::vector<std::string>{});
        ASSERT_NE(form.window(), XCB_WINDOW_NONE);
        display.warpPointer(bystander.window(), 600, 400);
        display.setFocus(c.targetFocused ? form.window() : bystander.window(), XCB_INPUT_FOCUS_PARENT);

        std::string formText;
        if (!c.sendArguments.empty()) {
            std::vector<std::string> argv{KODEON_SEND};
            argv.insert(argv.end(), c.sendArguments.begin(), c.sendArguments.end());
            argv.push_back(text);
            test::ChildProcess send(argv);
            if (!c.formCloses) {
                formText = form.received(50);
                display.setFocus(bystander.window(), XCB_INPUT_FOCUS_PARENT);
            }
            EXPECT_EQ(send.wait(60s), 3);
        } else {
            WindowDelivery delivery(windows, settings, notes);
            std::mutex lock;
            std::vector<TypingStopped> stops;
            delivery.setStopListener([&](const TypingStopped& s) {
                std::lock_guard<std::mutex> guard(lock);
                stops.push_back(s);
            });
            delivery.sendByKeys(DecodedText::fromBytes(text));
            delivery.waitUntilIdle();
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_EQ(stops[0].outcome, TypeOutcome::TargetLost);
            EXPECT_EQ(stops[0].total, 300u);
            EXPECT_GE(stops[0].typed, 50u);
            EXPECT_LT(stops[0].typed, 300u);
            EXPECT_NE(notes.str().find("typing stopped"), std::string::npos) << notes.str();
        }
        formText += form.keysUntilQuiet(1500ms).second;
        // The text's beginning, in order: the first 50 characters when the form closed after them.
        EXPECT_GE(countCharacters(formText), 50u);
        EXPECT_LT(countCharacters(formText), 300u);
        EXPECT_EQ(formText, text.substr(0, formText.size()));
        if (c.formCloses) {
            EXPECT_EQ(countCharacters(formText), 50u);
        }
        const auto [bystanderKeys, bystanderText] = bystander.keysUntilQuiet(1500ms);
        EXPECT_LE(bystanderKeys, WindowSystem::kFocusCheckKeys) << bystanderText;
        RecordProperty(std::string("bystander_keys ") + c.name, static_cast<int>(bystanderKeys));
    }
}

} // namespace
} // namespace kodeon
