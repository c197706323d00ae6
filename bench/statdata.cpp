// The data store's hot paths at 1,000,000 records x 10 Float columns (seed 42):
//   memory of the columns against the raw 80 MB, sorting by one column, rebuilding the index
//   with a two-column filter and with a heavy one (alone and with its progress reported, as
//   behind the processing dialog), and reading one column through the data set's fields.
// BM_RebuildWithFilter evaluates the filter a block of records at a time; figure to reach:
// under 10 ms and within 3x of numpy on the same filter, measured side by side (with the heavy
// filter of BM_HeavyFilterRebuild) with
//   taskset -c 3 /usr/bin/python3 bench/statdata_numpy.py build/bench/bench_statdata
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "core/StatData.h"
#include "platform/rtl/LargeBlockAllocator.h"

namespace {

using namespace korb;

constexpr int32_t kRecords = 1'000'000;
constexpr int kColumns = 10;

// Records appended one at a time, as entry through the data set or an import does.
std::unique_ptr<TStatDSData> makeStore() {
    auto s = std::make_unique<TStatDSData>();
    for (int c = 0; c < kColumns; ++c) s->AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 4.0);
    for (int32_t r = 0; r < kRecords; ++r) {
        const int32_t p = s->AppendBlankRecord(r + 1);
        for (int c = 0; c < kColumns; ++c) s->GetColumn(c)->SetFloat(p, u(rng));
    }
    s->Index().Rebuild();
    return s;
}

TStatDSData& sharedStore() {
    static std::unique_ptr<TStatDSData> store = makeStore();
    return *store;
}

// The heap in use and the large blocks the store maps itself.
size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd + LargeBlocksInUse().Live; }

