// The values text of the chart properties dialog: 10 series of 100,000 points, each with X and Y
// and a label per point (2,000,000 numbers), as CSV. Side by side with numpy.savetxt on the same
// numbers: bench/chart_values_numpy.py.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "charts/uGrpPropValues.h"

namespace {

struct ValuesFixture {
    std::vector<std::vector<double>> xs, ys;
    std::string labelBytes;
    std::vector<uint32_t> labelOffsets{0};
    std::vector<korb::ValuesSeries> series;

    ValuesFixture(int seriesCount, int points) {
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(50, 5);
        for (int i = 0; i < points; ++i) {
            labelBytes += "Lot " + std::to_string(i + 1);
            labelOffsets.push_back(uint32_t(labelBytes.size()));
        }
        xs.resize(size_t(seriesCount));
        ys.resize(size_t(seriesCount));
        for (int s = 0; s < seriesCount; ++s) {
            for (int i = 0; i < points; ++i) {
                xs[size_t(s)].push_back(i + 1);
                ys[size_t(s)].push_back(noise(rng));
            }
        }
        for (int s = 0; s < seriesCount; ++s) {
            korb::ValuesSeries v;
            v.title = "Series " + std::to_string(s + 1);
            v.lists = {{"Sample", xs[size_t(s)]}, {"Value", ys[size_t(s)]}};
            v.labelBytes = labelBytes;
            v.labelOffsets = labelOffsets;
            series.push_back(std::move(v));
        }
    }
};

void BM_ChartValuesCsv_10x100k(benchmark::State& st) {
    static const ValuesFixture f(10, 100'000);
    const korb::FormatSettings fs;
    size_t bytes = 0;
    for (auto _ : st) {
        const std::string text = korb::ChartValuesText({"Title"}, f.series, korb::kCsvSeparator, "\r\n", fs);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    st.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ChartValuesCsv_10x100k)->Unit(benchmark::kMillisecond);

}  // namespace
