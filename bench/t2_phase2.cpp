// Phase 2 through the data set: 1,000,000 records of ten Float fields with 1 % blank cells,
// scored against a baseline of the ten variables (ScoreRecords: one inverse per pattern of
// present variables and block, one limit per variable count), and one conditional term over
// every record (ComponentForAllRecords). Figures to reach: under 1 s and under 0.5 s.
// BM_T2Phase2_PerRecordEngine_100k times the engine's own per-record calls on a tenth of the
// records for comparison (about 10 times that for the full million).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "core/StatData.h"
#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uT2Phse2_Model.h"

using namespace korb;

namespace {

constexpr int kVariables = 10;

TStatDataSet& sample(int records) {
    static std::map<int, std::unique_ptr<TStatDataSet>> sets;
    auto& slot = sets[records];
    if (slot) return *slot;
    slot = std::make_unique<TStatDataSet>();
    TStatDSData& st = *slot->DataStore();
    for (int c = 0; c < kVariables; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
    st.ReserveRecords(records);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> z;
    std::uniform_real_distribution<double> u(0, 1);
    for (int r = 0; r < records; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        const double common = z(rng);
        for (int c = 0; c < kVariables; ++c) {
            const double v = 50.0 + 10.0 * c + 0.7 * common + z(rng);
            if (u(rng) >= 0.01) st.GetColumn(c)->SetFloat(pos, v);
        }
    }
    st.Index().Rebuild();
    slot->SetShowRecordNumber(true);
    slot->Open();
    return *slot;
}

TMvBaseline& baseline() {
    static TMvBaseline b;
    if (b.GetVariableCount() > 0) return b;
    std::mt19937_64 rng(7);
    std::normal_distribution<double> z;
    TZelMatrix rows(1000, kVariables);
    for (int32_t r = 0; r < 1000; ++r) {
        const double common = z(rng);
        for (int32_t c = 0; c < kVariables; ++c) rows.SetValue(r, c, 50.0 + 10.0 * c + 0.7 * common + z(rng));
    }
    TStringList names;
    for (int c = 0; c < kVariables; ++c) names.push_back("X" + std::to_string(c));
    b.Compute(rows, names);
    return b;
}

void BM_T2Phase2_ScoreRecords_1M_x10(benchmark::State& state) {
    TMvDataSetSource source(sample(1'000'000));
    THotellingTSquare engine;
    engine.SetBaseline(&baseline());
    size_t points = 0;
    for (auto _ : state) {
        TT2ScoreOptions o;
        o.ExpectedRecords = 1'000'000;  // as the screen passes the data set's record count
        const TT2Scores s = ScoreRecords(engine, source, "", o);
        points = s.Points.size();
        benchmark::DoNotOptimize(s.Points.data());
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_T2Phase2_ScoreRecords_1M_x10)->Unit(benchmark::kMillisecond);

void BM_T2Phase2_OneComponent_1M(benchmark::State& state) {
    TMvDataSetSource source(sample(1'000'000));
    THotellingTSquare engine;
    engine.SetBaseline(&baseline());
    size_t points = 0;
    for (auto _ : state) {
        TT2ScoreOptions o;
        o.ExpectedRecords = 1'000'000;
        const TT2Scores s = ComponentForAllRecords(engine, source, "X3", "", true, {"X1", "X7", "X0"}, o);
        points = s.Points.size();
        benchmark::DoNotOptimize(s.Points.data());
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_T2Phase2_OneComponent_1M)->Unit(benchmark::kMillisecond);

void BM_T2Phase2_PerRecordEngine_100k(benchmark::State& state) {
    TMvDataSetSource source(sample(100'000));
    THotellingTSquare engine;
    engine.SetBaseline(&baseline());
    for (auto _ : state) {
        double sum = 0;
        for (source.First(); !source.Eof(); source.Next()) {
            int32_t c = 0;
            const double t2 = engine.TSquareRecord(source, c, "");
            if (c > 0) sum += t2 + engine.PhaseIIUCL(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_T2Phase2_PerRecordEngine_100k)->Unit(benchmark::kMillisecond);

}  // namespace
