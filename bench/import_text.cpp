// A CSV of 1,000,000 rows x 10 columns (two integer, eight float columns, about 72 MB) from
// bytes in memory to a filled data set: LoadText (cut, titles, type detection), Validate and
// ImportGridToDataSet, on one core. Also the overview redraw and a Replace All over the grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/StatData.h"
#include "io/uImportGrid.h"

namespace {

constexpr int kRows = 1000000;

const std::string& csv() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> ints(0, 99999);
        std::uniform_real_distribution<double> reals(-1000.0, 1000.0);
        std::string s = "i1,i2,f1,f2,f3,f4,f5,f6,f7,f8\n";
        char buf[32];
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < 10; ++c) {
                if (c < 2) std::snprintf(buf, sizeof buf, "%d", ints(rng));
                else std::snprintf(buf, sizeof buf, "%.4f", reals(rng));
                s += buf;
                s += c < 9 ? ',' : '\n';
            }
        }
        return s;
    }();
    return text;
}

void BM_CsvToDataSet(benchmark::State& state) {
    const std::string& text = csv();
    for (auto _ : state) {
        korb::TImportGrid grid;
        grid.LoadText(text);
        if (grid.Validate()) state.SkipWithError("validation failed");
        korb::TStatDataSet ds;
        korb::ImportGridToDataSet(grid, ds);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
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

}  // namespace
