// Window search, foreground window and focus on a real X server without a window manager.
#include "platform/x11/X11WindowSystem.h"

#include "tests/platform/x11/PrivateXServer.h"
#include "tests/platform/x11/TestDisplay.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

class X11WindowSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::useXvfbDisplay()); }
    test::TestDisplay display;
    X11WindowSystem windows;
};

TEST_F(X11WindowSystemTest, FindsTopLevelWindowsByTitle) {
    ASSERT_TRUE(display.ok());
    const xcb_window_t plain = display.createWindow("Kodeon Find Test");
    const xcb_window_t utf8 =
        display.createWindow("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\x84"); // 日本語 Ä
    const xcb_window_t latin1 = display.createWindow({}, "Caf\xE9 Latin");     // WM_NAME only
    display.createWindow("Child Title", {}, plain);
    struct Case {
        const char* title;
        xcb_window_t expected;
    };
    const Case cases[] = {
        {"Kodeon Find Test", plain},
        {"kODEON fIND tEST", plain}, // ASCII letter case ignored
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\x84", utf8},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA4",
         XCB_WINDOW_NONE},             // case of non-ASCII letters counts
        {"caf\xC3\xA9 latin", latin1}, // WM_NAME is ISO 8859-1
        {"Kodeon Find", XCB_WINDOW_NONE},
        {"Child Title", XCB_WINDOW_NONE}, // not a top-level window
        {"", XCB_WINDOW_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows.findTopLevelWindow(c.title), c.expected) << c.title;
    }
    display.destroy(plain);
    EXPECT_EQ(windows.findTopLevelWindow("Kodeon Find Test"), kNoWindow);
    display.destroy(utf8);
    display.destroy(latin1);
}

TEST_F(X11WindowSystemTest, ForegroundWindowAndFocusFollowTheInputFocus) {
    ASSERT_TRUE(display.ok());
    const xcb_window_t a = display.createWindow("Focus A", {}, XCB_WINDOW_NONE, 0, 0);
    const xcb_window_t control = display.createWindow({}, {}, a, 10, 10);
    const xcb_window_t b = display.createWindow("Focus B", {}, XCB_WINDOW_NONE, 400, 400);

    display.setFocus(control);
    EXPECT_EQ(windows.foregroundWindow(), a);
    EXPECT_EQ(windows.focusedControl(a), (KeyTarget{control, true}));
    EXPECT_EQ(windows.focusedControl(b), (KeyTarget{b, false})); // key events addressed to it

    // Focus None: no foreground window.
    display.setFocus(XCB_WINDOW_NONE);
    EXPECT_EQ(windows.foregroundWindow(), kNoWindow);

    // PointerRoot: the focus follows the pointer, so the window under it is the foreground window.
    display.setFocus(XCB_INPUT_FOCUS_POINTER_ROOT);
    display.warpPointer(b, 20, 20);
    EXPECT_EQ(windows.foregroundWindow(), b);
    EXPECT_EQ(windows.focusedControl(b), (KeyTarget{b, true}));
    EXPECT_EQ(windows.focusedControl(a).focused, false);

    EXPECT_EQ(windows.focusedControl(kNoWindow), KeyTarget{});
    display.destroy(a);
    EXPECT_EQ(windows.focusedControl(a), KeyTarget{}); // gone
    display.destroy(b);
    display.setFocus(XCB_INPUT_FOCUS_POINTER_ROOT);
}

TEST_F(X11WindowSystemTest, ActiveWindowOfAWindowManagerComesFirst) {
    ASSERT_TRUE(display.ok());
    const xcb_window_t a = display.createWindow("Active A");
    const xcb_window_t b = display.createWindow("Active B");
    display.setFocus(a);
    const xcb_atom_t active = display.atom("_NET_ACTIVE_WINDOW");
    xcb_change_property(display.get(), XCB_PROP_MODE_REPLACE, display.root(), active, XCB_ATOM_WINDOW, 32, 1,
                        &b);
    display.sync();
    EXPECT_EQ(windows.foregroundWindow(), b);
    xcb_delete_property(display.get(), display.root(), active);
    display.sync();
    EXPECT_EQ(windows.foregroundWindow(), a);
    display.destroy(a);
    display.destroy(b);
}

// Where typing starts: a focused target is typed into when the focus is on it or on one of its children
// (the usual case), and gets nothing once the focus is in another top-level window or nowhere.
TEST_F(X11WindowSystemTest, TypingReachesOnlyTheWindowThatHoldsTheFocus) {
    ASSERT_TRUE(display.ok());
    const xcb_window_t form = display.createWindow("Typing form", {}, XCB_WINDOW_NONE, 0, 0);
    const xcb_window_t field = display.createWindow({}, {}, form, 10, 10);
    const xcb_window_t inner = display.createWindow({}, {}, field, 5, 5);
    const xcb_window_t other = display.createWindow("Typing other", {}, XCB_WINDOW_NONE, 400, 400);
    struct Case {
        const char* name;
        xcb_window_t focus;
        KeyTarget target;
        TypeResult expected;
    };
    const Case cases[] = {
        {"focus on the target", field, {field, true}, {TypeOutcome::Typed, 3}},
        {"focus on a child of the target", inner, {field, true}, {TypeOutcome::Typed, 3}},
        {"focus in another top-level window", other, {field, true}, {TypeOutcome::TargetLost, 0}},
        {"focus nowhere", XCB_WINDOW_NONE, {field, true}, {TypeOutcome::TargetLost, 0}},
        {"not focused: keys addressed to it", other, {field, false}, {TypeOutcome::Typed, 3}},
        {"a window that does not exist", field, {0x7FFFFF, false}, {TypeOutcome::NoWindow, 0}},
    };
    for (const Case& c : cases) {
        display.setFocus(c.focus);
        EXPECT_EQ(windows.typeCharacters(c.target, U"abc"), c.expected) << c.name;
    }
    display.destroy(form);
    display.destroy(other);
    display.setFocus(XCB_INPUT_FOCUS_POINTER_ROOT);
}

TEST(X11WithoutDisplayTest, EveryCallDoesNothing) {
    // A display that refuses the connection, as one that has gone would: nothing is found, typed or sent,
    // and the cause is told once.
    testing::internal::CaptureStderr();
    X11WindowSystem windows(":987");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(windows.available());
        EXPECT_EQ(windows.foregroundWindow(), kNoWindow);
        EXPECT_EQ(windows.findTopLevelWindow("Kodeon"), kNoWindow);
        EXPECT_FALSE(windows.typeCharacters({1, true}, U"x"));
        EXPECT_EQ(windows.sendCopyData(1, "x", std::chrono::milliseconds(100)), SendResult::NoDisplay);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(":987"), std::string::npos) << err;
}

TEST(X11WithoutDisplayTest, AServerThatGoesMidWayEndsDeliveryButNotTheProcess) {
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    X11WindowSystem windows(server.display());
    EXPECT_TRUE(windows.available());
    EXPECT_EQ(windows.foregroundWindow(), kNoWindow); // works: nothing has the focus there
    testing::internal::CaptureStderr();
    server.stop();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(windows.findTopLevelWindow("Kodeon"), kNoWindow);
        EXPECT_EQ(windows.sendCopyData(1, "x", std::chrono::milliseconds(100)), SendResult::NoDisplay);
        EXPECT_FALSE(windows.typeCharacters({1, true}, U"x"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lost the connection to the X display " + server.display()), std::string::npos) << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 2) << err; // the lost server, then the refusal
}

} // namespace
} // namespace kodeon
