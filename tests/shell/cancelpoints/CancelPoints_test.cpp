// Every long kernel that the processing dialog's Cancel can stop, in one table: the data-matrix
// builders, regression's search and diagnostics, the T-squared decomposition, phase 2's scoring
// and its decomposition report, the principal components' score export, the ODBC fill and the
// historian query over the SQLite ODBC driver, and the append. Each is started with a stop
// token and the stop is requested from inside its own progress or pump callback, where the
// dialog's Cancel is heard. Each must leave by WorkStopped within its bound (the work it does
// after the request, counted in its own units, never timed) and leave its input, and every
// output the caller holds, as it was; the append alone keeps the records it wrote before the
// stop, as many as it says it wrote.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "core/StatData_Cells.h"
#include "io/OdbcTestEnv.h"
#include "io/uAppendRecords.h"
#include "io/uBaseOdbc.h"
#include "io/uBaseOdbc_Import.h"
#include "io/uHistorianQuery.h"
#include "multivariate/uMultReg_Fit.h"
#include "multivariate/uMvSPC.h"
#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uPrComp_Model.h"
#include "multivariate/uT2Phse2_Model.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Stop.h"
#include "shell/uFormMan_Builders.h"

namespace {
// The driver manager and the SQLite driver stay loaded to the end, so the sanitizer's leak report
// names them (and OdbcTestEnv.h's suppressions apply) instead of an unloaded module.
void* const kPinnedOdbc[] = {
    ::dlopen("libodbc.so.2", RTLD_NOW | RTLD_NODELETE),
    ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE),
    ::dlopen(korb::testing::sqliteDriverPath().c_str(), RTLD_NOW | RTLD_NODELETE),
};
}  // namespace

// The pin holds each library, wherever the machine keeps its drivers.
TEST(CancelPoints, OdbcLibrariesArePinned) {
    for (size_t i = 0; i < std::size(kPinnedOdbc); ++i) EXPECT_NE(kPinnedOdbc[i], nullptr) << "library " << i;
}

using namespace korb;

namespace {

// A data set of `rows` records with Float fields A and B (B blank on every seventh record) and
// a String field G of three groups.
void fillData(TStatDataSet& ds, int rows) {
    TStatDSData& st = *ds.DataStore();
    st.AddField("A", "", ftFloat, 8, -1, "");
    st.AddField("B", "", ftFloat, 8, -1, "");
    st.AddField("G", "", ftString, 10, -1, "");
    for (int r = 0; r < rows; ++r) {
        const int32_t pos = st.AppendBlankRecord(r + 1);
        st.GetColumn(0)->SetFloat(pos, 0.5 * r);
        if (r % 7) st.GetColumn(1)->SetFloat(pos, std::sin(r));
        st.GetColumn(2)->SetText(pos, std::string(1, char('a' + r % 3)));
    }
    st.Index().Rebuild();
    ds.Open();
}

// Every cell of a data set's store as text, with the field names, for "as it was".
std::vector<std::string> cellsOf(TStatDataSet& ds) {
    std::vector<std::string> out;
    TStatDSData& st = *ds.DataStore();
    for (int32_t c = 0; c < st.GetFieldCount(); ++c) {
        out.push_back("#" + st.GetColumn(c)->Name);
        for (int32_t p = 0; p < st.GetRecordCount(); ++p)
            out.push_back(statdata::valueText(st.GetCellValue(p, c), FormatSettings::english()));
    }
    return out;
}

std::vector<double> matrixValues(const TZelMatrix& m) {
    std::vector<double> v{double(m.Rows()), double(m.Cols())};
    for (int32_t r = 0; r < m.Rows(); ++r)
        for (int32_t c = 0; c < m.Cols(); ++c) v.push_back(m.GetValue(r, c));
    return v;
}

// One kernel run with a stop requested at its `stopAt`-th progress call. `run` returns when the
// kernel does (it throws WorkStopped when stopped); `unitsDone` tells how far it has come in its
// own units; `bound` is the most units it may do after the request; `unchanged` says whether
// everything that must stay as it was did (none for a kernel that takes only what it cannot
// change).
struct KernelRun {
    std::function<void(const std::stop_token&, const std::function<void()>& progress)> run;
    std::function<int64_t()> unitsDone;
    int64_t bound;
    std::function<bool()> unchanged;
};

struct Case {
    const char* name;
    int stopAt;  // the progress call that requests the stop
    std::function<KernelRun()> make;
};

// Runs a case and checks it; the fixtures the case's closures use live in `keep`.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const KernelRun run = c.make();
    std::stop_source stop;
    int calls = 0;
    int64_t unitsAtStop = -1;
    const std::function<void()> progress = [&] {
        if (++calls == c.stopAt) {
            unitsAtStop = run.unitsDone();
            stop.request_stop();
        }
    };
    bool stopped = false;
    try {
        run.run(stop.get_token(), progress);
    } catch (const WorkStopped&) {
        stopped = true;
    }
    ASSERT_TRUE(stopped) << "ran to its end (" << calls << " progress calls) without heeding the stop";
    ASSERT_GE(unitsAtStop, 0);
    EXPECT_LE(run.unitsDone() - unitsAtStop, run.bound) << "work done after the stop was requested";
    if (run.bound == 0) {
        EXPECT_EQ(calls, c.stopAt) << "progress went on after the stop";
    }
    if (run.unchanged) {
        EXPECT_TRUE(run.unchanged());
    }
}

}  // namespace

