// Univariate control charts on a million records: the subgroup table and X-bar/R limits in
// subgroups of 5, the seven runs rules over a million points, and the individuals and MA/MR
// (m = 25) charts. R's colMeans and ranges of the same 5 x 200,000 matrix are timed by
// scripts/oracles/univariate_bench_r.R for comparison. The chart builds allocate tens of megabytes
// per run; on a machine where first touches of fresh pages are slow, a warm heap
// (MALLOC_MMAP_THRESHOLD_=1000000000 MALLOC_TRIM_THRESHOLD_=4000000000) shows the compute alone,
// as in the long-running program.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "univariate/uRunsRules.h"
#include "univariate/uUnivGrpCalc.h"

namespace {

using namespace korb;

std::vector<double> makeValues(size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> d(10, 2);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

TUnivSetup setup(int32_t m) {
    TUnivSetup s;
    s.Variable = "x";
    s.SubgroupSize = m;
    return s;
}

void BM_SubgroupTableAndLimits_1M_m5(benchmark::State& st) {
    const std::vector<double> v = makeValues(1'000'000, 42);
    for (auto _ : st) {
        const TSubgroupStats stats = ComputeSubgroupStatsFixed(v, 5, 0);
        benchmark::DoNotOptimize(BuildShewhartChart(stats, true, nullptr, setup(5)));
    }
}
BENCHMARK(BM_SubgroupTableAndLimits_1M_m5)->Unit(benchmark::kMillisecond);

void BM_SubgroupTableOnly_1M_m5(benchmark::State& st) {
    const std::vector<double> v = makeValues(1'000'000, 42);
    for (auto _ : st) benchmark::DoNotOptimize(ComputeSubgroupStatsFixed(v, 5, 0));
}
BENCHMARK(BM_SubgroupTableOnly_1M_m5)->Unit(benchmark::kMillisecond);

void BM_RunsRules_1M(benchmark::State& st) {
    const std::vector<double> v = makeValues(1'000'000, 7);
    std::vector<TRunsPoint> p;
    p.reserve(v.size());
    for (double x : v) p.push_back({x, 2.0});
    for (auto _ : st) benchmark::DoNotOptimize(ComputeRunsRules(p, 10.0));
}
BENCHMARK(BM_RunsRules_1M)->Unit(benchmark::kMillisecond);

void BM_Individuals_1M(benchmark::State& st) {
    const std::vector<double> v = makeValues(1'000'000, 3);
    for (auto _ : st) {
        TSubgroupStats table;
        benchmark::DoNotOptimize(BuildIndividualsChart(v, setup(2), table));
    }
}
BENCHMARK(BM_Individuals_1M)->Unit(benchmark::kMillisecond);

void BM_MovingAverage_1M_m25(benchmark::State& st) {
    const std::vector<double> v = makeValues(1'000'000, 5);
    for (auto _ : st) benchmark::DoNotOptimize(BuildMAMRChart(v, setup(25)));
}
BENCHMARK(BM_MovingAverage_1M_m25)->Unit(benchmark::kMillisecond);

}  // namespace
