#include "capture/CaptureGraph.h"

#include "capture/CameraCaps.h"
#include "capture/CaptureDevices.h"
#include "capture/DeliveryGate.h"
#include "capture/FrameSizeLimit.h"
#include "capture/VideoWindow.h"
#include "platform/ISampleGrabberCB.h"
#include "platform/gstreamer/GstRuntime.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/FrameFitter.h"
#include "scan/FullFrame.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <iostream>
#include <mutex>
#include <vector>

namespace kodeon {

namespace {

constexpr const char* kSourceName = "kodeon_source";
constexpr const char* kGrabberName = "kodeon_grabber";
constexpr const char* kRendererName = "kodeon_renderer";
constexpr const char* kQueueName = "kodeon_queue";
constexpr const char* kTeeName = "kodeon_tee";
constexpr const char* kCameraCapsName = "kodeon_camera_caps";

// What a camera (or a fragment standing in for one) is asked for, and the decoder of what it gives (JPEG
// or raw): CameraCaps' list, at 640 x 480 unless the source names another size ("max" starts at 640 x 480),
// settled on one entry once the camera's offer is known (settleCameraRequest).
std::string cameraTail(const CaptureSource& source) {
    const CameraSize size = source.size.value_or(CameraSize::frame());
    return std::string(" ! capsfilter name=") + kCameraCapsName + " caps=\"" +
           CameraCaps::request(size.largest ? CameraSize::frame() : size, nullptr) + "\" ! decodebin";
}

// The grabber's branch: a queue that holds the source back when full (never drops) at 30 frames or 32 MB,
// whichever comes first (it always takes one frame, however large), then the sink that hands each frame
// to the callback as soon as it arrives. The formats cameras and decoders give are
// taken as they are and converted by FrameFitter in the same pass as the flip (cheaper than a separate
// conversion); anything else is converted to BGR first.
constexpr const char* kGrabberBranch =
    "queue name=kodeon_queue max-size-buffers=30 max-size-bytes=33554432 max-size-time=0 ! videoconvert ! "
    "video/x-raw,format=(string){BGR,YUY2,I420,NV12} ! "
    "appsink name=kodeon_grabber sync=false max-buffers=0 drop=false enable-last-sample=false";

bool factoryExists(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory == nullptr) {
        return false;
    }
    gst_object_unref(factory);
    return true;
}

// The best video sink that works on this display: XVideo scales in hardware; plain X images work
// everywhere (also under Xvfb). Chosen once per process.
const char* videoSinkName() {
    static const char* chosen = [] {
        for (const char* name : {"xvimagesink", "ximagesink"}) {
            GstElement* sink = gst_element_factory_make(name, nullptr);
            if (sink == nullptr) {
                continue;
            }
            const bool works = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(sink);
            if (works) {
                return name;
            }
        }
        return "fakesink";
    }();
    return chosen;
}

// An error in which the source could not be connected to the grabber (format, caps, missing decoder).
bool isConnectionError(GstMessage* message, const GError* error) {
    if (error->domain == GST_CORE_ERROR) {
        return error->code == GST_CORE_ERROR_NEGOTIATION || error->code == GST_CORE_ERROR_MISSING_PLUGIN;
    }
    if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
        case GST_STREAM_ERROR_NOT_IMPLEMENTED:
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        case GST_STREAM_ERROR_FORMAT:
            return true;
        case GST_STREAM_ERROR_FAILED: {
            // A streaming task that stopped on a flow return says which in the details.
            const GstStructure* details = nullptr;
            gst_message_parse_error_details(message, &details);
            int flow = 0;
            return details != nullptr && gst_structure_get_int(details, "flow-return", &flow) &&
                   flow == GST_FLOW_NOT_NEGOTIATED;
        }
        default:
            return false;
        }
    }
    return false;
}

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateNewMemory(const char* file, int line, const volatile void* memory, long size);
// A frame's bytes were written by GStreamer's threads, whose hand-over (GLib's futex locks) the thread
// sanitizer cannot see; what it remembers of the memory's earlier use is not a race with this read.
void handedOver(const void* memory, std::size_t size) {
    AnnotateNewMemory(__FILE__, __LINE__, memory, static_cast<long>(size));
}
#else
void handedOver(const void*, std::size_t) {}
#endif

