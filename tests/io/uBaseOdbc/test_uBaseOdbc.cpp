// The ODBC access layer and the import fill against real drivers: the SQLite ODBC driver always,
// PostgreSQL through odbc-postgresql when the server programs are installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "io/OdbcTestEnv.h"
#include "io/uBaseOdbc.h"
#include "io/uBaseOdbc_Import.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"

using namespace korb;
using korb::testing::OdbcBackends;
using korb::testing::execSql;

namespace {

class OdbcBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string reason;
        dsn_ = OdbcBackends::get().dsn(GetParam(), &reason);
        if (dsn_.empty()) GTEST_SKIP() << reason;
        db_.SetDataSource(dsn_);
    }
    bool pg() const { return GetParam() == "pg"; }
    // A fresh table (dropped first when it exists).
    void table(const std::string& name, const std::string& columns) {
        try {
            execSql(db_, "drop table " + name);
        } catch (const EDatabaseError&) {
        }
        execSql(db_, "create table " + name + " (" + columns + ")");
    }
    void open(const std::string& sql) {
        db_.SetSQL(sql);
        db_.Open();
    }
    Value value(int column) const { return db_.GetColumn(column)->GetValue(); }

    std::string dsn_;
    TBasicODBC db_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcBackend, ::testing::Values("sqlite", "pg"),
                         [](const auto& info) { return info.param; });

double ts(int y, int mo, int d, int h, int mi, int s, int ms) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Every type the layer maps: the field type each driver reports, the data-set field type and
// the value of one row; a second row of NULLs gives blank values that IsNull tells apart.
TEST_P(OdbcBackend, EveryMappedTypeGivesItsFieldTypeAndValue) {
    struct Case {
        const char* column;
        const char* sqliteType;
        const char* pgType;
        const char* literal;
        TFieldType sqliteField, pgField, dataSetField;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"i", "integer", "integer", "7", ftInteger, ftInteger, ftInteger, Value(int64_t(7))},
        {"big", "bigint", "bigint", "5000000000", ftInteger, ftInteger, ftInteger,
         Value(int64_t(5000000000))},
        {"s", "smallint", "smallint", "-3", ftSmallint, ftSmallint, ftInteger, Value(-3)},
        {"ti", "tinyint", "smallint", "4", ftWord, ftSmallint, ftInteger, Value(4)},
        {"bt", "bit", "boolean", "'1'", ftBoolean, ftBoolean, ftBoolean, Value(true)},
        {"r", "real", "real", "1.5", ftFloat, ftFloat, ftFloat, Value(1.5)},
        {"d", "double", "double precision", "2.25", ftFloat, ftFloat, ftFloat, Value(2.25)},
        {"n", "numeric(10,2)", "numeric(10,2)", "-1234.56", ftFloat, ftFloat, ftFloat,
         Value(-1234.56)},
        {"c", "char(2)", "char(2)", "'ab'", ftString, ftString, ftString, Value("ab")},
        // Two characters of two and three UTF-8 bytes: the buffer holds four bytes a character.
        {"vc", "varchar(2)", "varchar(2)", "'\xE4\x80'", ftString, ftString, ftString,
         Value("\xE4\x80")},
        {"tx", "text", "text", "'long text'", ftMemo, ftMemo, ftString, Value("long text")},
        {"dt", "date", "date", "'2005-03-01'", ftDate, ftDate, ftDateTime,
         Value::date(EncodeDate(2005, 3, 1))},
        // The time of day alone, whatever date the driver puts before it.
        {"tm", "time", "time", "'10:20:30'", ftTime, ftTime, ftDateTime,
         Value::date(EncodeTime(10, 20, 30, 0))},
        {"stamp", "timestamp", "timestamp", "'2005-03-01 10:20:30.250'", ftDateTime, ftDateTime,
         ftDateTime, Value::date(ts(2005, 3, 1, 10, 20, 30, 250))},
        {"bin", "varbinary(10)", "bytea", "'xy'", ftVarBytes, ftBlob, ftBlob, Value()},
    };
    std::string columns, literals, nulls;
    for (const Case& c : cases) {
        columns += std::string(columns.empty() ? "" : ", ") + c.column + " " +
                   (pg() ? c.pgType : c.sqliteType);
        literals += std::string(literals.empty() ? "" : ", ") + c.literal;
        nulls += std::string(nulls.empty() ? "" : ", ") + "NULL";
    }
    table("types", columns);
    execSql(db_, "insert into types values (" + literals + ")");
    execSql(db_, "insert into types values (" + nulls + ")");
    open("select * from types");
    ASSERT_EQ(db_.ColumnCount(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const TODBCCol& col = *db_.GetColumn(int(i));
        SCOPED_TRACE(c.column);
        EXPECT_EQ(col.Name, c.column);
        EXPECT_EQ(col.FieldType(), pg() ? c.pgField : c.sqliteField);
        // Binary columns keep their own type.
        EXPECT_EQ(col.DataSetFieldType(), c.dataSetField == ftBlob ? col.FieldType() : c.dataSetField);
        EXPECT_FALSE(col.IsNull());
        const Value v = col.GetValue();
        if (c.expected.kind() == ValueKind::Date && v.kind() == ValueKind::Date)
            EXPECT_NEAR(v.asDate(), c.expected.asDate(), 1e-9);  // to within a microsecond
        else
            EXPECT_EQ(v, c.expected);
    }
    EXPECT_EQ(db_.GetColumn(8)->FieldSize(), 2);     // char(2)
    EXPECT_EQ(db_.GetColumn(10)->FieldSize(), 255);  // text
    db_.Next();
    ASSERT_FALSE(db_.Eof());
    for (int i = 0; i < db_.ColumnCount(); ++i) {
        SCOPED_TRACE(cases[size_t(i)].column);
        EXPECT_TRUE(db_.GetColumn(i)->IsNull());
        EXPECT_TRUE(value(i).isBlank());
    }
    db_.Next();
    EXPECT_TRUE(db_.Eof());
}

