// Counting 1,000,000 values into the six sigma zones, as the Shewhart X-bar series does when
// its zone histogram is switched on. The same count in numpy (trunc, clip, bincount) is
// bench/chartpls_zones_numpy.py, on the same kind of data, for a side-by-side figure.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "charts/ChartPlsStats.h"

namespace {

void BM_ZoneCounts1M(benchmark::State& st) {
    std::mt19937 rng(42);
    std::normal_distribution<double> values(50, 7);
    std::vector<double> y(1'000'000);
    for (double& v : y) v = values(rng);
    std::array<int, 6> counts{};
    for (auto _ : st) {
        counts = korb::CountZones(y, 50, 7);
        benchmark::DoNotOptimize(counts);
    }
    int total = 0;
    for (int c : counts) total += c;
    if (total != 1'000'000) st.SkipWithError("values lost");
}
BENCHMARK(BM_ZoneCounts1M)->Unit(benchmark::kMillisecond);

}  // namespace
