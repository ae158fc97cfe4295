// The result handling's cost for a decoded repeat on the streaming thread: the same text again while it is
// blocked, with repeats in view on (the repeat block alone) and off (texts in view, with 1 or 8 of them
// tracked), for a short address and the longest 8-bit text of a symbol.

#include "scan/CSampleGrabberCB.h"
#include "tests/scan/ScanFixtures.h"

#include <benchmark/benchmark.h>
#include <string>
#include <utility>
#include <vector>

namespace kodeon {
namespace {

class RepeatCallback : public CSampleGrabberCB {
public:
    using CSampleGrabberCB::CSampleGrabberCB;
    using CSampleGrabberCB::handleResult;

protected:
    void handleBinaryImage(ByteArray2D) override {}
};

void repeat(benchmark::State& state, bool repeatInView, int tracked, std::size_t bytes) {
    ScanSettings settings{std::string{}};
    settings.setScanDelay(20);
    RepeatCallback callback(settings);
    callback.setRepeatInView(repeatInView);
    std::vector<unsigned char> white = test::uniformFrame(255, 255, 255);
    callback.BufferCB(0.0, white.data(), static_cast<long>(white.size())); // reads the delay
    for (int i = 1; i < tracked; ++i) {
        callback.handleResult(DecodedText::fromBytes(std::string(bytes, 'a') + std::to_string(i)));
    }
    std::string held(bytes, 'a');
    callback.handleResult(DecodedText::fromBytes(held));
    const DecodedText again = DecodedText::fromBytes(held);
    // handleResult takes its text by value, as the frame path hands it over: the copies are made outside
    // the timing, a batch at a time.
    std::vector<DecodedText> copies;
    for (auto _ : state) {
        if (copies.empty()) {
            state.PauseTiming();
            copies.assign(4096, again);
            state.ResumeTiming();
        }
        callback.handleResult(std::move(copies.back()));
        copies.pop_back();
    }
    if (!callback.copyLastText().sameText(again)) {
        state.SkipWithError("the held text was not the last accepted one");
    }
}

// The names keep their slashes without blanks.
// clang-format off
BENCHMARK_CAPTURE(repeat, RepeatsInViewOn/30Bytes, true, 1, 30);
BENCHMARK_CAPTURE(repeat, RepeatsInViewOff/30Bytes, false, 1, 30);
BENCHMARK_CAPTURE(repeat, RepeatsInViewOff/30BytesOf8Tracked, false, 8, 30);
BENCHMARK_CAPTURE(repeat, RepeatsInViewOn/2953Bytes, true, 1, 2953);
BENCHMARK_CAPTURE(repeat, RepeatsInViewOff/2953Bytes, false, 1, 2953);
BENCHMARK_CAPTURE(repeat, RepeatsInViewOff/2953BytesOf8Tracked, false, 8, 2953);
// clang-format on

} // namespace
} // namespace kodeon
