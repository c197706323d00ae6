// The nearest-point tool's hot paths: a mouse move over four candidate series of 100,000 points
// each (on every move, with no re-render of the chart), and the toolbar's rectangle selection
// over 1,000,000 points.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <random>

#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"

namespace {

void ensureWidgets() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_selnear_tool";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

korb::kchart::PointSeries* addNoise(korb::kchart::Chart& c, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(50, 10);
    auto* s = c.add<korb::kchart::PointSeries>();
    for (int i = 0; i < n; ++i) s->addXY(i, noise(rng));
    return s;
}

void BM_MouseMove4x100k(benchmark::State& st) {
    ensureWidgets();
    korb::kchart::ChartWidget w;
    w.resize(1200, 800);
    auto* tool = static_cast<korb::TSelectNearestTool*>(w.chart().addTool(std::make_unique<korb::TSelectNearestTool>()));
    for (unsigned k = 0; k < 4; ++k) tool->SeriesList.push_back(addNoise(w.chart(), 100'000, 42 + k));
    w.grab();  // the picture the mouse moves over
    const qint64 picture = w.cachedImage().cacheKey();
    const QPoint centre = w.chart().chartRect().center();
    int k = 0;
    for (auto _ : st) {
        const QPoint p = centre + QPoint((k++ % 41) - 20, 0);
        w.handleMove({p, Qt::NoButton, Qt::NoButton, Qt::NoModifier});
        benchmark::DoNotOptimize(tool->NearestIndex);
    }
    if (w.cachedImage().cacheKey() != picture) st.SkipWithError("the chart was re-rendered");
}
BENCHMARK(BM_MouseMove4x100k)->Unit(benchmark::kMicrosecond);

void BM_SelectInRect1M(benchmark::State& st) {
    ensureWidgets();
    korb::kchart::ChartWidget w;
    w.resize(1200, 800);
    auto* tool = static_cast<korb::TSelectNearestTool*>(w.chart().addTool(std::make_unique<korb::TSelectNearestTool>()));
    tool->SeriesList.push_back(addNoise(w.chart(), 1'000'000, 42));
    w.grab();
    const QRect plot = w.chart().chartRect();
    const QRect half(plot.left(), plot.top(), plot.width() / 2, plot.height() / 2);
    for (auto _ : st) {
        tool->SelectInRect(half);
        benchmark::DoNotOptimize(tool->SelectedCount());
    }
    if (tool->SelectedCount() == 0) st.SkipWithError("nothing selected");
}
BENCHMARK(BM_SelectInRect1M)->Unit(benchmark::kMillisecond);

}  // namespace