struct PendingError {
    bool set = false;
    bool connection = false;
    std::string text;
};

} // namespace

class CaptureGraph::Impl {
public:
    Impl(ISampleGrabberCB& callback, CaptureMessages& messages, std::function<void(int, int)> connectedSize)
        : callback(callback), messages(messages), connectedSize(std::move(connectedSize)),
          runtimeOk(GstRuntime::ensure()) {
        if (!runtimeOk) {
            messages.showMessage(kInitFailed);
        }
    }

    ~Impl() { release(); }

    int build(const CaptureSource& source, VideoOwner window, bool quiet);
    void release();
    void run();
    void pause();
    void resize(int width, int height);
    CaptureStatus poll(std::chrono::milliseconds wait);
    CaptureStatus currentStatus() const {
        std::lock_guard lock(statusLock);
        return status;
    }

    ISampleGrabberCB& callback;
    CaptureMessages& messages;
    std::function<void(int, int)> connectedSize;
    const bool runtimeOk;
    std::function<void()> listener;
    std::ostream* log = &std::cerr;
    std::chrono::milliseconds startTimeout = kStartTimeout;
    std::function<bool()> startCancel;
    DeliveryGate* gate = &DeliveryGate::process(); // every frame passes it on its way to the callback

    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<GstClock*> clock{nullptr}; // the running pipeline's clock (a reference of ours)
    std::atomic<GstClockTime> baseTime{GST_CLOCK_TIME_NONE};

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void deliver(GstSample* sample);
    void settleCameraRequest(const CameraSize& size);
    void show(std::string_view text, bool quiet, const std::string& detail);
    int fail(std::string_view text, bool quiet, const std::string& detail, int code);
    void setState(CaptureStatus::State state, std::string detail = {});

    GstElement* pipeline = nullptr;
    GstElement* grabber = nullptr;
    GstElement* renderer = nullptr;
    std::unique_ptr<VideoWindow> videoWindow;
    CaptureSource lastSource;
    VideoOwner lastWindow = 0;
    bool builtOnce = false;
    std::atomic<bool> closing{false};

    // Reports from the bus (any thread) for build() and poll() (user-interface thread).
    mutable std::mutex statusLock;
    std::condition_variable changed;
    PendingError pendingError;
    bool pendingEnd = false;
    std::string sizeRefusal; // why the source's frames were refused, when they were too large
    CaptureStatus status;

    // Streaming thread only.
    FrameFitter fitter;
    std::vector<unsigned char> frame = std::vector<unsigned char>(FrameFitter::kBytes, 255);
    GstCaps* frameCaps = nullptr;
    GstVideoInfo frameInfo{};
};

void CaptureGraph::Impl::show(std::string_view text, bool quiet, const std::string& detail) {
    if (quiet) {
        *log << "kodeon: capture: " << text << (detail.empty() ? "" : ": ") << detail << '\n';
        log->flush();
    } else {
        messages.showMessage(text);
    }
}

int CaptureGraph::Impl::fail(std::string_view text, bool quiet, const std::string& detail, int code) {
    show(text, quiet, detail);
    release();
    setState(CaptureStatus::State::Idle, detail);
    return code;
}

void CaptureGraph::Impl::setState(CaptureStatus::State state, std::string detail) {
    std::lock_guard lock(statusLock);
    status.state = state;
    status.detail = std::move(detail);
}

