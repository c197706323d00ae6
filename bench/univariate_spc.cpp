// Univariate control charts on a million records: the subgroup table and X-bar/R limits in
// subgroups of 5, the seven runs rules over a million points and Next Run among 100,000 runs,
// Create Chart end to end, and the individuals and MA/MR
// (m = 25) charts. R's colMeans and ranges of the same 5 x 200,000 matrix are timed by
// scripts/oracles/univariate_bench_r.R for comparison. The chart builds allocate tens of megabytes
// per run; they run under the program's own heap setting (KeepFreedMemoryForReuse, as at start-up),
// so a rebuild reuses the pages of the one before it as it does in the program.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <random>
#include <vector>

#include "charts/ChartPls.h"
#include "core/StatData.h"
#include "platform/kchart/Renderer.h"
#include "shell/uFormMan_Builders.h"
#include "univariate/uRunsRules.h"
#include "univariate/uUnivGrpModel.h"
#include "univariate/uUnivGrpCalc.h"
#include "univariate/uUnivGrp_Chart.h"
#include "platform/rtl/LargeBuffer.h"

namespace {

using namespace korb;

// The program's heap setting, made before any benchmark allocates.
const bool heapSet = (KeepFreedMemoryForReuse(), true);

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

// Next Run through a rule with 100,000 runs: each step is constant time.
void BM_NextRun_100kRuns(benchmark::State& st) {
    TRunsResult r;
    for (int32_t i = 0; i < 100'000; ++i) r.Runs[3].push_back({i, i + 2});
    TRunsNavigator nav;
    nav.SetResult(std::move(r));
    nav.Select(3);
    for (auto _ : st) {
        if (!nav.NextEnabled()) nav.Select(3);
        nav.Next();
        benchmark::DoNotOptimize(nav.StartingPoint());
    }
}
BENCHMARK(BM_NextRun_100kRuns);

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

// Create Chart end to end on a data set of 1,000,000 records: the variable's data matrix, the
// subgroup table and X-bar/R series, the chart's series and a first render at 1000 x 700.
TStatDataSet& millionRecords() {
    static TStatDataSet ds;
    static bool made = false;
    if (!made) {
        TStatDSData* s = ds.DataStore();
        s->AddField("Width", "", ftFloat, 8, -1, "");
        const std::vector<double> v = makeValues(1'000'000, 11);
        for (int32_t r = 0; r < int32_t(v.size()); ++r) s->GetColumn(0)->SetFloat(s->AppendBlankRecord(r + 1), v[size_t(r)]);
        s->Index().Rebuild();
        ds.Open();
        made = true;
    }
    return ds;
}

void BM_CreateChartEndToEnd_1M_m5(benchmark::State& st) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);  // fonts for the render
    RegisterChartPlsClasses();
    TStatDataSet& ds = millionRecords();
    for (auto _ : st) {
        std::vector<std::string> vars{"Width"};
        TZelMatrix data, recNos;
        BuildDataMatrix(ds, kMissingSkip, vars, data, &recNos, TFieldTypeSet{ftFloat}, true);
        std::vector<double> values(size_t(data.Rows()));
        for (int32_t r = 0; r < data.Rows(); ++r) values[size_t(r)] = data.GetValue(r, 0);
        const TSubgroupStats stats = ComputeSubgroupStatsFixed(values, 5, 0);
        const TUnivChart description = BuildShewhartChart(stats, true, nullptr, setup(5));
        kchart::Chart chart;
        FillUnivChart(chart, description);
        benchmark::DoNotOptimize(kchart::renderToImage(chart, QSize(1000, 700)));
    }
}
BENCHMARK(BM_CreateChartEndToEnd_1M_m5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
