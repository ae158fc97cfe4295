/*
 * Admits frames and keeps count of them under one mutex. enter() adds one and returns a Pass,
 * whose destructor calls leave(), which subtracts it and wakes close(). The thread-local
 * currentGate ties the count to the thread, so a frame given up through abandonFrame() is not
 * subtracted again when its Pass goes.
 */
#include "capture/DeliveryGate.h"

namespace kodeon {

namespace {

// The gate the calling thread's frame is inside of (a streaming thread carries one frame at a time).
thread_local const DeliveryGate* currentGate = nullptr;

} // namespace

DeliveryGate& DeliveryGate::process() {
    static DeliveryGate* gate = new DeliveryGate;
    return *gate;
}

DeliveryGate::Pass::~Pass() {
    if (gate != nullptr) {
        gate->leave();
    }
}

DeliveryGate::Pass DeliveryGate::enter() {
    {
        std::lock_guard guard(lock);
        if (closed) {
            return Pass();
        }
        ++inside;
    }
    currentGate = this;
    Pass pass(this);
    if (insideHook) {
        insideHook();
    }
    return pass;
}

void DeliveryGate::leave() {
    if (currentGate != this) {
        return; // abandoned already
    }
    currentGate = nullptr;
    std::lock_guard guard(lock);
    --inside;
    left.notify_all();
}

bool DeliveryGate::close(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock);
    closed = true;
    // A closing thread that is itself inside cannot leave while it waits here, so its own frame
    // may remain: with inside at 1 and own at 1 the wait ends at once.
    const int own = currentGate == this ? 1 : 0;
    return left.wait_for(guard, timeout, [&] { return inside <= own; });
}

void DeliveryGate::abandonFrame() {
    leave();
}

bool DeliveryGate::isClosed() const {
    std::lock_guard guard(lock);
    return closed;
}

} // namespace kodeon
