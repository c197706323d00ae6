// The chart properties dialog and the toolbar's rubber band on a chart of 50 series x 100,000
// points: opening the dialog (both snapshots and the controls), Cancel's restore, and one step of
// a rectangle drag (the band is an overlay: the chart is not drawn again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QToolButton>

#include <random>

#include "charts/ZelChartBar.h"
#include "charts/uGrpProp.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"

namespace {

QApplication& app() {
    static QApplication* a = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_chart_properties";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

// 50 line series of 100,000 labelled points, in a chart widget 800 x 600 that has been drawn.
korb::kchart::ChartWidget& bigChart() {
    static korb::kchart::ChartWidget* w = [] {
        app();
        auto* cw = new korb::kchart::ChartWidget;
        cw->resize(800, 600);
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(50, 5);
        for (int s = 0; s < 50; ++s) {
            auto* series = cw->chart().add<korb::kchart::LineSeries>();
            series->title = QStringLiteral("Series %1").arg(s + 1);
            for (int i = 0; i < 100'000; ++i) series->addXY(i, noise(rng), s == 0 ? QString::number(i) : QString());
        }
        cw->show();
        cw->grab();  // laid out and cached
        return cw;
    }();
    return *w;
}

void BM_ChartPropertiesOpen_50x100k(benchmark::State& st) {
    korb::kchart::Chart& chart = bigChart().chart();
    for (auto _ : st) {
        korb::TfrmChartProperties dlg(nullptr, 0, &chart);
        dlg.show();  // FormShow: the controls filled from the working snapshot
        st.PauseTiming();
        dlg.reject();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_ChartPropertiesOpen_50x100k)->Unit(benchmark::kMillisecond);

void BM_ChartPropertiesCancel_50x100k(benchmark::State& st) {
    korb::kchart::Chart& chart = bigChart().chart();
    for (auto _ : st) {
        st.PauseTiming();
        korb::TfrmChartProperties dlg(nullptr, 0, &chart);
        dlg.show();
        st.ResumeTiming();
        dlg.reject();  // the initial snapshot applied again
    }
}
BENCHMARK(BM_ChartPropertiesCancel_50x100k)->Unit(benchmark::kMillisecond);

void BM_ChartBarRubberBandStep_50x100k(benchmark::State& st) {
    korb::kchart::ChartWidget& w = bigChart();
    korb::TChartBar bar;
    bar.setPanel(&w);
    bar.button(QStringLiteral("SelZoom"))->click();
    w.handlePress({QPoint(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier});
    QImage screen(w.size(), QImage::Format_ARGB32_Premultiplied);
    int x = 200;
    for (auto _ : st) {
        x = x == 200 ? 201 : 200;
        w.handleMove({QPoint(x, 300), Qt::NoButton, Qt::LeftButton, Qt::NoModifier});
        w.render(&screen);  // paints the cached chart and the band over it
    }
    w.handleRelease({QPoint(100, 100), Qt::LeftButton, Qt::NoButton, Qt::NoModifier});
}
BENCHMARK(BM_ChartBarRubberBandStep_50x100k)->Unit(benchmark::kMicrosecond);

}  // namespace