TEST_P(OdbcBackend, RepeatedNamesGetRunningNumbersWithoutRegardToCase) {
    open("select 1 as Value, 2 as Value, 3 as Value, 4 as Other");
    std::vector<std::string> names;
    for (int i = 0; i < db_.ColumnCount(); ++i) names.push_back(db_.GetColumn(i)->Name);
    // PostgreSQL folds unquoted aliases to lower case.
    if (pg()) EXPECT_THAT(names, ::testing::ElementsAre("value", "value_1", "value_2", "other"));
    else EXPECT_THAT(names, ::testing::ElementsAre("Value", "Value_1", "Value_2", "Other"));
}

TEST_P(OdbcBackend, MaxRowsLimitsTheResultAndTheImportReadsAll) {
    table("rows80", "k integer, x double precision");
    for (int i = 1; i <= 80; ++i)
        execSql(db_, "insert into rows80 values (" + std::to_string(i) + ", " + std::to_string(i) + ".5)");
    db_.MaxRows = 50;
    open("select k, x from rows80 order by k");
    int rows = 0;
    for (; !db_.Eof(); db_.Next()) ++rows;
    EXPECT_EQ(rows, 50);
    db_.Close();

    db_.MaxRows = 0;
    open("select k, x from rows80 order by k");
    TStatDataSet ds;
    const TODBCImportResult r = ImportODBCToDataSet(db_, ds);
    EXPECT_EQ(r.rows, 80);
    EXPECT_EQ(ds.RecordCount(), 80);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("k").AsInteger(), 80);
    EXPECT_DOUBLE_EQ(ds.FieldByName("x").AsFloat(), 80.5);
}

TEST_P(OdbcBackend, ImportReportsEveryHundredRowsAndCanBeStopped) {
    table("rows250", "k integer");
    execSql(db_, pg() ? "insert into rows250 select generate_series(1, 250)"
                   : "with recursive n(k) as (select 1 union all select k + 1 from n where k < 250) "
                     "insert into rows250 select k from n");
    open("select k from rows250 order by k");
    TStatDataSet ds;
    std::vector<std::string> texts;
    const auto r = ImportODBCToDataSet(db_, ds, 0, [&](int64_t n) { texts.push_back(AppendingRecordText(n)); });
    EXPECT_EQ(r.rows, 250);
    EXPECT_THAT(texts, ::testing::ElementsAre("Appending record 100 ...", "Appending record 200 ..."));
    db_.Close();

    // A stop requested at row 200 leaves there with the data set as it was: its fields, its
    // records and its state.
    open("select k from rows250 order by k");
    TStatDataSet stopped;
    stopped.AddField("old", "", ftInteger, 4, -1, "");
    stopped.Open();
    stopped.Append();
    stopped.FieldByName("old").SetAsInteger(7);
    stopped.Post();
    std::stop_source stop;
    EXPECT_THROW(ImportODBCToDataSet(
                     db_, stopped, 0, [&](int64_t n) { if (n == 200) stop.request_stop(); }, stop.get_token()),
                 WorkStopped);
    EXPECT_EQ(stopped.DataStore()->GetFieldCount(), 1);
    EXPECT_EQ(stopped.RecordCount(), 1);
    EXPECT_EQ(stopped.FieldByName("old").AsInteger(), 7);
    EXPECT_FALSE(stopped.ControlsDisabled());
}

