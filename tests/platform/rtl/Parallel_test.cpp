#include "platform/rtl/Parallel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "platform/rtl/Prefault.h"

// Allocations on a thread that has armed t_failAfter fail once that many more have been made:
// how a thread's start looks when the memory is gone. Other threads allocate as usual.
namespace {
thread_local long t_failAfter = -1;
thread_local long t_refused = 0;  // allocations refused on this thread since it was armed
// Arms the failure for a scope; what the test does after it (and its report) allocates freely.
struct FailingAllocations {
    explicit FailingAllocations(long after) {
        t_failAfter = after;
        t_refused = 0;
    }
    ~FailingAllocations() { t_failAfter = -1; }
};
}
void* operator new(std::size_t n) {
    if (t_failAfter == 0) {
        ++t_refused;
        throw std::bad_alloc();
    }
    if (t_failAfter > 0) --t_failAfter;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow form shares the counting and the heap, so what it gives, delete takes back.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace korb;

// Every item is done exactly once, in contiguous parts, whatever the count and limits.
TEST(RunInParts, CoversTheRangeOnce) {
    struct Case {
        size_t count, minPerPart;
        unsigned maxParts;
    };
    const Case cases[] = {{0, 1, 4}, {1, 1, 4}, {7, 1, 4}, {7, 100, 4}, {1000, 10, 3}, {1001, 1, 8}, {5, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.minPerPart << " " << c.maxParts);
        std::vector<std::atomic<int>> done(c.count);
        std::atomic<unsigned> parts{0};
        RunInParts(c.count, c.minPerPart, c.maxParts, [&](size_t from, size_t to) {
            EXPECT_LT(from, to);
            ++parts;
            for (size_t i = from; i < to; ++i) ++done[i];
        });
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i].load(), 1) << i;
        EXPECT_LE(parts.load(), std::max(1u, c.maxParts));
    }
}

// Chunks taken in turn: every item exactly once, each chunk whole and starting on a chunk
// boundary, only the last shorter, whatever the count and limits; a thread that is held up
// leaves its share to the others.
TEST(RunInChunks, CoversTheRangeOnceInWholeChunks) {
    struct Case {
        size_t count, chunk;
        unsigned maxThreads;
    };
    const Case cases[] = {{0, 4, 4}, {1, 4, 4}, {7, 1, 4}, {7, 100, 4}, {1000, 10, 3}, {1001, 64, 8}, {5, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.chunk << " " << c.maxThreads);
        const size_t chunk = std::max<size_t>(1, c.chunk);
        std::vector<std::atomic<int>> done(c.count);
        RunInChunks(c.count, c.chunk, c.maxThreads, [&](size_t from, size_t to) {
            EXPECT_EQ(from % chunk, 0u);
            EXPECT_EQ(to, std::min(c.count, from + chunk));
            for (size_t i = from; i < to; ++i) ++done[i];
        });
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i].load(), 1) << i;
    }
    if (UsableCores() < 2) return;
    // The first chunk's thread waits until every other chunk is done (for up to 30 s), which
    // only the other thread can do: under a fixed split it would wait for its own share.
    std::atomic<int> others{0};
    bool othersDone = false;
    RunInChunks(64, 1, 2, [&](size_t from, size_t) {
        if (from != 0) {
            ++others;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (others.load() < 63 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        othersDone = others.load() == 63;
    });
    EXPECT_TRUE(othersDone);
}

// What the work throws reaches the caller, whichever thread met it, after every thread has
// stopped; the program is not ended (a throw on a helper thread would otherwise terminate it).
TEST(RunInChunks, CarriesAThrowBackToTheCaller) {
    enum class Thrower { Caller, Helper, Every };
    struct Case {
        const char* name;
        Thrower who;
        bool badAlloc;
        bool inParts;
    };
    const Case cases[] = {
        {"helper bad_alloc", Thrower::Helper, true, false},
        {"helper runtime_error", Thrower::Helper, false, false},
        {"caller bad_alloc", Thrower::Caller, true, false},
        {"every thread", Thrower::Every, false, false},
        {"helper in parts", Thrower::Helper, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.who != Thrower::Caller && UsableCores() < 2) continue;
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> thrown{false};
        std::atomic<int> running{0};
        auto work = [&](size_t, size_t) {
            ++running;
            const bool onCaller = std::this_thread::get_id() == caller;
            const bool mine = c.who == Thrower::Every || (c.who == Thrower::Caller) == onCaller;
            if (!mine) {
                // Leave the chunks to the thread that is to throw, for up to 30 s.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!thrown.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                --running;
                return;
            }
            thrown = true;
            --running;
            if (c.badAlloc) throw std::bad_alloc();
            throw std::runtime_error("work failed");
        };
        bool caught = false;
        try {
            if (c.inParts)
                RunInParts(64, 1, 4, work);
            else
                RunInChunks(64, 1, 4, work);
        } catch (const std::bad_alloc&) {
            caught = c.badAlloc;
        } catch (const std::runtime_error& e) {
            caught = !c.badAlloc && std::string(e.what()) == "work failed";
        }
        EXPECT_TRUE(caught);
        EXPECT_TRUE(thrown.load());
        EXPECT_EQ(running.load(), 0) << "a thread was still working when the call returned";
    }
}

// A buffer large enough to be mapped by several threads keeps its values, at both unaligned
// ends too.
TEST(PrefaultForWriting, SharedOutKeepsTheBytes) {
    const size_t bytes = (size_t(40) << 20) + 12345;
    std::vector<uint32_t> v(bytes / 4 + 1);
    std::iota(v.begin(), v.end(), 0u);
    PrefaultForWriting(reinterpret_cast<uint8_t*>(v.data()) + 3, bytes);
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != uint32_t(i)) FAIL() << i;
}

