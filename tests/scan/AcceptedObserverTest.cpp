#include "tests/scan/ScanFixtures.h"
#include "tests/support/Recorders.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kodeon {
namespace {

using test::RecordingCallback;

// The accepted-result observer sees each accepted result once, before delivery, and nothing the result
// handling ignores or blocks as a repeat; one that throws does not stop the beep's delivery path.
TEST(AcceptedObserver, SeesEveryAcceptedResultAndCannotStopDelivery) {
    ScanSettings settings(std::string{});
    settings.setScanDelay(20);
    RecordingCallback callback(settings);
    test::RecordingDelivery delivery;
    callback.setDelivery(&delivery);
    const std::vector<unsigned char> white = test::uniformFrame(255, 255, 255);
    callback.BufferCB(0.0, const_cast<unsigned char*>(white.data()), static_cast<long>(white.size()));

    std::vector<std::string> seen;
    std::vector<std::size_t> deliveredBefore;
    callback.setAcceptedObserver([&](const DecodedText& text) {
        seen.push_back(text.bytes());
        deliveredBefore.push_back(delivery.sent.size());
        if (seen.size() == 1) {
            throw std::runtime_error("observer failed");
        }
    });
    callback.handleResult(DecodedText::fromBytes(" "));
    callback.handleResult(DecodedText::fromBytes("first"));
    callback.handleResult(DecodedText::fromBytes("first")); // a repeat within the delay
    callback.handleResult(DecodedText::fromBytes("second"));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(deliveredBefore, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(delivery.sent.size(), 2u);

    callback.setAcceptedObserver(nullptr);
    callback.handleResult(DecodedText::fromBytes("third"));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(delivery.sent.size(), 3u);
}

// Replacing the observer from another thread while results are accepted: once the call returns, the old
// observer never runs again (it may refer to an object that is going away).
TEST(AcceptedObserver, ReplacedObserverIsNotCalledAfterTheReplacementReturns) {
    ScanSettings settings(std::string{});
    RecordingCallback callback(settings);
    std::atomic<bool> gone{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
    callback.setAcceptedObserver([&](const DecodedText&) {
        calls.fetch_add(1);
        if (gone.load()) {
            lateCalls.fetch_add(1);
        }
    });
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        for (int i = 0; i < 20000; ++i) {
            callback.handleResult(DecodedText::fromBytes(std::to_string(i)));
        }
        done.store(true);
    });
    while (calls.load() < 100 && !done.load()) {
        std::this_thread::yield();
    }
    callback.setAcceptedObserver(nullptr);
    gone.store(true);
    streaming.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

} // namespace
} // namespace kodeon
