// A CSV of 1,000,000 rows x 10 columns (two integer, eight float columns, about 72 MB) from a
// file to a filled data set: LoadTextFile (read, cut, titles, type detection), Validate and
// ImportGridToDataSet, on one core. Also the overview redraw and a Replace All over the grid, and
// the preview dialog loading the file and showing it (offscreen, drawn once).
//
// BM_PreviewOf8ColumnFile opens a 1,000,000-line, 8-column text file (two integer, six float
// columns, about 56 MB) in the preview once, as a user does, and reports the time to the preview
// drawn and the process's resident memory then (counter rss_mb). Run it in a process of its own,
// so that nothing before it holds memory:
//   build/bench/bench_import_text --benchmark_filter=BM_PreviewOf8ColumnFile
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
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// A temporary file of its own for `stem`, removed at exit.
std::FILE* temporaryFile(const char* stem, std::string& path) {
    static std::vector<std::string> removeAtExit;
    path = (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    const int fd = ::mkstemp(path.data());
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (f) {
        if (removeAtExit.empty())
            std::atexit([] {
                for (const std::string& p : removeAtExit) std::remove(p.c_str());
            });
        removeAtExit.push_back(path);
    }
    return f;
}

void closeWritten(std::FILE* f, bool written, const std::string& path) {
    if (!f || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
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
            f = temporaryFile("korb_import", p);
        }
        const std::string& text = csv();
        closeWritten(f, f && std::fwrite(text.data(), 1, text.size(), f) == text.size(), p);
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

// The user's edits over the whole grid of the CSV, each on the grid as loaded (the load is not
// timed): Replace All of every '.' (cells keep their length), of every '5' by "55" (cells grow),
// Cut of a column, Paste of 1,000 lines, Delete Row(s) of half the rows, Delete Col.
void BM_GridEdit(benchmark::State& state) {
    const int edit = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<korb::TImportGrid>();
        grid->LoadText(csv());
        std::string pasted;
        for (int r = 0; r < 1000; ++r) pasted += "1\t2\t3\r\n";
        state.ResumeTiming();
        switch (edit) {
        case 0:
        case 1:
            grid->Search.Text = edit == 0 ? "." : "5";
            grid->Search.Replacement = edit == 0 ? "," : "55";
            benchmark::DoNotOptimize(grid->ReplaceAll(1, 2));
            break;
        case 2: benchmark::DoNotOptimize(grid->CutCells(3, 2, 3, kRows + 2).size()); break;
        case 3: grid->PasteCells(2, 5000, pasted); break;
        case 4: grid->DeleteRows(1000, kRows / 2); break;
        case 5: grid->DeleteCols(2, 2); break;
        }
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridEdit)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);

// The process's resident memory in MiB (VmRSS).
double residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// The preview dialog loads the file at `path` and shows it, laid out and drawn once. Returns the
// process's resident memory then.
double showPreview(benchmark::State& state, const QString& path) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_import_text";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    korb::TfrmImportData dialog;
    dialog.SetImportSource(path, 1, QStringLiteral("Open file"), QStringLiteral("Import"));
    if (!dialog.LoadSource()) state.SkipWithError("load failed");
    dialog.resize(1000, 700);
    dialog.show();
    benchmark::DoNotOptimize(dialog.grab().width());
    if (dialog.Model()->rowCount() < kRows) state.SkipWithError("rows missing");
    return residentMiB();
}

void BM_PreviewDialogShowsFile(benchmark::State& state) {
    const QString path = QString::fromStdString(csvFile());
    for (auto _ : state) showPreview(state, path);
}
BENCHMARK(BM_PreviewDialogShowsFile)->Unit(benchmark::kMillisecond);

// A 1,000,000-line, 8-column text file, written a block at a time so that the process never
// holds its text.
const std::string& eightColumnFile() {
    static const std::string path = [] {
        std::string p;
        std::FILE* f = temporaryFile("korb_preview8", p);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> ints(0, 99999);
        std::uniform_real_distribution<double> reals(-1000.0, 1000.0);
        bool written = f && std::fputs("n1,n2,x1,x2,x3,x4,x5,x6\n", f) >= 0;
        char block[1 << 16];
        size_t used = 0;
        for (int r = 0; r < kRows && written; ++r) {
            for (int c = 0; c < 8; ++c) {
                const char end = c < 7 ? ',' : '\n';
                const int n = c < 2 ? std::snprintf(block + used, 32, "%d%c", ints(rng), end)
                                    : std::snprintf(block + used, 32, "%.2f%c", reals(rng), end);
                used += static_cast<size_t>(n);
            }
            if (used > sizeof block - 512 || r + 1 == kRows) {
                written = std::fwrite(block, 1, used, f) == used;
                used = 0;
            }
        }
        closeWritten(f, written, p);
        return p;
    }();
    return path;
}

void BM_PreviewOf8ColumnFile(benchmark::State& state) {
    const QString path = QString::fromStdString(eightColumnFile());
    double rss = 0;
    for (auto _ : state) rss = showPreview(state, path);
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_PreviewOf8ColumnFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
