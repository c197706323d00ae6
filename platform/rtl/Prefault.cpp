#include "platform/rtl/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <new>
#include <thread>
#include <vector>

#include "platform/rtl/Parallel.h"

namespace korb {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

uintptr_t hugeDown(uintptr_t a) { return a & ~(kHuge - 1); }
uintptr_t hugeUp(uintptr_t a) { return hugeDown(a + kHuge - 1); }

// A shared buffer's parts are at least this many huge pages each.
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
    const uintptr_t hugeFirst = hugeUp(uintptr_t(p));
    const uintptr_t hugeLast = hugeDown(uintptr_t(p) + bytes);
    if (p && hugeLast > hugeFirst)
        ::madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
}

void PrefaultForWriting(void* p, size_t bytes) {
    const WriteRange range{p, bytes};
    PrefaultForWriting(std::span(&range, 1));
}

void PrefaultForWriting(std::span<const WriteRange> ranges) {
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // The small pages ahead of each buffer's first huge-page boundary are mapped here; the rest of
    // each buffer is a stretch from such a boundary, counted in huge pages (its last one partial).
    struct Stretch {
        uintptr_t first, last;
        size_t pagesBefore;  // huge pages of the stretches ahead of this one
    };
    std::vector<Stretch> stretches;
    size_t pages = 0, bytes = 0;
    for (const WriteRange& r : ranges) {
        if (!r.p || r.bytes < kPrefaultMinBytes) continue;
        AdviseHugePages(r.p, r.bytes);
        const uintptr_t first = (uintptr_t(r.p) + page - 1) & ~(page - 1);
        const uintptr_t last = (uintptr_t(r.p) + r.bytes) & ~(page - 1);
        if (last <= first) continue;
        const uintptr_t hugeFirst = std::min(last, hugeUp(first));
        populate(first, hugeFirst);
        if (last == hugeFirst) continue;
        stretches.push_back({hugeFirst, last, pages});
        pages += (last - hugeFirst + kHuge - 1) / kHuge;
        bytes += last - hugeFirst;
    }
    if (bytes < kSharedPrefaultBytes) {
        for (const Stretch& s : stretches) populate(s.first, s.last);
        return;
    }
    // Shared out in whole huge pages, so that no huge page is mapped by two threads.
    RunInParts(pages, kPagesPerPart, kMaxPrefaultThreads, [&](size_t from, size_t to) {
        auto s = std::upper_bound(stretches.begin(), stretches.end(), from,
                                  [](size_t k, const Stretch& x) { return k < x.pagesBefore; }) - 1;
        for (; from < to; ++s) {
            const size_t own = (s->last - s->first + kHuge - 1) / kHuge;
            const size_t end = std::min(to, s->pagesBefore + own);
            populate(s->first + (from - s->pagesBefore) * kHuge,
                     std::min(s->last, s->first + (end - s->pagesBefore) * kHuge));
            from = end;
        }
    });
}

struct BackgroundPrefault::State {
    uintptr_t first = 0;  // the buffer's whole huge pages from here
    size_t pages = 0;
    size_t parts = 1, perPart = 0;  // pages of a part (the last may have fewer)
    std::atomic<size_t> next{0};    // the next step: page next / parts of part next % parts
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

BackgroundPrefault::BackgroundPrefault(void* p, size_t bytes, size_t parts) {
    const unsigned cores = UsableCores();
    if (!p || bytes < kSharedPrefaultBytes || cores < 2) return;
    AdviseHugePages(p, bytes);
    // Only a head start: without memory for its state, the buffer is mapped as it is written.
    state_.reset(new (std::nothrow) State());
    if (!state_) return;
    State& s = *state_;
    s.first = hugeUp(uintptr_t(p));
    const uintptr_t last = hugeDown(uintptr_t(p) + bytes);
    s.pages = last > s.first ? (last - s.first) / kHuge : 0;
    s.parts = std::clamp<size_t>(parts, 1, std::max<size_t>(1, s.pages));
    s.perPart = (s.pages + s.parts - 1) / s.parts;
    // The caller keeps a core for itself.
    const unsigned threads = std::min(cores - 1, kMaxPrefaultThreads);
    try {
        for (unsigned t = 0; t < threads; ++t)
            s.threads.emplace_back([&s] {
                while (!s.stop.load(std::memory_order_relaxed)) {
                    const size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
                    if (k >= s.parts * s.perPart) break;
                    const size_t page = k % s.parts * s.perPart + k / s.parts;
                    if (page < s.pages) populate(s.first + page * kHuge, s.first + (page + 1) * kHuge);
                }
            });
    } catch (const std::exception&) {
        // No more threads to be had (the system's refusal, or no memory for a thread's state):
        // those started share the pages. A thread started is always joined by Finish().
    }
}

BackgroundPrefault::~BackgroundPrefault() { Finish(); }

void BackgroundPrefault::Finish() {
    if (!state_) return;
    state_->stop.store(true, std::memory_order_relaxed);
    for (std::thread& t : state_->threads) t.join();
    state_.reset();
}

}  // namespace korb
