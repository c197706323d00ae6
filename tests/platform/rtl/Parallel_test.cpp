#include "platform/rtl/Parallel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <numeric>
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
