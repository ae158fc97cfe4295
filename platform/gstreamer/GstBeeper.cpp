/*
 * Hands one tone at a time from beep() to a worker thread, which builds, plays and tears down a
 * pipeline for each tone. Under lock_, beep() stores the numbers and sets requested_; run() takes
 * them, plays with the lock released, then raises finished_ and signals. The worker, beep() and
 * waitUntilQuiet() wait on one condition variable, so each wait has its own predicate and signals
 * go to all waiters.
 */
#include "platform/gstreamer/GstBeeper.h"

#include "platform/gstreamer/GstRuntime.h"

#include <chrono>
#include <cstdio>
#include <gst/gst.h>
#include <mutex>
#include <set>

namespace kodeon {

namespace {
// insert() reports whether the text was new, so each distinct cause prints once per process,
// across all GstBeeper objects.
void reportOnce(const std::string& cause) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(cause).second) {
        std::fprintf(stderr, "kodeon: no tone: %s\n", cause.c_str());
    }
}
} // namespace

// worker_ is the last member declared, so the lock, the flags and sink_ exist before run() starts
// using them. Keep it last.
GstBeeper::GstBeeper(std::string sink) : sink_(std::move(sink)), worker_([this] { run(); }) {}

GstBeeper::~GstBeeper() {
    {
        // Set under the lock so that the worker cannot miss it between testing its predicate and
        // going to sleep.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void GstBeeper::beep(int frequencyHz, int durationMs) {
    if (frequencyHz <= 0 || durationMs <= 0) {
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (playing_ || requested_ || stopping_) {
        return;
    }
    requested_ = true;
    frequency_ = frequencyHz;
    duration_ = durationMs;
    // A change of the counter marks the end of this tone, even if another request has set the
    // flags again by the time this thread wakes.
    const unsigned long before = finished_;
    changed_.notify_all();
    changed_.wait_for(guard, std::chrono::milliseconds(durationMs), [&] { return finished_ != before; });
}

void GstBeeper::waitUntilQuiet() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return (!requested_ && !playing_) || stopping_; });
}

void GstBeeper::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return requested_ || stopping_; });
        // A request made before stopping is still played; the check after the tone then ends the
        // loop.
        if (stopping_ && !requested_) {
            return;
        }
        requested_ = false;
        playing_ = true;
        const int frequency = frequency_;
        const int duration = duration_;
        // Released while playing, so that beep() can time out and return, and other callers can
        // see playing_ and drop their tone.
        guard.unlock();
        try {
            play(frequency, duration);
        } catch (...) {
            // An exception leaving the thread function would end the program. Caught here, it
            // still lets playing_ be cleared and the waiters be woken.
            reportOnce("the tone failed");
        }
        guard.lock();
        playing_ = false;
        ++finished_;
        changed_.notify_all();
        if (stopping_) {
            return;
        }
    }
}

bool GstBeeper::play(int frequencyHz, int durationMs) {
    if (!GstRuntime::ensure()) {
        reportOnce(GstRuntime::error());
        return false;
    }
    // One buffer holds the whole tone: its sample count fixes the length exactly.
    const long samples = static_cast<long>(kSampleRate) * durationMs / 1000;
    // At 48000 Hz a 200 ms tone is 48000 * 200 / 1000 = 9600 samples. The caps fix the rate this
    // count relies on; the converters after them adapt the sound to the sink.
    const std::string description =
        "audiotestsrc wave=sine volume=0.4 num-buffers=1 freq=" + std::to_string(frequencyHz) +
        " samplesperbuffer=" + std::to_string(samples) +
        " ! audio/x-raw,format=S16LE,channels=1,rate=" + std::to_string(kSampleRate) +
        " ! audioconvert ! audioresample ! " + sink_;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
        reportOnce(error->message != nullptr ? error->message : "the audio pipeline could not be made");
        g_error_free(error);
        // gst_parse_launch can return an element together with an error, so both need releasing.
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return false;
    }
    bool ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        GstBus* bus = gst_element_get_bus(pipeline);
        // The tone, plus time for the device to open and drain.
        const GstClockTime limit = static_cast<GstClockTime>(durationMs + 2000) * GST_MSECOND;
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // Null means that the time limit passed with neither end of stream nor error.
        if (message == nullptr || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            ok = false;
            if (message != nullptr) {
                GError* e = nullptr;
                gst_message_parse_error(message, &e, nullptr);
                reportOnce(e != nullptr && e->message != nullptr ? e->message : "the audio device failed");
                if (e != nullptr) {
                    g_error_free(e);
                }
            }
        }
        if (message != nullptr) {
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    } else {
        reportOnce("the audio device could not be opened");
    }
    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace kodeon
