// Typing into native Wayland windows (Qt on Wayland, with its own keyboard handling) on a headless sway,
// through the desktop window system as delivery uses it, and into an XWayland window beside them.
#include "decode/DecodedText.h"
#include "delivery/WindowDelivery.h"
#include "platform/desktop/DesktopWindowSystem.h"
#include "platform/wayland/WaylandKeyboard.h"
#include "platform/x11/X11WindowSystem.h"
#include "settings/Vocabulary.h"
#include "tests/platform/x11/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

// Gives the first line of a file in the sway state directory. A file that is missing or empty
// gives "", because the failed getline leaves the string as it was; SetUpTestSuite and the tests
// take that as "no such display".
std::string stateFile(const std::string& name) {
    std::ifstream in(std::string(KODEON_SWAY_STATE_DIR) + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

// Turns two hex digits at a time into one byte, so "c3bc" becomes the two bytes of ü. A single
// left-over digit is dropped; a pair that does not start with a hex digit makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 is one per code point:
// "Grüße ä" is 10 bytes but 7 characters. The result serves as the number of key lines to wait for
// in received().
std::size_t countCharacters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

// The Qt test window on Wayland (native) or on XWayland.
class Receiver {
public:
    // start() runs before process_ is constructed, so the child inherits the platform it sets. The
    // constructor then blocks for up to 20 s; silence or another first line leaves ready_ false,
    // which each test asserts on before it types.
    Receiver(const std::string& title, bool native, std::vector<std::string> options = {})
        : process_(start(title, native, std::move(options))) {
        ready_ = process_.readLine(20s).value_or("").starts_with("ready ");
    }
    bool ready() const { return ready_; }

    // What the window received, until `expected` characters have arrived or nothing came for 5 s.
    std::string received(std::size_t expected) {
        std::string text;
        // Counts key lines, not bytes: a line carries the UTF-8 text of one key in hex, so 漢 is
        // one key of three bytes. "key -" has no text and is not counted. Reading stops at the
        // expected number, so surplus keys stay queued and show up in the next received() or
        // receivedUntilQuiet().
        for (std::size_t keys = 0; keys < expected;) {
            // The 5 s start again with each line, so a long text may take longer in all. On a
            // timeout the shorter text is returned and the caller's comparison fails.
            const auto line = process_.readLine(5s);
            if (!line) {
                break;
            }
            if (line->starts_with("key ") && *line != "key -") {
                ++keys;
                text += fromHex(line->substr(4));
            }
        }
        return text;
    }
    // Everything with text it received until nothing came for `quiet`.
    std::string receivedUntilQuiet(std::chrono::milliseconds quiet = 300ms) {
        std::string text;
        while (const auto line = process_.readLine(quiet)) {
            if (line->starts_with("key ") && *line != "key -") {
                text += fromHex(line->substr(4));
            }
        }
        return text;
    }

private:
    // Static, as it is called while the members are still being initialised. The variable is set
    // in the test process itself and stays until the next Receiver changes it.
    static std::vector<std::string> start(const std::string& title, bool native,
                                          std::vector<std::string> options) {
        setenv("QT_QPA_PLATFORM", native ? "wayland" : "xcb", 1);
        // The program and the title go in front of the caller's options, giving for example:
        // program, "Closing receiver", "--close-after", "5".
        options.insert(options.begin(), {KODEON_TYPING_WINDOW, title});
        return options;
    }
    test::ChildProcess process_;
    bool ready_ = false;
};

class SwayTypingTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The variables are set for the whole process, so the
    // receivers and kodeon-send inherit them. Without a sway the environment is left alone and
    // SetUp skips each test.
    static void SetUpTestSuite() {
        wayland_ = stateFile("wayland-display");
        xDisplay_ = stateFile("x-display");
        if (!wayland_.empty()) {
            setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", KODEON_SWAY_STATE_DIR "/client", 1);
            if (!xDisplay_.empty()) {
                setenv("DISPLAY", xDisplay_.c_str(), 1);
            } else {
                // A DISPLAY inherited from the test run would lead child processes to an X server
                // that does not belong to this sway.
                unsetenv("DISPLAY");
            }
        }
    }

    void SetUp() override {
        if (wayland_.empty()) {
            GTEST_SKIP() << "no sway for this test run";
        }
        // A new connection for each test. A failed assertion here ends SetUp, and GoogleTest then
        // does not run the test body, so the tests may use compositor and windows without checking
        // them.
        compositor = WaylandKeyboard::connect(wayland_);
        ASSERT_TRUE(compositor);
        ASSERT_TRUE(compositor->hasKeyboard());
        ASSERT_TRUE(compositor->listsWindows());
        // The window system shares this one connection with the fixture, so what a test does
        // through compositor, such as activate(), and what windows reports concern the same
        // object.
        DesktopWindowSystem::NativePaths native{compositor, compositor, nullptr};
        windows = std::make_unique<DesktopWindowSystem>(std::make_unique<X11WindowSystem>(xDisplay_), true,
                                                        std::move(native), nullptr, notes);
    }

    // Waits until the compositor lists a window titled `title` and (when `active`) says it is active.
    WindowId waitForWindow(const std::string& title, bool active = true) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const WindowId id = compositor->findWindow(title);
            // A window can be listed before it gets the focus, so both conditions are polled every
            // 20 ms. After 10 s the result is kNoWindow, which the tests assert against.
            if (id != kNoWindow && (!active || compositor->activeWindow() == id)) {
                return id;
            }
            std::this_thread::sleep_for(20ms);
        }
        return kNoWindow;
    }

    // Types as delivery does: the foreground window's focused control, the text with its suffix.
    TypeResult typeIntoForeground(const std::string& utf8, int dataMode = CONF_DATAMODE_DEF) {
        // The foreground window is looked up anew for each text, so the text goes wherever the
        // focus is at the time of the call. A caller that has just moved the focus must first wait
        // until windows reports it.
        const KeyTarget target = windows->focusedControl(windows->foregroundWindow());
        const auto characters = WindowDelivery::keyCharacters(DecodedText::fromBytes(utf8), dataMode);
        return target ? windows->typeCharacters(target, characters) : TypeResult{TypeOutcome::NoWindow, 0};
    }

    static inline std::string wayland_, xDisplay_;
    std::shared_ptr<WaylandKeyboard> compositor;
    // Declared before windows, which is given a reference to it, so that it is destroyed after
    // windows.
    std::ostringstream notes;
    std::unique_ptr<DesktopWindowSystem> windows;
};

