// The data-matrix builders and distinct values on 1,000,000 records: ten Float fields with 1%
// blanks, and a String field of 1,000 distinct texts. bench/formman_builders_pandas.py times
// pandas on the same data for comparison (dropna, fillna(mean), str.lower().unique()).
#include <benchmark/benchmark.h>

#include <random>

#include "core/StatData.h"
#include "shell/uFormMan_Builders.h"

using namespace korb;

namespace {

constexpr int kRecords = 1'000'000;

TStatDataSet& sample() {
    static TStatDataSet ds;
    static bool filled = false;
    if (filled) return ds;
    TStatDSData& st = *ds.DataStore();
    for (int c = 0; c < 10; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
    st.AddField("Batch", "", ftString, 20, -1, "");
    st.ReserveRecords(kRecords);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    for (int r = 0; r < kRecords; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        for (int c = 0; c < 10; ++c)
            if (u(rng) >= 0.01) st.GetColumn(c)->SetFloat(pos, u(rng));
        st.GetColumn(10)->SetText(pos, "Batch-" + std::to_string(r % 1000));
    }
    st.Index().Rebuild();
    ds.SetShowRecordNumber(true);
    ds.Open();
    filled = true;
    return ds;
}

void build(benchmark::State& state, int32_t missingData, int64_t expectedRows) {
    TStatDataSet& ds = sample();
    for (auto _ : state) {
        std::vector<std::string> vars;
        TZelMatrix data, recNos;
        BuildDataMatrix(ds, missingData, vars, data, &recNos, {ftFloat}, false);
        if (expectedRows >= 0 && data.Rows() != expectedRows) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(data);
    }
}

// About 90.4% of the records have no blank among ten fields (0.99^10).
void BM_BuildDataMatrix_Skip_1Mx10(benchmark::State& state) { build(state, kMissingSkip, -1); }
BENCHMARK(BM_BuildDataMatrix_Skip_1Mx10)->Unit(benchmark::kMillisecond);

void BM_BuildDataMatrix_Mean_1Mx10(benchmark::State& state) {
    build(state, kMissingMean, kRecords);
}
BENCHMARK(BM_BuildDataMatrix_Mean_1Mx10)->Unit(benchmark::kMillisecond);

void BM_GetDistinctValues_1M_1000Texts(benchmark::State& state) {
    TStatDataSet& ds = sample();
    for (auto _ : state) {
        std::vector<std::string> values;
        GetDistinctValues(ds, "Batch", values);
        if (values.size() != 1000) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_GetDistinctValues_1M_1000Texts)->Unit(benchmark::kMillisecond);

}  // namespace
