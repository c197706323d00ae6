// The export's hot paths on fixed data: 1,000,000 records x 10 Float fields as text (to a file,
// and as the clipboard's text) and as a data file; 65,535 x 10 as Excel 97; 32,767 x 10 as a
// Lotus sheet, and that sheet read back.
#include <benchmark/benchmark.h>

#include <QString>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/uExport_Writer.h"
#include "io/uWks.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace korb;

// Measurements with three decimals, as instruments give them; seed fixed.
std::unique_ptr<TStatDataSet> makeFloats(int records, int fields) {
    auto ds = std::make_unique<TStatDataSet>();
    std::vector<std::string> names;
    for (int f = 0; f < fields; ++f) ds->AddField("X" + std::to_string(f + 1), "", ftFloat, 0, -1, "");
    TStatDSData& store = *ds->DataStore();
    store.AppendBlankRecords(records, 1);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int f = 0; f < fields; ++f) {
        TStatCol& col = *store.GetColumn(f);
        for (int r = 0; r < records; ++r)
            col.SetFloat(r, std::round((100.0 + 15.0 * noise(rng)) * 1000.0) / 1000.0);
    }
    store.Index().Rebuild();
    ds->Open();
    return ds;
}

std::vector<std::string> fieldNames(const TStatDataSet& ds) {
    std::vector<std::string> names;
    for (int f = 0; f < ds.FieldCount(); ++f) names.push_back(ds.Field(f).FieldName());
    return names;
}

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void exportTo(benchmark::State& st, TExportTarget target, int records, const char* file) {
    auto ds = makeFloats(records, 10);
    TExportOptions o;
    o.Target = target;
    o.Comma = true;
    o.FileName = tempPath(file);
    for (auto _ : st) TExportWriter(*ds, fieldNames(*ds), {}, o).WriteFile();
    st.counters["bytes"] = double(std::filesystem::file_size(o.FileName));
    st.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(o.FileName);
}

void BM_Export_Text_1Mx10(benchmark::State& st) {
    exportTo(st, TExportTarget::Text, 1'000'000, "bench_export.txt");
}
BENCHMARK(BM_Export_Text_1Mx10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clipboard's path: the same text, made a QString for the clipboard.
void BM_Export_Clipboard_1Mx10(benchmark::State& st) {
    auto ds = makeFloats(1'000'000, 10);
    TExportOptions o;
    o.Comma = true;
    for (auto _ : st) {
        const TExportText text = TExportWriter(*ds, fieldNames(*ds), {}, o).Text();
        benchmark::DoNotOptimize(QString::fromUtf8(text.view().data(), qsizetype(text.view().size())));
    }
}
BENCHMARK(BM_Export_Clipboard_1Mx10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_Kbf_1Mx10(benchmark::State& st) {
    exportTo(st, TExportTarget::Korbinet, 1'000'000, "bench_export.kbf");
}
BENCHMARK(BM_Export_Kbf_1Mx10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_Excel97_65535x10(benchmark::State& st) {
    exportTo(st, TExportTarget::Excel, 65535, "bench_export.xls");
}
BENCHMARK(BM_Export_Excel97_65535x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_Lotus_32767x10(benchmark::State& st) {
    exportTo(st, TExportTarget::Lotus, 32767, "bench_export.wks");
}
BENCHMARK(BM_Export_Lotus_32767x10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lotus_Read_32767x10(benchmark::State& st) {
    auto ds = makeFloats(32767, 10);
    TExportOptions o;
    o.Target = TExportTarget::Lotus;
    o.FileName = tempPath("bench_read.wks");
    TExportWriter(*ds, fieldNames(*ds), {}, o).WriteFile();
    size_t cells = 0;
    for (auto _ : st) {
        TLotusWks wks;
        wks.OnCell = [&](int, const Value&, int) { ++cells; };
        wks.LoadFromFile(o.FileName);
    }
    if (cells != size_t(st.iterations()) * 32768 * 10) st.SkipWithError("cells lost");
    std::filesystem::remove(o.FileName);
}
BENCHMARK(BM_Lotus_Read_32767x10)->Unit(benchmark::kMillisecond)->UseRealTime();

// FloatToStr on the values the text export writes (three decimals), beside full-precision values
// (bench_rtl_text's BM_FloatToStr_1k), through the buffer the export uses.
void BM_FloatToStrBuffer_Measurements_1k(benchmark::State& st) {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> values(1000);
    for (double& v : values) v = std::round((100.0 + 15.0 * noise(rng)) * 1000.0) / 1000.0;
    const FormatSettings fs;
    char text[kFloatTextBufferSize];
    for (auto _ : st)
        for (double v : values) benchmark::DoNotOptimize(FloatToStrBuffer(text, v, fs));
    st.SetItemsProcessed(st.iterations() * int64_t(values.size()));
}
BENCHMARK(BM_FloatToStrBuffer_Measurements_1k);

}  // namespace
