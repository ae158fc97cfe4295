/*
 * Adds at the front and trims at the back, so a front-to-back copy is already newest first.
 */
#include "app/web/RecentScans.h"

#include <utility>

namespace kodeon {

void RecentScans::add(RecentScan scan) {
    std::lock_guard<std::mutex> guard(lock);
    scans.push_front(std::move(scan));
    while (scans.size() > kCapacity) {
        scans.pop_back();
    }
}

void RecentScans::clear() {
    // Declared outside the locked block, so the old entries are destroyed after the lock is
    // released.
    std::deque<RecentScan> gone;
    {
        std::lock_guard<std::mutex> guard(lock);
        gone.swap(scans);
    }
}

std::vector<RecentScan> RecentScans::newestFirst() const {
    std::lock_guard<std::mutex> guard(lock);
    return {scans.begin(), scans.end()};
}

} // namespace kodeon