// The kernels that read a data set in memory.
TEST(CancelPoints, InMemoryKernelsStopWithinTheirBoundAndChangeNothing) {
    TStatDataSet ds;
    fillData(ds, 20000);
    const std::vector<std::string> before = cellsOf(ds);

    // The builders count the records they have read through the pump's position.
    auto builder = [&](int32_t missingData, bool grouped) {
        return [&ds, &before, missingData, grouped] {
            struct State {
                TZelMatrix data{1, 1}, recNos{1, 1}, groups{1, 1};
                std::vector<std::string> labels{"kept"}, vars{"A", "B"};
                int64_t pumps = 0;
            };
            auto s = std::make_shared<State>();
            KernelRun r;
            r.run = [&ds, s, missingData, grouped](const std::stop_token& stop, const std::function<void()>& progress) {
                const std::function<void()> pump = [s, progress] {
                    ++s->pumps;
                    progress();
                };
                if (grouped)
                    BuildDataMatrixEx(ds, missingData, s->vars, s->data, &s->recNos, {ftFloat}, "G", &s->labels,
                                      &s->groups, false, pump, stop);
                else
                    BuildDataMatrix(ds, missingData, s->vars, s->data, &s->recNos, {ftFloat}, false, pump, stop);
            };
            // A pump every 500 kept records: none may follow the one that asked to stop.
            r.unitsDone = [s] { return s->pumps; };
            r.bound = 0;
            r.unchanged = [&ds, &before, s] {
                return cellsOf(ds) == before && matrixValues(s->data) == std::vector<double>{1, 1, 0} &&
                       s->recNos.Rows() == 1 && s->groups.Rows() == 1 &&
                       s->labels == std::vector<std::string>{"kept"};
            };
            return r;
        };
    };

    // Regression on the complete records of A and B: the search and the diagnostics.
    TZelMatrix x;
    std::vector<std::string> vars{"A", "B"};
    BuildDataMatrix(ds, kMissingSkip, vars, x, nullptr, {ftFloat}, false);
    TZelMatrix wide(x.Rows(), 6);
    for (int32_t r = 0; r < x.Rows(); ++r) {
        const double a = x.GetValue(r, 0) / 1000, b = x.GetValue(r, 1);
        const double row[6] = {b + a, a, a * a, std::cos(a * 7), std::sin(a * 3), b};
        for (int32_t c = 0; c < 6; ++c) wide.SetValue(r, c, row[c]);
    }
    const std::vector<double> wideBefore = matrixValues(wide);
    auto regression = [&](TSearchProcedure procedure, bool diagnostics) {
        return [&, procedure, diagnostics] {
            auto work = std::make_shared<TMultiRegressWork>();
            work->SetData(wide, {"y", "a", "a2", "c", "s", "b"});
            KernelRun r;
            r.run = [work, procedure, diagnostics](const std::stop_token& stop, const std::function<void()>& progress) {
                work->Stop = stop;
                work->Callbacks.Pump = progress;
                if (diagnostics) (void)work->FitModel({"a", "b"}, true);
                else (void)work->Search(procedure, 0);
            };
            // Candidate fits: none may start after the pump that asked to stop.
            r.unitsDone = [work] { return int64_t(work->FitsCount); };
            r.bound = 0;
            r.unchanged = [work, &wideBefore] { return matrixValues(work->X) == wideBefore; };
            return r;
        };
    };

    // A complete decomposition of 12 variables (24,576 terms), its progress every 64 terms.
    const int p = 12;
    auto baseline = std::make_shared<TMvBaseline>();
    {
        TZelMatrix data(200, p);
        for (int32_t r = 0; r < 200; ++r)
            for (int32_t c = 0; c < p; ++c) data.SetValue(r, c, std::sin(r * (c + 1) * 0.37) + 0.1 * c * std::cos(r));
        TStringList names;
        for (int c = 0; c < p; ++c) names.push_back("V" + std::to_string(c));
        baseline->Compute(data, names);
    }
    TZelMatrix obs(1, p);
    TStringList obsNames;
    for (int c = 0; c < p; ++c) {
        obs.SetValue(0, c, 3.0 + c);
        obsNames.push_back("V" + std::to_string(c));
    }
    auto decomposition = [&] {
        auto engine = std::make_shared<THotellingTSquare>();
        engine->SetBaseline(baseline.get());
        KernelRun r;
        r.run = [engine, &obs, &obsNames](const std::stop_token& stop, const std::function<void()>& progress) {
            engine->Stop = stop;
            engine->OnTermsDone = [progress](int64_t, int64_t) { progress(); };
            engine->Decompose(obs, obsNames, 0, false, false);
        };
        r.unitsDone = [engine] { return int64_t(engine->GetResultCount()); };
        r.bound = 0;  // asked right after the progress call
        r.unchanged = [engine, &obs] { return obs.GetValue(0, 0) == 3.0 && engine->GetResultCount() < 24576; };
        return r;
    };

    // Phase 2 over the records of A and B scored against a baseline of those two: the walk is
    // told every 4,096 records and puts the cursor and controls back however it ends.
    auto t2Baseline = std::make_shared<TMvBaseline>();
    t2Baseline->Compute(x, {"A", "B"});
    auto t2ds = std::make_shared<TStatDataSet>();
    t2ds->SetShowRecordNumber(true);  // the walk takes the first field for the record number
    fillData(*t2ds, 20000);
    const auto t2Before = std::make_shared<std::vector<std::string>>(cellsOf(*t2ds));
    auto phase2 = [&](bool component) {
        return [t2Baseline, t2ds, t2Before, component] {
            t2ds->SetRecNo(7);
            auto engine = std::make_shared<THotellingTSquare>();
            engine->SetBaseline(t2Baseline.get());
            auto visited = std::make_shared<int64_t>(0);
            KernelRun r;
            r.run = [engine, t2ds, visited, component](const std::stop_token& stop,
                                                       const std::function<void()>& progress) {
                TMvDataSetSource source(*t2ds);
                TT2ScoreOptions o;
                o.Progress = [visited, progress](int32_t n) {
                    *visited = n;
                    progress();
                };
                o.Stop = stop;
                if (component) (void)ComponentForAllRecords(*engine, source, "A", "", true, {"B"}, o);
                else (void)ScoreRecords(*engine, source, "", o);
            };
            r.unitsDone = [visited] { return *visited; };
            r.bound = 0;
            r.unchanged = [t2ds, t2Before] {
                return cellsOf(*t2ds) == *t2Before && !t2ds->ControlsDisabled() && t2ds->RecNo() == 7;
            };
            return r;
        };
    };

    // The decomposition report of 20,000 terms: told every 512 rows.
    auto terms = std::make_shared<TMvTermList>();
    terms->Names = {"X", "Y"};
    for (int i = 0; i < 20000; ++i) terms->Add(i % 2, std::vector<int32_t>{1 - i % 2}, 20000 - i, 2);
    const std::vector<uint32_t> allTerms = terms->Shown(false);
    auto report = [&] {
        auto rows = std::make_shared<int64_t>(0);
        KernelRun r;
        r.run = [terms, &allTerms, rows](const std::stop_token& stop, const std::function<void()>& progress) {
            (void)DecompositionReport(
                1, *terms, allTerms, false, FormatSettings::english(),
                [rows, progress](size_t done) {
                    *rows = int64_t(done);
                    progress();
                },
                stop);
        };
        r.unitsDone = [rows] { return *rows; };
        r.bound = 0;  // the report takes its terms as constants: only its stop is to be seen
        return r;
    };

    // The score export of 20,000 rows: told every 1,024 rows; the table it fills is left with its
    // controls enabled and the rows posted so far.
    auto scoreExport = [&] {
        auto table = std::make_shared<TStatDataSet>();
        auto rows = std::make_shared<int64_t>(0);
        KernelRun r;
        r.run = [table, rows](const std::stop_token& stop, const std::function<void()>& progress) {
            TZelMatrix scores(20000, 2), records(20000, 1);
            FillScoreDataSet(
                *table, scores, records,
                [rows, progress](double done) {
                    *rows = std::llround(done * 20000);
                    progress();
                },
                stop);
        };
        r.unitsDone = [rows] { return *rows; };
        r.bound = 0;
        r.unchanged = [table, rows] { return !table->ControlsDisabled() && table->RecordCount() == *rows; };
        return r;
    };

    const Case cases[] = {
        {"data matrix, skip rule", 3, builder(kMissingSkip, false)},
        {"data matrix, mean rule", 2, builder(kMissingMean, false)},
        {"grouped data matrix", 4, builder(kMissingSkip, true)},
        {"regression, stepwise search", 3, regression(TSearchProcedure::Stepwise, false)},
        {"regression, forward search", 2, regression(TSearchProcedure::Forward, false)},
        {"regression, residual diagnostics", 5, regression(TSearchProcedure::None, true)},
        {"complete decomposition", 40, decomposition},
        {"phase 2 scoring", 2, phase2(false)},
        {"phase 2 term over all records", 3, phase2(true)},
        {"decomposition report", 5, report},
        {"score export", 4, scoreExport},
    };
    for (const Case& c : cases) check(c);
}

