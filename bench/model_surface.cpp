// Model surface: a 30 x 30 grid of a fitted equation with three calculated terms (a square, a
// logarithm and a product) over 10,000 records, ranges scanned once.
#include <benchmark/benchmark.h>

#include <random>

#include "multivariate/uMultReg_Surface.h"

namespace {

void BM_ModelSurface_30x30_ThreeCalculatedTerms(benchmark::State& state) {
    auto store = std::make_unique<korb::TStatDSData>();
    for (const char* name : {"a", "b", "c"}) store->AddField(name, "", korb::ftFloat, 8, -1, "");
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(1.0, 5.0);
    for (int32_t r = 0; r < 10'000; ++r) {
        const int32_t pos = store->AppendBlankRecord(r + 1);
        for (int c = 0; c < 3; ++c) store->GetColumn(c)->SetFloat(pos, u(rng));
    }
    store->AddField("#Sqra", "", korb::ftFloat, 8, -1, "Sqr(a)");
    store->AddField("#Lnb", "", korb::ftFloat, 8, -1, "Ln(b)");
    store->AddField("#a_by_c", "", korb::ftFloat, 8, -1, "a*c");
    store->Index().Rebuild();
    korb::TStatDataSet ds;
    ds.SetDataStore(std::move(store));
    ds.Open();
    korb::TModelSurface surface(ds);
    surface.Intercept = 1.5;
    for (const char* term : {"#Sqra", "#Lnb", "#a_by_c"}) {
        korb::TParameterInfo t;
        t.Name = term;
        t.Coefficient = 0.7;
        surface.Terms.push_back(t);
    }
    surface.ResolveParameters();
    surface.ScanParameterRanges();
    for (auto _ : state) benchmark::DoNotOptimize(surface.EvaluateGrid(0, 1, 30).Values.data());
}
BENCHMARK(BM_ModelSurface_30x30_ThreeCalculatedTerms)->Unit(benchmark::kMillisecond);

}  // namespace
