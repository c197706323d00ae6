#include "platform/rtl/LargeBlockAllocator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

using namespace korb;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

bool mapped(const void* p) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1));
    return ::mincore(start, page, &resident) == 0;
}

// Whether the kernel takes huge-page advice at all (transparent huge pages not "never").
bool hugePagesOffered() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    std::getline(f, mode);
    return f && mode.find("[never]") == std::string::npos;
}

// The THPeligible line of the mapping holding p in /proc/self/smaps: 1 when the kernel may back
// it with huge pages, -1 when the line or the mapping is not found.
int hugePageEligible(const void* p) {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto at = reinterpret_cast<uintptr_t>(p);
    while (std::getline(f, line)) {
        uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {  // a mapping's first line
            inside = at >= from && at < to;
            continue;
        }
        int eligible = 0;
        if (inside && std::sscanf(line.c_str(), "THPeligible: %d", &eligible) == 1) return eligible;
    }
    return -1;
}

}  // namespace

// Sizes on both sides of the huge-page threshold and of the rounding rule: every byte asked for
// is usable, large blocks start on a 2 MiB boundary, the system holds at most an eighth (or a
// page) more than asked, and freeing gives all of it back.
TEST(LargeBlockAllocator, BlocksAroundTheThresholds) {
    const size_t sizes[] = {0,         1,          kMiB,           2 * kMiB - 1, 2 * kMiB,
                            2 * kMiB + 1, 3 * kMiB, 5 * kMiB + 4097, 16 * kMiB + 1, 100 * kMiB + 3};
    for (const size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        const size_t liveBefore = LargeBlocksInUse().Live;
        auto* p = static_cast<uint8_t*>(AllocateLargeBlock(bytes));
        ASSERT_NE(p, nullptr);
        if (bytes > 0) {
            std::memset(p, 0xA5, bytes);
            EXPECT_EQ(p[0], 0xA5);
            EXPECT_EQ(p[bytes - 1], 0xA5);
        }
        const size_t held = LargeBlocksInUse().Live - liveBefore;
        if (bytes >= kLargeBlockMinBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePageBytes, 0u);
            EXPECT_GE(held, bytes);
            EXPECT_LE(held, bytes + std::max(bytes / 8, size_t(::sysconf(_SC_PAGESIZE))));
        } else {
            EXPECT_EQ(held, 0u);  // the ordinary heap's
        }
        FreeLargeBlock(p, bytes);
        EXPECT_EQ(LargeBlocksInUse().Live, liveBefore);
        if (bytes >= kLargeBlockMinBytes) {
            EXPECT_FALSE(mapped(p));  // back with the system
        }
    }
}

TEST(LargeBlockAllocator, LargeBlocksAreHugePageCandidates) {
    if (!hugePagesOffered()) GTEST_SKIP() << "transparent huge pages are off";
    const size_t bytes = 8 * kMiB;
    void* p = AllocateLargeBlock(bytes);
    EXPECT_EQ(hugePageEligible(p), 1);
    FreeLargeBlock(p, bytes);
}

TEST(LargeBlockAllocator, PeakFollowsTheLargestUse) {
    ResetLargeBlockPeak();
    const size_t base = LargeBlocksInUse().Live;
    void* a = AllocateLargeBlock(4 * kMiB);
    void* b = AllocateLargeBlock(6 * kMiB);
    const size_t both = LargeBlocksInUse().Live;
    FreeLargeBlock(a, 4 * kMiB);
    FreeLargeBlock(b, 6 * kMiB);
    EXPECT_EQ(LargeBlocksInUse().Live, base);
    EXPECT_EQ(LargeBlocksInUse().Peak, both);
    ResetLargeBlockPeak();
    EXPECT_EQ(LargeBlocksInUse().Peak, base);
}

// A vector crossing the threshold both ways moves between the heap and mapped blocks: its values
// survive each move, and a block is never freed by the wrong path (which would crash or leak).
TEST(LargeBlockAllocator, VectorGrowsAndShrinksAcrossTheThreshold) {
    const size_t liveBefore = LargeBlocksInUse().Live;
    {
        std::vector<double, LargeBlockAllocator<double>> v;
        for (int i = 0; i < 1'000'000; ++i) v.push_back(i);  // 8 MB, grown step by step from 8 bytes
        EXPECT_GT(LargeBlocksInUse().Live, liveBefore);
        v.resize(1000);
        v.shrink_to_fit();  // back to the heap
        EXPECT_EQ(LargeBlocksInUse().Live, liveBefore);
        std::vector<double> expected(1000);
        std::iota(expected.begin(), expected.end(), 0.0);
        EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end()));
        auto moved = std::move(v);
        moved.resize(3'000'000, -1.0);
        EXPECT_EQ(moved[999], 999.0);
        EXPECT_EQ(moved[2'999'999], -1.0);
    }
    EXPECT_EQ(LargeBlocksInUse().Live, liveBefore);
}

TEST(LargeBlockAllocator, ImpossibleSizesRaise) {
    EXPECT_THROW(AllocateLargeBlock(SIZE_MAX - 4096), std::bad_alloc);
    LargeBlockAllocator<double> a;
    EXPECT_THROW(a.allocate(SIZE_MAX / 4), std::bad_array_new_length);
}

// Resident pages of [p, p + bytes), from mincore.
size_t residentPages(const void* p, size_t bytes) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const size_t pages = (reinterpret_cast<uintptr_t>(p) + bytes - first + page - 1) / page;
    std::vector<unsigned char> flags(pages);
    if (::mincore(reinterpret_cast<void*>(first), pages * page, flags.data()) != 0) return size_t(-1);
    return size_t(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; }));
}

// Zeros wherever they come from: a new mapped block is zero without being written (its pages
// stay unmapped until used), room reused after a shrink had old values and is cleared, and a
// block from the heap is cleared too.
TEST(LargeBlockAllocator, ResizeZeroedGivesZerosAndLeavesFreshBlocksUntouched) {
    std::vector<double, LargeBlockAllocator<double>> v{1.5, 2.5};
    ResizeZeroed(v, 4 * kMiB / sizeof(double));  // a new mapped block
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 2.5);
    const size_t tail = kMiB;  // the last mebibyte, never written
    EXPECT_EQ(residentPages(reinterpret_cast<const uint8_t*>(v.data() + v.size()) - tail, tail), 0u);
    EXPECT_TRUE(std::all_of(v.begin() + 2, v.end(), [](double x) { return x == 0.0; }));

    std::fill(v.begin(), v.end(), 7.0);
    v.resize(10);
    ResizeZeroed(v, 1000);  // within the room the vector has: the old sevens are cleared
    EXPECT_TRUE(std::all_of(v.begin(), v.begin() + 10, [](double x) { return x == 7.0; }));
    EXPECT_TRUE(std::all_of(v.begin() + 10, v.end(), [](double x) { return x == 0.0; }));

    std::vector<uint8_t, LargeBlockAllocator<uint8_t>> small;
    small.reserve(64);
    small.resize(64);
    std::fill(small.begin(), small.end(), uint8_t(0xEE));  // heap memory with values in it
    small.clear();
    ResizeZeroed(small, 4096);  // a new heap block: not zeroed by the system, so cleared here
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t x) { return x == 0; }));
}
