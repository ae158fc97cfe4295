#include "app/HeldFrame.h"

#include "capture/DeliveryGate.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kodeon {

namespace {

// Never destroyed: the held thread still uses them while the process ends.
struct Hold {
    std::mutex lock;
    std::condition_variable released;
    bool taken = false;
    bool ending = false;
};
Hold* hold = nullptr;

void onExit() {
    std::lock_guard guard(hold->lock);
    hold->ending = true;
    hold->released.notify_all();
}

void holdFirstFrame() {
    std::unique_lock guard(hold->lock);
    if (hold->taken) {
        return;
    }
    hold->taken = true;
    // Registered now, after the program's own exit hook: it runs first when the process ends.
    std::atexit(onExit);
    std::fputs("kodeon: holding a frame\n", stderr);
    std::fflush(stderr);
    hold->released.wait_for(guard, std::chrono::minutes(1), [] { return hold->ending; });
}

} // namespace

void HeldFrame::installIfAsked(DeliveryGate& gate) {
    const char* value = std::getenv(kVariable);
    if (value == nullptr || std::strcmp(value, "1") != 0 || hold != nullptr) {
        return;
    }
    hold = new Hold;
    gate.setInsideHook(holdFirstFrame);
}

} // namespace kodeon
