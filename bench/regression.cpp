// Multiple regression: the core of Calculate on 1,000,000 rows and 20 candidates, stepwise with
// the default probabilities (caches from the data, the search, the final fit with diagnostics),
// and the search alone once the caches exist. bench/regression_reference.R runs the same rules
// as an R add1/drop1 loop on the same data for a side-by-side figure.
#include <benchmark/benchmark.h>

#include <random>

#include "multivariate/uMultReg_Fit.h"

namespace {

constexpr int kCandidates = 20;

// y depends on the first six candidates; the rest are correlated noise.
korb::TZelMatrix makeData(int32_t rows, uint32_t seed) {
    std::mt19937_64 rng(seed);
    // Roughly normal and cheap: the sum of four uniforms, centred and scaled.
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    auto z = [&](std::mt19937_64&) { return (u(rng) + u(rng) + u(rng) + u(rng)) * 1.7320508; };
    korb::TZelMatrix m(rows, kCandidates + 1);
    std::vector<double> x(kCandidates);
    for (int32_t r = 0; r < rows; ++r) {
        const double common = z(rng);
        double y = 5.0;
        for (int c = 0; c < kCandidates; ++c) {
            x[c] = 10.0 + c + 0.5 * common + z(rng);
            if (c < 6) y += (c + 1) * 0.05 * x[c];
            m.SetValue(r, c + 1, x[c]);
        }
        m.SetValue(r, 0, y + 3.0 * z(rng));
    }
    return m;
}

std::vector<std::string> names() {
    std::vector<std::string> n{"Y"};
    for (int c = 0; c < kCandidates; ++c) n.push_back("X" + std::to_string(c));
    return n;
}

// Made once for both benchmarks: the data, not the fit, is what costs in a smoke run.
const korb::TZelMatrix& data1M() {
    static const korb::TZelMatrix m = makeData(1'000'000, 42);
    return m;
}

void BM_Regression_Stepwise_1M_x20(benchmark::State& state) {
    const korb::TZelMatrix& data = data1M();
    for (auto _ : state) {
        korb::TMultiRegressWork work;
        work.SetData(data, names());
        const auto steps = work.Search(korb::TSearchProcedure::Stepwise, 0);
        const auto fit = work.FitModel(work.Terms, true);
        benchmark::DoNotOptimize(steps.size());
        benchmark::DoNotOptimize(fit->MSE);
        state.counters["terms"] = static_cast<double>(work.Terms.size());
        state.counters["models"] = work.FitsCount;
    }
}
BENCHMARK(BM_Regression_Stepwise_1M_x20)->Unit(benchmark::kMillisecond);

void BM_Regression_SearchFromCaches(benchmark::State& state) {
    korb::TMultiRegressWork work;
    work.SetData(data1M(), names());
    work.FitModel({"X0"}, false);  // builds the caches
    for (auto _ : state) benchmark::DoNotOptimize(work.Search(korb::TSearchProcedure::Stepwise, 0).size());
}
BENCHMARK(BM_Regression_SearchFromCaches)->Unit(benchmark::kMillisecond);

}  // namespace