namespace {

constexpr size_t MiB = size_t(1) << 20;
const size_t kPage = size_t(::sysconf(_SC_PAGESIZE));

// Fresh anonymous memory, never touched, unmapped at the end of the scope; which of its small
// pages are resident, as mincore reports them.
struct FreshMapping {
    explicit FreshMapping(size_t bytes)
        : bytes(bytes), raw(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~FreshMapping() {
        if (raw != MAP_FAILED) ::munmap(raw, bytes);
    }
    FreshMapping(const FreshMapping&) = delete;
    FreshMapping& operator=(const FreshMapping&) = delete;
    uint8_t* base() const { return static_cast<uint8_t*>(raw); }
    std::vector<unsigned char> resident(const uint8_t* from, size_t n) const {
        std::vector<unsigned char> v((n + kPage - 1) / kPage);
        EXPECT_EQ(::mincore(const_cast<uint8_t*>(from), n, v.data()), 0);
        return v;
    }
    const size_t bytes;
    void* const raw;
};

bool isResident(unsigned char c) { return (c & 1) != 0; }

// Whether this system maps pages ahead when asked (MADV_POPULATE_WRITE, Linux 5.14 on).
bool mapsPagesAhead() {
#ifdef MADV_POPULATE_WRITE
    const FreshMapping probe(kPage);
    return probe.raw != MAP_FAILED && ::madvise(probe.raw, kPage, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

}  // namespace

// Buffers mapped together: afterwards every whole page inside them is resident, whichever
// thread took it, a buffer too small to be worth it is left alone, and the bytes are kept.
TEST(PrefaultForWriting, SeveralBuffersAreMappedTogether) {
    if (!mapsPagesAhead()) GTEST_SKIP() << "the system maps no pages ahead";
    const FreshMapping m(64 * MiB);
    ASSERT_NE(m.raw, MAP_FAILED);
    uint8_t* const base = m.base();
    base[0] = 7;
    const WriteRange ranges[] = {{base + 1, 3 * MiB + 17},
                                 {base + 8 * MiB + 100, 5 * MiB},
                                 {base + 20 * MiB, 20 * MiB + 5},
                                 {base + 50 * MiB, 100 << 10}};
    PrefaultForWriting(ranges);
    const std::vector<unsigned char> resident = m.resident(base, m.bytes);
    for (const WriteRange& r : std::span(ranges, 3)) {
        auto* const p = static_cast<uint8_t*>(r.p);
        const size_t first = (size_t(p - base) + kPage - 1) / kPage, last = (size_t(p - base) + r.bytes) / kPage;
        for (size_t i = first; i < last; ++i)
            if (!isResident(resident[i])) FAIL() << "page " << i << " of the range at " << (p - base);
    }
    EXPECT_FALSE(isResident(resident[50 * MiB / kPage]));
    EXPECT_EQ(base[0], 7);
}

// Mapping in the background goes from the fronts of the buffer's parts, a whole huge page at a
// time, until stopped: left alone it maps the whole buffer; stopped, what it mapped of each part
// is that part's front.
TEST(BackgroundPrefault, MapsFromTheFrontUntilStopped) {
    if (UsableCores() < 2) GTEST_SKIP() << "a single core: nothing is mapped ahead";
    if (!mapsPagesAhead()) GTEST_SKIP() << "the system maps no pages ahead";
    const size_t bytes = 40 * MiB + 100;
    // A buffer starting just past a huge-page boundary, as the heap hands them out, and the
    // stretch of its whole huge pages.
    struct Buffer {
        uint8_t* start;
        uint8_t* first;
        size_t hugeBytes;
    };
    const auto buffer = [&](const FreshMapping& m) {
        uint8_t* const first =
            reinterpret_cast<uint8_t*>((uintptr_t(m.base()) + 2 * MiB - 1) & ~uintptr_t(2 * MiB - 1)) + 2 * MiB;
        uint8_t* const start = first - 2 * MiB + 4096;
        return Buffer{start, first, size_t(start + bytes - first) / (2 * MiB) * (2 * MiB)};
    };
    for (const size_t parts : {1, 3}) {
        SCOPED_TRACE(parts);
        {
            const FreshMapping m(96 * MiB);
            ASSERT_NE(m.raw, MAP_FAILED);
            const Buffer b = buffer(m);
            BackgroundPrefault mapping(b.start, bytes, parts);
            bool all = false;
            for (int i = 0; i < 3000 && !all; ++i) {  // up to 30 s: only a mapping that hangs fails
                const auto v = m.resident(b.first, b.hugeBytes);
                all = std::all_of(v.begin(), v.end(), isResident);
                if (!all) ::usleep(10000);
            }
            EXPECT_TRUE(all);
        }
        const FreshMapping m(96 * MiB);
        ASSERT_NE(m.raw, MAP_FAILED);
        const Buffer b = buffer(m);
        BackgroundPrefault stopped(b.start, bytes, parts);
        stopped.Finish();
        const auto v = m.resident(b.first, b.hugeBytes);
        const size_t hugePages = b.hugeBytes / (2 * MiB), perPart = (hugePages + parts - 1) / parts;
        const size_t smallPerHuge = 2 * MiB / kPage;
        for (size_t part = 0; part < parts; ++part) {
            const auto begin = v.begin() + ptrdiff_t(std::min(hugePages, part * perPart) * smallPerHuge);
            const auto last = v.begin() + ptrdiff_t(std::min(hugePages, (part + 1) * perPart) * smallPerHuge);
            const auto end = std::find_if_not(begin, last, isResident);
            EXPECT_TRUE(std::none_of(end, last, isResident)) << "part " << part << ": mapped past an unmapped page";
        }
    }
}

// Threads that cannot be had for want of memory: the work is done whole by the threads that
// started and the caller, and every thread started is joined (a thread left joinable would end
// the process). Run in a child, so that such an end shows as a signal. The first row refuses the
// first thread's start, so a run that started none would not be tested at all.
TEST(RunInChunks, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
    if (UsableCores() < 2) GTEST_SKIP() << "a single core: the work runs on the caller alone, no thread is started";
    for (long failAfter : {0L, 1L, 2L, 3L, 5L}) {
        const test::ChildOutcome child = test::runInChild([failAfter] {
            std::vector<std::atomic<int>> done(1000);
            {
                const FailingAllocations failing(failAfter);
                RunInChunks(done.size(), 10, 8, [&](size_t from, size_t to) {
                    for (size_t i = from; i < to; ++i) done[i].fetch_add(1);
                });
            }
            const bool once = std::all_of(done.begin(), done.end(), [](const std::atomic<int>& d) { return d == 1; });
            const bool refused = t_refused > 0;
            return std::string(once ? "each once" : "not each once") + (refused || failAfter > 0 ? "" : ", nothing refused");
        }, 60);
        EXPECT_TRUE(child.exited) << "allocations failing after " << failAfter << ": signal " << child.signal;
        EXPECT_EQ(child.output, "each once") << "allocations failing after " << failAfter;
    }
}

TEST(BackgroundPrefault, ThreadsThatCannotStartLeaveTheBufferAsItIs) {
    if (UsableCores() < 2) GTEST_SKIP() << "a single core: the mapping starts no thread";
    for (long failAfter : {0L, 1L, 2L, 3L, 4L}) {
        const test::ChildOutcome child = test::runInChild([failAfter] {
            const FreshMapping m(32 * MiB);
            if (m.raw == MAP_FAILED) return std::string("no mapping");
            std::fill_n(m.base(), 32 * MiB, uint8_t(7));
            {
                const FailingAllocations failing(failAfter);
                BackgroundPrefault mapping(m.base(), 32 * MiB, 3);
                mapping.Finish();
            }
            const bool refused = t_refused > 0;
            return std::string(std::all_of(m.base(), m.base() + 32 * MiB, [](uint8_t b) { return b == 7; })
                                   ? "kept"
                                   : "changed") +
                   (refused || failAfter > 0 ? "" : ", nothing refused");
        }, 60);
        EXPECT_TRUE(child.exited) << "allocations failing after " << failAfter << ": signal " << child.signal;
        EXPECT_EQ(child.output, "kept") << "allocations failing after " << failAfter;
    }
}