// Values holding characters Windows-1252 lacks: each such cell counted once (varchar and long
// text alike), the letters it has kept, the others '?'.
TEST_P(OdbcBackend, ImportCountsCellsThatLostCharacters) {
    table("towns", "name varchar(20), note text");
    // The statement's text is Windows-1252: the other letters come from the database's own
    // function of a code point.
    auto ch = [this](int codePoint) { return std::string(pg() ? "chr(" : "char(") + std::to_string(codePoint) + ")"; };
    execSql(db_, "insert into towns values (" + ch(0x141) + " || '\xF3" "d' || " + ch(0x17A) + ", 'caf\xE9')");
    execSql(db_, "insert into towns values ('K\xF6ln?', " + ch(0x3B1) + " || " + ch(0x3B2) + ")");
    execSql(db_, "insert into towns values ('Bonn', NULL)");
    open("select name, note from towns order by name");
    TStatDataSet ds;
    const TODBCImportResult r = ImportODBCToDataSet(db_, ds);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.replacedCells, 2);
    ds.First();
    ds.Next();
    EXPECT_EQ(ds.FieldByName("note").AsString(), "??");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("name").AsString(), "?\xF3" "d?");
}

// TINYINT, DATE and TIME columns get fields and their values; a column of a type the data set
// does not hold gets no field; a field of the column's name already there receives the values.
TEST_P(OdbcBackend, ImportStoresValuesByDataSetFieldType) {
    table("mixed", std::string("ti ") + (pg() ? "smallint" : "tinyint") +
                       ", dt date, tm time, bin " + (pg() ? "bytea" : "varbinary(4)") +
                       ", tx text, name varchar(10)");
    const std::string longText(300, 'x');
    execSql(db_, "insert into mixed values (9, '2020-02-29', '23:59:58', NULL, '" + longText +
                  "', 'pre')");
    open("select * from mixed");
    TStatDataSet ds;
    ds.AddField("name", "", ftString, 5, -1, "");
    ImportODBCToDataSet(db_, ds);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("ti").AsInteger(), 9);
    EXPECT_EQ(ds.FieldByName("dt").AsDateTime(), EncodeDate(2020, 2, 29));
    EXPECT_NEAR(ds.FieldByName("tm").AsDateTime(), EncodeTime(23, 59, 58, 0), 1e-9);
    EXPECT_EQ(ds.FindField("bin"), nullptr);
    EXPECT_EQ(ds.FieldByName("tx").AsString(), std::string(255, 'x'));  // longer text is cut
    EXPECT_EQ(ds.FieldByName("name").AsString(), "pre");
    EXPECT_EQ(ds.FieldByName("name").Index(), 0);
}

// A BIGINT beyond 32 bits stops the import with the data set's error; earlier rows stay.
TEST_P(OdbcBackend, IntegerTooLargeForTheFieldStopsTheImport) {
    table("bigs", "k integer, b bigint");
    execSql(db_, "insert into bigs values (1, 12)");
    execSql(db_, "insert into bigs values (2, 5000000000)");
    open("select b from bigs order by k");
    TStatDataSet ds;
    EXPECT_THROW(
        {
            try {
                ImportODBCToDataSet(db_, ds);
            } catch (const EDatabaseError& e) {
                EXPECT_STREQ(e.what(), "5000000000 is not a valid value for field 'b'");
                throw;
            }
        },
        EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

TEST_P(OdbcBackend, DriverErrorsAreRaisedWithTheDriversText) {
    db_.SetSQL("select nosuchcolumn from nosuchtable");
    try {
        db_.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("nosuch"));
    }
    EXPECT_FALSE(db_.Active());
    // The connection is still usable.
    open("select 1");
    EXPECT_EQ(value(0), Value(int64_t(1)));
}

TEST_P(OdbcBackend, ChangingSourceOrStatementWhileOpenIsRefused) {
    open("select 1");
    EXPECT_THROW(db_.SetSQL("select 2"), EDatabaseError);
    EXPECT_THROW(db_.SetDataSource("other"), EDatabaseError);
    db_.Close();
    EXPECT_NO_THROW(db_.SetSQL("select 2"));
}

// A failing fetch raises its diagnostic instead of ending the result quietly. SQLite's driver
// reads the whole result at the first fetch; PostgreSQL's, through a server cursor, fails in the
// middle.
TEST_P(OdbcBackend, FetchErrorIsRaised) {
    table("overflow", "k integer, x bigint");
    execSql(db_, pg() ? "insert into overflow select k, k from generate_series(1, 5000) k"
                   : "with recursive n(k) as (select 1 union all select k + 1 from n "
                     "where k < 5000) insert into overflow select k, k from n");
    if (pg()) {
        db_.SetDataSource(OdbcBackends::kPostgresCursor);
        db_.SetSQL("select k, 1 / (k - 3000) from overflow");
    } else {
        execSql(db_, "update overflow set x = -9223372036854775807 - 1 where k = 3000");
        db_.SetSQL("select k, abs(x) from overflow");
    }
    int rows = 0;
    try {
        for (db_.Open(); !db_.Eof(); db_.Next()) ++rows;
        FAIL() << "the fetch error was swallowed after " << rows << " rows";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(pg() ? "division by zero" : "integer overflow"));
    }
    EXPECT_LT(rows, 3000);
    if (pg()) {  // the rows before the failing block were read
        EXPECT_GT(rows, 0);
    }
    EXPECT_TRUE(db_.Eof());
}

