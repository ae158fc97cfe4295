// The capture graph on real pipelines: the frames BufferCB receives, the messages of a failed build, errors
// after the start, pause and run, and teardown while frames stream.

#include "capture/CaptureGraph.h"

#include "capture/CaptureDevices.h"
#include "capture/FrameSizeLimit.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameFitter.h"
#include "settings/ScanSettings.h"
#include "tests/capture/CaptureFixtures.h"
#include "tests/support/Recorders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using test::RecordingCallback;
using test::RecordingMessages;

std::vector<unsigned char> fitted(const test::RgbPicture& picture) {
    std::vector<unsigned char> frame(FrameFitter::kBytes);
    FrameFitter().fitInto(picture.rgb.data(), picture.width, picture.height,
                          static_cast<std::size_t>(picture.width) * 3, PixelLayout::Rgb, frame.data());
    return frame;
}

// Frames of 640 x 480 arrive as they are, flipped bottom-up in BGR; other sizes are fitted exactly as
// still pictures are.
TEST(CaptureGraph, FramesArriveAsTheEngineReadsThem) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{320, 240}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        test::ScratchDir dir;
        const test::RgbPicture picture = test::patternPicture(width, height);
        test::writePng(dir.file("f0.png"), picture);
        RecordingCallback callback;
        RecordingMessages messages;
        int connectedWidth = 0, connectedHeight = 0;
        CaptureGraph graph(callback, messages, [&](int w, int h) {
            connectedWidth = w;
            connectedHeight = h;
        });
        ASSERT_EQ(graph.buildGraph(CaptureSource::pipeline(test::pngSequence(dir.file("f%d.png"), 0)), 0), 0);
        EXPECT_EQ(test::waitForEnd(graph).state, CaptureStatus::State::Ended);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(connectedWidth, width);
        EXPECT_EQ(connectedHeight, height);
        ASSERT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.length(), 921600);
        const std::vector<unsigned char> frame = callback.lastFrame();
        EXPECT_TRUE(frame == fitted(picture));
        if (width == 640) {
            // The picture's top row is the buffer's last 1,920 bytes, blue first.
            const unsigned char* top = frame.data() + 479 * 1920;
            for (int x = 0; x < 640; ++x) {
                const unsigned char* rgb = &picture.rgb[static_cast<std::size_t>(x) * 3];
                ASSERT_EQ(top[x * 3], rgb[2]) << x;
                ASSERT_EQ(top[x * 3 + 1], rgb[1]) << x;
                ASSERT_EQ(top[x * 3 + 2], rgb[0]) << x;
            }
        }
    }
}

// A camera is asked for 640 x 480 at 30 frames per second: a source that can give any size (the test source,
// whose own choice is 320 x 240, in place of the V4L2 one) settles on 640 x 480.
TEST(CaptureGraph, ACameraIsAskedForTheFrameSizeAt30FramesPerSecond) {
    std::string description = CaptureGraph::sourceDescription(CaptureSource::firstCamera());
    ASSERT_TRUE(description.starts_with("v4l2src "));
    description.replace(0, 7, "videotestsrc is-live=true");
    RecordingCallback callback;
    RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    ASSERT_EQ(graph.buildGraph(CaptureSource::pipeline(description), 0), 0);
    EXPECT_EQ(graph.connectedWidth(), 640);
    EXPECT_EQ(graph.connectedHeight(), 480);
    EXPECT_TRUE(test::waitForFrames(callback, 2));
}

// Frames beyond 8192 x 4320 (4320 x 8192 upright) are refused in the negotiation, with the size in the
// build's detail and before the source makes a frame; everything up to the limit, 4K and 8K included,
// is taken and fitted; a source that can give several sizes settles on one within the limit.
TEST(CaptureGraph, FramesLargerThan8KAreRefusedWhenTheyAreNegotiated) {
    for (const char* size : {"width=16384,height=16384", "width=8193,height=100", "width=8192,height=4321"}) {
        SCOPED_TRACE(size);
        RecordingCallback callback;
        RecordingMessages messages;
        CaptureGraph graph(callback, messages, {});
        EXPECT_EQ(
            graph.buildGraph(CaptureSource::pipeline(std::string("videotestsrc ! video/x-raw,") + size), 0),
            CaptureGraph::kCannotConnect);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], CaptureGraph::kCannotBuild);
        EXPECT_TRUE(graph.status().detail.starts_with("frames of ")) << graph.status().detail;
        EXPECT_NE(graph.status().detail.find("are larger than the largest taken (8192 x 4320, or 4320 x 8192 "
                                             "upright)"),
                  std::string::npos)
            << graph.status().detail;
        EXPECT_EQ(callback.count(), 0);
    }
    for (const auto& [width, height] :
         {std::pair{3840, 2160}, std::pair{8192, 4320}, std::pair{4320, 8192}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        RecordingCallback callback;
        callback.keepFrames = false;
        RecordingMessages messages;
        CaptureGraph graph(callback, messages, {});
        ASSERT_EQ(graph.buildGraph(CaptureSource::pipeline("videotestsrc num-buffers=1 ! video/x-raw,width=" +
                                                           std::to_string(width) +
                                                           ",height=" + std::to_string(height)),
                                   0),
                  0)
            << graph.status().detail;
        EXPECT_EQ(test::waitForEnd(graph).state, CaptureStatus::State::Ended);
        EXPECT_EQ(callback.count(), 1);
        EXPECT_EQ(callback.length(), 921600);
        EXPECT_TRUE(messages.shown.empty());
    }
    RecordingCallback callback;
    RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    ASSERT_EQ(graph.buildGraph(
                  CaptureSource::pipeline(
                      "videotestsrc num-buffers=1 ! video/x-raw,width=[6000,16384],height=[3000,16384]"),
                  0),
              0)
        << graph.status().detail;
    EXPECT_LE(graph.connectedWidth(), 8192);
    EXPECT_LE(graph.connectedHeight(), 8192);
    EXPECT_LE(static_cast<long long>(graph.connectedWidth()) * graph.connectedHeight(),
              FrameSizeLimit::kMaxPixels);
    EXPECT_EQ(test::waitForEnd(graph).state, CaptureStatus::State::Ended);
}

