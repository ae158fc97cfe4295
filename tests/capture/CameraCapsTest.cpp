// What a camera is asked for at each camera size: the largest offered size for "max" read from the
// camera's caps, and the size each value settles on with sources that offer several sizes, raw or as JPEG
// (test sources standing in for the V4L2 one, the camera's description otherwise as built).
#include "capture/CameraCaps.h"

#include "capture/CaptureGraph.h"
#include "platform/gstreamer/GstRuntime.h"
#include "tests/capture/CaptureFixtures.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

using test::RecordingCallback;
using test::RecordingMessages;

TEST(CameraCaps, MaxIsTheLargestOfferedSizeAt15FramesPerSecond) {
    ASSERT_TRUE(GstRuntime::ensure());
    struct Case {
        const char* offered;
        std::optional<std::pair<int, int>> largest;
    };
    const Case cases[] = {
        // A USB 2 webcam: large raw sizes only slowly, JPEG at full rate.
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
         "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
         "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1;"
         "image/jpeg,width=1280,height=720,framerate=30/1;image/jpeg,width=1920,height=1080,framerate={30/"
         "1,15/1}",
         std::pair{1920, 1080}},
        // 15 frames per second counts, 14.985 does not; a list or range counts by its fastest.
        {"video/x-raw,width=2592,height=1944,framerate=15/1;video/"
         "x-raw,width=3264,height=2448,framerate=2997/200",
         std::pair{2592, 1944}},
        {"video/x-raw,width=1280,height=960,framerate=[1/1,30/1];video/"
         "x-raw,width=1600,height=1200,framerate={5/1,"
         "10/1}",
         std::pair{1280, 960}},
        // Equal pixel counts: the wider.
        {"video/x-raw,width=720,height=1280,framerate=30/1;video/x-raw,width=1280,height=720,framerate=30/1",
         std::pair{1280, 720}},
        // No rate: any rate. Ranges reach the frame size limit, upright ones too.
        {"video/x-raw,width=800,height=600", std::pair{800, 600}},
        {"video/x-raw,width=[1,2147483647],height=[1,2147483647],framerate=[0/1,2147483647/1]",
         std::pair{8192, 4320}},
        {"video/x-raw,width=[16,3000],height=[16,9000],framerate=30/1", std::pair{3000, 8192}},
        // Fixed sizes beyond the limit and other media do not count.
        {"video/x-raw,width=16384,height=16384,framerate=30/1;video/"
         "x-bayer,width=4000,height=3000,framerate=30/1;"
         "video/x-raw,width=320,height=240,framerate=30/1",
         std::pair{320, 240}},
        {"video/x-raw,width=1920,height=1080,framerate=5/1", std::nullopt},
        {"ANY", std::nullopt},
        {"EMPTY", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        GstCaps* caps = gst_caps_from_string(c.offered);
        ASSERT_NE(caps, nullptr);
        EXPECT_EQ(CameraCaps::largest(caps), c.largest);
        gst_caps_unref(caps);
    }
}

