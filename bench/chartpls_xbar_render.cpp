// Drawing a 100,000-point Shewhart X-bar chart with sigma zones, the zone histogram, spec lines
// and a run bracket at 1200 x 800 offscreen: what the univariate screen shows for a long record.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/kchart_common.h"
#include "charts/ChartPls.h"
#include "platform/kchart/Renderer.h"

namespace {

void BM_ShewhartXBar100kRender(benchmark::State& st) {
    kchart_bench::ensureApp();
    korb::kchart::Chart chart;
    chart.legend.visible = false;
    auto* s = chart.add<korb::TShewhartXBarSeries>();
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(74, 0.01);
    for (int i = 0; i < 100'000; ++i) s->add(noise(rng));
    s->MeanValue = 74;
    s->StdDevValue = 0.01;
    s->UCL = 74.03;
    s->LCL = 73.97;
    s->USL = 74.035;
    s->LSL = 73.965;
    s->ShowZones = s->ShowSpecs = true;
    s->StartingPoint = 50'000;
    s->EndingPoint = 50'008;
    s->setShowZoneHistogram(true);
    for (auto _ : st) benchmark::DoNotOptimize(korb::kchart::renderToImage(chart, QSize(1200, 800)));
}
BENCHMARK(BM_ShewhartXBar100kRender)->Unit(benchmark::kMillisecond);

}  // namespace
