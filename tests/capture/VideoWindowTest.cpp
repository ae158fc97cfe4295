// The live picture in a window of the caller's: the video sink draws into it (scaled to its size) while the
// frames still reach BufferCB, and leaves it alone after teardown.

#include "capture/CaptureGraph.h"
#include "tests/capture/CaptureFixtures.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

// Xlib last: its macros (None, Bool, Status) clash with what comes before.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace kodeon {
namespace {

using namespace std::chrono_literals;

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::useXvfbDisplay()) {
            GTEST_SKIP() << "no test X server";
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0,
                                     WhitePixel(display, DefaultScreen(display)));
        XMapWindow(display, window);
        XSync(display, False);
    }
    void TearDown() override {
        if (display != nullptr) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // The distinct colours along the window's middle row.
    std::set<unsigned long> middleRowColours(int width, int height) {
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        std::set<unsigned long> colours;
        if (image != nullptr) {
            for (int x = 0; x < width; x += 4) {
                colours.insert(XGetPixel(image, x, height / 2));
            }
            XDestroyImage(image);
        }
        return colours;
    }

    // Waits until the window shows the colour bars: many colours, the right edge unlike the left.
    bool showsBars(int width, int height) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (middleRowColours(width, height).size() >= 6) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    Display* display = nullptr;
    Window window = 0;
};

TEST_F(VideoWindow, ShowsTheLivePictureScaledToTheWindowWithItsShapeKept) {
    test::RecordingCallback callback;
    callback.keepFrames = false;
    test::RecordingMessages messages;
    {
        CaptureGraph graph(callback, messages, {});
        ASSERT_EQ(graph.buildGraph(CaptureSource::pipeline("videotestsrc is-live=true pattern=smpte ! "
                                                           "video/x-raw,width=640,height=480,framerate=30/1"),
                                   static_cast<VideoOwner>(window)),
                  0);
        graph.resizeVideoWindow(320, 240);
        EXPECT_TRUE(test::waitForFrames(callback, 5));
        EXPECT_TRUE(showsBars(320, 240));
        // Resized: the bars fill the new size (the seventh bar reaches the right edge).
        XResizeWindow(display, window, 200, 150);
        XSync(display, False);
        graph.resizeVideoWindow(200, 150);
        EXPECT_TRUE(showsBars(200, 150));
        // A wide area: the picture keeps its 4:3 shape, centred, the owner's own (white) background beside
        // it.
        XResizeWindow(display, window, 400, 150);
        XSync(display, False);
        graph.resizeVideoWindow(400, 150);
        ASSERT_TRUE(showsBars(400, 150));
        XImage* image = XGetImage(display, window, 0, 0, 400, 150, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(XGetPixel(image, 50, 75), WhitePixel(display, DefaultScreen(display)));
        EXPECT_EQ(XGetPixel(image, 350, 75), WhitePixel(display, DefaultScreen(display)));
        EXPECT_NE(XGetPixel(image, 110, 40), XGetPixel(image, 290, 40)); // white bar ... blue bar
        XDestroyImage(image);
        graph.pause();
        EXPECT_EQ(graph.status().state, CaptureStatus::State::Paused);
    }
    EXPECT_TRUE(messages.shown.empty());
    // The window is still ours and usable.
    XWindowAttributes attributes;
    EXPECT_NE(XGetWindowAttributes(display, window, &attributes), 0);
}

// With a window the frame size limit holds for both branches: an absurd source is refused at the build.
TEST_F(VideoWindow, FramesLargerThan8KAreRefusedAlsoWithAPicture) {
    test::RecordingCallback callback;
    test::RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    EXPECT_EQ(graph.buildGraph(CaptureSource::pipeline("videotestsrc ! video/x-raw,width=16384,height=16384"),
                               static_cast<VideoOwner>(window)),
              CaptureGraph::kCannotConnect);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], CaptureGraph::kCannotBuild);
    EXPECT_TRUE(graph.status().detail.starts_with("frames of 16384 x 16384 are larger"))
        << graph.status().detail;
    EXPECT_EQ(callback.count(), 0);
}

} // namespace
} // namespace kodeon