// Names that need quoting, with the driver's quote character, work in statements the program
// builds; the pure rule is tabled below.
TEST_P(OdbcBackend, QuotedIdentifiersReachTheirTable) {
    const std::string name = "My \"odd\" Table";
    const std::string quoted = db_.QuoteIdentifier(name);
    EXPECT_EQ(quoted, "\"My \"\"odd\"\" Table\"");
    try {
        execSql(db_, "drop table " + quoted);
    } catch (const EDatabaseError&) {
    }
    execSql(db_, "create table " + quoted + " (" + db_.QuoteIdentifier("Select") + " integer)");
    execSql(db_, "insert into " + quoted + " values (5)");
    open("select " + db_.QuoteIdentifier("Select") + " from " + quoted);
    EXPECT_EQ(value(0), Value(int64_t(5)));
    db_.Close();

    std::vector<std::string> tables;
    db_.GetTableNames(tables);
    EXPECT_THAT(tables, ::testing::Contains(name));
    std::vector<std::pair<std::string, int>> fields;
    db_.GetFieldNames(name, fields);
    EXPECT_THAT(fields, ::testing::ElementsAre(::testing::Pair("Select", 4)));
}

// The column list of a table holds its own columns only, though '_' matches any character in
// the driver's name pattern.
TEST_P(OdbcBackend, FieldNamesOfATableWithUnderscore) {
    table("a_b", "first integer");
    table("axb", "second integer");
    std::vector<std::pair<std::string, int>> fields;
    db_.GetFieldNames("a_b", fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].first, "first");
}

// The driver's decimal text is read with the period whatever the locale's separator (the
// program runs with the user's locale, which Qt sets at start-up).
TEST_P(OdbcBackend, DecimalUnderACommaLocale) {
    const auto dir = korb::testing::makeTempDir("korb-locale");
    const bool made = korb::testing::runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8",
                                                 (dir / "de_DE.UTF-8").string()}) == 0;
    ::setenv("LOCPATH", dir.c_str(), 1);
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool comma = made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
                       *std::localeconv()->decimal_point == ',';
    std::filesystem::remove_all(dir);
    if (!comma) GTEST_SKIP() << "no comma locale (localedef of de_DE failed)";
    table("decimals", "n numeric(10,2), d decimal(12,3)");
    execSql(db_, "insert into decimals values (12.5, -1234.125)");
    open("select n, d from decimals");
    const Value n = value(0), d = value(1);
    db_.Close();
    std::setlocale(LC_NUMERIC, previous.c_str());
    ::unsetenv("LOCPATH");
    EXPECT_EQ(n, Value(12.5));
    // SQLite declares DECIMAL columns as text: the digits arrive as they were stored.
    EXPECT_EQ(d, pg() ? Value(-1234.125) : Value("-1234.125"));
}

TEST_P(OdbcBackend, ValuesBoundAsParameters) {
    table("params", "tag varchar(20), t timestamp");
    execSql(db_, "insert into params values ('A\"B', '2005-03-01 10:00:00')");
    execSql(db_, "insert into params values ('x'' or ''1''=''1', '2005-03-02 10:00:00')");
    db_.SetParams({Value("A\"B"), Value::date(ts(2005, 3, 1, 9, 0, 0, 0)),
                   Value::date(ts(2005, 3, 1, 11, 0, 0, 0))});
    open("select tag from params where tag in (?) and t > ? and t < ?");
    ASSERT_FALSE(db_.Eof());
    EXPECT_EQ(value(0), Value("A\"B"));
    db_.Next();
    EXPECT_TRUE(db_.Eof());
}

