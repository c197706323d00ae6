// An allocator for large numeric buffers (data matrices of a million records): blocks of 2 MiB or
// more are aligned to 2 MiB and advised to the kernel as transparent-huge-page candidates, so
// filling them takes one page fault per 2 MiB instead of one per 4 KiB. On machines where page
// faults are costly (virtual machines) that is most of the time a fresh matrix takes. Smaller
// blocks come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace korb {

template <class T>
struct LargeBlockAllocator {
    using value_type = T;
    static constexpr size_t kHugePage = size_t(2) << 20;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < kHugePage) {
            if (void* p = std::malloc(bytes ? bytes : 1)) return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failing it changes nothing
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

}  // namespace korb