// The entry asked for: the first of the size's list that the camera gives, raw before JPEG at each rate.
TEST(CameraCaps, TheRequestIsTheFirstEntryTheCameraGives) {
    ASSERT_TRUE(GstRuntime::ensure());
    const char* webcam = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                         "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                         "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1;"
                         "image/jpeg,width=1280,height=720,framerate=30/1;"
                         "image/jpeg,width=1920,height=1080,framerate=30/1";
    const char* rawOnly = "video/x-raw,format=YUY2,width=1280,height=720,framerate={30/1,20/1};"
                          "video/x-raw,format=YUY2,width=1920,height=1080,framerate=20/1";
    struct Case {
        const char* offered;
        CameraSize size;
        std::string request;
    };
    const Case cases[] = {
        {webcam, CameraSize::frame(),
         "video/x-raw, width=(int)640, height=(int)480, framerate=(fraction)30/1"},
        {webcam, CameraSize::of(1280, 720),
         "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1"},
        {webcam, CameraSize::max(),
         "image/jpeg, width=(int)1920, height=(int)1080, framerate=(fraction)30/1"},
        {rawOnly, CameraSize::of(1920, 1080),
         "video/x-raw, width=(int)1920, height=(int)1080, framerate=(fraction)[ 15/1, 2147483647/1 ]"},
        {rawOnly, CameraSize::frame(), "video/x-raw"}, // not offered: whatever the camera gives
        {rawOnly, CameraSize::max(),
         "video/x-raw, width=(int)1920, height=(int)1080, framerate=(fraction)[ 15/1, "
         "2147483647/1 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.text() + " of " + c.offered);
        GstCaps* caps = gst_caps_from_string(c.offered);
        EXPECT_EQ(CameraCaps::request(c.size, caps), c.request);
        gst_caps_unref(caps);
    }
    // A camera that cannot say what it offers gets the whole list.
    GstCaps* any = gst_caps_new_any();
    EXPECT_EQ(CameraCaps::request(CameraSize::of(1280, 720), any), CameraCaps::request(1280, 720));
    EXPECT_EQ(CameraCaps::request(CameraSize::max(), nullptr), CameraCaps::request(640, 480));
    gst_caps_unref(any);
}

// A test source standing in for a camera asked for the size: the camera's own description after the source.
CaptureSource cameraStandIn(const std::string& standIn, const CameraSize& size) {
    const CaptureSource source = CaptureSource::pipeline(standIn).at(size);
    const std::string tail = CaptureGraph::sourceDescription(source).substr(standIn.size());
    EXPECT_EQ(CaptureGraph::sourceDescription(CaptureSource::firstCamera().at(size)),
              "v4l2src name=kodeon_source" + tail);
    return source;
}

TEST(CameraCaps, EachSizeSettlesOnWhatTheCameraOffers) {
    // Raw up to 1280 x 720 at 30 frames per second, 1920 x 1080 only at 5; and a camera of JPEG only.
    const std::string raw = "videotestsrc num-buffers=1 ! capsfilter "
                            "caps=\"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                            "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1;"
                            "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1\"";
    const std::string jpeg =
        "videotestsrc num-buffers=1 ! jpegenc ! capsfilter caps=\"image/jpeg,width=640,height="
        "480,framerate=30/1;image/jpeg,width=1280,height=720,framerate=30/1;"
        "image/jpeg,width=1920,height=1080,framerate=30/1\"";
    struct Case {
        const std::string* source;
        CameraSize size;
        int width;
        int height;
    };
    const Case cases[] = {
        {&raw, CameraSize::frame(), 640, 480},          {&raw, CameraSize::of(1280, 720), 1280, 720},
        {&raw, CameraSize::of(1920, 1080), 1920, 1080}, // offered, if slowly
        {&raw, CameraSize::max(), 1280, 720},           // the largest at 15 frames/s or more
        {&jpeg, CameraSize::frame(), 640, 480},         {&jpeg, CameraSize::max(), 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.source == &raw ? "raw " : "jpeg ") + c.size.text());
        RecordingCallback callback;
        callback.keepFrames = false;
        RecordingMessages messages;
        CaptureGraph graph(callback, messages, {});
        ASSERT_EQ(graph.buildGraph(cameraStandIn(*c.source, c.size), 0), 0) << graph.status().detail;
        EXPECT_EQ(graph.connectedWidth(), c.width);
        EXPECT_EQ(graph.connectedHeight(), c.height);
        EXPECT_EQ(test::waitForEnd(graph).state, CaptureStatus::State::Ended);
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.length(), 921600); // fitted into the frame, whatever the size
    }
}

// A source fragment is asked for a size only when one is named; then as a camera is.
TEST(CameraCaps, ASourceKeepsItsOwnSizeUnlessOneIsNamed) {
    EXPECT_EQ(CaptureGraph::sourceDescription(CaptureSource::pipeline("videotestsrc")), "videotestsrc");
    RecordingCallback callback;
    callback.keepFrames = false;
    RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    ASSERT_EQ(
        graph.buildGraph(
            CaptureSource::pipeline("videotestsrc num-buffers=1 ! jpegenc").at(CameraSize::of(1280, 720)), 0),
        0)
        << graph.status().detail;
    EXPECT_EQ(graph.connectedWidth(), 1280);
    EXPECT_EQ(graph.connectedHeight(), 720);
}

} // namespace
} // namespace kodeon
