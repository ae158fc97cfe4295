#pragma once
// Provoked allocation failures: this test binary replaces the global operator new, and once armed the
// n-th allocation from then on throws std::bad_alloc. Disarmed, every allocation succeeds.

namespace kodeon::e2e {

class AllocationFailure {
public:
    // Allocations 0 .. n-1 from now succeed, allocation n fails (and every later one succeeds).
    static void failAt(int n);
    static void disarm();
    // Whether the armed failure has happened since the last failAt.
    static bool fired();
    // Allocations counted since the last failAt, the failed one included.
    static int counted();
};

} // namespace kodeon::e2e