// Column bytes are measured as what deleting nine of the ten columns gives back.
void BM_StoreMemory(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto s = makeStore();
        const size_t built = heapInUse();
        for (int c = 1; c < kColumns; ++c) s->DeleteField(1);
        const size_t oneColumn = heapInUse();
        const double columnBytes = double(built - oneColumn) / (kColumns - 1) * kColumns;
        const double raw = double(kRecords) * kColumns * sizeof(double);
        state.counters["columns_over_raw"] = columnBytes / raw;
        state.counters["total_MB"] = double(built - before) / 1e6;
        state.counters["per_record_lists_MB"] = double(built - before - columnBytes) / 1e6;
    }
}
BENCHMARK(BM_StoreMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SortOneFloatColumn(benchmark::State& state) {
    TStatDSData& s = sharedStore();
    s.Index().SetFilter("");
    bool ascending = true;
    for (auto _ : state) {
        s.SetSort("X3", ascending);
        ascending = !ascending;
    }
    state.counters["first"] = s.IndexToPosition(0);
    s.SetSort("", true);
}
BENCHMARK(BM_SortOneFloatColumn)->Unit(benchmark::kMillisecond);

void BM_RebuildWithFilter(benchmark::State& state) {
    TStatDSData& s = sharedStore();
    s.SetSort("", true);
    // AND binds tighter than the comparisons, so each comparison is parenthesised.
    s.Index().SetFilter("(X0 > 0.5) AND (X1 < 2)");
    for (auto _ : state) s.Index().Rebuild();
    state.counters["shown"] = s.Index().Count();  // about 7/8 x 1/2 of the records
    s.Index().SetFilter("");
}
BENCHMARK(BM_RebuildWithFilter)->Unit(benchmark::kMillisecond);

// A heavy filter, ten transcendental calls a record:
//   (SIN(X0*1) + SIN(X1*2) + ... + SIN(X9*10)) > 0
// numpy's boolean mask of the same expression runs beside it in statdata_numpy.py.
std::string heavyFilter() {
    std::string text = "(";
    for (int c = 0; c < kColumns; ++c)
        text += (c > 0 ? " + SIN(X" : "SIN(X") + std::to_string(c) + "*" + std::to_string(c + 1) + ")";
    return text + ") > 0";
}

// Longest time between two progress reports of a rebuild: a Cancel waits at most this long
// (besides the processing dialog's own 40 ms between looks at its events).
class ProgressGaps {
public:
    explicit ProgressGaps(TStatDataIndex& index) : index_(index) {
        index_.Progress = [this](double) {
            const auto now = std::chrono::steady_clock::now();
            longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        };
    }
    ~ProgressGaps() { index_.Progress = nullptr; }
    void start() { last_ = std::chrono::steady_clock::now(); }
    // The gap up to the rebuild's end counts too.
    void stop() { index_.Progress(1.0); }
    double longestMs() const { return longest_; }

private:
    TStatDataIndex& index_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

// Argument 0: a rebuild as the data store runs it alone; 1: with its progress reported between
// blocks of records, as the data window runs it behind the processing dialog.
void BM_HeavyFilterRebuild(benchmark::State& state) {
    TStatDSData& s = sharedStore();
    s.SetSort("", true);
    s.Index().SetFilter(heavyFilter());
    std::optional<ProgressGaps> gaps;
    if (state.range(0) == 1) gaps.emplace(s.Index());
    for (auto _ : state) {
        if (gaps) gaps->start();
        s.Index().Rebuild();
        if (gaps) gaps->stop();
    }
    state.counters["shown"] = s.Index().Count();
    if (gaps) state.counters["longest_gap_ms"] = gaps->longestMs();
    gaps.reset();
    s.Index().SetFilter("");
}
BENCHMARK(BM_HeavyFilterRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Sorting by a Float column and by a calculated one (X3 * 2 - X5) with the progress reported.
void BM_SortReported(benchmark::State& state) {
    TStatDSData& s = sharedStore();
    s.Index().SetFilter("");
    const bool calculated = state.range(0) == 1;
    if (calculated) s.AddField("C", "", ftFloat, 8, -1, "X3 * 2 - X5");
    std::optional<ProgressGaps> gaps;
    gaps.emplace(s.Index());
    bool ascending = true;
    for (auto _ : state) {
        gaps->start();
        s.SetSort(calculated ? "C" : "X3", ascending);
        gaps->stop();
        ascending = !ascending;
    }
    state.counters["longest_gap_ms"] = gaps->longestMs();
    gaps.reset();
    s.SetSort("", true);
    if (calculated) s.DeleteField(s.FindColumnIndex("C"));
}
BENCHMARK(BM_SortReported)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadColumnThroughFields(benchmark::State& state) {
    TStatDataSet ds;
    std::unique_ptr<TStatDSData> own = ds.SetDataStore(nullptr);
    // Borrow the shared store for the data set's lifetime, then hand it back.
    ds.SetDataStore(std::unique_ptr<TStatDSData>(&sharedStore()));
    ds.Open();
    TField& x = ds.FieldByName("X5");
    double sum = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        for (ds.First(); !ds.Eof(); ds.Next()) sum += x.AsFloat();
        cells += ds.RecordCount();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(cells);
    ds.Close();
    ds.SetDataStore(std::move(own)).release();
}
BENCHMARK(BM_ReadColumnThroughFields)->Unit(benchmark::kMillisecond);

// Entry into a data set sorted by a key that the new records share: each one lands at the end
// of a growing run of equal keys and is then edited once, as a merge appending unmatched
// records does. 50,000 records onto 100,000.
void BM_AppendAndEditSortedEqualKeys(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TStatDataSet ds;
        TStatDSData& s = *ds.DataStore();
        s.AddField("K", "", ftFloat, 8, -1, "");
        s.AddField("V", "", ftFloat, 8, -1, "");
        for (int32_t r = 0; r < 100'000; ++r) {
            const int32_t p = s.AppendBlankRecord(r + 1);
            s.GetColumn(0)->SetFloat(p, double(r % 1000));
            s.GetColumn(1)->SetFloat(p, double(r));
        }
        ds.Open();
        ds.SetIndexFieldNames("K");
        TField& k = ds.FieldByName("K");
        TField& v = ds.FieldByName("V");
        state.ResumeTiming();
        for (int32_t r = 0; r < 50'000; ++r) {
            ds.Last();
            ds.Append();
            k.SetAsFloat(5000.0);
            ds.Post();
            ds.Edit();
            v.SetAsFloat(double(r));
            ds.Post();
        }
        state.counters["records"] = ds.RecordCount();
    }
}
BENCHMARK(BM_AppendAndEditSortedEqualKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

// Removing every shown record one at a time from the last one back, on 1,000,000 records x 10
// columns: in entry order each removal renumbers nothing.
void BM_DeleteAllFromTheEnd(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TStatDataSet ds;
        ds.SetDataStore(makeStore());
        ds.Open();
        ds.DisableControls();
        state.ResumeTiming();
        ds.Last();
        while (!ds.IsEmpty()) ds.Delete();
        state.counters["left"] = ds.DataStore()->GetRecordCount();
    }
}
BENCHMARK(BM_DeleteAllFromTheEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Deleting (and, with argument 1, hiding) a selection of 100,000 records (every tenth) from
// 1,000,000 x 10 columns sorted by one of them, as the data window does with the rows selected.
void BM_DeleteSelectedRecords(benchmark::State& state) {
    const bool hide = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        TStatDataSet ds;
        ds.SetDataStore(makeStore());
        ds.Open();
        ds.SetIndexFieldNames("X3");
        std::vector<TBookmark> marks;
        for (int32_t id = 1; id <= kRecords; id += 10) marks.emplace_back(id);
        state.ResumeTiming();
        state.counters[hide ? "hidden" : "deleted"] = hide ? ds.HideRecords(marks) : ds.DeleteRecords(marks);
    }
}
BENCHMARK(BM_DeleteSelectedRecords)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
