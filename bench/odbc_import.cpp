// ODBC into a data set through the real SQLite ODBC driver (libsqliteodbc), against a bare
// SQLFetch loop over the same query with the same bindings, row by row; and the historian pivot.
// The database is made once per run in a temporary folder with the SQLite shell:
//   wide:  1,000,000 rows x 10 columns (integers, doubles, a short text, a time stamp, a bit)
//   hist:  1,000,000 rows of 10 tags, 100,000 time stamps
// Figures are read by hand: build/bench/bench_odbc_import --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "io/sql_Api.h"
#include "io/uBaseOdbc.h"
#include "io/uBaseOdbc_Import.h"
#include "io/uHistorianQuery.h"
#include "tests/io/OdbcTestEnv.h"

using namespace korb;

namespace {

constexpr int kRows = 1'000'000;
constexpr const char* kWideQuery = "select k, a, b, c, d, i1, i2, s, t, f from wide";

struct Database {
    korb::testing::OdbcTestConfig config;
    bool ready = false;
    Database() {
        const auto db = config.dir() / "bench.db";
        const auto script = config.dir() / "make.sql";
        std::ofstream(script)
            << "create table wide (k integer, a double, b double, c double, d double, i1 integer, "
               "i2 integer, s varchar(20), t timestamp, f bit);\n"
               "with recursive n(k) as (select 1 union all select k + 1 from n where k < "
            << kRows
            << ") insert into wide select k, k * 0.5, k * 0.25, -k, k / 7.0, k % 1000, k * 3, "
               "'row ' || k, datetime(1700000000 + k, 'unixepoch'), k % 2 from n;\n"
               "create table hist (tag varchar(20), val double, stamp timestamp);\n"
               "with recursive n(k) as (select 0 union all select k + 1 from n where k < "
            << kRows - 1
            << ") insert into hist select 'TAG-' || (k % 10), k * 0.1, "
               "datetime(1700000000 + (k / 10) * 60, 'unixepoch') from n;\n";
        ready = korb::testing::runProgram({"sqlite3", "-bail", db.string(), ".read " + script.string()}) == 0;
        config.addSqlite("korb_bench", db);
    }
};

Database& database() {
    static Database d;
    return d;
}

// The same query with the same C types, one SQLFetch per row: the driver's own cost.
void BM_BareSQLFetchLoop(benchmark::State& state) {
    if (!database().ready) return state.SkipWithError("sqlite3 shell failed to make the database");
    const OdbcLibrary& lib = LoadODBC();
    const OdbcApi& a = lib.api();
    SQLHENV env;
    SQLHDBC dbc;
    a.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    a.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    a.SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string dsn = "korb_bench";
    a.SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(dsn.data()), SQL_NTS, nullptr, 0, nullptr, 0);
    for (auto _ : state) {
        SQLHSTMT st;
        a.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        std::string sql = kWideQuery;
        a.SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        int64_t k, i1, i2;
        double av, bv, cv, dv;
        char s[81];
        SQL_TIMESTAMP_STRUCT t;
        unsigned char f;
        SQLLEN ind[10];
        a.SQLBindCol(st, 1, SQL_C_SBIGINT, &k, 8, &ind[0]);
        a.SQLBindCol(st, 2, SQL_C_DOUBLE, &av, 8, &ind[1]);
        a.SQLBindCol(st, 3, SQL_C_DOUBLE, &bv, 8, &ind[2]);
        a.SQLBindCol(st, 4, SQL_C_DOUBLE, &cv, 8, &ind[3]);
        a.SQLBindCol(st, 5, SQL_C_DOUBLE, &dv, 8, &ind[4]);
        a.SQLBindCol(st, 6, SQL_C_SBIGINT, &i1, 8, &ind[5]);
        a.SQLBindCol(st, 7, SQL_C_SBIGINT, &i2, 8, &ind[6]);
        a.SQLBindCol(st, 8, SQL_C_CHAR, s, sizeof s, &ind[7]);
        a.SQLBindCol(st, 9, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind[8]);
        a.SQLBindCol(st, 10, SQL_C_BIT, &f, 1, &ind[9]);
        int64_t rows = 0;
        double sum = 0;
        while (a.SQLFetch(st) == SQL_SUCCESS) {
            ++rows;
            sum += av;
        }
        a.SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (rows != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    a.SQLDisconnect(dbc);
    a.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    a.SQLFreeHandle(SQL_HANDLE_ENV, env);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSQLFetchLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// TBasicODBC's fetch alone: Next and every column's value, no data set.
void BM_TBasicODBCNext(benchmark::State& state) {
    if (!database().ready) return state.SkipWithError("sqlite3 shell failed to make the database");
    TBasicODBC odbc;
    odbc.SetDataSource("korb_bench");
    for (auto _ : state) {
        odbc.SetSQL(kWideQuery);
        odbc.Open();
        int64_t rows = 0;
        for (; !odbc.Eof(); odbc.Next(), ++rows)
            for (int c = 0; c < odbc.ColumnCount(); ++c) benchmark::DoNotOptimize(odbc.GetColumn(c)->GetValue());
        odbc.Close();
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_TBasicODBCNext)->Unit(benchmark::kMillisecond)->Iterations(1);

// TBasicODBC with block fetching, into a fresh data set.
void BM_ImportODBCToDataSet(benchmark::State& state) {
    if (!database().ready) return state.SkipWithError("sqlite3 shell failed to make the database");
    TBasicODBC odbc;
    odbc.SetDataSource("korb_bench");
    for (auto _ : state) {
        odbc.SetSQL(kWideQuery);
        odbc.Open();
        TStatDataSet ds;
        const auto r = ImportODBCToDataSet(odbc, ds);
        odbc.Close();
        if (r.rows != kRows || ds.FieldCount() != 10) state.SkipWithError("wrong import");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportODBCToDataSet)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000,000 rows of 10 tags pivoted into 100,000 records.
void BM_HistorianPivot(benchmark::State& state) {
    if (!database().ready) return state.SkipWithError("sqlite3 shell failed to make the database");
    TBasicODBC odbc;
    odbc.SetDataSource("korb_bench");
    THistorianQuery q;
    q.Table = "hist";
    q.TagField = "tag";
    q.ValueField = "val";
    q.DateField = "stamp";
    for (int i = 0; i < 10; ++i) q.Tags.push_back("TAG-" + std::to_string(i));
    q.Tolerance = "1";
    q.ToleranceUnit = tuSeconds;
    for (auto _ : state) {
        TStatDataSet ds;
        std::string message;
        const std::string error = RunHistorianQuery(odbc, q, 0, ds, message);
        if (!error.empty() || ds.RecordCount() != kRows / 10) state.SkipWithError("wrong pivot");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_HistorianPivot)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
