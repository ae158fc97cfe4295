/*
 * Settles by one atomic flag which thread ends the process. The winner's exit handler shuts the
 * delivery gate before older statics are destroyed; a thread that loses sleeps in awaitEnd()
 * instead.
 */
#include "app/ExitHook.h"

#include "capture/DeliveryGate.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kodeon {

namespace {

std::atomic<bool> claimed{false};
// Lets the exit handler pass claim() again when its own thread claimed before calling exit().
thread_local bool claimedHere = false;

void onExit() {
    if (!ExitHook::claim()) {
        // Another thread is ending the process already; two threads must not both run the exit handlers.
        ExitHook::awaitEnd(1);
    }
    if (!DeliveryGate::process().close(ExitHook::kFrameWait)) {
        std::fputs("kodeon: a frame did not finish; ending at once\n", stderr);
        std::fflush(nullptr);
        // Skips the remaining handlers and destructors, since the unfinished frame may still read
        // those statics.
        std::_Exit(1);
    }
}

} // namespace

void ExitHook::install() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(onExit); });
}

bool ExitHook::claim() {
    if (claimedHere) {
        return true;
    }
    bool expected = false;
    if (!claimed.compare_exchange_strong(expected, true)) {
        return false;
    }
    claimedHere = true;
    return true;
}

bool ExitHook::isClaimed() {
    return claimed;
}

bool ExitHook::claimedByThisThread() {
    return claimedHere;
}

void ExitHook::awaitEnd(int status) {
    // 15 seconds, so the ending thread's own 10-second gate wait runs out first.
    std::this_thread::sleep_for(kFrameWait + std::chrono::seconds(5));
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace kodeon
