// The report of a complete decomposition: building its lines (524,288 terms for 16 variables),
// loading it into the report viewer up to its first screen painted (2,000, 20,000 and 524,288
// rows; the viewer shows a long table in slices), and switching to a window whose page holds
// it. For comparison, the same reports laid out whole by a plain QTextBrowser, as the viewer
// did before (2,000 and 20,000 rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTextBrowser>

#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "multivariate/uMvSPC.h"
#include "multivariate/uT2Phse2_Model.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/QtText.h"

using namespace korb;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_t2_decompose_report";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The sorted terms of the complete decomposition of one signal over p = 16 variables.
const TMvTermList& terms16() {
    static TMvTermList terms = [] {
        constexpr int p = 16;
        std::mt19937_64 rng(42);
        std::normal_distribution<double> z;
        TZelMatrix data(500, p);
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const double common = z(rng);
            for (int32_t c = 0; c < p; ++c) data.SetValue(r, c, 0.6 * common + z(rng));
        }
        TStringList names;
        for (int c = 0; c < p; ++c) names.push_back("X" + std::to_string(c + 1));
        TMvBaseline baseline;
        baseline.Compute(data, names);
        THotellingTSquare engine;
        engine.SetBaseline(&baseline);
        TZelMatrix signal(1, p);
        for (int32_t c = 0; c < p; ++c) signal.SetValue(0, c, c % 2 ? 2.5 : -1.0);
        engine.Decompose(signal, names, 0, false, false);
        engine.SortResults();
        return std::move(engine.Results);
    }();
    return terms;
}

// The report of the first `rows` terms, as the screen builds it.
std::vector<std::string> reportOf(size_t rows) {
    std::vector<uint32_t> shown(rows);
    std::iota(shown.begin(), shown.end(), 0u);
    return DecompositionReport(1, terms16(), shown, false, FormatSettings::english());
}

const QStringList& reportText(size_t rows) {
    static std::map<size_t, QStringList> cache;
    auto it = cache.find(rows);
    if (it == cache.end()) {
        QStringList l;
        for (const std::string& s : reportOf(rows)) l << fromCp1252(s);
        it = cache.emplace(rows, std::move(l)).first;
    }
    return it->second;
}

void BM_DecompositionReportBuild_524288(benchmark::State& state) {
    terms16();
    for (auto _ : state) {
        std::vector<std::string> lines = reportOf(terms16().Size());
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["rows"] = double(terms16().Size());
}
BENCHMARK(BM_DecompositionReportBuild_524288)->Unit(benchmark::kMillisecond);

// setLines, then the first screen painted.
void BM_ViewerLoadFirstPaint(benchmark::State& state) {
    ensureApp();
    const QStringList& lines = reportText(size_t(state.range(0)));
    for (auto _ : state) {
        HtmlViewer v;
        v.resize(900, 700);
        v.setLines(lines);
        v.show();
        QImage first = v.viewport()->grab().toImage();
        benchmark::DoNotOptimize(first.bits());
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_ViewerLoadFirstPaint)->Arg(2000)->Arg(20000)->Arg(524288)->Unit(benchmark::kMillisecond);

// The same report laid out whole, as one QTextBrowser document.
void BM_WholeDocumentLoadFirstPaint(benchmark::State& state) {
    ensureApp();
    const QString html = HtmlViewer::displayHtml(reportText(size_t(state.range(0))).join("\r\n"));
    for (auto _ : state) {
        QTextBrowser v;
        v.resize(900, 700);
        v.setHtml(html);
        v.show();
        QImage first = v.viewport()->grab().toImage();
        benchmark::DoNotOptimize(first.bits());
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_WholeDocumentLoadFirstPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Two windows of an MDI area, one holding the 524,288-row report: switching to it and back,
// each up to its first paint.
void BM_ActivateWindowWithReport_524288(benchmark::State& state) {
    ensureApp();
    QMdiArea area;
    area.resize(1100, 800);
    auto* viewer = new HtmlViewer;
    viewer->setLines(reportText(terms16().Size()));
    QMdiSubWindow* withReport = area.addSubWindow(viewer);
    QMdiSubWindow* other = area.addSubWindow(new QTextBrowser);
    area.show();
    withReport->showMaximized();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        area.setActiveSubWindow(other);
        QCoreApplication::processEvents();
        area.setActiveSubWindow(withReport);
        QCoreApplication::processEvents();
        QImage shown = viewer->viewport()->grab().toImage();
        benchmark::DoNotOptimize(shown.bits());
    }
}
BENCHMARK(BM_ActivateWindowWithReport_524288)->Unit(benchmark::kMillisecond);

}  // namespace