// The kernels that read from a data source, over the SQLite ODBC driver, and the append.
TEST(CancelPoints, ImportKernelsStopWithinTheirBound) {
    const std::string dsn = korb::testing::OdbcBackends::get().dsn("sqlite");
    TBasicODBC db;
    db.SetDataSource(dsn);
    try {
        korb::testing::execSql(db, "drop table cancelrows");
    } catch (const EDatabaseError&) {
    }
    korb::testing::execSql(db, "create table cancelrows (tag varchar(10), k integer, stamp timestamp)");
    korb::testing::execSql(db,
                           "with recursive n(k) as (select 1 union all select k + 1 from n where k < 6000) "
                           "insert into cancelrows select 'T', k, datetime('2024-01-01', '+' || k || ' minutes') from n");

    // A fill from the data source into a data set of five records: no row is read after the
    // progress call that asked to stop, and the data set is as it was (the rows go in only once
    // all are read). `closes`: the kernel closes the query itself.
    using Read = std::function<void(TStatDataSet&, const std::function<void(int64_t)>&, const std::stop_token&)>;
    auto fromSource = [&](Read read, bool closes) {
        return [&db, read, closes] {
            auto ds = std::make_shared<TStatDataSet>();
            fillData(*ds, 5);
            auto before = std::make_shared<std::vector<std::string>>(cellsOf(*ds));
            auto rows = std::make_shared<int64_t>(0);
            KernelRun r;
            r.run = [ds, rows, read](const std::stop_token& stop, const std::function<void()>& progress) {
                read(
                    *ds,
                    [progress, rows](int64_t n) {
                        *rows = n;
                        progress();
                    },
                    stop);
            };
            r.unitsDone = [rows] { return *rows; };
            r.bound = 0;
            r.unchanged = [ds, before, &db, closes] {
                return cellsOf(*ds) == *before && !ds->ControlsDisabled() && (!closes || !db.Active());
            };
            return r;
        };
    };
    // ODBC fill: told every 100 rows.
    auto odbc = fromSource(
        [&db](TStatDataSet& ds, const std::function<void(int64_t)>& progress, const std::stop_token& stop) {
            db.SetSQL("select k from cancelrows order by k");
            db.Open();
            ImportODBCToDataSet(db, ds, 0, progress, stop);
        },
        false);
    // Historian: told every 1000 source rows.
    auto historian = fromSource(
        [&db](TStatDataSet& ds, const std::function<void(int64_t)>& progress, const std::stop_token& stop) {
            THistorianQuery q;
            q.Table = "cancelrows";
            q.TagField = "tag";
            q.ValueField = "k";
            q.DateField = "stamp";
            q.Tags = {"T"};
            q.Tolerance = "1";
            q.ToleranceUnit = tuSeconds;
            std::string message;
            (void)RunHistorianQuery(db, q, 0, ds, message, progress, stop);
        },
        true);
    // Append of 5,000 records: the stop is asked every 64 source records, after its progress
    // report. Here the stop comes from the target's record hook, as a Cancel heard while the
    // records go in would: at most 64 records may follow. The records written
    // before the stop stay (they are not rolled back): the target keeps its sort and its own 10
    // records and holds exactly the appended records the run counted, the source's first ones in
    // order; its controls are enabled again.
    auto append = [&] {
        auto target = std::make_shared<TStatDataSet>();
        auto source = std::make_shared<TStatDataSet>();
        fillData(*target, 10);
        fillData(*source, 5000);
        target->SetIndexFieldNames("A");
        auto posted = std::make_shared<int64_t>(0);
        auto written = std::make_shared<int64_t>(-1);
        KernelRun r;
        r.run = [target, source, posted, written](const std::stop_token& stop,
                                                  const std::function<void()>& progress) {
            target->AfterPost = [posted, progress](TStatDataSet&) {
                ++*posted;
                progress();
            };
            TAppendSettings settings;
            settings.MappedTo = {"A", "B", "G"};
            *written = 0;
            korb::AppendRecords(*target, *source, settings, {}, stop, written.get());
        };
        r.unitsDone = [posted] { return *posted; };
        r.bound = 64;
        r.unchanged = [target, posted, written] {
            if (target->IndexFieldNames() != "A" || target->ControlsDisabled()) return false;
            if (*written != *posted || *written <= 0 || *written >= 5000) return false;
            if (target->RecordCount() != 10 + *written) return false;
            // Entry order: the target's 10, then source records 0 .. written - 1.
            const TStatDSData& st = *target->DataStore();
            for (int32_t p = 0; p < st.GetRecordCount(); ++p) {
                const double a = st.GetColumn(0)->GetFloat(p);
                if (a != 0.5 * (p < 10 ? p : p - 10)) return false;
            }
            return true;
        };
        return r;
    };
    const Case cases[] = {
        {"ODBC fill", 3, odbc},
        {"historian query", 2, historian},
        {"append", 100, append},
    };
    for (const Case& c : cases) check(c);
    korb::testing::execSql(db, "drop table cancelrows");
}
