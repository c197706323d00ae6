// The data window on the 1,000,000-record file of bench_kbf (ten Float fields, one String(20)):
// open to the first painted grid, Ctrl+End to the painted last record, a page of scrolling, and
// a sort from the column header popup, repainted. Offscreen; each step ends with the grid painted
// (grab), so the figures include the paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "shell/uDataGrid.h"
#include "shell/uDataIn.h"
#include "shell/uDataSetModel.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "tests/shell/datawin/TestFrame.h"

using namespace korb;

namespace {

constexpr int kRecords = 1'000'000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_datawin";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing Qt down among the other static objects at exit crashes.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

const std::string& sampleFile() {
    static const std::string path = [] {
        // One file per process, so runs side by side never open each other's file read-only.
        const auto p = (std::filesystem::temp_directory_path() /
                        ("korb_bench_datawin_" + std::to_string(::getpid()) + ".kbf")).string();
        TKorbDocument doc;
        doc.DataSet.Close();
        TStatDSData& st = *doc.DataSet.DataStore();
        for (int c = 0; c < 10; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
        st.AddField("Batch", "", ftString, 20, -1, "");
        st.ReserveRecords(kRecords);
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> u(0, 1);
        for (int r = 0; r < kRecords; ++r) {
            const int32_t pos = st.AppendBlankRecord(r);
            for (int c = 0; c < 10; ++c) st.GetColumn(c)->SetFloat(pos, u(rng));
            st.GetColumn(10)->SetText(pos, "batch-" + std::to_string(r % 977));
        }
        doc.DataSet.Open();
        doc.SaveToFile(p);
        // Made before the handler is registered, so it is still there when the handler runs.
        static const std::string removeAtExit = p;
        std::atexit([] { std::filesystem::remove(removeAtExit); });
        return p;
    }();
    return path;
}

struct OpenWindow {
    TestFrame frame;
    TfrmKorbForm* window = nullptr;
    TDataGrid* grid = nullptr;
    OpenWindow() {
        app();
        frame.area.resize(1200, 800);
        frame.area.show();
        window = TfrmKorbForm::OpenFile(frame, QString::fromStdString(sampleFile()));
        grid = static_cast<TfrmDataEntry*>(window->Screens()[scrDataEntry].Form)->Grid();
        grid->viewport()->grab();
    }
    ~OpenWindow() {
        window->SetModified(false);
        delete window->SubWindow();
    }
};

void BM_OpenToFirstPaintedGrid_1M(benchmark::State& state) {
    app();
    sampleFile();
    for (auto _ : state) {
        OpenWindow w;
        if (w.grid->model()->rowCount() != kRecords) state.SkipWithError("records lost");
    }
}
BENCHMARK(BM_OpenToFirstPaintedGrid_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void key(QWidget* w, int k, Qt::KeyboardModifiers m) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w, &press);
}

void BM_CtrlEndToPaintedLastRecord_1M(benchmark::State& state) {
    OpenWindow w;
    for (auto _ : state) {
        state.PauseTiming();
        key(w.grid, Qt::Key_Home, Qt::ControlModifier);
        w.grid->viewport()->grab();
        state.ResumeTiming();
        key(w.grid, Qt::Key_End, Qt::ControlModifier);
        w.grid->viewport()->grab();
    }
    if (w.window->sdsMain().RecNo() != kRecords) state.SkipWithError("not on the last record");
}
BENCHMARK(BM_CtrlEndToPaintedLastRecord_1M)->Unit(benchmark::kMillisecond);

void BM_PageOfScrolling_1M(benchmark::State& state) {
    OpenWindow w;
    QScrollBar* bar = w.grid->verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() + bar->pageStep() > bar->maximum()) bar->setValue(0);
        bar->setValue(bar->value() + bar->pageStep());
        w.grid->viewport()->grab();
    }
}
BENCHMARK(BM_PageOfScrolling_1M)->Unit(benchmark::kMillisecond);

void BM_SortFromHeaderPopup_1M(benchmark::State& state) {
    OpenWindow w;
    auto* entry = static_cast<TfrmDataEntry*>(w.window->Screens()[scrDataEntry].Form);
    const int column = w.grid->dataModel()->columnOfField("X3");
    int direction = 1;
    for (auto _ : state) {
        entry->SortColumn(w.grid, column, direction);
        w.grid->viewport()->grab();
        direction = 3 - direction;  // ascending, then descending
    }
}
BENCHMARK(BM_SortFromHeaderPopup_1M)->Unit(benchmark::kMillisecond);

}  // namespace
