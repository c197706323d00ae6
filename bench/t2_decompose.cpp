// The complete decomposition of one signal: p * 2^(p-1) terms, each inverting the covariance of
// its conditioning variables, into the engine's compact term list. p = 10 alone; p = 12, 14 and
// 16 as the phase 2 screen runs it, with a progress call every 64 terms and the terms sorted,
// with the time and the peak memory per term (peak resident size, reset before each run).
// bench/t2_decompose_numpy.py times a plain numpy loop over the same terms side by side.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "multivariate/uMvSPC.h"

namespace {

struct Fixture {
    korb::TStringList names;
    korb::TMvBaseline baseline;
    korb::TZelMatrix signal;

    explicit Fixture(int p) : signal(1, p) {
        std::mt19937_64 rng(42);
        std::normal_distribution<double> z;
        korb::TZelMatrix data(500, p);
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const double common = z(rng);
            for (int32_t c = 0; c < p; ++c) data.SetValue(r, c, 0.6 * common + z(rng));
        }
        for (int c = 0; c < p; ++c) names.push_back("X" + std::to_string(c));
        baseline.Compute(data, names);
        for (int32_t c = 0; c < p; ++c) signal.SetValue(0, c, c % 2 ? 2.5 : -1.0);
    }
};

// Resident and peak resident size in bytes (Linux); writing 5 to clear_refs resets the peak.
long statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1)) * 1024;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes allocated on the heap, large blocks mapped on their own included.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_T2DecomposeComplete_p10(benchmark::State& state) {
    constexpr int p = 10;
    Fixture f(p);
    korb::THotellingTSquare engine;
    engine.SetBaseline(&f.baseline);
    for (auto _ : state) {
        engine.Decompose(f.signal, f.names, 0, /*partial=*/false, /*significantOnly=*/false);
        benchmark::DoNotOptimize(&engine.Results[0]);
    }
    if (engine.GetResultCount() != p << (p - 1)) state.SkipWithError("wrong term count");
    state.counters["terms"] = engine.GetResultCount();
}
BENCHMARK(BM_T2DecomposeComplete_p10)->Unit(benchmark::kMillisecond);

void BM_T2DecomposeCompleteCompact(benchmark::State& state) {
    const int p = int(state.range(0));
    Fixture f(p);
    korb::THotellingTSquare engine;
    engine.SetBaseline(&f.baseline);
    int64_t calls = 0;
    engine.OnTermsDone = [&calls](int64_t, int64_t) { ++calls; };
    long peak = 0, before = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.Results.Release();  // the last run's terms are not counted in this one's peak
        before = statusBytes("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        engine.Decompose(f.signal, f.names, 0, false, false);
        engine.SortResults();
        const korb::TMvTermList& terms = engine.Results;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        peak = std::max(peak, statusBytes("VmHWM:") - before);
        if (terms.Size() != size_t(p) << (p - 1)) state.SkipWithError("wrong term count");
        state.ResumeTiming();
    }
    // The heap the sorted terms hold, measured once outside the timed runs.
    engine.Results.Release();
    const size_t heapBefore = heapInUse();
    engine.Decompose(f.signal, f.names, 0, false, false);
    engine.SortResults();
    const size_t kept = heapInUse() - heapBefore;
    const double n = double(int64_t(p) << (p - 1));
    state.counters["terms"] = n;
    state.counters["us_per_term"] = seconds * 1e6 / (n * double(state.iterations()));
    state.counters["peak_bytes_per_term"] = double(peak) / n;
    state.counters["kept_bytes_per_term"] = double(kept) / n;
}
BENCHMARK(BM_T2DecomposeCompleteCompact)->Arg(12)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