int CaptureGraph::Impl::build(const CaptureSource& source, VideoOwner window, bool quiet) {
    release();
    lastSource = source;
    lastWindow = window;
    builtOnce = false;
    setState(CaptureStatus::State::Idle);

    // The graph and its interfaces: GStreamer and the elements of the fixed tail.
    if (!runtimeOk || !factoryExists("videoconvert") || !factoryExists("queue") ||
        (window != 0 && (!factoryExists("tee") || !factoryExists("videoscale")))) {
        return fail(kInterfacesFailed, quiet, GstRuntime::error(), kFailed);
    }
    // The device.
    std::string devicePath;
    if (source.isCamera()) {
        const std::vector<CaptureDevice> devices = CaptureDevices::list();
        const std::optional<std::size_t> at = CaptureDevices::select(devices, source);
        if (!at) {
            return 1;
        }
        devicePath = devices[*at].path;
    }
    // The sample grabber.
    if (!factoryExists("appsink")) {
        return fail(kGrabberFailed, quiet, "no appsink element", kFailed);
    }
    // Source, format request and the fixed tail, as one description.
    std::string description = sourceDescription(source);
    if (window != 0) {
        description += std::string(" ! tee name=") + kTeeName + " kodeon_tee. ! " + kGrabberBranch +
                       " kodeon_tee. ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 "
                       "max-size-time=0 ! videoconvert ! videoscale ! " +
                       videoSinkName() + " name=" + kRendererName;
    } else {
        description += std::string(" ! ") + kGrabberBranch;
    }
    GError* parseError = nullptr;
    GstElement* parsed =
        gst_parse_launch_full(description.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &parseError);
    if (parseError != nullptr || parsed == nullptr) {
        const std::string detail = parseError != nullptr ? parseError->message : "cannot parse the source";
        if (parseError != nullptr) {
            g_error_free(parseError);
        }
        if (parsed != nullptr) {
            gst_object_unref(parsed);
        }
        return fail(kCannotBuild, quiet, detail, kCannotConnect);
    }
    pipeline = parsed;
    closing = false;
    if (GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), kSourceName)) {
        if (source.isCamera()) {
            g_object_set(src, "device", devicePath.c_str(), nullptr);
        } else if (source.kind == CaptureSource::Kind::File) {
            g_object_set(src, "location", source.text.c_str(), nullptr);
        }
        gst_object_unref(src);
    }
    grabber = gst_bin_get_by_name(GST_BIN(pipeline), kGrabberName);
    if (grabber == nullptr) {
        return fail(kGrabberFailed, quiet, "the grabber is missing", kFailed);
    }
    // The frame size limit, on the first pad after the source.
    if (GstElement* first = gst_bin_get_by_name(GST_BIN(pipeline), window != 0 ? kTeeName : kQueueName)) {
        if (GstPad* pad = gst_element_get_static_pad(first, "sink")) {
            FrameSizeLimit::install(pad, [this](const std::string& text) {
                std::lock_guard lock(statusLock);
                sizeRefusal = text;
            });
            gst_object_unref(pad);
        }
        gst_object_unref(first);
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Impl::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(grabber), &callbacks, this, nullptr);

    GstBus* bus = gst_element_get_bus(pipeline);
    {
        std::lock_guard lock(statusLock);
        pendingError = {};
        pendingEnd = false;
        sizeRefusal.clear();
    }
    gst_bus_set_sync_handler(bus, &Impl::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    // The video window.
    if (window != 0) {
        renderer = gst_bin_get_by_name(GST_BIN(pipeline), kRendererName);
        if (renderer != nullptr && GST_IS_VIDEO_OVERLAY(renderer)) {
            // The sink draws into a child window of ours inside the owner and leaves input alone (the
            // owner's toolkit handles it).
            videoWindow = std::make_unique<VideoWindow>(window);
            const VideoOwner target = videoWindow->valid() ? videoWindow->id() : window;
            g_object_set(renderer, "handle-events", FALSE, nullptr);
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(renderer), static_cast<guintptr>(target));
        }
    }

    if (source.isCamera() || (source.kind == CaptureSource::Kind::Pipeline && source.size)) {
        settleCameraRequest(source.size.value_or(CameraSize::frame()));
    }

    // Run, and wait until the source's frames are negotiated and the pipeline plays, or it fails.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The element that failed posts the reason; give it a moment to arrive.
        std::unique_lock lock(statusLock);
        changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return pendingError.set; });
        const PendingError error = pendingError;
        lock.unlock();
        return fail(error.connection ? kCannotBuild : kCannotRun, quiet,
                    error.set ? error.text : "the pipeline would not start",
                    error.connection ? kCannotConnect : kFailed);
    }
    GstPad* grabberPad = gst_element_get_static_pad(grabber, "sink");
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    bool negotiated = false;
    bool playing = false;
    while (true) {
        negotiated = gst_pad_has_current_caps(grabberPad);
        GstState current = GST_STATE_NULL;
        gst_element_get_state(pipeline, &current, nullptr, 0);
        playing = current == GST_STATE_PLAYING;
        std::unique_lock lock(statusLock);
        const PendingError error = pendingError;
        const bool ended = pendingEnd;
        if (error.set) {
            lock.unlock();
            gst_object_unref(grabberPad);
            return fail(error.connection ? kCannotBuild : kCannotRun, quiet, error.text,
                        error.connection ? kCannotConnect : kFailed);
        }
        if (negotiated && (playing || ended)) {
            break;
        }
        if (ended) {
            lock.unlock();
            gst_object_unref(grabberPad);
            return fail(kNoConnectedType, quiet, "the source ended before its first frame", kFailed);
        }
        if (startCancel && startCancel()) {
            lock.unlock();
            gst_object_unref(grabberPad);
            release();
            setState(CaptureStatus::State::Idle);
            return kCancelled;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            gst_object_unref(grabberPad);
            return playing
                       ? fail(kNoConnectedType, quiet, "no frame format within the time-out", kTimedOut)
                       : fail(kCannotRun, quiet, "the pipeline did not start within the time-out", kTimedOut);
        }
        changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    // The connected media type.
    GstCaps* caps = gst_pad_get_current_caps(grabberPad);
    gst_object_unref(grabberPad);
    GstVideoInfo info;
    const bool readable = caps != nullptr && gst_video_info_from_caps(&info, caps);
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    if (!readable) {
        return fail(kNoConnectedType, quiet, "unreadable caps", kFailed);
    }
    width = GST_VIDEO_INFO_WIDTH(&info);
    height = GST_VIDEO_INFO_HEIGHT(&info);
    baseTime = gst_element_get_base_time(pipeline);
    clock = gst_element_get_clock(pipeline);
    if (connectedSize) {
        connectedSize(width, height);
    }
    builtOnce = true;
    setState(CaptureStatus::State::Running);
    return 0;
}

