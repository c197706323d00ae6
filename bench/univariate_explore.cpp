// The exploration kernels at the sizes users meet: exploratory statistics (two passes, pairwise
// counts, means, covariances and correlations) of 1,000,000 records x 10 and x 50 variables with
// 1 % blanks, the Mann-Kendall test of 100,000 values (S by the merge-sort count), and the
// correlogram of 1,000,000 rows, a key and 2 variables over 50 lags. R's pairwise cov() plus cor()
// and an abs(cor()) loop over shifted vectors of the same sizes are timed side by side by
// bench/univariate_explore_reference.R.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/uMatrix.h"
#include "univariate/uCorrelogram_Calc.h"
#include "univariate/uExpStat_Calc.h"
#include "univariate/uMKTest_Calc.h"

namespace {

using namespace korb;

// A cheap generator for the 50 million cells: an LCG's top bits, and a near-normal value as the
// centred sum of four uniforms (the data only need to look like measurements).
struct FastRandom {
    uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) * 0x1.0p-53;
    }
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2) * 1.7320508; }
};

// Correlated columns (each a mix of a common factor and its own noise), 1 % blanks.
TZelMatrix makeData(int32_t rows, int32_t cols, uint64_t seed) {
    FastRandom rng{seed};
    TZelMatrix m(rows, cols);
    for (int32_t r = 0; r < rows; ++r) {
        const double common = rng.normal();
        double* row = m.RowData(r);
        for (int32_t c = 0; c < cols; ++c)
            row[c] = rng.uniform() < 0.01 ? kExBlank : 10 + c + common * 0.5 + rng.normal();
    }
    return m;
}

void expStats(benchmark::State& st, int32_t cols) {
    const TZelMatrix data = makeData(1'000'000, cols, 42);
    std::vector<std::string> names;
    for (int32_t c = 0; c < cols; ++c) names.push_back("V" + std::to_string(c));
    const std::vector<int32_t> types(size_t(cols), 6);
    for (auto _ : st) {
        const TExpStats s = ComputeExpStats(data, names, types, "", {}, false);
        benchmark::DoNotOptimize(s.Groups.front().Correlation.data());
    }
}

void BM_ExpStats_1Mx10(benchmark::State& st) { expStats(st, 10); }
BENCHMARK(BM_ExpStats_1Mx10)->Unit(benchmark::kMillisecond);

void BM_ExpStats_1Mx50(benchmark::State& st) { expStats(st, 50); }
BENCHMARK(BM_ExpStats_1Mx50)->Unit(benchmark::kMillisecond);

// A rising series with heavy ties (values rounded to 50 levels) and noise.
void BM_MannKendall_100k(benchmark::State& st) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> d(0, 10);
    std::vector<double> v(100'000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = double(int64_t((double(i) * 1e-4 + d(rng)) / 2));
    for (auto _ : st) benchmark::DoNotOptimize(MannKendallTest(v));
}
BENCHMARK(BM_MannKendall_100k)->Unit(benchmark::kMillisecond);

void BM_Correlogram_1M_2Vars_50Lags(benchmark::State& st) {
    const TZelMatrix m = makeData(1'000'000, 3, 11);
    std::vector<std::vector<double>> cols(3, std::vector<double>(1'000'000));
    for (int32_t r = 0; r < m.Rows(); ++r)
        for (int32_t c = 0; c < 3; ++c) cols[size_t(c)][size_t(r)] = m.GetValue(r, c);
    const std::vector<TCorrelogramVariable> vars{{&cols[1], false}, {&cols[2], false}};
    for (auto _ : st) {
        const TCorrelogramResult res = ComputeCorrelogram(cols[0], vars, 25, 24);
        benchmark::DoNotOptimize(res.Points.data());
    }
}
BENCHMARK(BM_Correlogram_1M_2Vars_50Lags)->Unit(benchmark::kMillisecond);

}  // namespace
