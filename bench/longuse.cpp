// Long use of the main window: a small data file opened in a data window and the window closed,
// round after round, as a user works through a day. What each round leaves behind is reported
// as counters, read by hand: the heap in use and the resident size per window between round 50
// and the last, so that start-up's own growth (fonts, caches, the first window's screens) is
// left out. A few MB over hundreds of windows is noise; kilobytes per window, every window, is a
// leak.
//   build/bench/bench_longuse                      300 rounds
//   build/bench/bench_longuse --benchmark_filter=/600
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/uKorbDoc.h"
#include "shell/uMainFrm.h"
#include "shell/uOLE_App.h"

using namespace korb;

namespace {

constexpr int kSettleRounds = 50;

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_longuse";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings the program writes as it goes (recent files, window places) stay apart from
    // the user's.
    const auto config = std::filesystem::temp_directory_path() / ("korb_bench_longuse_config_" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    // Never destroyed: tearing Qt down among the other static objects at exit crashes.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A data file of a few fields and records, as most files a user opens all day.
std::string sampleFile() {
    static const std::string path = [] {
        const auto p = (std::filesystem::temp_directory_path() /
                        ("korb_bench_longuse_" + std::to_string(::getpid()) + ".kbf")).string();
        TKorbDocument doc;
        doc.DataSet.Close();
        TStatDSData& st = *doc.DataSet.DataStore();
        for (int c = 0; c < 5; ++c) st.AddField("X" + std::to_string(c), "", ftFloat, 8, -1, "");
        st.AddField("Batch", "", ftString, 12, -1, "");
        for (int r = 0; r < 200; ++r) {
            const int32_t pos = st.AppendBlankRecord(r);
            for (int c = 0; c < 5; ++c) st.GetColumn(c)->SetFloat(pos, r * 0.5 + c);
            st.GetColumn(5)->SetText(pos, "b" + std::to_string(r % 7));
        }
        doc.DataSet.Open();
        doc.SaveToFile(p);
        return p;
    }();
    return path;
}

long residentKB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long heapInUseKB() { return long(::mallinfo2().uordblks / 1024); }

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void openAndClose(TfrmMain& main, const QString& path) {
    main.OpenFile(path, 4);
    settle();
    if (QMdiSubWindow* w = main.MdiArea()->activeSubWindow()) w->close();
    settle();
}

void BM_OpenCloseDataWindows(benchmark::State& st) {
    ensureApp();
    InstallNonInteractivePrompter();  // nothing waits for an answer
    const QString path = QString::fromStdString(sampleFile());
    const int rounds = int(st.range(0));
    for (auto _ : st) {
        TfrmMain main;  // the program's own settings, in a folder of this run's
        main.show();
        settle();
        for (int i = 0; i < kSettleRounds; ++i) openAndClose(main, path);
        ::malloc_trim(0);
        const long heap0 = heapInUseKB(), rss0 = residentKB();
        for (int i = kSettleRounds; i < rounds; ++i) openAndClose(main, path);
        ::malloc_trim(0);
        const long heap1 = heapInUseKB(), rss1 = residentKB();
        const double windows = rounds - kSettleRounds;
        st.counters["heap_KB_per_window"] = double(heap1 - heap0) / windows;
        st.counters["rss_KB_per_window"] = double(rss1 - rss0) / windows;
        st.counters["rss_MB_after_50"] = double(rss0) / 1024;
        st.counters["rss_MB_at_end"] = double(rss1) / 1024;
        st.counters["windows_left"] = double(main.MdiArea()->subWindowList().size());
    }
}
BENCHMARK(BM_OpenCloseDataWindows)->Arg(300)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
