// T-squared phase 1 on its three hot paths:
// - the automated removal on 100,000 rows of 10 correlated variables with 2% planted outliers of
//   four sizes, alpha 0.001 (each step removes all signals, one compaction pass per step);
// - the Q-Q matrix of 100,000 T-squared values (sorting and 100,000 beta quantiles);
// - "Build T² Chart" on 1,000,000 records of 10 Float fields: the data matrix from the data set,
//   the scores and limit, and the chart's two series filled with labels.
// bench/t2_phase1_reference.py (numpy) and bench/t2_phase1_reference.R (R) time the same removal
// and the same quantiles on the same rows: run this program with KORB_T2_DUMP=<file> first, which
// writes the 100,000 x 10 rows as little-endian doubles, row by row.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "charts/ChartPls.h"
#include "core/StatData.h"
#include "multivariate/uT2Phse1.h"
#include "multivariate/uT2Phse1_Model.h"
#include "platform/kchart/Chart.h"
#include "shell/uFormMan_Builders.h"

using namespace korb;

namespace {

constexpr int32_t kRows = 100'000;
constexpr int32_t kVars = 10;
constexpr int32_t kChartRecords = 1'000'000;

// Correlated rows (a common factor on every variable) with 2% outliers: four groups of 500 with
// shifts of 12, 8, 6 and 5 standard deviations along alternating directions.
const TZelMatrix& rows() {
    static const TZelMatrix m = [] {
        std::mt19937_64 rng(1031);
        std::normal_distribution<double> z(0, 1);
        TZelMatrix x(kRows, kVars);
        for (int32_t r = 0; r < kRows; ++r) {
            const double common = z(rng);
            for (int32_t c = 0; c < kVars; ++c) x.SetValue(r, c, 10.0 * (c + 1) + 0.7 * common + 0.7 * z(rng));
        }
        const double shifts[4] = {12, 8, 6, 5};
        for (int32_t k = 0; k < 2000; ++k) {
            const int32_t r = static_cast<int32_t>((static_cast<int64_t>(k) * 7919) % kRows);
            const double s = shifts[k / 500];
            for (int32_t c = 0; c < kVars; ++c) x.SetValue(r, c, x.GetValue(r, c) + ((c % 2) ? s : -s) * 0.7);
        }
        if (const char* dump = std::getenv("KORB_T2_DUMP")) {
            if (FILE* f = std::fopen(dump, "wb")) {
                for (int32_t r = 0; r < kRows; ++r) std::fwrite(x.RowData(r), sizeof(double), kVars, f);
                std::fclose(f);
            }
        }
        return x;
    }();
    return m;
}

TStringList names() {
    TStringList n;
    for (int32_t c = 0; c < kVars; ++c) n.push_back("X" + std::to_string(c));
    return n;
}

void BM_T2Phase1_AutoRemove_100k_x10(benchmark::State& state) {
    const TZelMatrix& x = rows();
    std::vector<int32_t> records(kRows);
    for (int32_t r = 0; r < kRows; ++r) records[r] = r + 1;
    int32_t steps = 0, removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TT2Phase1Model m;
        m.Alpha = 0.001;
        m.Prepare(x, records, names(), {}, {}, {});
        state.ResumeTiming();
        if (!m.Build().empty() || !m.AutoRemove().empty()) state.SkipWithError("the removal did not finish");
        steps = m.Step;
        removed = static_cast<int32_t>(m.RemovedRecords.size());
    }
    state.counters["steps"] = steps;
    state.counters["removed"] = removed;
}
BENCHMARK(BM_T2Phase1_AutoRemove_100k_x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_T2Phase1_QQMatrix_100k(benchmark::State& state) {
    TT2Phase1Model m;
    std::vector<int32_t> records(kRows);
    for (int32_t r = 0; r < kRows; ++r) records[r] = r + 1;
    m.Alpha = 0.001;
    m.Prepare(rows(), records, names(), {}, {}, {});
    m.Build();
    std::vector<double> t2(kRows);
    for (int32_t r = 0; r < kRows; ++r) t2[r] = m.Results->GetValue(r, t2Value);
    for (auto _ : state) {
        const TQQPlot plot = ComputeQQPlot(t2, records, kVars);
        if (!plot.Valid) state.SkipWithError("invalid beta");
        benchmark::DoNotOptimize(plot.Correlation);
    }
}
BENCHMARK(BM_T2Phase1_QQMatrix_100k)->Unit(benchmark::kMillisecond)->UseRealTime();

TStatDataSet& chartData() {
    static TStatDataSet ds;
    static bool filled = false;
    if (filled) return ds;
    TStatDSData& st = *ds.DataStore();
    for (int32_t c = 0; c < kVars; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
    st.ReserveRecords(kChartRecords);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> z(0, 1);
    for (int32_t r = 0; r < kChartRecords; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        const double common = z(rng);
        for (int32_t c = 0; c < kVars; ++c) st.GetColumn(c)->SetFloat(pos, 10.0 * c + common + z(rng));
    }
    st.Index().Rebuild();
    ds.SetShowRecordNumber(true);
    ds.Open();
    filled = true;
    return ds;
}

void BM_T2Phase1_BuildChart_1M_x10(benchmark::State& state) {
    TStatDataSet& ds = chartData();
    for (auto _ : state) {
        std::vector<std::string> variables = names();
        TZelMatrix x, recordNumbers;
        BuildDataMatrix(ds, kMissingSkip, variables, x, &recordNumbers, {ftInteger, ftFloat}, false);
        std::vector<int32_t> records(static_cast<size_t>(x.Rows()));
        for (int32_t r = 0; r < x.Rows(); ++r) records[r] = static_cast<int32_t>(recordNumbers.GetValue(r, 0));
        TT2Phase1Model m;
        m.Alpha = 0.001;
        m.Prepare(std::move(x), records, names(), {}, {}, {});
        if (!m.Build().empty()) state.SkipWithError("no chart");
        kchart::Chart chart;
        const TTSquareSeries* s = FillT2Chart(chart, m, false, false);
        if (s->count() != kChartRecords) state.SkipWithError("wrong point count");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_T2Phase1_BuildChart_1M_x10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
