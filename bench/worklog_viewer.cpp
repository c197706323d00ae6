// The worklog viewer: opening it on a full worklog (40 pages, each a report and a 10,000-point
// chart) up to its first page shown, and "Save All" of 40 pages of 5,000 lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/StandardSeries.h"
#include "shell/uViewLog.h"
#include "shell/uViewLog_Model.h"

using namespace korb;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_worklog_viewer";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);  // the viewer's placement stays out of the user's settings
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

TWorklog::Bytes chartOf(int points, int seed) {
    kchart::Chart chart;
    chart.title.lines = QStringList{"Page " + QString::number(seed)};
    auto* s = chart.add<kchart::LineSeries>();
    for (int i = 0; i < points; ++i) s->addXY(i, ((i * 7919 + seed * 31) % 1000) / 10.0);
    const QByteArray b = kchart::writeChartStream(chart);
    return TWorklog::Bytes(b.begin(), b.end());
}

}  // namespace

static void BM_WorklogViewer_40Pages10kPointCharts(benchmark::State& st) {
    ensureApp();
    std::vector<TWorklog> pages;
    for (int p = 0; p < kMaxWorklogPages; ++p) {
        std::vector<std::string> lines{"<html><body>", "<h1>Page " + std::to_string(p) + "</h1>"};
        for (int r = 0; r < 200; ++r) lines.push_back("<p>" + std::to_string(r * 0.37) + "</p>");
        lines.push_back("</body></html>");
        pages.emplace_back("Page " + std::to_string(p), std::move(lines), chartOf(10'000, p));
    }
    for (auto _ : st) {
        TfrmWorklogViewer viewer(pages);
        viewer.show();
        QCoreApplication::processEvents();
        if (!viewer.chart() || viewer.chart()->chart().seriesCount() != 1) st.SkipWithError("no chart shown");
    }
}
BENCHMARK(BM_WorklogViewer_40Pages10kPointCharts)->Unit(benchmark::kMillisecond);

static void BM_WorklogSaveAll_40Pages5kLines(benchmark::State& st) {
    std::vector<TWorklog> pages;
    std::vector<int> order;
    for (int p = 0; p < kMaxWorklogPages; ++p) {
        std::vector<std::string> lines(5000, "<tr><td>1.2345</td><td>6.789</td><td>Observation</td></tr>");
        pages.emplace_back("Page " + std::to_string(p), std::move(lines));
        order.push_back(p);
    }
    for (auto _ : st) benchmark::DoNotOptimize(WorklogSaveAllBytes(pages, order));
}
BENCHMARK(BM_WorklogSaveAll_40Pages5kLines)->Unit(benchmark::kMillisecond);
