// The Screenshot portal path against the distribution's portal on a private bus: the tests' desktop back end
// writes the screen it was given as a PNG file (or a file of another kind) and answers with its URI.

#include "platform/screen/PortalScreenGrabber.h"
#include "secondchance/SecondChanceReader.h"
#include "tests/platform/portal/PortalBus.h"
#include "tests/support/SymbolRenderer.h"
#include "tools/GreyPicture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using test::PortalBus;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr const char* kText = "PORTAL SCREEN";

// A white 1024 x 768 screen with the text's symbol (3-pixel modules) near its lower right.
std::vector<unsigned char> screenWithCode() {
    std::vector<unsigned char> grey(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 255);
    const std::optional<test::Symbol> symbol = test::encodeSymbol(kText, 2, 'M', test::Mode::Byte);
    if (!symbol) {
        return grey;
    }
    constexpr int module = 3;
    constexpr int left = 800;
    constexpr int top = 600;
    for (int my = 0; my < symbol->width; ++my) {
        for (int mx = 0; mx < symbol->width; ++mx) {
            if (!symbol->isDark(mx, my)) {
                continue;
            }
            for (int y = 0; y < module; ++y) {
                std::fill_n(grey.begin() + (top + my * module + y) * kScreenWidth + left + mx * module,
                            module, 0);
            }
        }
    }
    return grey;
}

class ScreenshotPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "the private bus or the back end did not start";
        bus.setScreen(kScreenWidth, kScreenHeight, screenWithCode());
    }

    bool grab(GreyPicture& picture, std::string& error) {
        PortalScreenGrabber grabber({bus.address(), 20s});
        return grabber.grab(picture, error);
    }

    PortalBus bus;
};

TEST_F(ScreenshotPortalTest, TheWholeScreenIsAskedForAndReadAtItsOwnResolutionAlsoByKodeonScan) {
    GreyPicture picture;
    std::string error;
    ASSERT_TRUE(grab(picture, error)) << error;
    EXPECT_EQ(picture.grey().width, kScreenWidth);
    EXPECT_EQ(picture.grey().height, kScreenHeight);
    SecondChanceReader reader;
    EXPECT_EQ(reader.readGrey(picture.grey()).bytes(), kText);
    // Not the portal's interactive choice: the whole screen, the desktop asking its consent as it sees fit.
    const std::vector<std::string> calls = bus.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Screenshot interactive=0"), calls.end());

    // kodeon-scan --screen in a Wayland session goes through the portal and prints the code as a still's
    // result.
    const std::string command = "WAYLAND_DISPLAY=wayland-kodeon-none DBUS_SESSION_BUS_ADDRESS='" +
                                bus.address() + "' timeout 60 " + KODEON_SCAN_BINARY +
                                " --screen 2>&1; echo status=$?";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    ::pclose(pipe);
    EXPECT_EQ(out, std::string(kText) + "\nstatus=0\n");
}

// The answer is outside input: a refusal, a failure, and every file that is not a picture of this machine
// end the grab with one line, without blocking or reading much.
TEST_F(ScreenshotPortalTest, RefusalsAndFilesThatAreNoPictureAreErrors) {
    struct Case {
        std::uint32_t answer;
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {1, "png", "the screenshot was refused"},
        {2, "png", "the screenshot portal could not take the screenshot"},
        {0, "fifo", "the screenshot is not a regular file"},
        {0, "directory", "the screenshot is not a regular file"},
        {0, "symlink", "cannot open the screenshot: Too many levels of symbolic links"},
        {0, "large", "the screenshot file is too large"},
        {0, "http", "the screenshot portal named no local file"},
        {0, "remote", "the screenshot portal named no local file"},
    };
    for (const Case& c : cases) {
        bus.setAnswer("Screenshot", c.answer);
        bus.setScreenshotFile(c.file);
        GreyPicture picture;
        std::string error;
        EXPECT_FALSE(grab(picture, error)) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
    }
    bus.setAnswer("Screenshot", 0);
    bus.setScreenshotFile("text");
    GreyPicture picture;
    std::string error;
    EXPECT_FALSE(grab(picture, error));
    EXPECT_TRUE(error.starts_with("the screenshot cannot be read: ")) << error;
}

TEST(ScreenshotPortal, NoScreenshotPortalIsAnError) {
    PortalBus bus(PortalBus::Backend::None);
    ASSERT_FALSE(bus.address().empty());
    PortalScreenGrabber grabber({bus.address(), 20s});
    GreyPicture picture;
    std::string error;
    EXPECT_FALSE(grabber.grab(picture, error));
    EXPECT_TRUE(error.starts_with("the desktop's screenshot portal is not available: ")) << error;
}

TEST(ScreenshotPortal, OnlyFileUrisOfThisMachineNameAFile) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/u/Pictures/Screenshot%20from%20today.png",
         "/home/u/Pictures/Screenshot from today.png"},
        {"file://localhost/tmp/s.png", "/tmp/s.png"},
        {"file://other/tmp/s.png", std::nullopt},
        {"http://127.0.0.1/s.png", std::nullopt},
        {"file:s.png", std::nullopt},
        {"/tmp/s.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortalScreenGrabber::localPath(c.uri), c.path) << c.uri;
    }
}

} // namespace
} // namespace kodeon