// A source that never starts (appsrc with nothing feeding it) holds buildGraph until the start-up time-out,
// which reports it, or until the caller gives up, which is quiet.
TEST(CaptureGraph, ASourceThatNeverStartsEndsAtTheTimeOutOrWhenGivenUp) {
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "given up" : "timed out");
        RecordingCallback callback;
        RecordingMessages messages;
        CaptureGraph graph(callback, messages, {});
        const auto start = std::chrono::steady_clock::now();
        if (giveUp) {
            graph.setStartCancel([&] { return std::chrono::steady_clock::now() - start > 200ms; });
        } else {
            graph.setStartTimeout(200ms);
        }
        const int result = graph.buildGraph(CaptureSource::pipeline("appsrc"), 0);
        EXPECT_EQ(result, giveUp ? CaptureGraph::kCancelled : CaptureGraph::kTimedOut);
        EXPECT_EQ(messages.shown, giveUp ? std::vector<std::string>{}
                                         : std::vector<std::string>{std::string(CaptureGraph::kCannotRun)});
        EXPECT_EQ(graph.status().state, CaptureStatus::State::Idle);
        EXPECT_EQ(callback.count(), 0);
    }
}

TEST(CaptureGraph, NoDeviceGivesOneAndNoMessage) {
    RecordingCallback callback;
    RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    EXPECT_EQ(graph.buildGraph(-1, 0), 1);
    EXPECT_EQ(graph.buildGraph(CaptureSource::camera(100000), 0), 1);
    EXPECT_EQ(graph.buildGraph(CaptureSource::cameraNamed("no camera is called this"), 0), 1);
    if (CaptureDevices::list().empty()) {
        EXPECT_EQ(graph.buildGraph(0, 0), 1);
        EXPECT_EQ(graph.buildGraph(CaptureSource::firstCamera(), 0), 1);
    }
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(graph.status().state, CaptureStatus::State::Idle);
    graph.run(); // no graph: nothing happens
    graph.pause();
    EXPECT_EQ(callback.count(), 0);
}

TEST(CaptureGraph, AFailedBuildShowsItsStepsMessage) {
    struct Case {
        const char* source;
        std::string_view message;
    };
    const Case cases[] = {
        // Bayer frames that nothing in the tail converts: negotiation fails.
        {"videotestsrc ! video/x-bayer,format=bggr,width=640,height=480", CaptureGraph::kCannotBuild},
        {"no_such_gstreamer_element", CaptureGraph::kCannotBuild},
        {"videotestsrc ! (", CaptureGraph::kCannotBuild},
        // A file that is not there: the source cannot start.
        {"filesrc location=/nonexistent/clip.webm ! decodebin", CaptureGraph::kCannotRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RecordingCallback callback;
        RecordingMessages messages;
        CaptureGraph graph(callback, messages, {});
        const int result = graph.buildGraph(CaptureSource::pipeline(c.source), 0);
        EXPECT_NE(result, 0);
        EXPECT_NE(result, 1);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], c.message);
        EXPECT_EQ(graph.status().state, CaptureStatus::State::Idle);
        graph.run(); // after a failed build: nothing happens
        EXPECT_EQ(graph.status().state, CaptureStatus::State::Idle);
        EXPECT_EQ(callback.count(), 0);
    }
}

