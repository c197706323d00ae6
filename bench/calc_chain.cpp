// Calculated fields built on calculated fields: C1 = X + X, C2 = C1 + C1, ..., Ck = Ck-1 + Ck-1
// over 100,000 records of one Float column X (seed 42). The argument is the chain's length k.
//   BM_ChainCell     one cell of Ck read as the grid reads it (GetCellValue)
//   BM_ChainColumn   every record of Ck (GetCellValues, a block of records at a time)
//   BM_ChainFilter   the index rebuilt with the filter Ck > k
// Each field is evaluated once a record, so the work grows with k, not with 2^k. Side by side
// with numpy computing the same column (k additions of a vector to itself):
//   taskset -c 3 /usr/bin/python3 bench/calc_chain_numpy.py build/bench/bench_calc_chain
#include <benchmark/benchmark.h>

#include <random>

#include "core/StatData.h"

namespace {

using namespace korb;

constexpr int32_t kRecords = 100'000;
constexpr int kLongest = 40;

std::unique_ptr<TStatDSData> makeStore(int length) {
    auto s = std::make_unique<TStatDSData>();
    s->AddField("X", "", ftFloat, 8, -1, "");
    for (int i = 1; i <= length; ++i) {
        const std::string below = i == 1 ? "X" : "C" + std::to_string(i - 1);
        s->AddField("C" + std::to_string(i), "", ftFloat, 8, -1, below + " + " + below);
    }
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 4.0);
    for (int32_t r = 0; r < kRecords; ++r) s->GetColumn(0)->SetFloat(s->AppendBlankRecord(r + 1), u(rng));
    s->PrepareCalcFields();
    return s;
}

TStatDSData& sharedStore(int length) {
    static std::unique_ptr<TStatDSData> stores[kLongest + 1];
    if (!stores[length]) stores[length] = makeStore(length);
    return *stores[length];
}

void BM_ChainCell(benchmark::State& state) {
    const int k = int(state.range(0));
    TStatDSData& s = sharedStore(k);
    int32_t p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.GetCellValue(p, k));
        p = (p + 7919) % kRecords;
    }
}
BENCHMARK(BM_ChainCell)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_ChainColumn(benchmark::State& state) {
    const int k = int(state.range(0));
    TStatDSData& s = sharedStore(k);
    std::vector<int32_t> positions(kRecords);
    for (int32_t r = 0; r < kRecords; ++r) positions[size_t(r)] = r;
    std::vector<Value> out(kRecords);
    for (auto _ : state) {
        s.GetCellValues(k, positions, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ChainColumn)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_ChainFilter(benchmark::State& state) {
    const int k = int(state.range(0));
    TStatDSData& s = sharedStore(k);
    // X is below 4, so Ck is below 2^k * 4 and above k for most records.
    s.Index().SetFilter("C" + std::to_string(k) + " > " + std::to_string(k));
    for (auto _ : state) {
        s.Index().Rebuild();
        benchmark::DoNotOptimize(s.Index().Count());
    }
    s.Index().SetFilter("");
}
BENCHMARK(BM_ChainFilter)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
