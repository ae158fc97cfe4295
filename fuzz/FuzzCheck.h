#pragma once
// How a fuzz target reports a broken promise: a message, then abort(), which libFuzzer records as a crash
// with the input that caused it.

#include <cstdio>
#include <cstdlib>

// Marks the harness's own bulk work (painting a frame, tiling a picture) so that clang's coverage and
// sanitizer instrumentation leave it out: their hooks would otherwise cost more than the code under test,
// and its edges say nothing about that code.
#if defined(__clang__)
#define KODEON_FUZZ_HARNESS __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define KODEON_FUZZ_HARNESS
#endif

namespace kodeon::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace kodeon::fuzz
