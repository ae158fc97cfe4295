#pragma once
// The start page's recent scans: the last kCapacity results accepted in this run, newest first, held in
// memory only (never written anywhere) and dropped with the program.
//
// Thread-safe: results are added on the user-interface thread, the pages read and clear the list on the
// server's workers; every call takes the list's lock.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kodeon {

struct RecentScan {
    std::string time;  // when it was accepted, e.g. "14:03:27"
    std::string bytes; // the delivered bytes (its lookup page's input)
    std::string text;  // the text for people, UTF-8
};

class RecentScans {
public:
    static constexpr std::size_t kCapacity = 20;

    // Adds the newest result; past kCapacity the oldest goes.
    void add(RecentScan scan);
    void clear();
    std::vector<RecentScan> newestFirst() const;

private:
    mutable std::mutex lock;
    std::deque<RecentScan> scans; // newest first
};

} // namespace kodeon
