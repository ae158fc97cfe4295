#pragma once
// The tone on the sound device through GStreamer: a sine of the asked frequency and length from
// audiotestsrc into the default audio sink (autoaudiosink: PulseAudio, PipeWire or ALSA, whichever the
// desktop has). Any other sink can be given (the tests render into a WAV file with the same pipeline).
//
// The tone plays on this object's own thread; beep() waits for it at most as long as the tone lasts, so
// the streaming thread is never held up longer than that, and not at all when there is no sound device
// (the pipeline fails at once; the cause is told once on standard error). A beep asked for while a tone
// still plays is dropped.
//
// Thread-safe. The destructor waits for a tone that is playing and joins the thread.

#include "platform/Beeper.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kodeon {

class GstBeeper : public Beeper {
public:
    static constexpr int kSampleRate = 48000;
    // `sink`: a GStreamer sink element description for gst_parse_launch (fixed by the program, never
    // taken from outside input).
    explicit GstBeeper(std::string sink = "autoaudiosink");
    ~GstBeeper() override;
    GstBeeper(const GstBeeper&) = delete;
    GstBeeper& operator=(const GstBeeper&) = delete;

    void beep(int frequencyHz, int durationMs) override;

    // Waits until no tone is playing (for tests and an orderly exit).
    void waitUntilQuiet();

private:
    void run();
    bool play(int frequencyHz, int durationMs);

    std::string sink_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool requested_ = false;
    bool playing_ = false;
    bool stopping_ = false;
    int frequency_ = 0;
    int duration_ = 0;
    unsigned long finished_ = 0; // tones played or failed so far
    std::thread worker_;
};

} // namespace kodeon
