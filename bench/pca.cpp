// Principal components on 1,000,000 rows of 50 variables: the correlation matrix and its eigen
// decomposition, and the scores of all 50 components (the export; rows are shared among up to 8
// threads). bench/pca_reference.py runs numpy's cov + eigh and the score product, and
// bench/pca_reference.R R's cov() + eigen(), on the same sizes for a side-by-side figure.
#include <benchmark/benchmark.h>

#include <random>

#include "multivariate/uPrComp_Model.h"
#include "platform/rtl/Prefault.h"

namespace {

constexpr int32_t kRows = 1'000'000;
constexpr int32_t kVars = 50;

const korb::TZelMatrix& data() {
    static const korb::TZelMatrix m = [] {
        std::mt19937_64 rng(42);
        // Roughly normal and cheap: the sum of four uniforms, centred and scaled.
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        auto z = [&](std::mt19937_64&) { return (u(rng) + u(rng) + u(rng) + u(rng)) * 1.7320508; };
        korb::TZelMatrix x(kRows, kVars);
        for (int32_t r = 0; r < kRows; ++r) {
            const double common = z(rng);
            for (int32_t c = 0; c < kVars; ++c) x.SetValue(r, c, 10.0 * c + (c % 5) * common + z(rng));
        }
        return x;
    }();
    return m;
}

korb::TStringList names() {
    korb::TStringList n;
    for (int c = 0; c < kVars; ++c) n.push_back("V" + std::to_string(c));
    return n;
}

void BM_PCA_MatrixAndEigen_1M_x50(benchmark::State& state) {
    const auto& x = data();
    for (auto _ : state) {
        const korb::TZelMatrix eigen = korb::ComponentMatrixFromData(x, names(), korb::esCorrelation).Eigen();
        benchmark::DoNotOptimize(eigen.GetValue(0, 0));
    }
}
BENCHMARK(BM_PCA_MatrixAndEigen_1M_x50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PCA_Scores_1M_x50(benchmark::State& state) {
    const auto& x = data();
    const korb::TZelMatrix eigen = korb::ComponentMatrixFromData(x, names(), korb::esCorrelation).Eigen();
    for (auto _ : state) {
        const korb::TZelMatrix scores = korb::ComponentScores(x, eigen, korb::esCorrelation);
        benchmark::DoNotOptimize(scores.GetValue(0, 0));
    }
}
// The first call of a process also maps 400 MB of fresh memory for its result: bench/fresh_process.py
// times that call in a new process against the later ones (give --benchmark_min_warmup_time to
// leave it out of an ordinary run's figure).
BENCHMARK(BM_PCA_Scores_1M_x50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scores' result memory alone: 400 MB mapped as the scores map it, nothing computed, after
// the same data are made as for the scores (the seconds that takes are what lets the system take
// memory freed before back). A block this large goes back to the system when freed, so every
// iteration maps fresh memory; the first in a process (bench/fresh_process.py) also waits for the
// system to supply memory again, which is the floor under the scores' first run.
void BM_PCA_ResultMemoryAlone_1M_x50(benchmark::State& state) {
    benchmark::DoNotOptimize(data().GetValue(0, 0));
    for (auto _ : state) {
        korb::TZelMatrix scores(kRows, kVars);
        korb::PrefaultForWriting(scores.RowData(0), static_cast<size_t>(kRows) * kVars * sizeof(double));
        benchmark::DoNotOptimize(scores.RowData(0));
    }
}
BENCHMARK(BM_PCA_ResultMemoryAlone_1M_x50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
