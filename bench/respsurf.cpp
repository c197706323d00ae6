// Response surface: 1,000,000 records binned into 30 x 30 cells (Mean of Z) and the drawn grid
// with smoothing 3 (8,100 points). bench/respsurf_reference.py times scipy's
// binned_statistic_2d on the same sizes for a side-by-side figure.
#include <benchmark/benchmark.h>

#include <random>

#include "multivariate/uRespSurf_Grid.h"

namespace {

void BM_ResponseSurface_1M_30x30_Mean_Smooth3(benchmark::State& state) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::normal_distribution<double> z;
    korb::TZelMatrix data(1'000'000, 3);
    for (int32_t r = 0; r < data.Rows(); ++r) {
        const double x = u(rng), y = u(rng);
        data.SetValue(r, 0, x);
        data.SetValue(r, 1, y);
        data.SetValue(r, 2, x * y + z(rng));
    }
    const korb::FormatSettings fs;
    for (auto _ : state) {
        korb::TVariableRanges xs(30, 0.0, 10.0, fs), ys(30, 0.0, 10.0, fs);
        const auto cells = korb::BinResponse(data, 2, xs, ys);
        const auto points = korb::BuildSurfacePoints(cells, korb::TResponseFunction::Mean, 3, false);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_ResponseSurface_1M_30x30_Mean_Smooth3)->Unit(benchmark::kMillisecond);

}  // namespace
