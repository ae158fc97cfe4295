#pragma once
// The capture graph: one GStreamer pipeline from a camera (or any source) to the frame callback, with the
// live picture shown in a window of the caller's.
//
//   <source> ! queue ! videoconvert ! BGR/YUY2/I420/NV12 ! appsink  -> ISampleGrabberCB::BufferCB
//   (with a window:  <source> ! tee, one branch as above, the other ! queue ! videoconvert ! videoscale !
//    video sink embedded in the window through GstVideoOverlay)
//
// Every frame reaches BufferCB on the graph's streaming thread as the camera frame the engine reads:
// 640 x 480, blue-green-red, rows bottom-up, 921,600 bytes. A source of another size is fitted as still
// pictures are (FrameFitter). Cameras are asked for 640 x 480 at 30 frames per second, or for the source's
// CameraSize (CameraCaps: the opened camera's offer is read and the first entry of the size's list it can
// give is requested, raw or JPEG, JPEG decoded in the graph). The camera's own picture of the frame, mapped,
// is held as FullFrame::inHand() on the streaming thread for the duration of each BufferCB call (the second
// chance's side channel for pictures larger than the frame); it is the graph's, never kept past the call,
// and unmapped when the call returns. No frame is dropped
// between the source and BufferCB; a callback slower than the camera holds the source back and the device
// itself drops frames. Frames beyond 8192 x 4320 (4320 x 8192 upright) are refused in the negotiation
// (FrameSizeLimit): the build fails with kCannotBuild and the size in its detail. The grabber's queue
// holds 30 frames or 32 MB, whichever is reached first (at least one frame), so a source costs about four of
// its frames at most.
//
// Threading: construct, build, run, pause, resize, poll and destroy on one thread, the user-interface
// thread; the messages of CaptureMessages arrive on that thread, inside buildGraph. BufferCB runs on the
// streaming thread. The destructor (and a new buildGraph) stop the pipeline, which waits for a BufferCB in
// progress to return, so BufferCB must never wait for the user-interface thread without a time-out. After
// pause() returns no new frame is handed to BufferCB (one already in BufferCB finishes). The status
// listener may be called on any thread; it should only arrange for poll() to run on the user-interface
// thread.
//
// Errors after the start (camera unplugged, device busy, stream error) end capture: poll() sees them,
// stops the pipeline, writes one line to the error log and reports a Failed status; no message is shown.
// run() after such an error builds the graph again from the same source (quietly: its messages go to the
// log), so a replugged camera is picked up by the next press of the scan button.

#include "capture/CaptureMessages.h"
#include "capture/CaptureSource.h"
#include "platform/ComTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kodeon {

class CSampleGrabberCB;
class DeliveryGate;
class ISampleGrabberCB;

// The native window to show the picture in (an X11 window id, as Qt's winId() gives it); 0 for none.
using VideoOwner = std::uintptr_t;

struct CaptureStatus {
    enum class State {
        Idle,    // not built, or the build failed
        Running, // frames flow
        Paused,  // built, no frames
        Ended,   // the source came to its end (files, finite test sources)
        Failed,  // an error after the start ended capture
    };
    State state = State::Idle;
    std::string detail; // the error (Failed) or empty

    bool finished() const { return state == State::Ended || state == State::Failed; }
};

class CaptureGraph {
public:
    // The messages, word for word.
    static constexpr std::string_view kInitFailed = "CoInitialize Failed!\r\n";
    static constexpr std::string_view kInterfacesFailed = "Failed to get video interfaces!";
    static constexpr std::string_view kGrabberFailed =
        "Fail to create SampleGrabber, maybe qedit.dll is not registered?";
    static constexpr std::string_view kCannotBuild = "Can't build the graph";
    static constexpr std::string_view kNoConnectedType = "Failt to read the connected media type";
    static constexpr std::string_view kCannotRun = "Couldn't run the graph!";

    // buildGraph's results besides 0 (built and running) and 1 (no camera bound).
    static constexpr HRESULT kFailed = static_cast<HRESULT>(0x80004005u);        // E_FAIL
    static constexpr HRESULT kCannotConnect = static_cast<HRESULT>(0x80040217u); // could not connect
    static constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x800705B4u);      // did not start in time
    static constexpr HRESULT kCancelled = static_cast<HRESULT>(0x80004004u);     // E_ABORT: given up

    // Registers the process's callback object, which also receives the connected frame size.
    CaptureGraph(CSampleGrabberCB& callback, CaptureMessages& messages);
    // Any callback; connectedSize (may be empty) receives the negotiated size of the source.
    CaptureGraph(ISampleGrabberCB& callback, CaptureMessages& messages,
                 std::function<void(int width, int height)> connectedSize);
    ~CaptureGraph();
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;

    // Builds the graph and starts it; waits (up to startTimeout) until frames are negotiated and the
    // pipeline plays, or it fails. 0: running; 1: no device at the index (below 0, past the last, no
    // readable name) or no camera at all, nothing shown; otherwise a failure code, with its message shown.
    // ownerWindow 0: no picture. A graph built before is torn down first.
    int buildGraph(int deviceIndex, VideoOwner ownerWindow);
    int buildGraph(const CaptureSource& source, VideoOwner ownerWindow);

    // Start and stop the frames; nothing without a built graph. Pause: no frame reaches BufferCB and the
    // picture stands still once pause() returns.
    void run();
    void pause();

    // Fits the picture into an area of this size at (0, 0) of the owner window (e.g. when the pane is
    // resized): as large as it fits with the source's aspect ratio kept, centred.
    void resizeVideoWindow(int width, int height);

    // Handles what the pipeline reported (errors, end of stream), waiting up to `wait` for the first
    // report; returns the status.
    CaptureStatus poll(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    CaptureStatus status() const;

    // Called on any thread when the pipeline has something for poll(). Set before buildGraph.
    void setStatusListener(std::function<void()> listener);
    // Where the one line about an error after the start goes (default: standard error).
    void setErrorLog(std::ostream& log);
    // How long buildGraph waits for the pipeline to start (default kStartTimeout).
    static constexpr std::chrono::milliseconds kStartTimeout{10000};
    void setStartTimeout(std::chrono::milliseconds timeout);
    // The gate frames pass on their way to BufferCB (default: the process's, DeliveryGate::process()). A
    // closed gate hands no frame on; the pipeline itself goes on. Set before buildGraph.
    void setDeliveryGate(DeliveryGate& gate);
    // Asked a hundred times a second while buildGraph waits for the start; when it says true the build
    // is given up quietly (no message, the graph torn down) and returns kCancelled. Set before buildGraph.
    void setStartCancel(std::function<bool()> cancelled);

    // Negotiated size of the source (0 before a successful build) and the frames handed to BufferCB.
    int connectedWidth() const;
    int connectedHeight() const;
    std::uint64_t framesDelivered() const;
    // Where the stream is now, in seconds of running time: the clock of BufferCB's `time` for live
    // sources, so that now minus a frame's time is how long ago it was captured. -1 without a running
    // graph. May be called from BufferCB.
    double streamTime() const;

    // The GStreamer description this source becomes, before the fixed tail. A camera's device node and a
    // file's path are set as properties of the element named "kodeon_source", never written into it.
    static std::string sourceDescription(const CaptureSource& source);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace kodeon
