// Repainting a decomposition chart: one bar per T-squared term with its label, and the red line
// of the terms' critical values, drawn into a widget-sized image as the chart widget does when its
// window comes back. 524,288 bars are the complete decomposition of 16 variables; 4,096 bars are
// the chart that fits the plot about once per pixel column, the figure the large one is held to.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <random>

#include "bench/kchart_common.h"
#include "platform/kchart/Renderer.h"

namespace {

using namespace korb::kchart;

// Terms sorted largest first, as the decomposition shows them, labelled T(variable.conditions).
void fillDecomposition(Chart& chart, int bars) {
    std::mt19937 rng(7);
    std::exponential_distribution<double> value(0.5);
    std::vector<double> values(static_cast<size_t>(bars));
    for (double& v : values) v = value(rng);
    std::sort(values.rbegin(), values.rend());
    auto* b = chart.add<BarSeries>();
    b->title = QStringLiteral("T\u00B2 Values");
    b->marks.visible = false;
    b->barWidthPercent = 80;
    auto* limit = chart.add<LineSeries>();
    limit->color = korb::clRed;
    limit->pointer.visible = false;
    for (int i = 0; i < bars; ++i) {
        b->add(values[size_t(i)], QStringLiteral("T(%1.%2,%3)").arg(i % 16 + 1).arg(i / 16 % 16 + 1).arg(i / 256 % 16 + 1));
        limit->add(9.5 + (i % 16) * 0.125);
    }
    chart.title.lines = {QStringLiteral("Complete T\u00B2 Decomposition of Obs 12")};
    chart.legend.visible = false;
    chart.bottomAxis().labelsAngle = 90;
    chart.bottomAxis().labelStyle = AxisLabelStyle::Text;
}

void BM_RepaintDecompositionBars(benchmark::State& st) {
    kchart_bench::ensureApp();
    Chart chart;
    fillDecomposition(chart, int(st.range(0)));
    QImage img(1200, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        render(p, chart, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    if (chart.chartRect().width() < 800) st.SkipWithError("plot too small");
}
BENCHMARK(BM_RepaintDecompositionBars)->Arg(4096)->Arg(524288)->Unit(benchmark::kMillisecond);

}  // namespace