// The camera is opened (READY, where a V4L2 source reads its device's formats) and asked what it offers;
// the request becomes the first entry of the size's list that it can give ("max": of the largest size it
// offers at 15 frames per second or more). A camera that cannot say keeps the whole list.
void CaptureGraph::Impl::settleCameraRequest(const CameraSize& size) {
    GstElement* filter = gst_bin_get_by_name(GST_BIN(pipeline), kCameraCapsName);
    if (filter == nullptr) {
        return;
    }
    GstCaps* offered = nullptr;
    if (gst_element_set_state(pipeline, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        if (GstPad* pad = gst_element_get_static_pad(filter, "sink")) {
            offered = gst_pad_peer_query_caps(pad, nullptr);
            gst_object_unref(pad);
        }
    }
    const std::string request = CameraCaps::request(size, offered);
    if (offered != nullptr) {
        gst_caps_unref(offered);
    }
    if (GstCaps* caps = gst_caps_from_string(request.c_str())) {
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    gst_object_unref(filter);
}

void CaptureGraph::Impl::release() {
    if (pipeline == nullptr) {
        return;
    }
    // Callbacks from here on hand nothing on; stopping joins the streaming threads, so once it returns
    // no thread is in BufferCB and none will enter it.
    closing = true;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (GstClock* old = clock.exchange(nullptr)) {
        gst_object_unref(old);
    }
    if (grabber != nullptr) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(grabber), &none, nullptr, nullptr);
        gst_object_unref(grabber);
        grabber = nullptr;
    }
    if (renderer != nullptr) {
        if (GST_IS_VIDEO_OVERLAY(renderer)) {
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(renderer), 0);
        }
        gst_object_unref(renderer);
        renderer = nullptr;
    }
    videoWindow.reset(); // hidden and gone once the sink has let go of it
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    pipeline = nullptr;
    if (frameCaps != nullptr) {
        gst_caps_unref(frameCaps);
        frameCaps = nullptr;
    }
}

