// A CSV of 1,000,000 rows x 10 columns (two integer, eight float columns, about 72 MB) from a
// file to a filled data set: LoadTextFile (read, cut, titles, type detection), Validate and
// ImportGridToDataSet, on one core. Also the overview redraw and a Replace All over the grid, and
// the preview dialog loading the file and showing it (offscreen, drawn once).
//
// The file is written at each run to a temporary file of its own, removed at exit, or to the
// path KORB_IMPORT_CSV names, where it is kept: bench/import_text_reference.py and .R time
// pandas, Python's csv module, read.csv and data.table's fread on those bytes. The benchmarks run under the program's heap setting
// (KeepFreedMemoryForReuse, as at start-up). Counter peak_over_file: the heap in use at the end of
// each step (file read and cut, validation, fill), the largest over the file's size (figure:
// under 5). Each step sets up its large buffers first, so the step's end holds its peak.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/StatData.h"
#include "io/uImport.h"
#include "io/uImportGrid.h"
#include "platform/rtl/LargeBuffer.h"

namespace {

// Bytes of heap in use now (blocks handed out, from the heap and mapped apart, and the large
// blocks the program maps itself).
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + korb::LargeBlocksInUse().Live;
}

constexpr int kRows = 1000000;

const bool heapSet = (korb::KeepFreedMemoryForReuse(), true);

const std::string& csv() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> ints(0, 99999);
        std::uniform_real_distribution<double> reals(-1000.0, 1000.0);
        std::string s = "i1,i2,f1,f2,f3,f4,f5,f6,f7,f8\n";
        // Room for the whole text at once: growing it would leave freed blocks in the heap that
        // the first import then reuses, which a program that has just started does not have.
        s.reserve(size_t(kRows) * 80);
        char buf[32];
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < 10; ++c) {
                if (c < 2) std::snprintf(buf, sizeof buf, "%d", ints(rng));
                else std::snprintf(buf, sizeof buf, "%.2f", reals(rng));
                s += buf;
                s += c < 9 ? ',' : '\n';
            }
        }
        return s;
    }();
    return text;
}

// The CSV's path, written on first use.
const std::string& csvFile() {
    static const std::string path = [] {
        const char* env = std::getenv("KORB_IMPORT_CSV");
        std::string p;
        std::FILE* f = nullptr;
        if (env && *env) {
            p = env;
            f = std::fopen(p.c_str(), "wb");
        } else {
            p = (std::filesystem::temp_directory_path() / "korb_import_XXXXXX").string();
            const int fd = ::mkstemp(p.data());
            f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            static const std::string removeAtExit = p;
            if (f) std::atexit([] { std::remove(removeAtExit.c_str()); });
        }
        const std::string& text = csv();
        const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (!f || std::fclose(f) != 0 || !written) {
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

void BM_CsvToDataSet(benchmark::State& state) {
    const std::string& path = csvFile();
    const double fileSize = static_cast<double>(csv().size());
    (void)heapSet;
    double peakOverFile = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        size_t peak = 0;
        {
            korb::TImportGrid grid;
            grid.LoadTextFile(path);
            peak = std::max(peak, heapInUse());
            if (grid.Validate()) state.SkipWithError("validation failed");
            peak = std::max(peak, heapInUse());
            korb::TStatDataSet ds;
            korb::ImportGridToDataSet(grid, ds);
            peak = std::max(peak, heapInUse());
            benchmark::DoNotOptimize(ds.RecordCount());
            if (ds.RecordCount() != kRows) state.SkipWithError("records lost");
        }
        peakOverFile = std::max(peakOverFile, static_cast<double>(peak - before) / fileSize);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(csv().size()));
    state.counters["peak_over_file"] = peakOverFile;
}
BENCHMARK(BM_CsvToDataSet)->Unit(benchmark::kMillisecond);

void BM_OverviewAndReplaceAll(benchmark::State& state) {
    korb::TImportGrid grid;
    grid.LoadText(csv());
    for (auto _ : state) {
        benchmark::DoNotOptimize(grid.Overview().Pixels.data());
        grid.Search.Text = "zz";  // found nowhere: the whole grid is walked
        benchmark::DoNotOptimize(grid.ReplaceAll(1, 2));
    }
}
BENCHMARK(BM_OverviewAndReplaceAll)->Unit(benchmark::kMillisecond);

void BM_PreviewDialogShowsFile(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_import_text";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    const QString path = QString::fromStdString(csvFile());
    for (auto _ : state) {
        korb::TfrmImportData dialog;
        dialog.SetImportSource(path, 1, QStringLiteral("Open file"), QStringLiteral("Import"));
        if (!dialog.LoadSource()) state.SkipWithError("load failed");
        dialog.resize(1000, 700);
        dialog.show();
        benchmark::DoNotOptimize(dialog.grab().width());  // laid out and drawn once
        if (dialog.Model()->rowCount() < kRows) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_PreviewDialogShowsFile)->Unit(benchmark::kMillisecond);

}  // namespace