TEST(OdbcDataSources, ListsTheConfiguredSourcesWithDrivers) {
    (void)OdbcBackends::get();
    TBasicODBC db;
    std::vector<std::string> names, drivers;
    db.GetDataSources(TDataSourceKind::All, names, &drivers);
    ASSERT_EQ(names.size(), drivers.size());
    const auto it = std::find(names.begin(), names.end(), OdbcBackends::kSqlite);
    ASSERT_NE(it, names.end());
    EXPECT_EQ(drivers[size_t(it - names.begin())], "SQLite3");
}

TEST(OdbcDataSources, MissingSourceRaisesTheDriverManagersText) {
    (void)OdbcBackends::get();
    TBasicODBC db;
    db.SetDataSource("korb_no_such_source");
    db.SetSQL("select 1");
    try {
        db.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Data source name not found"));
    }
    EXPECT_FALSE(db.Connected());
    std::vector<std::pair<std::string, int>> fields;
    EXPECT_THROW(db.GetFieldNames("t", fields), EDatabaseError);
}

// Names the driver manager would read past: no second try with a connection string.
TEST(OdbcDataSources, NamesWithConnectionStringSyntaxAreNotCompleted) {
    (void)OdbcBackends::get();
    TBasicODBC db;
    db.SetDataSource(std::string("x;DSN=") + OdbcBackends::kSqlite);
    db.Connect();
    EXPECT_FALSE(db.Connected());
    db.SetDataSource(std::string("{") + OdbcBackends::kSqlite + "}");
    db.Connect();
    EXPECT_FALSE(db.Connected());
}

TEST(OdbcWithoutDriverManager, EveryOperationIsInert) {
    const OdbcLibrary missing("libodbc-not-there.so.9");
    TBasicODBC db(missing);
    EXPECT_FALSE(db.LibraryLoaded());
    db.SetDataSource("anything");
    db.Connect();
    db.SetSQL("select 1");
    EXPECT_NO_THROW(db.Open());
    EXPECT_FALSE(db.Active());
    EXPECT_EQ(db.ColumnCount(), 0);
    EXPECT_EQ(db.GetColumn(0), nullptr);
    std::vector<std::string> names;
    db.GetDataSources(TDataSourceKind::All, names);
    db.GetTableNames(names);
    std::vector<std::pair<std::string, int>> fields;
    EXPECT_NO_THROW(db.GetFieldNames("t", fields));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(fields.empty());
    db.Next();
    db.Close();
}

TEST(SQLTypeToFieldType, CodesOfEveryForm) {
    struct Case {
        int code;
        TFieldType type;
    };
    const Case cases[] = {
        {1, ftString},      {12, ftString},   {-8, ftString},    {-9, ftString},
        {-1, ftMemo},       {-10, ftMemo},    {2, ftFloat},      {3, ftFloat},
        {6, ftFloat},       {7, ftFloat},     {8, ftFloat},      {4, ftInteger},
        {-5, ftInteger},    {5, ftSmallint},  {-6, ftWord},      {-7, ftBoolean},
        {91, ftDate},       {9, ftDate},      {92, ftTime},      {10, ftTime},
        {93, ftDateTime},   {11, ftDateTime}, {-2, ftBytes},     {-3, ftVarBytes},
        {-4, ftBlob},       {-11, ftUnknown}, {0, ftUnknown},    {101, ftUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(SQLTypeToFieldType(c.code), c.type) << c.code;
}

TEST(QuoteSqlIdentifier, PlainNamesStayAndOthersAreQuoted) {
    struct Case {
        const char* name;
        const char* quote;
        int identifierCase;
        const char* expected;
    };
    const Case cases[] = {
        {"T", "\"", 4, "T"},
        {"My Table", "\"", 4, "\"My Table\""},
        {"a\"b", "\"", 4, "\"a\"\"b\""},
        {"select", "\"", 4, "\"select\""},          // a keyword
        {"1abc", "\"", 4, "\"1abc\""},              // starts with a digit
        {"MyTable", "\"", 2, "\"MyTable\""},        // unquoted would fold to lower case
        {"mytable", "\"", 2, "mytable"},
        {"mytable", "\"", 1, "\"mytable\""},        // folds to upper case
        {"a`b", "`", 4, "`a``b`"},
        {"x y", " ", 4, "\"x y\""},                 // driver without a quote character
        {"", "\"", 4, "\"\""},
        {"t\xE4", "\"", 4, "\"t\xE4\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteSqlIdentifier(c.name, c.quote, c.identifierCase), c.expected) << c.name;
}

}  // namespace