void CaptureGraph::Impl::run() {
    const CaptureStatus now = currentStatus();
    if (now.state == CaptureStatus::State::Failed && builtOnce) {
        // After an error (a camera unplugged, say): build again from the same source.
        build(lastSource, lastWindow, true);
        return;
    }
    if (pipeline == nullptr || now.state != CaptureStatus::State::Paused) {
        return;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    baseTime = gst_element_get_base_time(pipeline); // running time goes on from where it stood
    setState(CaptureStatus::State::Running);
}

void CaptureGraph::Impl::pause() {
    if (pipeline == nullptr || currentStatus().state != CaptureStatus::State::Running) {
        return;
    }
    // The sinks change state first: once this returns no new frame is rendered or handed on.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    setState(CaptureStatus::State::Paused);
}

void CaptureGraph::Impl::resize(int w, int h) {
    if (renderer == nullptr || !GST_IS_VIDEO_OVERLAY(renderer) || w <= 0 || h <= 0) {
        return;
    }
    if (videoWindow) {
        // The picture keeps its shape: the largest rectangle of the source's aspect ratio, centred, the
        // owner's black around it.
        int pw = w, ph = h;
        const int sw = width, sh = height;
        if (sw > 0 && sh > 0) {
            if (static_cast<long long>(w) * sh > static_cast<long long>(h) * sw) {
                pw = std::max(1, static_cast<int>(static_cast<long long>(h) * sw / sh));
            } else {
                ph = std::max(1, static_cast<int>(static_cast<long long>(w) * sh / sw));
            }
        }
        videoWindow->place((w - pw) / 2, (h - ph) / 2, pw, ph);
    }
    gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(renderer), 0, 0, w, h);
    // A sink without its own scaling takes the window's size from negotiation: ask for it again.
    if (GstPad* pad = gst_element_get_static_pad(renderer, "sink")) {
        gst_pad_push_event(pad, gst_event_new_reconfigure());
        gst_object_unref(pad);
    }
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(renderer));
}

CaptureStatus CaptureGraph::Impl::poll(std::chrono::milliseconds wait) {
    std::unique_lock lock(statusLock);
    if (pipeline == nullptr) {
        return status;
    }
    changed.wait_for(lock, wait, [this] { return pendingError.set || pendingEnd; });
    if (pendingError.set) {
        const std::string text = pendingError.text;
        pendingError = {};
        lock.unlock();
        release();
        *log << "kodeon: capture stopped: " << text << '\n';
        log->flush();
        setState(CaptureStatus::State::Failed, text);
    } else if (pendingEnd) {
        pendingEnd = false;
        lock.unlock();
        release();
        setState(CaptureStatus::State::Ended);
    } else {
        lock.unlock();
    }
    return currentStatus();
}

