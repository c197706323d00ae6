// Memory for large buffers the program fills: the store's columns, data matrices of a million
// records, their score tables. On the machines the program runs on, every 4 KiB page touched for
// the first time costs a page fault of tens of microseconds, far more than filling the page; a
// block in 2 MiB huge pages takes one fault per 2 MiB instead of 512.
//
// Blocks of kLargeBlockMinBytes or more are mapped on their own, aligned to 2 MiB and advised to
// the kernel as huge-page candidates (transparent huge pages in "madvise" mode, the usual
// setting, give them; with "never" they stay in small pages and nothing else changes). A block is
// mapped in whole huge pages when that rounds it up by at most an eighth; otherwise its tail past
// the last whole huge page stays in small pages. A freed block goes straight back to the system,
// and a new one comes from it zeroed and untouched: ResizeZeroed leaves such a block unwritten,
// so that its pages are first touched by whoever fills them (the threads of a computation each
// fault in their own rows). Smaller blocks come from the ordinary heap, which keeps what is freed
// for reuse. Code outside platform/rtl holds such blocks as LargeBuffer (LargeBuffer.h, where the
// whole policy is set out).
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace korb {

inline constexpr size_t kHugePageBytes = size_t(2) << 20;
inline constexpr size_t kLargeBlockMinBytes = kHugePageBytes;

// A block of at least `bytes` bytes (std::bad_alloc when there is no memory); its contents are
// unspecified. Free it with FreeLargeBlock and the same byte count.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* p, size_t bytes) noexcept;

// Whether a block of `bytes` bytes comes zeroed (mapped apart, never written).
constexpr bool LargeBlockComesZeroed(size_t bytes) { return bytes >= kLargeBlockMinBytes; }

// The bytes the system holds for the mapped blocks now, and the most since the last reset (for
// measuring peak memory).
struct LargeBlockUse {
    size_t Live = 0;
    size_t Peak = 0;
};
LargeBlockUse LargeBlocksInUse();
void ResetLargeBlockPeak();

template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }

    // A value added without one (resize(n), a vector of n values) is default-initialised: plain
    // values keep what the block holds. ResizeZeroed gives zeros.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

// Gives a vector of plain values room for at least n of them. The vector's own reserve moves
// the values one by one with any allocator but the standard one; this moves them in one copy.
template <class T>
void ReserveLarge(std::vector<T, LargeBlockAllocator<T>>& v, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (v.capacity() >= n) return;
    std::vector<T, LargeBlockAllocator<T>> next;
    next.reserve(n);
    next.resize(v.size());
    if (!v.empty()) std::memcpy(next.data(), v.data(), v.size() * sizeof(T));
    v.swap(next);
}

// Resizes a vector of plain values to n values, those added being zero. Where that takes a new
// block that comes zeroed, the added values are not written.
template <class T>
void ResizeZeroed(std::vector<T, LargeBlockAllocator<T>>& v, size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t old = v.size();
    bool zeroed = false;
    if (n > v.capacity()) {
        ReserveLarge(v, n);
        zeroed = LargeBlockComesZeroed(v.capacity() * sizeof(T));
    }
    v.resize(n);
    if (n > old && !zeroed) std::memset(static_cast<void*>(v.data() + old), 0, (n - old) * sizeof(T));
}

}  // namespace korb
