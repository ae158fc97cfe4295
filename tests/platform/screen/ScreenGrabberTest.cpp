// The screen as one picture on the test run's Xvfb: codes drawn in windows of kodeon_code_window, read back
// from the root window by the grabber and by kodeon-scan --screen; and which backend a session gets.

#include "platform/screen/SessionScreenGrabber.h"
#include "platform/screen/X11ScreenGrabber.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/PrivateXServer.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/GreyPicture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

// The code window's picture starts with four light modules of quiet zone.
constexpr int kQuiet = 4;

class ScreenGrabberTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::useXvfbDisplay()); }

    // A code window at left, top with these texts on the display (empty: the test run's); false when it did
    // not come up.
    bool showCodes(int left, int top, int module, const std::vector<std::string>& texts,
                   const std::string& dark = "000000", const std::string& display = {}) {
        std::vector<std::string> argv{KODEON_CODE_WINDOW,
                                      std::to_string(left),
                                      std::to_string(top),
                                      std::to_string(module),
                                      "--dark",
                                      dark};
        argv.insert(argv.end(), texts.begin(), texts.end());
        const std::string shared = std::getenv("DISPLAY");
        setenv("DISPLAY", display.empty() ? shared.c_str() : display.c_str(), 1);
        window = std::make_unique<test::ChildProcess>(argv);
        setenv("DISPLAY", shared.c_str(), 1);
        const std::optional<std::string> line = window->readLine(10s);
        return line && line->starts_with("ready ");
    }

    static BitImage grabGrey(const std::string& display = {}) {
        GreyPicture picture;
        std::string error;
        X11ScreenGrabber grabber(display);
        EXPECT_TRUE(grabber.grab(picture, error)) << error;
        return picture.take();
    }

    std::unique_ptr<test::ChildProcess> window;
};

TEST_F(ScreenGrabberTest, RootWindowHoldsTheCodeAtTheScreensOwnResolution) {
    ASSERT_TRUE(showCodes(700, 600, 3, {"KODEON SCREEN 1"}));
    const BitImage grey = grabGrey();
    // The fixture's screen, whole: 1280 x 1024, larger than any camera frame the engine takes.
    EXPECT_EQ(grey.width, 1280);
    EXPECT_EQ(grey.height, 1024);
    SecondChanceReader reader;
    EXPECT_EQ(reader.readGrey(grey).bytes(), "KODEON SCREEN 1");
}

// Each colour channel lands where the pixel format puts it, on the usual 24-bit root and on a 16-bit one
// (red, green, blue in 5, 6 and 5 bits): a dark module of one pure colour has that colour's share of the grey
// (77 R + 151 G + 28 B) / 256; the quiet zone is white.
TEST_F(ScreenGrabberTest, ColourChannelsComeFromTheRootsPixelFormat) {
    const std::map<std::string, int> greyOf{{"000000", 0}, {"ff0000", 76}, {"00ff00", 150}, {"0000ff", 27}};
    constexpr int left = 40;
    constexpr int top = 50;
    constexpr int module = 4;
    const test::PrivateXServer sixteen("640x480x16");
    ASSERT_FALSE(sixteen.display().empty());
    for (const std::string& display : {std::string(), sixteen.display()}) {
        for (const auto& [colour, expected] : greyOf) {
            const std::string what = colour + " on " + (display.empty() ? "24 bits" : "16 bits");
            ASSERT_TRUE(showCodes(left, top, module, {"RGB"}, colour, display)) << what;
            const BitImage grey = grabGrey(display);
            ASSERT_EQ(grey.width, display.empty() ? 1280 : 640) << what;
            // The upper-left finder's corner module is dark; the quiet zone before it light.
            const int x = left + kQuiet * module + module / 2;
            const int y = top + kQuiet * module + module / 2;
            EXPECT_EQ(grey.at(x, y), expected) << what;
            EXPECT_EQ(grey.at(left + 1, top + 1), 255) << what;
            window.reset();
        }
    }
}

TEST_F(ScreenGrabberTest, NoDisplayIsAnErrorNotAPicture) {
    GreyPicture picture;
    std::string error;
    X11ScreenGrabber grabber(":99999");
    EXPECT_FALSE(grabber.grab(picture, error));
    EXPECT_EQ(error, "cannot open the X display");
    EXPECT_EQ(picture.grey().width, 0);
}

TEST(SessionScreenGrabberTest, WaylandSessionsUseThePortalOthersTheRootWindow) {
    using Backend = SessionScreenGrabber::Backend;
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        Backend expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, Backend::X11},        {"", nullptr, Backend::X11},
        {"wayland-0", nullptr, Backend::Portal}, {nullptr, "wayland", Backend::Portal},
        {nullptr, "x11", Backend::X11},          {"wayland-1", "x11", Backend::Portal},
        {nullptr, "tty", Backend::X11},
    };
    for (const Case& c : cases) {
        const auto getenv = [&](const char* name) -> const char* {
            const std::string n = name;
            return n == "WAYLAND_DISPLAY"    ? c.waylandDisplay
                   : n == "XDG_SESSION_TYPE" ? c.sessionType
                                             : nullptr;
        };
        EXPECT_EQ(SessionScreenGrabber::backendFor(getenv), c.expected)
            << (c.waylandDisplay ? c.waylandDisplay : "-") << " " << (c.sessionType ? c.sessionType : "-");
    }
}

// kodeon-scan --screen on X11: the codes in a window are printed as a still's results (the first, or with
// --all every one); its JSON names the screen and gives corners in the screen's pixels. The codes are small
// on a large screen: the fitted frame misses them, the screen's own resolution has them.
TEST_F(ScreenGrabberTest, KodeonScanReadsTheScreenAsOneStill) {
    ASSERT_TRUE(showCodes(1000, 880, 2, {"kodeon-scan --screen", "the second"}));
    const auto run = [](const std::string& args, const std::string& environment = {}) {
        std::string out;
        FILE* pipe =
            ::popen((std::string("unset WAYLAND_DISPLAY XDG_SESSION_TYPE; ") + environment + " timeout 60 " +
                     KODEON_SCAN_BINARY + " --screen " + args + " 2>&1; echo status=$?")
                        .c_str(),
                    "r");
        char buffer[4096];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
        return out;
    };
    const std::string one = run("");
    EXPECT_TRUE(one == "kodeon-scan --screen\nstatus=0\n" || one == "the second\nstatus=0\n") << one;
    const std::string all = run("--all");
    EXPECT_TRUE(all == "kodeon-scan --screen\nthe second\nstatus=0\n" ||
                all == "the second\nkodeon-scan --screen\nstatus=0\n")
        << all;
    const std::string json = run("--json --all");
    EXPECT_NE(json.find(R"({"file":"screen","frame":0,"decoded":true,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("reader":"second-chance")"), std::string::npos) << json;
    // The first code's upper-left corner, within a pixel: the window's corner plus the four modules of
    // its quiet zone.
    EXPECT_NE(json.find(R"("corners":[[1008.)"), std::string::npos) << json;
    // Without a display: one line naming the screen, exit status 2.
    EXPECT_EQ(run("", "DISPLAY=:99999"), "kodeon-scan: screen: cannot open the X display\nstatus=2\n");
}

} // namespace
} // namespace kodeon