GstBusSyncReply CaptureGraph::Impl::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    bool notify = false;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::lock_guard lock(impl->statusLock);
        if (!impl->pendingError.set && !impl->closing) {
            impl->pendingError.set = true;
            impl->pendingError.connection = error != nullptr && isConnectionError(message, error);
            impl->pendingError.text =
                error != nullptr && error->message != nullptr ? error->message : "error";
            if (GST_MESSAGE_SRC(message) != nullptr) {
                impl->pendingError.text +=
                    " (" + std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ")";
            }
            if (!impl->sizeRefusal.empty()) {
                // The source could not negotiate because its frames are too large: that is the reason.
                impl->pendingError.connection = true;
                impl->pendingError.text = impl->sizeRefusal;
            }
            notify = true;
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        break;
    }
    case GST_MESSAGE_EOS: {
        std::lock_guard lock(impl->statusLock);
        impl->pendingEnd = true;
        notify = true;
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
    case GST_MESSAGE_ASYNC_DONE:
        impl->changed.notify_all();
        break;
    default:
        break;
    }
    if (notify) {
        impl->changed.notify_all();
        if (impl->listener) {
            impl->listener();
        }
    }
    // Nothing waits on the bus's queue: every message ends here (a dropped message is ours to release).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstFlowReturn CaptureGraph::Impl::onSample(GstAppSink* sink, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) {
        return GST_FLOW_FLUSHING;
    }
    if (!impl->closing) {
        try {
            // A closed gate (the process is ending) takes no frame: the callback may be gone already.
            if (const DeliveryGate::Pass pass = impl->gate->enter()) {
                impl->deliver(sample);
            }
        } catch (...) {
            // Nothing escapes into GStreamer's thread; the frame is lost, the next one is handled.
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void CaptureGraph::Impl::deliver(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (caps == nullptr || buffer == nullptr) {
        return;
    }
    if (frameCaps == nullptr || !gst_caps_is_equal(caps, frameCaps)) {
        if (!gst_video_info_from_caps(&frameInfo, caps)) {
            return;
        }
        gst_caps_replace(&frameCaps, caps);
        width = GST_VIDEO_INFO_WIDTH(&frameInfo);
        height = GST_VIDEO_INFO_HEIGHT(&frameInfo);
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &frameInfo, buffer, GST_MAP_READ)) {
        return;
    }
    // Mapped until the frame has been handled, also when something on the way throws.
    struct Unmap {
        GstVideoFrame* frame;
        ~Unmap() { gst_video_frame_unmap(frame); }
    } const unmap{&mapped};
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&mapped); ++plane) {
        handedOver(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane),
                   static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane)) *
                       static_cast<std::size_t>(GST_VIDEO_FRAME_COMP_HEIGHT(&mapped, plane)));
    }
    const GstVideoFormat format = GST_VIDEO_FRAME_FORMAT(&mapped);
    FullFrame full;
    full.width = GST_VIDEO_FRAME_WIDTH(&mapped);
    full.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&mapped) && plane < 3; ++plane) {
        full.planes[plane] = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
        full.strides[plane] = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane));
    }
    if (format == GST_VIDEO_FORMAT_BGR) {
        full.layout = FullFrame::Layout::Bgr;
        fitter.fitInto(full.planes[0], full.width, full.height, full.strides[0], PixelLayout::Bgr,
                       frame.data());
    } else {
        YuvPicture picture;
        picture.layout = format == GST_VIDEO_FORMAT_YUY2   ? YuvPicture::Layout::YUY2
                         : format == GST_VIDEO_FORMAT_NV12 ? YuvPicture::Layout::NV12
                                                           : YuvPicture::Layout::I420;
        full.layout = format == GST_VIDEO_FORMAT_YUY2   ? FullFrame::Layout::YUY2
                      : format == GST_VIDEO_FORMAT_NV12 ? FullFrame::Layout::NV12
                                                        : FullFrame::Layout::I420;
        picture.width = full.width;
        picture.height = full.height;
        for (int plane = 0; plane < 3; ++plane) {
            picture.planes[plane] = full.planes[plane];
            picture.strides[plane] = full.strides[plane];
        }
        fitter.fitInto(picture, frame.data());
    }
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const double time = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts) / GST_SECOND : 0.0;
    ++delivered;
    {
        // The camera's own picture stays mapped, and held for the second chance, during the call only.
        const FullFrame::Hold hold(full);
        callback.BufferCB(time, frame.data(), static_cast<long>(frame.size()));
    }
}

