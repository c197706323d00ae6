#include "platform/rtl/Parallel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/rtl/Prefault.h"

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

// Buffers mapped together: afterwards every whole page inside them is resident, whichever
// thread took it, a buffer too small to be worth it is left alone, and the bytes are kept.
TEST(PrefaultForWriting, SeveralBuffersAreMappedTogether) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    constexpr size_t MiB = size_t(1) << 20;
    const size_t span = 64 * MiB;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw, MAP_FAILED);
    auto* const base = static_cast<uint8_t*>(raw);
    base[0] = 7;
#ifdef MADV_POPULATE_WRITE
    if (::madvise(base, page, MADV_POPULATE_WRITE) != 0) {
        ::munmap(raw, span);
        GTEST_SKIP() << "the system maps no pages ahead";
    }
#endif
    const WriteRange ranges[] = {{base + 1, 3 * MiB + 17},
                                 {base + 8 * MiB + 100, 5 * MiB},
                                 {base + 20 * MiB, 20 * MiB + 5},
                                 {base + 50 * MiB, 100 << 10}};
    PrefaultForWriting(ranges);
    std::vector<unsigned char> resident(span / page);
    ASSERT_EQ(::mincore(base, span, resident.data()), 0);
    const auto mapped = [&](uint8_t* p) { return (resident[size_t(p - base) / page] & 1) != 0; };
    for (const WriteRange& r : std::span(ranges, 3)) {
        auto* const p = static_cast<uint8_t*>(r.p);
        const size_t first = (size_t(p - base) + page - 1) / page, last = (size_t(p - base) + r.bytes) / page;
        for (size_t i = first; i < last; ++i)
            if (!(resident[i] & 1)) FAIL() << "page " << i << " of the range at " << (p - base);
    }
    EXPECT_FALSE(mapped(base + 50 * MiB));
    EXPECT_EQ(base[0], 7);
    ::munmap(raw, span);
}

// Mapping in the background goes from the fronts of the buffer's parts, a whole huge page at a
// time, until stopped: left alone it maps the whole buffer; stopped, what it mapped of each part
// is that part's front.
TEST(BackgroundPrefault, MapsFromTheFrontUntilStopped) {
    if (UsableCores() < 2) GTEST_SKIP() << "a single core: nothing is mapped ahead";
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    constexpr size_t MiB = size_t(1) << 20;
    const size_t span = 96 * MiB, bytes = 40 * MiB + 100;
    // A fresh buffer starting just past a huge-page boundary, as the heap hands them out, and the
    // stretch of its whole huge pages.
    struct Fresh {
        void* raw;
        uint8_t* buffer;
        uint8_t* first;
        size_t hugeBytes;
    };
    const auto fresh = [&]() -> std::optional<Fresh> {
        void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return std::nullopt;
        uint8_t* const first = reinterpret_cast<uint8_t*>((uintptr_t(raw) + 2 * MiB - 1) & ~uintptr_t(2 * MiB - 1)) + 2 * MiB;
        uint8_t* const buffer = first - 2 * MiB + 4096;
        return Fresh{raw, buffer, first, size_t(buffer + bytes - first) / (2 * MiB) * (2 * MiB)};
    };
    const auto resident = [&](const Fresh& f) {
        std::vector<unsigned char> v(f.hugeBytes / page);
        EXPECT_EQ(::mincore(f.first, f.hugeBytes, v.data()), 0);
        return v;
    };
    const auto mapped = [](unsigned char c) { return (c & 1) != 0; };
#ifdef MADV_POPULATE_WRITE
    {
        const auto probe = fresh();
        ASSERT_TRUE(probe);
        const bool populates = ::madvise(probe->first, page, MADV_POPULATE_WRITE) == 0;
        ::munmap(probe->raw, span);
        if (!populates) GTEST_SKIP() << "the system maps no pages ahead";
    }
#endif
    for (const size_t parts : {1, 3}) {
        SCOPED_TRACE(parts);
        const auto whole = fresh();
        ASSERT_TRUE(whole);
        {
            BackgroundPrefault mapping(whole->buffer, bytes, parts);
            bool all = false;
            for (int i = 0; i < 3000 && !all; ++i) {  // up to 30 s: only a mapping that hangs fails
                const auto v = resident(*whole);
                all = std::all_of(v.begin(), v.end(), mapped);
                if (!all) ::usleep(10000);
            }
            EXPECT_TRUE(all);
        }
        ::munmap(whole->raw, span);

        const auto front = fresh();
        ASSERT_TRUE(front);
        BackgroundPrefault stopped(front->buffer, bytes, parts);
        stopped.Finish();
        const auto v = resident(*front);
        const size_t hugePages = front->hugeBytes / (2 * MiB), perPart = (hugePages + parts - 1) / parts;
        const size_t smallPerHuge = 2 * MiB / page;
        for (size_t part = 0; part < parts; ++part) {
            const auto begin = v.begin() + ptrdiff_t(std::min(hugePages, part * perPart) * smallPerHuge);
            const auto last = v.begin() + ptrdiff_t(std::min(hugePages, (part + 1) * perPart) * smallPerHuge);
            const auto end = std::find_if_not(begin, last, mapped);
            EXPECT_TRUE(std::none_of(end, last, mapped)) << "part " << part << ": mapped past an unmapped page";
        }
        ::munmap(front->raw, span);
    }
}
