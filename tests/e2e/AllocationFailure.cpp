/*
 * Routes the plain and nothrow forms of global new through one malloc-backed function that counts
 * calls while armed and fails the one whose index matches. The state is process-wide, so
 * allocations from any thread or library code using these operators advance the same count. A test
 * calls failAt, runs the code, then reads the outcome before or after disarm, which clears only
 * the armed flag.
 */
#include "tests/e2e/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kodeon::e2e {

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> hasFired{false};
std::atomic<int> failingIndex{0};
std::atomic<int> allocations{0};

void* allocate(std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) {
        // fetch_add returns the count before the increment, so indexes start at 0: after
        // failAt(2), calls 0 and 1 pass, call 2 throws and call 3 passes again.
        const int index = allocations.fetch_add(1, std::memory_order_relaxed);
        if (index == failingIndex.load(std::memory_order_relaxed)) {
            hasFired.store(true, std::memory_order_relaxed);
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would be mistaken for exhausted memory; new must return a
    // non-null pointer even for size 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// Shares the count with the throwing forms, but reports the failure as null.
void* allocateNoThrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void AllocationFailure::failAt(int n) {
    allocations.store(0, std::memory_order_relaxed);
    hasFired.store(false, std::memory_order_relaxed);
    failingIndex.store(n, std::memory_order_relaxed);
    // Armed last, so this thread's next allocation is counted from the reset values.
    armed.store(true, std::memory_order_relaxed);
}

void AllocationFailure::disarm() {
    armed.store(false, std::memory_order_relaxed);
}

bool AllocationFailure::fired() {
    return hasFired.load(std::memory_order_relaxed);
}

int AllocationFailure::counted() {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace kodeon::e2e

// The replaceable global allocation functions (the aligned forms keep the library's own pair).
void* operator new(std::size_t size) {
    return kodeon::e2e::allocate(size);
}
void* operator new[](std::size_t size) {
    return kodeon::e2e::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return kodeon::e2e::allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return kodeon::e2e::allocateNoThrow(size);
}
// Each replaced delete must use free, because the blocks come from malloc.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
