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
