#include "platform/rtl/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "platform/rtl/Parallel.h"

namespace korb {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

// A buffer is shared among threads from this size on, a part of at least this many huge pages
// each.
constexpr size_t kSharedPrefaultBytes = size_t(8) << 20;
constexpr size_t kPagesPerPart = 2;
constexpr unsigned kMaxPrefaultThreads = 4;

void populate(uintptr_t first, uintptr_t last) {
#ifdef MADV_POPULATE_WRITE
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)first;
    (void)last;
#endif
}

}  // namespace

void AdviseHugePages(void* p, size_t bytes) {
    const uintptr_t hugeFirst = (uintptr_t(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t hugeLast = (uintptr_t(p) + bytes) & ~(kHuge - 1);
    if (p && hugeLast > hugeFirst)
        ::madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
}

void PrefaultForWriting(void* p, size_t bytes) {
    if (!p || bytes < kPrefaultMinBytes) return;
    AdviseHugePages(p, bytes);
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(p) + bytes) & ~(page - 1);
    if (last <= first) return;
    if (last - first < kSharedPrefaultBytes) {
        populate(first, last);
        return;
    }
    // Shared out in whole huge pages, so that no huge page is mapped by two threads.
    const uintptr_t hugeFirst = (first + kHuge - 1) & ~(kHuge - 1);
    populate(first, std::min(last, hugeFirst));
    const size_t pages = (last - hugeFirst + kHuge - 1) / kHuge;
    RunInParts(pages, kPagesPerPart, kMaxPrefaultThreads, [&](size_t from, size_t to) {
        populate(hugeFirst + from * kHuge, std::min(last, hugeFirst + to * kHuge));
    });
}

}  // namespace korb
