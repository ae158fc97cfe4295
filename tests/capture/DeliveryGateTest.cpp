// The delivery gate the process closes when it ends: frames inside are waited for, later ones never reach
// the callback, and a graph behind a closed gate goes on running without handing frames on.

#include "capture/DeliveryGate.h"

#include "capture/CaptureGraph.h"
#include "tests/capture/CaptureFixtures.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

// A frame inside on another thread: close() waits until it has left, and nothing enters after.
TEST(DeliveryGate, ClosingWaitsForTheFrameInsideAndLetsNoneInAfter) {
    DeliveryGate gate;
    std::promise<void> entered;
    std::promise<void> goOn;
    std::atomic<bool> finished{false};
    std::thread frame([&] {
        const DeliveryGate::Pass pass = gate.enter();
        EXPECT_TRUE(pass);
        entered.set_value();
        goOn.get_future().wait();
        finished = true; // the frame's last use of what the gate guards
    });
    entered.get_future().wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        goOn.set_value();
    });
    EXPECT_TRUE(gate.close(30s));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(gate.isClosed());
    EXPECT_FALSE(gate.enter());
    frame.join();
    releaser.join();
}

// A frame that does not leave: close() gives up after its time-out and says so; one that leaves later
// still leaves the gate in order.
TEST(DeliveryGate, ClosingGivesUpOnAFrameThatStaysAndIgnoresTheClosingThreadsOwn) {
    DeliveryGate gate;
    std::promise<void> entered;
    std::promise<void> goOn;
    std::thread frame([&] {
        const DeliveryGate::Pass pass = gate.enter();
        entered.set_value();
        goOn.get_future().wait();
    });
    entered.get_future().wait();
    EXPECT_FALSE(gate.close(50ms));
    goOn.set_value();
    frame.join();
    EXPECT_TRUE(gate.close(0ms));

    // The thread that ends the process from inside a frame (a library's exit() on the streaming thread)
    // does not wait for itself.
    DeliveryGate own;
    const DeliveryGate::Pass pass = own.enter();
    ASSERT_TRUE(pass);
    EXPECT_TRUE(own.close(0ms));
}

// A streaming thread whose display broke in the middle of its frame parks until the process ends: once it
// has abandoned its frame, closing does not wait for it.
TEST(DeliveryGate, AnAbandonedFrameIsNotWaitedFor) {
    DeliveryGate gate;
    std::promise<void> abandoned;
    std::promise<void> goOn;
    std::thread frame([&] {
        const DeliveryGate::Pass pass = gate.enter();
        EXPECT_TRUE(pass);
        gate.abandonFrame();
        abandoned.set_value();
        goOn.get_future().wait();
    });
    abandoned.get_future().wait();
    EXPECT_TRUE(gate.close(0ms));
    goOn.set_value();
    frame.join(); // its pass leaves nothing a second time
    EXPECT_TRUE(gate.close(0ms));
}

// A graph behind a closed gate keeps playing (its sinks are not touched) and hands no frame on.
TEST(DeliveryGate, AGraphBehindAClosedGateRunsOnWithoutFrames) {
    DeliveryGate gate;
    test::RecordingCallback callback;
    test::RecordingMessages messages;
    CaptureGraph graph(callback, messages, {});
    graph.setDeliveryGate(gate);
    ASSERT_EQ(graph.buildGraph(CaptureSource::pipeline("videotestsrc is-live=true"), 0), 0);
    ASSERT_TRUE(test::waitForFrames(callback, 2));
    ASSERT_TRUE(gate.close(10s));
    const int before = callback.count();
    const std::uint64_t delivered = graph.framesDelivered();
    std::this_thread::sleep_for(300ms); // about ten frames of the live source
    EXPECT_EQ(callback.count(), before);
    EXPECT_EQ(graph.framesDelivered(), delivered);
    EXPECT_EQ(graph.poll().state, CaptureStatus::State::Running);
}

} // namespace
} // namespace kodeon
