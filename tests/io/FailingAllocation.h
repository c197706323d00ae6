// Allocation failures at a chosen point, for the programs that show an edit to be whole or not
// at all: this program's operator new counts the allocations while `allocationsLeft` is not
// negative and fails the one it reaches 0 at with std::bad_alloc. Include it in one source file
// of a program only (it defines the program's operator new and delete).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace korb::test {

// Allocations left before one fails; negative: none fails.
inline std::atomic<long> allocationsLeft{-1};

// Makes allocation `n` (from 0) from here on fail, none when negative, until the scope ends.
struct FailingAllocation {
    explicit FailingAllocation(long n) { allocationsLeft = n; }
    ~FailingAllocation() { allocationsLeft = -1; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace korb::test

void* operator new(std::size_t size) {
    using korb::test::allocationsLeft;
    if (allocationsLeft.load(std::memory_order_relaxed) >= 0 && allocationsLeft.fetch_sub(1) == 0) {
        allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The other forms take the same heap, so that every delete meets the allocation it frees (as a
// sanitizer checks); only the plain and array forms count.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
