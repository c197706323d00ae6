#include "platform/rtl/LargeBlockAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KORB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORB_ASAN 1
#endif
#endif
#ifdef KORB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace korb {

namespace {

std::atomic<size_t> liveBytes{0}, peakBytes{0};

size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// The bytes mapped for a block: whole huge pages when that adds at most an eighth, else whole
// small pages. A function of the byte count alone, so that freeing unmaps what was mapped.
size_t mappedBytes(size_t bytes) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t huge = roundUp(bytes, kHugePageBytes);
    return huge - bytes <= bytes / 8 ? huge : roundUp(bytes, page);
}

void count(size_t mapped) {
    const size_t live = liveBytes.fetch_add(mapped, std::memory_order_relaxed) + mapped;
    size_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
    if (bytes < kLargeBlockMinBytes) {
        if (void* p = std::malloc(bytes ? bytes : 1)) return p;
        throw std::bad_alloc();
    }
    if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
    const size_t mapped = mappedBytes(bytes);
    // Mapped with a huge page to spare, then cut to a 2 MiB boundary at the front and to the
    // block's size at the back.
    const size_t span = mapped + kHugePageBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto* const begin = static_cast<uint8_t*>(raw);
    auto* const block = reinterpret_cast<uint8_t*>(roundUp(reinterpret_cast<uintptr_t>(begin), kHugePageBytes));
    if (block > begin) ::munmap(begin, size_t(block - begin));
    if (block + mapped < begin + span) ::munmap(block + mapped, size_t(begin + span - (block + mapped)));
    ::madvise(block, mapped, MADV_HUGEPAGE);  // advice only: refused, the pages stay small
#ifdef KORB_ASAN
    // The rounding past the block is no part of it.
    ASAN_POISON_MEMORY_REGION(block + bytes, mapped - bytes);
#endif
    count(mapped);
    return block;
}

void FreeLargeBlock(void* p, size_t bytes) noexcept {
    if (bytes < kLargeBlockMinBytes) {
        std::free(p);
        return;
    }
    if (!p) return;
    const size_t mapped = mappedBytes(bytes);
#ifdef KORB_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, mapped);
#endif
    ::munmap(p, mapped);
    liveBytes.fetch_sub(mapped, std::memory_order_relaxed);
}

LargeBlockUse LargeBlocksInUse() {
    return {liveBytes.load(std::memory_order_relaxed), peakBytes.load(std::memory_order_relaxed)};
}

void ResetLargeBlockPeak() { peakBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace korb
