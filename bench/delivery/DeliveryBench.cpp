// Delivery into other windows on X11: the copy-data round trip to a receiver and the typing rate into a
// Qt window. Runs against its own Xvfb (started here, on a free display number) unless DISPLAY names a
// server in KODEON_BENCH_DISPLAY.
//
// On Wayland (the Native* benchmarks): the typing rate into a native Qt window through the compositor's
// virtual keyboard, and the time from an accepted result to its first key, on a headless sway of their
// own (the tests' fixture script, in a scratch folder).
//
//   build/bench/delivery/kodeon_delivery_bench --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true

#include "delivery/WindowDelivery.h"
#include "platform/desktop/DesktopWindowSystem.h"
#include "platform/wayland/WaylandKeyboard.h"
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
#include <filesystem>
#include <fstream>
#include <optional>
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

// A headless sway of the benchmark's own for the whole run (none when it cannot start).
class BenchCompositor {
public:
    BenchCompositor() {
        char folder[] = "/tmp/kodeon-bench-sway-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        state_ = folder;
        const std::string start = std::string(KODEON_SWAY_FIXTURE) + " start " + state_ + " " +
                                  KODEON_SEAT_KEYBOARD + " >/dev/null";
        if (std::system(start.c_str()) != 0) {
            return;
        }
        std::ifstream wayland(state_ + "/wayland-display"), x(state_ + "/x-display");
        std::getline(wayland, wayland_);
        std::getline(x, x_);
    }
    ~BenchCompositor() {
        if (!state_.empty()) {
            const std::string stop = std::string(KODEON_SWAY_FIXTURE) + " stop " + state_;
            if (std::system(stop.c_str()) == 0) {
                std::filesystem::remove_all(state_);
            }
        }
    }
    const std::string& wayland() const { return wayland_; }
    const std::string& x() const { return x_; }
    const std::string& state() const { return state_; }

private:
    std::string state_, wayland_, x_;
};

BenchCompositor& compositor() {
    static BenchCompositor c;
    return c;
}

// A native Qt window on the benchmark's sway, with the keyboard focus, and the window system delivery
// uses there.
struct NativeTarget {
    std::unique_ptr<test::ChildProcess> window;
    std::unique_ptr<DesktopWindowSystem> windows;
    std::ostringstream notes;

    bool start(const std::string& title) {
        const BenchCompositor& c = compositor();
        if (c.wayland().empty()) {
            return false;
        }
        setenv("WAYLAND_DISPLAY", c.wayland().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (c.state() + "/client").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        window = std::make_unique<test::ChildProcess>(std::vector<std::string>{KODEON_TYPING_WINDOW, title});
        const auto ready = window->readLine(20s);
        if (!ready || !ready->starts_with("ready ")) {
            return false;
        }
        std::shared_ptr<WaylandKeyboard> keyboard = WaylandKeyboard::connect(c.wayland());
        if (!keyboard || !keyboard->hasKeyboard()) {
            return false;
        }
        for (int i = 0; i < 500 && keyboard->activeWindow() != keyboard->findWindow(title); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        windows = std::make_unique<DesktopWindowSystem>(
            std::make_unique<X11WindowSystem>(c.x()), true,
            DesktopWindowSystem::NativePaths{keyboard, keyboard, nullptr}, nullptr, notes);
        return true;
    }
};

// Types 500 characters per iteration into a native window and waits until all have arrived.
void NativeTyping(benchmark::State& state, std::string piece) {
    NativeTarget target;
    if (!target.start("Kodeon bench native typing")) {
        state.SkipWithError("no sway, or no native window on it");
        return;
    }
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
    ScanSettings settings{std::string{}};
    WindowDelivery delivery(*target.windows, settings, target.notes);
    std::int64_t lost = 0;
    for (auto _ : state) {
        delivery.sendByKeys(DecodedText::fromBytes(text));
        std::size_t arrived = 0;
        while (arrived < count) {
            const auto line = target.window->readLine(5s);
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
BENCHMARK_CAPTURE(NativeTyping, ascii,
                  std::string("The quick brown fox jumps over the lazy dog 0123456789. "))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
// 40 distinct kanji: one keymap holds them all.
BENCHMARK_CAPTURE(NativeTyping, kanji40,
                  std::string("日本語漢字東京大阪京都名古屋札幌福岡横浜神戸仙台広島新潟静岡浜松熊本鹿児島"
                              "長崎金沢富山岐阜奈良和歌山徳島高知松山"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// From an accepted result (sendByKeys on the streaming thread) to its first key in the native window.
void NativeAcceptedToFirstKey(benchmark::State& state) {
    NativeTarget target;
    if (!target.start("Kodeon bench native first key")) {
        state.SkipWithError("no sway, or no native window on it");
        return;
    }
    ScanSettings settings{std::string{}};
    WindowDelivery delivery(*target.windows, settings, target.notes);
    for (auto _ : state) {
        const auto accepted = std::chrono::steady_clock::now();
        delivery.sendByKeys(DecodedText::fromBytes("4901234567894"));
        for (;;) {
            const auto line = target.window->readLine(5s);
            if (!line || (line->starts_with("key ") && *line != "key -")) {
                break;
            }
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - accepted).count());
        delivery.waitUntilIdle();
        for (int i = 1; i < 13 && target.window->readLine(5s); ++i) {
        }
        // Results come a few a second at most: XWayland, which gets every new keymap too, has settled.
        std::this_thread::sleep_for(300ms);
    }
}
BENCHMARK(NativeAcceptedToFirstKey)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

} // namespace
} // namespace kodeon
