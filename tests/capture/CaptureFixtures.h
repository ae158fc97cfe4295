#pragma once
// Test helpers for the capture graph: a callback that records the frames it is given, a message sink,
// a scratch folder, PNG pictures and a WebM clip written from rendered frames.

#include "capture/CaptureGraph.h"
#include "capture/CaptureMessages.h"
#include "platform/ISampleGrabberCB.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kodeon::test {

// Records how many frames arrived, the last one, and any frame that arrived while it was not accepting.
class RecordingCallback final : public ISampleGrabberCB {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
    HRESULT BufferCB(double, unsigned char* buffer, long length) override {
        if (!accepting) {
            ++unexpected;
        }
        std::lock_guard lock(mutex);
        ++frames;
        lastLength = length;
        if (keepFrames) {
            last.assign(buffer, buffer + length);
        }
        return S_OK;
    }

    int count() const {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<unsigned char> lastFrame() const {
        std::lock_guard lock(mutex);
        return last;
    }
    long length() const {
        std::lock_guard lock(mutex);
        return lastLength;
    }

    std::atomic<bool> accepting{true};
    std::atomic<int> unexpected{0};
    bool keepFrames = true;

private:
    mutable std::mutex mutex;
    int frames = 0;
    long lastLength = 0;
    std::vector<unsigned char> last;
};

class RecordingMessages final : public CaptureMessages {
public:
    void showMessage(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// An RGB picture, rows top-down.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// A picture in which every pixel differs from its neighbours (and the top row from every other row).
RgbPicture patternPicture(int width, int height);
// The 640 x 480 grey picture of a rendered symbol (or all white when data is empty).
RgbPicture symbolPicture(const std::string& data);

void writePng(const std::string& path, const RgbPicture& picture);
// The source fragment that plays the PNG files pattern (printf style, e.g. dir/f%03d.png) from index 0
// to last at 30 frames per second.
std::string pngSequence(const std::string& pattern, int last);
// Encodes the PNG files pattern 0..last into a VP8 WebM clip at 30 frames per second; true on success.
bool writeWebm(const std::string& pattern, int last, const std::string& clip);

// Polls the graph until its status is finished or the time is up.
CaptureStatus waitForEnd(CaptureGraph& graph, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Waits until the callback has seen at least n frames or the time is up.
bool waitForFrames(const RecordingCallback& callback, int n,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace kodeon::test
