// The test screens' kernels on large data: the normality test of a million values (Lilliefors D
// and the plot positions; W is not computed above 2000 values) and Shapiro-Wilk of 2000 values;
// the t-test, one-way ANOVA and Kruskal-Wallis reports of a million values in 10 groups, and the
// Wilcoxon report of a million pairs, each through the screen's run (RunGroupTest) from data
// already read. R's times for the same work (lillie.test's D, aov, kruskal.test, wilcox.test) are
// printed by scripts/oracles/test_screens_bench_r.R for comparison.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "univariate/uNormTst_Calc.h"
#include "univariate/uTTest_Calc.h"

namespace {

using namespace korb;

std::vector<double> normalValues(size_t n, uint64_t seed, double mean = 50, double sd = 5) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> d(mean, sd);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

void BM_Normality_1M(benchmark::State& state) {
    const std::vector<double> v = normalValues(1000000, 1);
    std::vector<TNormalPlotPoint> points;
    for (auto _ : state) {
        const TNormalityResult r = NormalityTest(v, &points);
        benchmark::DoNotOptimize(r.D);
    }
}
BENCHMARK(BM_Normality_1M)->Unit(benchmark::kMillisecond);

void BM_ShapiroWilk_2000(benchmark::State& state) {
    const std::vector<double> v = normalValues(2000, 2);
    for (auto _ : state) {
        const TNormalityResult r = NormalityTest(v);
        benchmark::DoNotOptimize(r.W);
    }
}
BENCHMARK(BM_ShapiroWilk_2000)->Unit(benchmark::kMicrosecond);

// A million values in 10 groups of shifted means, read already: the source hands them out.
struct TenGroups {
    std::vector<std::string> labels;
    std::vector<std::vector<double>> groups;
    TenGroups() {
        for (int g = 0; g < 10; ++g) {
            labels.push_back("G" + std::to_string(g));
            groups.push_back(normalValues(100000, 10 + g, 50 + 0.01 * g));
        }
    }
    TGroupTestSource source() const {
        TGroupTestSource s;
        s.Groups = [this](const std::string&, const std::vector<std::string>&) { return groups; };
        return s;
    }
};

void runGroups(benchmark::State& state, TGroupTestKind kind) {
    static const TenGroups data;
    const TGroupTestSelection sel{{"x"}, data.labels, "g"};
    const TGroupTestSource src = data.source();
    const FormatSettings fs = FormatSettings::english();
    for (auto _ : state) {
        const TGroupTestRun run = RunGroupTest(kind, sel, src, fs);
        benchmark::DoNotOptimize(run.Lines.data());
    }
}
void BM_TTest_1M_10Groups(benchmark::State& state) { runGroups(state, TGroupTestKind::TTest); }
void BM_Anova_1M_10Groups(benchmark::State& state) { runGroups(state, TGroupTestKind::Anova); }
void BM_KruskalWallis_1M_10Groups(benchmark::State& state) { runGroups(state, TGroupTestKind::KruskalWallis); }
BENCHMARK(BM_TTest_1M_10Groups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anova_1M_10Groups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KruskalWallis_1M_10Groups)->Unit(benchmark::kMillisecond);

void BM_Wilcoxon_1M_Pairs(benchmark::State& state) {
    const std::vector<std::vector<double>> rows = {normalValues(1000000, 3), normalValues(1000000, 4, 50.02)};
    TGroupTestSource src;
    src.Rows = [&rows](const std::vector<std::string>&) { return rows; };
    const TGroupTestSelection sel{{"x", "y"}, {}, ""};
    const FormatSettings fs = FormatSettings::english();
    for (auto _ : state) {
        const TGroupTestRun run = RunGroupTest(TGroupTestKind::Wilcoxon, sel, src, fs);
        benchmark::DoNotOptimize(run.Lines.data());
    }
}
BENCHMARK(BM_Wilcoxon_1M_Pairs)->Unit(benchmark::kMillisecond);

}  // namespace
