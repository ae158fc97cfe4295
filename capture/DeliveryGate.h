#pragma once
// The gate every frame of a capture graph passes on its way to the frame callback. While it is open a frame
// enters, runs the callback and leaves; once it is closed no frame enters any more, and closing waits for
// the frames already inside. The process closes its gate when it ends (on every path, also exit() called
// by a library when the X display is lost): the frame callback and what it reads live in static storage,
// which the end of the process destroys, while the streaming threads go on until the very last moment.
// Closing does not stop the pipelines: their sinks may talk to a display that is gone.
//
// Threading: enter() and the passes on any number of streaming threads; close() on any thread (a frame
// inside on the closing thread itself is not waited for: that thread is the one ending the process).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kodeon {

class DeliveryGate {
public:
    // The process's gate, used by every capture graph unless told otherwise. Never destroyed: it outlives
    // every static object whose end it guards.
    static DeliveryGate& process();

    // One frame's way through the gate: true while the frame is inside; it leaves when the pass goes.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept : gate(other.gate) { other.gate = nullptr; }
        Pass& operator=(Pass&&) = delete;
        ~Pass();
        explicit operator bool() const { return gate != nullptr; }

    private:
        friend class DeliveryGate;
        explicit Pass(DeliveryGate* gate) : gate(gate) {}
        DeliveryGate* gate = nullptr;
    };

    DeliveryGate() = default;
    DeliveryGate(const DeliveryGate&) = delete;
    DeliveryGate& operator=(const DeliveryGate&) = delete;

    // Lets a frame in unless the gate is closed (an empty pass then). An admitted frame runs the inside
    // hook, if one is set, before it goes on.
    Pass enter();

    // Closes the gate for good and waits up to `timeout` for the frames inside (those of other threads) to
    // leave. False when one is still inside after the time-out.
    bool close(std::chrono::milliseconds timeout);
    bool isClosed() const;

    // For a thread inside the gate that will never go on with its frame (it waits for the process to end,
    // e.g. after its display connection broke in the middle of the frame): its frame counts as left, so that
    // close() does not wait for it. Nothing when the calling thread is not inside.
    void abandonFrame();

    // Runs in every admitted frame's thread, inside the gate (the program's test mode holds a frame there).
    // Set it before frames flow.
    void setInsideHook(std::function<void()> hook) { insideHook = std::move(hook); }

private:
    void leave();

    mutable std::mutex lock;
    std::condition_variable left;
    bool closed = false;
    int inside = 0;
    std::function<void()> insideHook;
};

} // namespace kodeon
