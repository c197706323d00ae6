// The text conversions under every grid cell, report number and import: FloatToStr, Format with
// a float, TryStrToFloat and TryStrToDate, over a fixed set of 1,000 values (seed 42).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

using namespace korb;

namespace {

std::vector<double> makeValues() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 9);
    std::vector<double> v(1000);
    for (double& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
    return v;
}

void BM_FloatToStr_1k(benchmark::State& st) {
    const auto values = makeValues();
    const FormatSettings fs;
    for (auto _ : st)
        for (double v : values) benchmark::DoNotOptimize(FloatToStr(v, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FloatToStr_1k);

// The same texts written into a caller's buffer, as the text export and the grid do.
void BM_FloatToStrBuffer_1k(benchmark::State& st) {
    const auto values = makeValues();
    const FormatSettings fs;
    char text[kFloatTextBufferSize];
    for (auto _ : st)
        for (double v : values) benchmark::DoNotOptimize(FloatToStrBuffer(text, v, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FloatToStrBuffer_1k);

void BM_FormatFixed4_1k(benchmark::State& st) {
    const auto values = makeValues();
    const FormatSettings fs;
    for (auto _ : st)
        for (double v : values) benchmark::DoNotOptimize(Format("%12.4f", {v}, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FormatFixed4_1k);

void BM_TryStrToFloat_1k(benchmark::State& st) {
    const FormatSettings fs;
    std::vector<std::string> texts;
    for (double v : makeValues()) texts.push_back(FloatToStr(v, fs));
    // The result checked once: 15 digits read back agree with the value to 15 digits.
    if (FloatToStr(*TryStrToFloat(texts[0], fs), fs) != texts[0]) st.SkipWithError("round trip");
    for (auto _ : st)
        for (const auto& t : texts) benchmark::DoNotOptimize(TryStrToFloat(t, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_TryStrToFloat_1k);

void BM_TryStrToDate_1k(benchmark::State& st) {
    const FormatSettings fs;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back(DateToStr(40000.0 + i * 7, fs));
    for (auto _ : st)
        for (const auto& t : texts) benchmark::DoNotOptimize(TryStrToDate(t, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_TryStrToDate_1k);

}  // namespace
