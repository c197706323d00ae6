// The charts-and-graphs screen's hot paths at fixed sizes: a 20-bin histogram and the box
// statistics of 1,000,000 values (side by side with R's boxplot.stats in
// bench/univariate_graphs_boxplot.R), a chart by observation of 1,000,000 points built and first
// rendered offscreen, and the matrix views' thumbnails through the screen's own routine: the XY
// chart matrix of 10 variables x 100,000 rows and the observation matrix of 50 x 100,000.
#include <benchmark/benchmark.h>

#include <QImage>

#include <random>

#include "bench/kchart_common.h"
#include "charts/ChartPls.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "univariate/uGGraphs.h"
#include "univariate/uGGraphsCalc.h"

namespace {

using namespace korb;

TZelMatrix normalMatrix(int32_t rows, int32_t cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> d(50, 5);
    TZelMatrix m(rows, cols);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) m.SetValue(r, c, d(gen) + c);
    return m;
}

TZelMatrix recordNumbers(int32_t rows) {
    TZelMatrix r(rows, 1);
    for (int32_t i = 0; i < rows; ++i) r.SetValue(i, 0, i + 1);
    return r;
}

void BM_Histogram20Bins_1M(benchmark::State& st) {
    const TZelMatrix m = normalMatrix(1'000'000, 1, 42);
    for (auto _ : st) {
        const THistogramData h = BuildHistogramData(m, {"V"}, nullptr, nullptr, 20, FormatSettings::english());
        benchmark::DoNotOptimize(h.Series.front().Counts.data());
    }
}
BENCHMARK(BM_Histogram20Bins_1M)->Unit(benchmark::kMillisecond);

void BM_BoxStats_1M(benchmark::State& st) {
    const TZelMatrix m = normalMatrix(1'000'000, 1, 42);
    std::vector<double> column(size_t(m.Rows()));
    for (int32_t r = 0; r < m.Rows(); ++r) column[size_t(r)] = m.GetValue(r, 0);
    for (auto _ : st) {
        std::vector<double> work = column;  // the box reorders its values
        benchmark::DoNotOptimize(ComputeBoxStats(work));
    }
}
BENCHMARK(BM_BoxStats_1M)->Unit(benchmark::kMillisecond);

void BM_ObservationChart_1M(benchmark::State& st) {
    kchart_bench::ensureApp();
    const TZelMatrix m = normalMatrix(1'000'000, 1, 7);
    const TZelMatrix records = recordNumbers(m.Rows());
    for (auto _ : st) {
        kchart::Chart chart;
        const auto series = BuildObservationSeries(m, 1, {"V"}, records, nullptr, false);
        auto* line = chart.add<kchart::LineSeries>();
        const TObsSeriesData& s = series.front();
        for (size_t j = 0; j < s.X.size(); ++j) line->addXY(s.X[j], s.Y[j], QString::number(s.Records[j]));
        const QImage img = kchart::renderToImage(chart, QSize(1000, 700));
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ObservationChart_1M)->Unit(benchmark::kMillisecond)->Iterations(2);

// The screen's own thumbnail routine for every cell: 100 images of the default 100 pixels.
void BM_XYChartMatrix_10x100k(benchmark::State& st) {
    kchart_bench::ensureApp();
    RegisterChartPlsClasses();
    const int32_t p = 10;
    const TZelMatrix m = normalMatrix(100'000, p, 11);
    const TZelMatrix records = recordNumbers(m.Rows());
    for (auto _ : st) {
        const TZelMatrix stats = TZelMatrix::ColumnStatistics(m);
        std::vector<QImage> images;
        for (int32_t s = 0; s < p; ++s)
            for (int32_t j = 0; j < p; ++j)
                images.push_back(XYThumbnail(m, stats, s, j, "V", records, nullptr, 100, [] {}));
        benchmark::DoNotOptimize(images.data());
    }
}
BENCHMARK(BM_XYChartMatrix_10x100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ObservationMatrix_50x100k(benchmark::State& st) {
    kchart_bench::ensureApp();
    const TZelMatrix m = normalMatrix(100'000, 50, 13);
    const TZelMatrix records = recordNumbers(m.Rows());
    for (auto _ : st) {
        std::vector<QImage> images;
        for (int32_t v = 0; v < m.Cols(); ++v) images.push_back(ObservationThumbnail(m, v, "V", records, nullptr, 100));
        benchmark::DoNotOptimize(images.data());
    }
}
BENCHMARK(BM_ObservationMatrix_50x100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
