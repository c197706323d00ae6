// The data dialogs' hot paths:
//   Transpose        1,000,000 records (key "Lot-<i mod 10,000>", 50 step values, one Float) into
//                    10,000 rows x 50 columns; beside it bench/datadlg_pandas.py times pandas'
//                    groupby().last().unstack() on the same data.
//   DesignApply      the data design changing one Float column to Integer in 1,000,000 x 20.
//   DualListSelectAll  "Select all" of 5,000 variables kept in field order.
//   ShowRecords      the hidden-records dialog built for 100,000 hidden records (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "core/StatData.h"
#include "shell/uDDesign_Model.h"
#include "shell/uDualLst_Model.h"
#include "shell/uShowRecs.h"
#include "shell/uTranspose_Model.h"

using namespace korb;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_datadlg";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);  // never destroyed (see bench_datawin)
    return *a;
}

// A store of `records` records: `strings` String(12) columns then Float columns up to `columns`.
// String column 0 holds "Lot-<r mod 10,000>", column 1 "Step-<r mod 50>"; Floats hold r / 7.
void fill(TStatDataSet& ds, int32_t records, int columns, int strings) {
    TStatDSData& st = *ds.DataStore();
    for (int c = 0; c < columns; ++c)
        st.AddField((c < strings ? "S" : "F") + std::to_string(c), "", c < strings ? ftString : ftFloat,
                    12, -1, "");
    st.AppendBlankRecords(records, 1);
    for (int32_t r = 0; r < records; ++r) {
        for (int c = 0; c < columns; ++c) {
            TStatCol& col = *st.GetColumn(c);
            if (c == 0) col.SetText(r, "Lot-" + std::to_string(r % 10000));
            else if (c == 1 && c < strings) col.SetText(r, "Step-" + std::to_string(r % 50));
            else if (c >= strings) col.SetFloat(r, r / 7.0);
        }
    }
    st.Index().Rebuild();
    ds.Open();
}

void BM_Transpose(benchmark::State& state) {
    static TStatDataSet source;
    static const bool filled = (fill(source, 1'000'000, 3, 2), true);
    (void)filled;
    TTransposeSpec spec{{"S0"}, "S1", {"F2"}, {}};
    for (int s = 0; s < 50; ++s) spec.ColumnValues.push_back("Step-" + std::to_string(s));
    for (auto _ : state) {
        TStatDataSet out;
        TransposeData(source, spec, out);
        if (out.RecordCount() != 10000 || out.FieldCount() != 51) state.SkipWithError("wrong shape");
    }
}
BENCHMARK(BM_Transpose)->Unit(benchmark::kMillisecond);

void BM_DesignApply(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TStatDataSet ds;
        fill(ds, 1'000'000, 20, 1);
        TColDefs defs = DefinitionsFromStore(*ds.DataStore());
        defs[5].FieldType = ftInteger;
        defs[5].Size = 4;
        state.ResumeTiming();
        ds.Close();
        ApplyDesign(ds, defs);
        ds.Open();
        state.PauseTiming();
        if (ds.DataStore()->GetColumn(5)->FieldType != ftInteger) state.SkipWithError("not changed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DesignApply)->Unit(benchmark::kMillisecond);

void BM_DualListSelectAll(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("Variable" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        TDualListModel m;
        m.SetSource(std::vector<std::string>(names.rbegin(), names.rend()));
        m.FieldOrder = names;
        state.ResumeTiming();
        m.IncludeAll();
        benchmark::DoNotOptimize(m.Dst.data());
    }
}
BENCHMARK(BM_DualListSelectAll)->Unit(benchmark::kMillisecond);

void BM_ShowRecords(benchmark::State& state) {
    app();
    static TStatDataSet ds;
    static const bool filled = [] {
        fill(ds, 200'000, 10, 2);
        for (int32_t r = 0; r < 200'000; r += 2) ds.DataStore()->SetRecordVisible(r, false);
        ds.Close();
        ds.DataStore()->Index().Rebuild();
        ds.Open();
        return true;
    }();
    (void)filled;
    for (auto _ : state) {
        auto dlg = TfrmShowRecords::CreateFor(nullptr, ds);
        dlg->show();
        QApplication::processEvents();
        if (dlg->sdsShowRecs.RecordCount() != 100'000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ShowRecords)->Unit(benchmark::kMillisecond);

}  // namespace