std::string fiveHundredCharacters() {
    std::string text;
    for (int i = 0; text.size() < 500; ++i) {
        // Cycles through the 94 printable ASCII characters from '!' to '~', without the space: i =
        // 93 gives '~', i = 94 gives '!' again, and the last one, i = 499, gives '>'.
        text += static_cast<char>('!' + i % 94);
    }
    return text;
}

// `count` distinct CJK ideographs from U+4E00 on, as UTF-8.
std::string distinctKanji(int count) {
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + static_cast<char32_t>(count); ++c) {
        // The three-byte form of UTF-8, which holds for U+0800 to U+FFFF: U+4E00 becomes E4 B8 80.
        // A count of 300 ends at U+4F2B, well inside that range.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

TEST_F(SwayTypingTest, TheFocusedNativeWindowReceivesEveryKindOfTextAndTheSuffix) {
    Receiver receiver("Native receiver", true);
    ASSERT_TRUE(receiver.ready());
    const WindowId id = waitForWindow("Native receiver");
    ASSERT_NE(id, kNoWindow);
    EXPECT_EQ(windows->foregroundWindow(), id)
        << "no X client has the focus: the native window is the foreground";

    struct Case {
        const char* name;
        std::string text;
        int dataMode;
        std::string expected;
    };
    const Case cases[] = {
        {"ASCII", "Hello, World 123 ~!@#$%^&*()_+{}|:\"<>?", CONF_DATAMODE_DEF,
         "Hello, World 123 ~!@#$%^&*()_+{}|:\"<>?"},
        {"Latin-1", "Grüße ä", CONF_DATAMODE_DEF, "Grüße ä"},
        {"CJK", "漢字テスト", CONF_DATAMODE_DEF, "漢字テスト"},
        {"emoji", "QR 😀", CONF_DATAMODE_DEF, "QR 😀"},
        {"500 characters", fiveHundredCharacters(), CONF_DATAMODE_DEF, fiveHundredCharacters()},
        {"Tab suffix", "field", CONF_DATAMODE_TAB, "field\t"},
        {"Return suffix", "line", CONF_DATAMODE_ENTER, "line\r"},
        {"300 distinct characters (two keymaps)", distinctKanji(300), CONF_DATAMODE_DEF, distinctKanji(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TypeResult result = typeIntoForeground(c.text, c.dataMode);
        EXPECT_EQ(result.outcome, TypeOutcome::Typed);
        // The count comes from the expected text, not the typed one, so the suffix is waited for
        // as well: "field\t" is six keys.
        EXPECT_EQ(receiver.received(countCharacters(c.expected)), c.expected);
    }
    EXPECT_EQ(receiver.receivedUntilQuiet(), "") << "nothing more than the texts arrived";
    // The whole stream is compared: eight texts were typed, yet the note appears only once.
    EXPECT_EQ(
        notes.str(),
        "kodeon: typing through the virtual keyboard (a native Wayland window has the keyboard focus)\n");
}

// The user's own keyboard, with its own keymap, is used between two texts (here: Shift pressed and held on
// it): the second text, with the same keymap as the first, still gives its own characters, unshifted.
TEST_F(SwayTypingTest, TheUsersKeyboardBetweenTextsAndAHeldShiftDoNotChangeWhatIsTyped) {
    Receiver receiver("Shift receiver", true);
    ASSERT_TRUE(receiver.ready());
    ASSERT_NE(waitForWindow("Shift receiver"), kNoWindow);
    EXPECT_TRUE(typeIntoForeground("abc 1;"));
    EXPECT_EQ(receiver.received(6), "abc 1;");
    test::ChildProcess shift({KODEON_SEAT_KEYBOARD, "--hold-shift"});
    // Shift has to be down before the second text is typed; without waiting for this line the text
    // could arrive first and the test would show nothing.
    ASSERT_EQ(shift.readLine(10s).value_or(""), "ready");
    EXPECT_TRUE(typeIntoForeground("abc 1;"));
    EXPECT_EQ(receiver.received(6), "abc 1;");
}

TEST_F(SwayTypingTest, EachTextLandsInTheFocusedWindowOnlyNativeOrXWayland) {
    if (xDisplay_.empty()) {
        GTEST_SKIP() << "no XWayland";
    }
    Receiver x("XWayland receiver", false);
    ASSERT_TRUE(x.ready());
    const WindowId xId = waitForWindow("XWayland receiver");
    Receiver native("Native beside", true);
    ASSERT_TRUE(native.ready());
    const WindowId nativeId = waitForWindow("Native beside");
    ASSERT_NE(xId, kNoWindow);
    ASSERT_NE(nativeId, kNoWindow);

    // The native window was opened last and has the focus at the start, so two rounds move the
    // focus to XWayland twice and back twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(compositor->activate(xId, 5s));
        // XWayland reports its client's focus once the compositor has given it.
        for (int i = 0; i < 100 && windows->foregroundWindow() & kNativeWindowBit; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(typeIntoForeground("to X " + std::to_string(round)));
        EXPECT_EQ(x.received(6), "to X " + std::to_string(round));
        ASSERT_TRUE(compositor->activate(nativeId, 5s));
        // Waits up to 100 times 20 ms for the window system to see the native window in front;
        // typing earlier could still pick the X window. If it never happens, the comparison of the
        // received text fails.
        for (int i = 0; i < 100 && !(windows->foregroundWindow() & kNativeWindowBit); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(typeIntoForeground("to native " + std::to_string(round)));
        EXPECT_EQ(native.received(11), "to native " + std::to_string(round));
    }
    // Text that went to the wrong window in either round would still be queued here.
    EXPECT_EQ(x.receivedUntilQuiet(), "");
    EXPECT_EQ(native.receivedUntilQuiet(), "");
}

TEST_F(SwayTypingTest, ANativeWindowNamedByItsTitleIsActivatedAndReceivesTheText) {
    Receiver named("Named receiver", true);
    ASSERT_TRUE(named.ready());
    const WindowId namedId = waitForWindow("Named receiver");
    Receiver other("Other window", true);
    ASSERT_TRUE(other.ready());
    ASSERT_NE(waitForWindow("Other window"), kNoWindow) << "the newest window has the focus";

    // The title is given in different case on purpose: the search has to find "Named receiver" all
    // the same, and while another window is active.
    const WindowId found = windows->findTopLevelWindow("named RECEIVER");
    ASSERT_EQ(found, namedId);
    const KeyTarget target = windows->focusedControl(found);
    EXPECT_EQ(target, (KeyTarget{namedId, false}));
    // The test does not activate the window itself; typeCharacters has to do so for this target,
    // which the activeWindow() check below confirms.
    EXPECT_TRUE(windows->typeCharacters(target, U"for the named one\r"));
    EXPECT_EQ(named.received(18), "for the named one\r");
    EXPECT_EQ(compositor->activeWindow(), namedId);
    EXPECT_EQ(other.receivedUntilQuiet(), "");
    EXPECT_EQ(windows->findTopLevelWindow("No such window"), kNoWindow);
}

// The CLIPBOARD selection of `display` as UTF-8 text, read as a program pasting it would ("" when none).
std::string clipboardText(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    std::string text;
    const auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        // Without a reply the atom is 0, the protocol's None.
        const xcb_atom_t a = reply ? reply->atom : 0;
        std::free(reply);
        return a;
    };
    if (!xcb_connection_has_error(c)) {
        // A selection is handed over as a property on a window of the requester, so this client
        // needs one. It is never mapped.
        const xcb_window_t w = xcb_generate_id(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t property = atom("KODEON_TEST_PASTE");
        xcb_convert_selection(c, w, atom("CLIPBOARD"), atom("UTF8_STRING"), property, XCB_CURRENT_TIME);
        // xcb only buffers requests; without the flush the wait below could block on a conversion
        // the server was never asked for.
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            // The mask removes the bit that marks events sent by another client, as the selection
            // owner's answer is. With no owner, or a refusal, the notification names property
            // None, and the text stays empty.
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            const bool answered =
                notified && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == property;
            std::free(event);
            if (answered) {
                auto* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, w, property, XCB_ATOM_ANY, 0, 1 << 20), nullptr);
                if (reply) {
                    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
            }
            if (notified) {
                break;
            }
        }
    }
    // Also reached after a failed connect: xcb_connect returns an object in that case too, and it
    // has to be released.
    xcb_disconnect(c);
    return text;
}

// kodeon-send --type takes the same paths: the virtual keyboard into the focused native window, and where
// nothing types into native windows (here: a compositor that cannot be reached), the X clipboard.
TEST_F(SwayTypingTest, KodeonSendTypesIntoTheNativeWindowOrPutsTheTextOnTheClipboard) {
    Receiver receiver("Send receiver", true);
    ASSERT_TRUE(receiver.ready());
    ASSERT_NE(waitForWindow("Send receiver"), kNoWindow);
    {
        test::ChildProcess send(
            {"/bin/sh", "-c", std::string(KODEON_SEND) + " --type --enter 'Grüße 漢字' 2>&1"});
        EXPECT_EQ(
            send.readLine(10s).value_or(""),
            "kodeon: typing through the virtual keyboard (a native Wayland window has the keyboard focus)");
        EXPECT_EQ(send.wait(), 0);
    }
    // Nine characters: five of "Grüße", the space, two ideographs and the Return from --enter.
    EXPECT_EQ(receiver.received(9), "Grüße 漢字\r");
    if (xDisplay_.empty()) {
        // A plain return rather than GTEST_SKIP, since the first half has already been tested.
        return;
    }
    {
        test::ChildProcess send({"/bin/sh", "-c",
                                 "WAYLAND_DISPLAY=" + std::string(KODEON_SWAY_STATE_DIR) +
                                     "/no-such-compositor " + KODEON_SEND + " --type 'copied ä' 2>&1"});
        EXPECT_EQ(send.readLine(10s).value_or(""),
                  "kodeon: typing through the clipboard (nothing here types into native Wayland windows)");
        EXPECT_EQ(send.readLine(10s).value_or(""),
                  "kodeon: copied: paste with Ctrl+V (Ctrl+Shift+V in a terminal)");
        EXPECT_EQ(send.wait(), 0);
    }
    // Read after kodeon-send has exited with 0, so the text has to remain on offer beyond the end
    // of the command.
    EXPECT_EQ(clipboardText(xDisplay_), "copied ä");
    EXPECT_EQ(receiver.receivedUntilQuiet(), "") << "nothing was typed";
}

// The receiver closes itself after its fifth key; the compositor activates the window below it, and typing
// stops within a few keys: the window below gets no more than the keys sent before the change was seen.
TEST_F(SwayTypingTest, TypingStopsWhenTheFocusMovesToAnotherWindowPartWay) {
    Receiver below("Window below", true);
    ASSERT_TRUE(below.ready());
    ASSERT_NE(waitForWindow("Window below"), kNoWindow);
    Receiver closing("Closing receiver", true, {"--close-after", "5"});
    ASSERT_TRUE(closing.ready());
    ASSERT_NE(waitForWindow("Closing receiver"), kNoWindow);

    // Far more keys than the five the receiver takes, so that typing is still under way when the
    // focus moves.
    const std::string text(2000, 'x');
    const TypeResult result = typeIntoForeground(text);
    EXPECT_EQ(result.outcome, TypeOutcome::TargetLost);
    EXPECT_LT(result.typed, text.size());
    EXPECT_EQ(closing.received(5), "xxxxx");
    // Each 'x' is one byte, so the size is the number of keys that went astray; one focus-check
    // interval is the most allowed.
    EXPECT_LE(below.receivedUntilQuiet().size(), WindowSystem::kFocusCheckKeys);
}

} // namespace
} // namespace kodeon
