// capture_measure: the capture path's figures, on real GStreamer pipelines standing in for a camera.
//
//   capture_measure [SECONDS]   (default 60)
//
// 1. Per-frame CPU from the source to BufferCB at 640 x 480 (conversion to BGR and the bottom-up flip),
//    for the formats cameras deliver (YUY2, and I420/NV12 as decoded JPEG gives), on the streaming thread:
//    median and 95th percentile of the thread CPU time per frame, from a non-live source that streams as
//    fast as the graph takes frames.
// 2. Live scanning: a symbol in view of a live 30 frames-per-second source for SECONDS, through the real
//    frame callback with speed 1 and delay 20 and a silent beeper: frames delivered against frames due,
//    gaps in the frames' times, process CPU as a share of one core, and the latency from a frame's capture
//    time to its result being accepted (median and maximum).

#include "capture/CaptureGraph.h"
#include "delivery/ResultDelivery.h"
#include "platform/Beeper.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace {

using namespace kodeon;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

class Silent final : public CaptureMessages {
public:
    void showMessage(std::string_view text) override { std::cerr << "capture: " << text << '\n'; }
};

// The thread CPU time between consecutive frames on the streaming thread: everything that thread does
// for one frame (conversion, fitting, this call).
class CpuPerFrame final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double, unsigned char*, long) override {
        const double now = threadCpuSeconds();
        if (last >= 0) {
            perFrame.push_back(now - last);
        }
        last = now;
        return S_OK;
    }
    std::vector<double> perFrame;

private:
    double last = -1;
};

void measureConversion(const char* format) {
    CpuPerFrame callback;
    Silent messages;
    CaptureGraph graph(callback, messages, {});
    const std::string source =
        std::string("videotestsrc pattern=ball num-buffers=601 ! video/x-raw,format=") + format +
        ",width=640,height=480,framerate=30/1";
    if (graph.buildGraph(CaptureSource::pipeline(source), 0) != 0) {
        std::cout << format << ": could not build\n";
        return;
    }
    while (!graph.poll(std::chrono::milliseconds(50)).finished()) {
    }
    std::printf("source -> BufferCB, %-5s 640x480: median %.3f ms, p95 %.3f ms CPU per frame (%zu frames)\n",
                format, percentile(callback.perFrame, 0.5) * 1e3, percentile(callback.perFrame, 0.95) * 1e3,
                callback.perFrame.size());
}

class NoTone final : public Beeper {
public:
    void beep(int, int) override {}
};

// Forwards frames to the real callback and remembers each frame's time for the delivery.
class Timed final : public ISampleGrabberCB {
public:
    explicit Timed(CSampleGrabberCB& inner) : inner(inner) {}
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double time, unsigned char* buffer, long length) override {
        if (frames > 0 && std::fabs(time - lastTime - 1.0 / 30) > 0.5 / 30) {
            ++gaps;
        }
        lastTime = time;
        frameTime = time;
        ++frames;
        return inner.BufferCB(time, buffer, length);
    }
    CSampleGrabberCB& inner;
    double frameTime = 0;
    double lastTime = 0;
    long frames = 0;
    long gaps = 0;
};

class LatencyDelivery final : public ResultDelivery {
public:
    LatencyDelivery(const Timed& timed, const CaptureGraph*& graph) : timed(timed), graph(graph) {}
    void sendByKeys(DecodedText) noexcept override { record(); }
    void sendByMessage(DecodedText) noexcept override { record(); }
    std::vector<double> latencies;

private:
    void record() noexcept {
        if (graph != nullptr) {
            latencies.push_back(graph->streamTime() - timed.frameTime);
        }
    }
    const Timed& timed;
    const CaptureGraph*& graph;
};

void measureLive(double seconds) {
    // A symbol in view: one rendered frame, converted once to YUY2 as a camera delivers it, repeated live
    // at 30 frames per second.
    const auto symbol = test::encodeSymbol("https://example.org/live?id=30", 3, 'M', test::Mode::Byte);
    test::Placement placement;
    placement.moduleSize = 5;
    const test::Picture picture = test::renderPicture(*symbol, placement);
    const std::string png = (std::filesystem::temp_directory_path() / "kodeon-capture-measure.png").string();
    stbi_write_png(png.c_str(), picture.width, picture.height, 1, picture.grey.data(), picture.width);

    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(20);
    CSampleGrabberCB callback(settings);
    NoTone tone;
    callback.setBeeper(&tone);
    Timed timed(callback);
    const CaptureGraph* running = nullptr;
    LatencyDelivery delivery(timed, running);
    callback.setDelivery(&delivery);
    Silent messages;
    CaptureGraph graph(timed, messages, {});
    const std::string source =
        "filesrc location=\"" + png +
        "\" ! pngdec ! videoconvert ! video/x-raw,format=YUY2 ! imagefreeze is-live=true ! "
        "video/x-raw,framerate=30/1";
    running = &graph;
    const double cpuStart = processCpuSeconds();
    const double wallStart = monotonicSeconds();
    if (graph.buildGraph(CaptureSource::pipeline(source), 0) != 0) {
        std::cout << "live: could not build\n";
        return;
    }
    while (monotonicSeconds() - wallStart < seconds) {
        if (graph.poll(std::chrono::milliseconds(100)).finished()) {
            std::cout << "live: ended early: " << graph.status().detail << '\n';
            break;
        }
    }
    const double wall = monotonicSeconds() - wallStart;
    const double cpu = processCpuSeconds() - cpuStart;
    const double streamed = graph.streamTime();
    running = nullptr;
    const auto delivered = graph.framesDelivered();
    const long due = std::lround(std::floor(streamed * 30)) + 1;
    std::printf("live %.0f s at 30 fps, speed 1, delay 20: %llu frames delivered of %ld due by the stream's "
                "clock, %ld gaps in the frame times\n",
                wall, static_cast<unsigned long long>(delivered), due, timed.gaps);
    std::printf("live scanning CPU: %.1f %% of one core (process, including the test source)\n",
                100.0 * cpu / wall);
    std::printf("latency capture -> accepted: median %.3f ms, max %.3f ms (%zu results)\n",
                percentile(delivery.latencies, 0.5) * 1e3, percentile(delivery.latencies, 1.0) * 1e3,
                delivery.latencies.size());
    std::filesystem::remove(png);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    for (const char* format : {"YUY2", "I420", "NV12", "RGB", "BGR"}) {
        measureConversion(format);
    }
    measureLive(seconds > 0 ? seconds : 60.0);
    return 0;
}
