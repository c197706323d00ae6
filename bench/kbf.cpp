// The data file: 1,000,000 records of ten Float fields and one String(20) field, saved and
// loaded through the whole document path (bytes in memory, and a file on disk).
// Figures to reach: BM_SaveToFile_1M within 2x of BM_RawWriteFsync_1M and BM_LoadFromFile_1M
// within 2x of BM_RawRead_1M (the same bytes written and read straight through the system), and
// a peak of memory in use while loading under 1.1x the memory the loaded document holds
// (counter peak_over_loaded: the heap and the blocks mapped apart for large buffers, as the
// program asks for them; rss_peak_over_loaded: the same from the system's count of resident
// memory). Each load gets fresh memory: a closed document's large blocks go back to the system.
// bench/kbf_numpy.py times numpy's np.load of the same table side by side. A save streams into the file: the heap it adds at its peak
// (counter peak_added_MB) is its buffers, not the file's size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <random>

#include "core/StatData.h"
#include "platform/rtl/LargeBlockAllocator.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"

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

// A file in the temporary folder of this run's own: runs side by side do not share files.
// A new name on every call: a benchmark may run more than once, and a save makes a new file only
// where there is none.
std::string tempPath(const std::string& stem) {
    static int calls = 0;
    return (std::filesystem::temp_directory_path() /
            (stem + "." + std::to_string(::getpid()) + "." + std::to_string(++calls) + ".kbf"))
        .string();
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
    const auto path = tempPath("korb_bench");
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

// Resident memory of the process in KiB, now and at its peak since resetResidentPeak (0 where
// the system does not say).
struct Resident {
    size_t now = 0, peak = 0;
};
Resident resident() {
    Resident r;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    while (f && std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "VmRSS: %zu", &r.now);
        std::sscanf(line, "VmHWM: %zu", &r.peak);
    }
    if (f) std::fclose(f);
    return r;
}
bool resetResidentPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    const bool done = f && std::fputs("5", f) >= 0;
    return f && std::fclose(f) == 0 && done;
}

void BM_LoadFromFile_1M(benchmark::State& st) {
    const auto path = tempPath("korb_bench_load");
    sample().SaveToFile(path);
    double peakOverLoaded = 0, rssPeakOverLoaded = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const size_t before = heapLive, largeBefore = LargeBlocksInUse().Live;
        heapPeak = before;
        ResetLargeBlockPeak();
        const bool rssPeakKnown = resetResidentPeak();
        const size_t rssBefore = resident().now;
        st.ResumeTiming();
        TKorbDocument doc;
        doc.LoadFromFile(path);
        st.PauseTiming();
        // The heap's peak and the large blocks' peak need not coincide: their sum bounds the peak.
        const LargeBlockUse large = LargeBlocksInUse();
        const size_t loaded = heapLive - before + large.Live - largeBefore;
        const size_t peak = heapPeak - before + large.Peak - largeBefore;
        peakOverLoaded = std::max(peakOverLoaded, double(peak) / double(loaded));
        const Resident rss = resident();
        if (rssPeakKnown && rss.now > rssBefore)
            rssPeakOverLoaded = std::max(rssPeakOverLoaded, double(rss.peak - rssBefore) / double(rss.now - rssBefore));
        st.ResumeTiming();
        benchmark::DoNotOptimize(doc.DataSet.RecordCount());
        if (doc.DataSet.RecordCount() != 1'000'000) st.SkipWithError("records lost");
    }
    st.counters["peak_over_loaded"] = peakOverLoaded;
    st.counters["rss_peak_over_loaded"] = rssPeakOverLoaded;
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadFromFile_1M)->Unit(benchmark::kMillisecond);

// The references: the bytes of the same file written with plain writes and an fsync, and read
// with plain reads.
void BM_RawWriteFsync_1M(benchmark::State& st) {
    const auto path = tempPath("korb_bench_raw");
    const std::vector<uint8_t> bytes = test::KbfBytes(sample());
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
    const auto path = tempPath("korb_bench_raw_load");
    sample().SaveToFile(path);
    const size_t size = std::filesystem::file_size(path);
    for (auto _ : st) {
        // Into new memory, asked for as a load asks for the memory it places what it reads in.
        const std::unique_ptr<uint8_t, std::function<void(uint8_t*)>> buffer(
            static_cast<uint8_t*>(AllocateLargeBlock(size)), [size](uint8_t* p) { FreeLargeBlock(p, size); });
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
    for (auto _ : st) benchmark::DoNotOptimize(test::KbfBytes(doc).size());
}
BENCHMARK(BM_SaveToBytes_1M)->Unit(benchmark::kMillisecond);

void BM_LoadFromBytes_1M(benchmark::State& st) {
    const auto bytes = test::KbfBytes(sample());
    for (auto _ : st) {
        TKorbDocument doc;
        doc.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(doc.DataSet.RecordCount());
    }
}
BENCHMARK(BM_LoadFromBytes_1M)->Unit(benchmark::kMillisecond);
}  // namespace
