// The data file: 1,000,000 records of ten Float fields and one String(20) field, saved and
// loaded through the whole document path (bytes in memory, and a file on disk).
// Figures to reach: BM_SaveToFile_1M within 2x of BM_RawWriteFsync_1M and BM_LoadFromFile_1M
// within 2x of BM_RawRead_1M (the same bytes written and read straight through the system), and
// a peak of heap in use while loading under 1.3x the heap the loaded document holds
// (counter peak_over_loaded). A save streams into the file: the heap it adds at its peak
// (counter peak_added_MB) is its buffers, not the file's size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>

#include "core/StatData.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"

using namespace korb;

// Heap in use and its peak, counted by this program's operator new and delete.
namespace {
std::atomic<size_t> heapLive{0}, heapPeak{0};

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    const size_t live = heapLive += malloc_usable_size(p);
    size_t peak = heapPeak.load();
    while (live > peak && !heapPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void uncounted(void* p) {
    if (!p) return;
    heapLive -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(size_t n, std::align_val_t a) {
    return counted(std::aligned_alloc(size_t(a), (n + size_t(a) - 1) / size_t(a) * size_t(a)));
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

void fill(TKorbDocument& doc, int records) {
    doc.DataSet.Close();
    TStatDSData& st = *doc.DataSet.DataStore();
    for (int c = 0; c < 10; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
    st.AddField("Batch", "", ftString, 20, -1, "");
    st.ReserveRecords(records);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    for (int r = 0; r < records; ++r) {
        const int32_t pos = st.AppendBlankRecord(r);
        for (int c = 0; c < 10; ++c) st.GetColumn(c)->SetFloat(pos, u(rng));
        st.GetColumn(10)->SetText(pos, "batch-" + std::to_string(r % 977));
    }
    doc.DataSet.Open();
}

TKorbDocument& sample() {
    static TKorbDocument doc;
    static bool filled = false;
    if (!filled) {
        fill(doc, 1'000'000);
        filled = true;
    }
    return doc;
}

void BM_SaveToFile_1M(benchmark::State& st) {
    const auto path = (std::filesystem::temp_directory_path() / "korb_bench.kbf").string();
    TKorbDocument& doc = sample();
    size_t peakAdded = 0;
    for (auto _ : st) {
        const size_t before = heapLive;
        heapPeak = before;
        doc.SaveToFile(path);
        peakAdded = std::max(peakAdded, heapPeak - before);
    }
    st.counters["peak_added_MB"] = double(peakAdded) / double(1 << 20);
    st.SetBytesProcessed(st.iterations() * int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveToFile_1M)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile_1M(benchmark::State& st) {
    const auto path = (std::filesystem::temp_directory_path() / "korb_bench_load.kbf").string();
    sample().SaveToFile(path);
    double peakOverLoaded = 0;
    for (auto _ : st) {
        const size_t before = heapLive;
        heapPeak = before;
        TKorbDocument doc;
        doc.LoadFromFile(path);
        const size_t loaded = heapLive - before;
        peakOverLoaded = std::max(peakOverLoaded, double(heapPeak - before) / double(loaded));
        benchmark::DoNotOptimize(doc.DataSet.RecordCount());
        if (doc.DataSet.RecordCount() != 1'000'000) st.SkipWithError("records lost");
    }
    st.counters["peak_over_loaded"] = peakOverLoaded;
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadFromFile_1M)->Unit(benchmark::kMillisecond);

// The references: the bytes of the same file written with plain writes and an fsync, and read
// with plain reads.
void BM_RawWriteFsync_1M(benchmark::State& st) {
    const auto path = (std::filesystem::temp_directory_path() / "korb_bench_raw.kbf").string();
    const std::vector<uint8_t> bytes = sample().SaveToBytes();
    for (auto _ : st) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0) st.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
    st.SetBytesProcessed(st.iterations() * int64_t(bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RawWriteFsync_1M)->Unit(benchmark::kMillisecond);

void BM_RawRead_1M(benchmark::State& st) {
    const auto path = (std::filesystem::temp_directory_path() / "korb_bench_raw_load.kbf").string();
    sample().SaveToFile(path);
    const size_t size = std::filesystem::file_size(path);
    for (auto _ : st) {
        // Into new memory, as a load places what it reads in memory it allocates.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = ::read(fd, buffer.get() + done, size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (fd < 0 || done != size) st.SkipWithError("read failed");
        if (fd >= 0) ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    st.SetBytesProcessed(st.iterations() * int64_t(size));
    std::filesystem::remove(path);
}
BENCHMARK(BM_RawRead_1M)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_SaveToBytes_1M(benchmark::State& st) {
    TKorbDocument& doc = sample();
    for (auto _ : st) benchmark::DoNotOptimize(doc.SaveToBytes().size());
}
BENCHMARK(BM_SaveToBytes_1M)->Unit(benchmark::kMillisecond);

void BM_LoadFromBytes_1M(benchmark::State& st) {
    const auto bytes = sample().SaveToBytes();
    for (auto _ : st) {
        TKorbDocument doc;
        doc.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(doc.DataSet.RecordCount());
    }
}
BENCHMARK(BM_LoadFromBytes_1M)->Unit(benchmark::kMillisecond);
}  // namespace
