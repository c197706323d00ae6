// Appending and merging data sets (io/uAppendRecords.h), on one core:
// - 1,000,000 records of 10 columns (two Integer, eight Float) appended to 1,000,000;
// - 100,000 records merged into 100,000 on a DateTime key, half of them without a partner
//   (times between the target's), the first match found by halving; the merged key is mapped
//   onto the existing one, so appended records carry their time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "core/StatData.h"
#include "io/uAppendRecords.h"
#include "platform/rtl/DateTime.h"
#include "tests/io/SameNameMapping.h"

namespace {

void fillNumbers(korb::TStatDataSet& ds, int records, unsigned seed) {
    using namespace korb;
    for (int c = 0; c < 10; ++c)
        ds.AddField((c < 2 ? "i" : "f") + std::to_string(c), "", c < 2 ? ftInteger : ftFloat, 8, -1, "");
    ds.DataStore()->ReserveRecords(records);
    ds.Open();
    std::mt19937 rng(seed);
    const int first = ds.Field(0).IsPseudo() ? 1 : 0;  // after the record number
    for (int r = 0; r < records; ++r) {
        ds.Append();
        for (int c = 0; c < 10; ++c) {
            if (c < 2) ds.Field(first + c).SetAsInteger(int32_t(rng() % 100000));
            else ds.Field(first + c).SetAsFloat(double(rng() % 2000000) / 1000.0 - 1000.0);
        }
        ds.Post();
    }
}

void BM_AppendMillion(benchmark::State& state) {
    korb::TStatDataSet source;
    fillNumbers(source, 1000000, 2);
    for (auto _ : state) {
        state.PauseTiming();
        korb::TStatDataSet target;
        target.SetShowRecordNumber(true);
        fillNumbers(target, 1000000, 1);
        korb::TAppendSettings s = {};
        s.MappedTo = korb::test::SameNameMapping(target, source);
        state.ResumeTiming();
        korb::AppendRecords(target, source, s);
        benchmark::DoNotOptimize(target.RecordCount());
    }
}
BENCHMARK(BM_AppendMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times every 10 s from `offsetSeconds` on, in shuffled order. The target starts at 0, the
// source 5 s after the target's middle: its first half matches the next target time, its second
// half lies past the last one and is appended.
void fillTimes(korb::TStatDataSet& ds, const char* key, int records, double offsetSeconds, unsigned seed) {
    using namespace korb;
    ds.AddField(key, "", ftDateTime, 8, -1, "");
    ds.AddField(std::string("v") + key, "", ftFloat, 8, -1, "");
    ds.Open();
    std::vector<int> order(size_t(records), 0);
    for (int i = 0; i < records; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    const TDateTime base = EncodeDate(2024, 1, 1);
    const int first = ds.Field(0).IsPseudo() ? 1 : 0;
    for (int i : order) {
        ds.Append();
        ds.Field(first).SetAsDateTime(base + (offsetSeconds + double(i) * 10) / 86400.0);
        ds.Field(first + 1).SetAsFloat(i);
        ds.Post();
    }
}

void BM_MergeDateTime(benchmark::State& state) {
    korb::TStatDataSet source;
    fillTimes(source, "S", 100000, 500005, 4);
    for (auto _ : state) {
        state.PauseTiming();
        korb::TStatDataSet target;
        target.SetShowRecordNumber(true);
        fillTimes(target, "T", 100000, 0, 3);
        korb::TAppendSettings s;
        s.Merge = true;
        s.KeyOrig = "T";
        s.KeyNew = "S";
        s.MappedTo = {"T", ""};  // the key mapped, its value new; target values kept (the default)
        state.ResumeTiming();
        korb::AppendRecords(target, source, s);
        benchmark::DoNotOptimize(target.RecordCount());
    }
}
BENCHMARK(BM_MergeDateTime)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
