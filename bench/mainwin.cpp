// The main window and the report windows: start-up to a shown main window, a long report in
// the HTML viewer, the print preview of a 100-page report, the preview of a 10,000 x 10 grid, and
// a million progress reports.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>

#include <string>
#include <vector>

#include "platform/rtl/SettingsStore.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/StringGrid.h"
#include "shell/uGridPreview.h"
#include "shell/uHtmlFormat.h"
#include "shell/uHtmlPreview.h"
#include "shell/uMainFrm.h"

using namespace korb;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_mainwin";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

std::vector<std::string> report(int rows) {
    std::vector<std::string> lines{HtmlHeader(), HtmlH1("Descriptive Statistics"), HtmlTableStart(true, true),
                                   "<tr>" + HtmlTH("Variable", haLeft) + HtmlTH("N", haCenter) +
                                       HtmlTH("Mean", haCenter) + HtmlTH("Std Dev", haCenter) + "</tr>"};
    lines.reserve(size_t(rows) + 8);
    for (int i = 0; i < rows; ++i)
        lines.push_back("<tr>" + HtmlTD("X" + std::to_string(i), haLeft) + HtmlTD(std::to_string(100 + i), haRight) +
                        HtmlTD(std::to_string(i * 0.37), haRight) + HtmlTD(std::to_string(i * 0.011), haRight) + "</tr>");
    lines.push_back("</table>");
    lines.push_back(HtmlFooter());
    return lines;
}

void BM_MainWindowStartup(benchmark::State& st) {
    ensureApp();
    for (auto _ : st) {
        MemorySettingsStore store;
        TfrmMain m(&store);
        m.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(m.isVisible());
    }
}
BENCHMARK(BM_MainWindowStartup)->Unit(benchmark::kMillisecond);

void BM_HtmlViewerReport(benchmark::State& st) {
    ensureApp();
    const auto lines = report(int(st.range(0)));
    HtmlViewer v;
    v.resize(800, 600);
    for (auto _ : st) {
        v.setLines(lines);
        benchmark::DoNotOptimize(v.document()->blockCount());
    }
}
BENCHMARK(BM_HtmlViewerReport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_HtmlPreview100Pages(benchmark::State& st) {
    ensureApp();
    appPrinter().setOutputFormat(QPrinter::PdfFormat);
    appPrinter().setPageSize(QPageSize(QPageSize::A4));
    HtmlViewer v;
    v.setLines(report(5200));  // about 100 A4 pages
    QImage page(600, 850, QImage::Format_RGB32);
    int pages = 0;
    for (auto _ : st) {
        TfrmHtmlPreview preview(v);
        pages = preview.PageCount();
        preview.GotoPage(pages / 2);
        preview.pnlPage->render(&page);
    }
    st.counters["pages"] = pages;
}
BENCHMARK(BM_HtmlPreview100Pages)->Unit(benchmark::kMillisecond);

void BM_GridPreview10000x10(benchmark::State& st) {
    ensureApp();
    StringGrid grid;
    grid.setDimensions(10, 10001);
    grid.setFixed(1, 1);
    for (int r = 0; r <= 10000; ++r)
        for (int c = 0; c < 10; ++c) grid.setCell(c, r, QString::number(r * 10 + c));
    QImage page(600, 850, QImage::Format_RGB32);
    int pages = 0;
    for (auto _ : st) {
        TfrmGridPreview preview(grid);
        pages = preview.PageCount();
        preview.GotoPage(pages);
        preview.pnlPage->render(&page);
    }
    st.counters["pages"] = pages;
}
BENCHMARK(BM_GridPreview10000x10)->Unit(benchmark::kMillisecond);

void BM_SetProgress1M(benchmark::State& st) {
    ensureApp();
    MemorySettingsStore store;
    TfrmMain m(&store);
    m.show();
    int repaints = 0;  // values the bar was given: each one repaints it
    QObject::connect(m.ProgressBar(), &QProgressBar::valueChanged, [&repaints] { ++repaints; });
    for (auto _ : st) {
        for (int i = 0; i < 1'000'000; ++i) m.SetProgress((i % 1000) / 1000.0);
        m.SetProgress(0);
    }
    st.counters["repaints"] = repaints;
}
BENCHMARK(BM_SetProgress1M)->Unit(benchmark::kMillisecond);

}  // namespace