TEST(CaptureGraph, AnErrorAfterTheStartEndsCaptureWithOneLineAndNoMessage) {
    RecordingCallback callback;
    RecordingMessages messages;
    std::ostringstream log;
    CaptureGraph graph(callback, messages, {});
    graph.setErrorLog(log);
    std::atomic<int> signalled{0};
    graph.setStatusListener([&] { ++signalled; });
    ASSERT_EQ(
        graph.buildGraph(CaptureSource::pipeline("videotestsrc is-live=true ! identity error-after=10"), 0),
        0);
    const CaptureStatus status = test::waitForEnd(graph);
    EXPECT_EQ(status.state, CaptureStatus::State::Failed);
    EXPECT_FALSE(status.detail.empty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_GE(signalled.load(), 1);
    const std::string line = log.str();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the live source outruns the instrumented frame path and some frames are late.
    EXPECT_LE(callback.count(), 9);
#else
    EXPECT_EQ(callback.count(), 9); // the frames before the error
#endif
    // Capture stays off until run() builds it again; pause does nothing.
    callback.accepting = false;
    graph.pause();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callback.unexpected.load(), 0);
    callback.accepting = true;
    graph.run();
    EXPECT_EQ(graph.status().state, CaptureStatus::State::Running);
    EXPECT_TRUE(test::waitForFrames(callback, 12));
    EXPECT_TRUE(messages.shown.empty());
}

TEST(CaptureGraph, PauseStopsTheFramesAndRunResumes) {
    RecordingCallback callback;
    callback.keepFrames = false;
    RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    ASSERT_EQ(
        graph.buildGraph(CaptureSource::pipeline(
                             "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1"),
                         0),
        0);
    ASSERT_TRUE(test::waitForFrames(callback, 3));
    graph.pause();
    EXPECT_EQ(graph.status().state, CaptureStatus::State::Paused);
    std::this_thread::sleep_for(50ms); // a frame already in BufferCB finishes
    const int paused = callback.count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(callback.count(), paused);
    graph.run();
    EXPECT_EQ(graph.status().state, CaptureStatus::State::Running);
    EXPECT_TRUE(test::waitForFrames(callback, paused + 3));
}

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(CaptureGraph, TeardownWhileFramesStreamLeavesNoCallbackAndNoGrowth) {
    RecordingCallback callback;
    callback.keepFrames = false;
    RecordingMessages messages;
    long afterWarmUp = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        {
            CaptureGraph graph(callback, messages, {});
            callback.accepting = true;
            // Not live: frames come as fast as the graph takes them.
            ASSERT_EQ(graph.buildGraph(
                          CaptureSource::pipeline("videotestsrc ! video/x-raw,width=320,height=240"), 0),
                      0);
            ASSERT_TRUE(test::waitForFrames(callback, callback.count() + 1));
        }
        callback.accepting = false;
        if (cycle == 19) {
            afterWarmUp = residentKilobytes();
        }
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callback.unexpected.load(), 0);
    EXPECT_TRUE(messages.shown.empty());
    // The allocator and GStreamer's caches settle in a few steps of some megabytes; a graph that kept its
    // frames or its pipeline would add megabytes on every cycle. (The address sanitizer keeps freed memory
    // in quarantine, so there its leak check stands in for this one.)
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentKilobytes() - afterWarmUp, 16 * 1024) << "kB after 80 more cycles";
#else
    (void)afterWarmUp;
#endif
}

// A symbol in a WebM clip goes through the frame callback like a camera's frames: with speed 1 and delay
// 20 it is accepted once, however many frames show it.
TEST(CaptureGraph, ASymbolInAWebmClipIsAcceptedOnce) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the whole engine on every frame is too slow under the thread sanitizer; the threads of "
                    "this path are covered by the other capture tests";
#endif
    test::ScratchDir dir;
    const std::string text = "https://example.org/clip?id=20";
    const test::RgbPicture blank = test::symbolPicture("");
    const test::RgbPicture symbol = test::symbolPicture(text);
    constexpr int kFrames = 30; // 5 blank, 15 with the symbol (fewer than the delay), 10 blank
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        test::writePng(dir.file(name), i >= 5 && i < 20 ? symbol : blank);
    }
    const std::string clip = dir.file("clip.webm");
    ASSERT_TRUE(test::writeWebm(dir.file("f%03d.png"), kFrames - 1, clip));

    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(20);
    CSampleGrabberCB callback(settings);
    test::RecordingDelivery delivery;
    callback.setDelivery(&delivery);
    RecordingMessages messages;
    CaptureGraph graph(callback, messages);
    ASSERT_EQ(graph.buildGraph(CaptureSource::file(clip), 0), 0);
    EXPECT_EQ(test::waitForEnd(graph).state, CaptureStatus::State::Ended);
    EXPECT_EQ(graph.framesDelivered(), static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(callback.getConnectedWidth(), 640);
    EXPECT_EQ(callback.getConnectedHeight(), 480);
    ASSERT_EQ(delivery.sent.size(), 1u);
    EXPECT_EQ(delivery.sent[0].decoded(), text);
}

} // namespace
} // namespace kodeon
