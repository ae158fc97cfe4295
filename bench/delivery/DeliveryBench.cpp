// Delivery into other windows on X11: the copy-data round trip to a receiver and the typing rate into a
// Qt window. Runs against its own Xvfb (started here, on a free display number) unless DISPLAY names a
// server in KODEON_BENCH_DISPLAY.
//
//   build/bench/delivery/kodeon_delivery_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true

#include "delivery/WindowDelivery.h"
#include "platform/x11/X11ReceiveWindow.h"
#include "platform/x11/X11WindowSystem.h"
#include "settings/ScanSettings.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/PrivateXServer.h"
#include "tests/platform/x11/TestDisplay.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

// An Xvfb of the benchmark's own for the whole run.
class BenchDisplay {
public:
    BenchDisplay() {
        if (const char* given = std::getenv("KODEON_BENCH_DISPLAY"); given != nullptr && *given != '\0') {
            setenv("DISPLAY", given, 1);
            return;
        }
        server_ = std::make_unique<test::PrivateXServer>();
        setenv("DISPLAY", server_->display().c_str(), 1);
    }

private:
    std::unique_ptr<test::PrivateXServer> server_;
};

BenchDisplay& display() {
    static BenchDisplay d;
    return d;
}

void CopyDataRoundTrip(benchmark::State& state) {
    display();
    std::atomic<bool> stop{false};
    std::atomic<WindowId> window{kNoWindow};
    std::thread loop([&] {
        X11ReceiveWindow* self = nullptr;
        X11ReceiveWindow receiver("Kodeon bench receiver", [&](const X11CopyDataReceiver::Message& m) {
            self->receiver().answer(m.ticket);
        });
        self = &receiver;
        window = receiver.window();
        while (!stop) {
            receiver.processEvents(50ms);
        }
    });
    while (window == kNoWindow) {
        std::this_thread::sleep_for(1ms);
    }
    X11WindowSystem windows;
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        if (windows.sendCopyData(window, bytes, 2s) != SendResult::Delivered) {
            state.SkipWithError("not delivered");
            break;
        }
    }
    stop = true;
    loop.join();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(CopyDataRoundTrip)->Arg(5)->Arg(500)->Arg(65536)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Types 500 characters per iteration into the Qt test window and waits until all have arrived.
void Typing(benchmark::State& state, std::string piece) {
    display();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    test::ChildProcess target({KODEON_TYPING_WINDOW, "Kodeon bench typing"});
    const auto ready = target.readLine(20s);
    if (!ready || !ready->starts_with("ready ")) {
        state.SkipWithError("no typing window");
        return;
    }
    test::TestDisplay x;
    x.setFocus(static_cast<xcb_window_t>(std::stoull(ready->substr(6))));
    std::string text;
    std::size_t count = 0;
    while (count < 500) {
        for (unsigned char c : piece) {
            if (count == 500 && (c & 0xC0) != 0x80) {
                break;
            }
            text += static_cast<char>(c);
            count += (c & 0xC0) != 0x80;
        }
    }
    test::ChildProcess* window = &target;
    ScanSettings settings{std::string{}};
    X11WindowSystem windows;
    std::ostringstream notes;
    WindowDelivery delivery(windows, settings, notes);
    std::int64_t lost = 0;
    for (auto _ : state) {
        delivery.sendByKeys(DecodedText::fromBytes(text));
        std::size_t arrived = 0;
        while (arrived < count) {
            const auto line = window->readLine(5s);
            if (!line) {
                break;
            }
            arrived += line->starts_with("key ") && *line != "key -";
        }
        lost += static_cast<std::int64_t>(count - arrived);
    }
    state.counters["chars_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK_CAPTURE(Typing, ascii, std::string("The quick brown fox jumps over the lazy dog 0123456789. "))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// 20 distinct kanji and kana: they all fit into the spare places at once.
BENCHMARK_CAPTURE(Typing, kanji20, std::string("日本語漢字東京大阪京都名古屋札幌福岡横浜かなカナ"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// 40 distinct kanji, more than the spare places of Xvfb's keyboard map hold at once (38): places are bound
// anew, each only half a second after its last key.
BENCHMARK_CAPTURE(Typing, kanji40,
                  std::string("日本語漢字東京大阪京都名古屋札幌福岡横浜神戸仙台広島新潟静岡浜松熊本鹿児島"
                              "長崎金沢富山岐阜奈良和歌山徳島高知松山"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace kodeon
