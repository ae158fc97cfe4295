#pragma once
// How a fuzz target reports a broken promise: a message, then abort(), which libFuzzer records as a crash
// with the input that caused it.

#include <cstdio>
#include <cstdlib>

namespace kodeon::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace kodeon::fuzz