// --- CaptureGraph ---

CaptureGraph::CaptureGraph(CSampleGrabberCB& callback, CaptureMessages& messages)
    : impl(std::make_unique<Impl>(callback, messages,
                                  [&callback](int w, int h) { callback.setConnectedSize(w, h); })) {}

CaptureGraph::CaptureGraph(ISampleGrabberCB& callback, CaptureMessages& messages,
                           std::function<void(int, int)> connectedSize)
    : impl(std::make_unique<Impl>(callback, messages, std::move(connectedSize))) {}

CaptureGraph::~CaptureGraph() = default;

int CaptureGraph::buildGraph(int deviceIndex, VideoOwner ownerWindow) {
    if (deviceIndex < 0) {
        return 1;
    }
    return impl->build(CaptureSource::camera(deviceIndex), ownerWindow, false);
}

int CaptureGraph::buildGraph(const CaptureSource& source, VideoOwner ownerWindow) {
    if (source.kind == CaptureSource::Kind::CameraIndex && source.index < 0) {
        return 1;
    }
    return impl->build(source, ownerWindow, false);
}

void CaptureGraph::run() {
    impl->run();
}
void CaptureGraph::pause() {
    impl->pause();
}
void CaptureGraph::resizeVideoWindow(int width, int height) {
    impl->resize(width, height);
}
CaptureStatus CaptureGraph::poll(std::chrono::milliseconds wait) {
    return impl->poll(wait);
}
CaptureStatus CaptureGraph::status() const {
    return impl->currentStatus();
}
void CaptureGraph::setStatusListener(std::function<void()> listener) {
    impl->listener = std::move(listener);
}
void CaptureGraph::setErrorLog(std::ostream& log) {
    impl->log = &log;
}
void CaptureGraph::setStartTimeout(std::chrono::milliseconds timeout) {
    impl->startTimeout = timeout;
}
void CaptureGraph::setDeliveryGate(DeliveryGate& gate) {
    impl->gate = &gate;
}

void CaptureGraph::setStartCancel(std::function<bool()> cancelled) {
    impl->startCancel = std::move(cancelled);
}

int CaptureGraph::connectedWidth() const {
    return impl->width;
}
int CaptureGraph::connectedHeight() const {
    return impl->height;
}
std::uint64_t CaptureGraph::framesDelivered() const {
    return impl->delivered;
}

double CaptureGraph::streamTime() const {
    GstClock* clock = impl->clock;
    const GstClockTime base = impl->baseTime;
    if (clock == nullptr || !GST_CLOCK_TIME_IS_VALID(base)) {
        return -1;
    }
    const GstClockTime now = gst_clock_get_time(clock);
    return now > base ? static_cast<double>(now - base) / GST_SECOND : 0.0;
}

std::string CaptureGraph::sourceDescription(const CaptureSource& source) {
    switch (source.kind) {
    case CaptureSource::Kind::FirstCamera:
    case CaptureSource::Kind::CameraIndex:
    case CaptureSource::Kind::CameraName:
        return std::string("v4l2src name=") + kSourceName + cameraTail(source);
    case CaptureSource::Kind::File:
        return std::string("filesrc name=") + kSourceName + " ! decodebin";
    case CaptureSource::Kind::Pipeline:
        return source.size ? source.text + cameraTail(source) : source.text;
    }
    return {};
}

} // namespace kodeon
