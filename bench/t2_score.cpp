// Phase 2 scoring: T-squared of 1,000,000 records of 10 variables against one baseline, with
// one covariance inverse for all rows (THotellingTSquare::TSquareAll). Figure to reach: within
// 2.5x of BM_T2Score_1M_x10_OnePass, one pass over the same data in this program.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "multivariate/uMvSPC.h"

namespace {

constexpr int kVariables = 10;

korb::TZelMatrix correlatedRows(int32_t rows, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> z;
    korb::TZelMatrix m(rows, kVariables);
    for (int32_t r = 0; r < rows; ++r) {
        double common = z(rng);
        for (int32_t c = 0; c < kVariables; ++c)
            m.SetValue(r, c, 50.0 + 10.0 * c + 0.7 * common + z(rng));
    }
    return m;
}

korb::TStringList names() {
    korb::TStringList n;
    for (int c = 0; c < kVariables; ++c) n.push_back("X" + std::to_string(c));
    return n;
}

void BM_T2Score_1M_x10(benchmark::State& state) {
    const korb::TStringList vars = names();
    korb::TMvBaseline baseline;
    baseline.Compute(correlatedRows(1000, 42), vars);
    korb::THotellingTSquare engine;
    engine.SetBaseline(&baseline);
    const korb::TZelMatrix records = correlatedRows(1'000'000, 7);
    std::vector<double> t2(records.Rows());
    for (auto _ : state) {
        engine.TSquareAll(records, korb::TSkipSet{}, vars, t2);
        benchmark::DoNotOptimize(t2.data());
    }
    // Scores of in-control data average about p.
    double mean = 0;
    for (double v : t2) mean += v / t2.size();
    state.counters["mean_T2"] = mean;
    state.SetItemsProcessed(state.iterations() * records.Rows());
}
BENCHMARK(BM_T2Score_1M_x10)->Unit(benchmark::kMillisecond);

// The reference the score is measured against: one pass over the same 80 MB of observations,
// read from a plain array (each value's distance from a constant, summed).
void BM_T2Score_1M_x10_OnePass(benchmark::State& state) {
    const korb::TZelMatrix records = correlatedRows(1'000'000, 7);
    std::vector<double> cells(size_t(records.Rows()) * kVariables);
    for (int32_t r = 0; r < records.Rows(); ++r)
        for (int32_t c = 0; c < kVariables; ++c) cells[size_t(r) * kVariables + c] = records.GetValue(r, c);
    for (auto _ : state) {
        double sum = 0;
        for (double v : cells) sum += v - 50.0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records.Rows());
}
BENCHMARK(BM_T2Score_1M_x10_OnePass)->Unit(benchmark::kMillisecond);

}  // namespace
