#include "platform/rtl/LargeBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace korb;

namespace {

constexpr size_t MiB = size_t(1) << 20;
const size_t kPage = size_t(::sysconf(_SC_PAGESIZE));

// How many of the whole small pages within [p, p + bytes) are resident.
size_t residentPages(const void* p, size_t bytes) {
    const uintptr_t first = (uintptr_t(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = (uintptr_t(p) + bytes) & ~(kPage - 1);
    if (last <= first) return 0;
    std::vector<unsigned char> v((last - first) / kPage);
    EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), last - first, v.data()), 0);
    size_t n = 0;
    for (unsigned char c : v) n += c & 1;
    return n;
}
size_t wholePages(const void* p, size_t bytes) {
    const uintptr_t first = (uintptr_t(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = (uintptr_t(p) + bytes) & ~(kPage - 1);
    return last > first ? (last - first) / kPage : 0;
}

bool mapsPagesAhead() {
#ifdef MADV_POPULATE_WRITE
    void* probe = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = probe != MAP_FAILED && ::madvise(probe, kPage, MADV_POPULATE_WRITE) == 0;
    if (probe != MAP_FAILED) ::munmap(probe, kPage);
    return ok;
#else
    return false;
#endif
}

template <class B>
size_t roomBytes(const B& b) {
    return (b.capacity() - b.size()) * sizeof(typename B::value_type);
}

}  // namespace

// Buffers of every kind filled together: each keeps its values, added values are zero, and
// the room each took is resident once mapped, whichever thread mapped it.
TEST(BuffersToFill, GrowsKeepsValuesAndMapsTheRoom) {
    struct Case {
        const char* name;
        size_t before, after;  // values held, then asked for
    };
    const Case cases[] = {{"small to large", 3, 6 * MiB}, {"empty to large", 0, 12 * MiB},
                          {"large to larger", 3 * MiB, 9 * MiB}, {"below the mapping size", 5, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeBuffer<int32_t> ids;
        for (size_t i = 0; i < c.before; ++i) ids.push_back(int32_t(i * 7));
        LargeBuffer<uint8_t> cells(c.before, uint8_t(9));
        std::vector<double> values(c.before, 2.5);
        std::string text(c.before, 'x');

        BuffersToFill fill;
        fill.Reserve(ids, c.after);
        fill.ResizeZeroed(cells, c.after);
        fill.Reserve(values, c.after);
        fill.Reserve(text, c.after);
        fill.MapForWriting();

        ASSERT_GE(ids.capacity(), c.after);
        ASSERT_GE(values.capacity(), c.after);
        ASSERT_GE(text.capacity(), c.after);
        ASSERT_EQ(ids.size(), c.before);
        ASSERT_EQ(cells.size(), c.after);
        for (size_t i = 0; i < c.before; ++i)
            if (ids[i] != int32_t(i * 7) || cells[i] != 9 || values[i] != 2.5 || text[i] != 'x') FAIL() << i;
        for (size_t i = c.before; i < c.after; ++i)
            if (cells[i] != 0) FAIL() << "cell " << i;

        if (!mapsPagesAhead() || c.after * sizeof(int32_t) < kPrefaultMinBytes) continue;
        const struct {
            const char* what;
            const void* p;
            size_t bytes;
        } rooms[] = {{"ids", ids.data() + ids.size(), roomBytes(ids)},
                     {"values", values.data() + values.size(), roomBytes(values)},
                     {"text", text.data() + text.size(), roomBytes(text)}};
        for (const auto& r : rooms) EXPECT_EQ(residentPages(r.p, r.bytes), wholePages(r.p, r.bytes)) << r.what;
    }
}

// Room for a stream appended to is not mapped ahead: only what is written becomes resident. The
// single-buffer form maps the room it reserves.
TEST(BuffersToFill, AppendedRoomFaultsInAsWritten) {
    if (!mapsPagesAhead()) GTEST_SKIP() << "the system maps no pages ahead";
    LargeBuffer<uint8_t> stream;
    GrowToAppend(stream, 32 * MiB);
    ASSERT_GE(stream.capacity(), 32 * MiB);
    EXPECT_EQ(residentPages(stream.data(), stream.capacity()), 0u);
    stream.resize(MiB);
    std::fill(stream.begin(), stream.end(), uint8_t(1));
    EXPECT_LE(residentPages(stream.data(), stream.capacity()), 2 * MiB / kPage);

    std::vector<double> filled{1.0, 2.0};
    ReserveToWrite(filled, 4 * MiB);
    EXPECT_EQ(filled, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(residentPages(filled.data() + 2, roomBytes(filled)), wholePages(filled.data() + 2, roomBytes(filled)));
}
