#include "tools/CaptureVideoStream.h"

#include "capture/CaptureDevices.h"
#include "capture/CaptureGraph.h"
#include "platform/ISampleGrabberCB.h"
#include "settings/ReadOnlySettings.h"
#include "settings/ScanSettings.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sstream>

namespace kodeon {

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested = true;
}

// SIGINT and SIGTERM set the flag for as long as one stream runs.
class StopSignals {
public:
    StopSignals() {
        stopRequested = false;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
};

// Each frame of the graph to the handler.
class Forward final : public ISampleGrabberCB {
public:
    explicit Forward(const VideoStream::FrameHandler& onFrame) : onFrame(onFrame) {}
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double, unsigned char* buffer, long length) override {
        onFrame(buffer, static_cast<std::size_t>(length));
        return S_OK;
    }

private:
    const VideoStream::FrameHandler& onFrame;
};

// The build's message, kept for the error line (which kodeon-scan prints, naming the input).
class KeepMessage final : public CaptureMessages {
public:
    void showMessage(std::string_view text) override {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        message = text;
    }
    std::string message;
};

// The camera's size: the option, else the settings file's key, as the program itself reads it.
std::optional<CameraSize> sizeOf(const VideoStream::Request& request) {
    if (request.size) {
        return request.size;
    }
    ReadOnlySettings keys;
    keys.load(ScanSettings::instance().sourceFiles());
    return keys.cameraSize();
}

CaptureSource sourceOf(const VideoStream::Request& request) {
    switch (request.kind) {
    case VideoStream::Kind::Camera:
        return CaptureSource::fromCameraArgument(request.text).at(sizeOf(request));
    case VideoStream::Kind::Source:
        return CaptureSource::pipeline(request.text).at(sizeOf(request));
    case VideoStream::Kind::File:
        return CaptureSource::file(request.text);
    }
    return {};
}

} // namespace

void CaptureVideoStream::listCameras(std::ostream& out) {
    const std::vector<CaptureDevice> devices = CaptureDevices::list();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << i << '\t' << (devices[i].hasName ? devices[i].name : "(no name)") << '\t' << devices[i].path
            << '\t';
        for (std::size_t f = 0; f < devices[i].formats.size(); ++f) {
            out << (f == 0 ? "" : ", ") << devices[i].formats[f];
        }
        out << '\n';
    }
}

VideoStream::End CaptureVideoStream::stream(const Request& request, const FrameHandler& onFrame,
                                            const std::function<bool()>& shouldStop, std::string& error) {
    StopSignals signals;
    Forward forward(onFrame);
    KeepMessage messages;
    std::ostringstream log; // an error after the start comes back as this stream's error instead
    CaptureGraph graph(forward, messages, {});
    graph.setErrorLog(log);
    if (request.deadline) {
        // The start-up is part of the run's time: it waits no longer than what is left of it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *request.deadline - std::chrono::steady_clock::now());
        graph.setStartTimeout(std::clamp(left, std::chrono::milliseconds(0), CaptureGraph::kStartTimeout));
    }
    graph.setStartCancel([] { return stopRequested.load(); }); // SIGINT/SIGTERM while the source starts
    const int built = graph.buildGraph(sourceOf(request), 0);
    if (built == CaptureGraph::kCancelled) {
        return End::Stopped;
    }
    if (built == 1) {
        return End::NoCamera;
    }
    if (built != 0) {
        const std::string detail = graph.status().detail;
        error = messages.message + (detail.empty() ? "" : ": " + detail);
        return End::Failed;
    }
    while (true) {
        const CaptureStatus status = graph.poll(std::chrono::milliseconds(50));
        if (status.state == CaptureStatus::State::Ended) {
            return End::Finished;
        }
        if (status.state == CaptureStatus::State::Failed) {
            error = status.detail;
            return End::Failed;
        }
        if (stopRequested || shouldStop()) {
            return End::Stopped; // the graph stops here, before the handler goes
        }
    }
}

} // namespace kodeon
