// The historian import: field names of tags, the pivot's worked examples, the statement the
// program builds and whole runs against the real SQLite and PostgreSQL drivers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "io/OdbcTestEnv.h"
#include "io/uHistorianQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

using namespace korb;
using korb::testing::OdbcBackends;
using ::testing::ElementsAre;

namespace {

TEST(HistorianFieldNames, TagsBecomeUniqueIdentifiers) {
    EXPECT_THAT(MakeTagFieldNames({"FIC-101", "FIC_101"}), ElementsAre("FIC_101", "FIC_101_1"));
    EXPECT_THAT(MakeTagFieldNames({"a--b", "a b", "DateTime", "x", "X"}),
                ElementsAre("a_b", "a_b_1", "DateTime_1", "x", "X_1"));
    EXPECT_THAT(MakeTagFieldNames({"T.1", "T__1", "T_1_1"}), ElementsAre("T_1", "T_1_1", "T_1_1_1"));
    EXPECT_EQ(MakeTagIdentifier("\xE4-\"'x"), "_x");
}

int64_t ms(int h, int m, int s, int milli = 0) {
    return DateTimeToTimeStampMs(EncodeDate(2024, 5, 6) + EncodeTime(h, m, s, milli));
}

struct Row {
    const char* tag;
    double value;
    int64_t time;
};
struct Out {
    int64_t time;
    std::vector<double> slots;
    bool operator==(const Out&) const = default;
};
constexpr double M = THistorianPivot::kMissing;

std::vector<Out> pivot(const std::vector<Row>& rows, int64_t toleranceMs, bool* overwritten = nullptr) {
    std::vector<Out> out;
    THistorianPivot p({"A", "B"}, toleranceMs,
                      [&](const THistorianPivot::Record& r) { out.push_back({r.timeMs, r.values}); });
    for (const Row& r : rows) p.Add(r.tag, r.value, r.time);
    p.Finish();
    if (overwritten) *overwritten = p.Overwritten();
    return out;
}

TEST(HistorianPivot, WorkedExamples) {
    const int64_t minute = 60000;
    bool over = true;
    // A at 10:00:00, B at 10:00:30, A at 10:02:00: two records, B missing in the second.
    EXPECT_THAT(pivot({{"A", 1, ms(10, 0, 0)}, {"B", 2, ms(10, 0, 30)}, {"A", 3, ms(10, 2, 0)}},
                      minute, &over),
                ElementsAre(Out{ms(10, 0, 0), {1, 2}}, Out{ms(10, 2, 0), {3, M}}));
    EXPECT_FALSE(over);
    // Two values of A within the tolerance: one record with the second, and the message.
    EXPECT_THAT(pivot({{"A", 1, ms(10, 0, 0)}, {"A", 5, ms(10, 0, 20)}}, minute, &over),
                ElementsAre(Out{ms(10, 0, 0), {5, M}}));
    EXPECT_TRUE(over);
    // A gap equal to the tolerance is inside it; one millisecond more is not.
    EXPECT_THAT(pivot({{"A", 1, ms(10, 0, 0)}, {"B", 2, ms(10, 1, 0)}}, minute),
                ElementsAre(Out{ms(10, 0, 0), {1, 2}}));
    EXPECT_THAT(pivot({{"A", 1, ms(10, 0, 0)}, {"B", 2, ms(10, 1, 0, 1)}}, minute),
                ElementsAre(Out{ms(10, 0, 0), {1, M}}, Out{ms(10, 1, 0, 1), {M, 2}}));
    // The record keeps the time of its first row: rows 40 s apart each stay within 1 minute of
    // it until the third.
    EXPECT_THAT(pivot({{"A", 1, ms(10, 0, 0)}, {"B", 2, ms(10, 0, 40)}, {"B", 3, ms(10, 1, 20)}},
                      minute),
                ElementsAre(Out{ms(10, 0, 0), {1, 2}}, Out{ms(10, 1, 20), {M, 3}}));
    // Tags are found without regard to case; unknown tags write nothing.
    EXPECT_THAT(pivot({{"a", 1, ms(10, 0, 0)}, {"C", 9, ms(11, 0, 0)}, {"b", 2, ms(12, 0, 0)}},
                      minute),
                ElementsAre(Out{ms(10, 0, 0), {1, M}}, Out{ms(12, 0, 0), {M, 2}}));
    EXPECT_TRUE(pivot({}, minute).empty());
}

TEST(HistorianTolerance, TextAndUnit) {
    THistorianQuery q;
    q.Tolerance = "90";
    q.ToleranceUnit = tuSeconds;
    EXPECT_DOUBLE_EQ(ToleranceDays(q), 90.0 / 86400);
    q.ToleranceUnit = tuMinutes;
    EXPECT_DOUBLE_EQ(ToleranceDays(q), 90.0 / 1440);
    q.ToleranceUnit = tuHours;
    EXPECT_DOUBLE_EQ(ToleranceDays(q), 90.0 / 24);
    q.ToleranceUnit = -1;  // no choice: minutes
    EXPECT_DOUBLE_EQ(ToleranceDays(q), 90.0 / 1440);
    q.Tolerance = "1,5";
    q.Settings.decimalSeparator = ',';
    EXPECT_DOUBLE_EQ(ToleranceDays(q), 1.5 / 1440);
    q.Tolerance = "one";
    EXPECT_THROW(ToleranceDays(q), EConvertError);
}

TEST(HistorianSql, IdentifiersQuotedValuesBound) {
    THistorianQuery q;
    q.Table = "Plant Data";
    q.TagField = "Tag";
    q.ValueField = "Val";
    q.DateField = "Stamp";
    q.Tags = {"FIC-101", "x\" or 1=1 --"};
    q.DateFilter = true;
    q.StartTime = 1;
    q.EndTime = 2;
    q.WhereFilter = "Quality = 192";
    const auto quote = [](const std::string& s) { return "[" + s + "]"; };
    std::vector<Value> params;
    EXPECT_EQ(BuildHistorianSql(q, quote, params),
              "select [Tag], [Val], [Stamp] from [Plant Data] where ([Tag] in (?, ?)) and "
              "([Stamp] > ? and [Stamp] < ?) and (Quality = 192) order by [Stamp]");
    EXPECT_THAT(params, ElementsAre(Value("FIC-101"), Value("x\" or 1=1 --"), Value::date(1),
                                    Value::date(2)));
    EXPECT_EQ(BuildTagListSql("T", "Tag", "  ", quote), "select distinct [Tag] from [T]");
    EXPECT_EQ(BuildTagListSql("T", "Tag", "a > 1", quote), "select distinct [Tag] from [T] where a > 1");
}

// ---------------------------------------------------------------------------------------------
// Whole runs.

class HistorianBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string reason;
        const std::string dsn = OdbcBackends::get().dsn(GetParam(), &reason);
        if (dsn.empty()) GTEST_SKIP() << reason;
        db_.SetDataSource(dsn);
        exec("drop table if exists hist");
        // A column named like a tag: bound tags cannot match it.
        exec("create table hist (tag varchar(20), val double precision, stamp timestamp, "
             "quality integer)");
        const char* rows[] = {
            "('FIC-101', 1.5, '2024-05-06 10:00:00', 192)",
            "('FIC_101', 2.5, '2024-05-06 10:00:30', 192)",
            "('FIC-101', 3.5, '2024-05-06 10:02:00', 192)",
            "('val', 9, '2024-05-06 10:03:00', 192)",
            "('FIC_101', 4.5, '2024-05-06 10:05:00', 0)",
        };
        for (const char* r : rows) exec(std::string("insert into hist values ") + r);
        q_.Table = "hist";
        q_.TagField = "tag";
        q_.ValueField = "val";
        q_.DateField = "stamp";
        q_.Tags = {"FIC-101", "FIC_101"};
    }
    void exec(const std::string& sql) { korb::testing::execSql(db_, sql); }
    // The records as "time: values" lines.
    static std::vector<std::string> records(TStatDataSet& ds) {
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string line = FormatDateTime("hh:nn:ss", ds.Field(0).AsDateTime(), FormatSettings());
            for (int i = 1; i < ds.FieldCount(); ++i)
                line += " " + (ds.Field(i).IsNull() ? std::string("-") : ds.Field(i).AsString());
            out.push_back(line);
        }
        return out;
    }

    TBasicODBC db_;
    THistorianQuery q_;
    TStatDataSet ds_;
    std::string message_;
};

INSTANTIATE_TEST_SUITE_P(Drivers, HistorianBackend, ::testing::Values("sqlite", "pg"),
                         [](const auto& info) { return info.param; });

TEST_P(HistorianBackend, PivotsTheChosenTags) {
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    ASSERT_EQ(ds_.FieldCount(), 3);
    EXPECT_EQ(ds_.Field(1).FieldName(), "FIC_101");
    EXPECT_EQ(ds_.Field(1).DisplayLabel(), "FIC-101");
    EXPECT_EQ(ds_.Field(2).FieldName(), "FIC_101_1");
    EXPECT_THAT(records(ds_), ElementsAre("10:00:00 1.5 2.5", "10:02:00 3.5 -", "10:05:00 - 4.5"));
    EXPECT_EQ(message_, "");
    EXPECT_FALSE(db_.Active());
}

TEST_P(HistorianBackend, TagNamedLikeAColumnMatchesOnlyItsRows) {
    q_.Tags = {"val"};
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    EXPECT_THAT(records(ds_), ElementsAre("10:03:00 9"));
}

TEST_P(HistorianBackend, DateRangeAndExtraFilter) {
    q_.DateFilter = true;
    q_.StartTime = EncodeDate(2024, 5, 6) + EncodeTime(10, 0, 0, 0);  // strictly after
    q_.EndTime = EncodeDate(2024, 5, 6) + EncodeTime(10, 5, 0, 0);    // strictly before
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    EXPECT_THAT(records(ds_), ElementsAre("10:00:30 - 2.5", "10:02:00 3.5 -"));
    q_.DateFilter = false;
    q_.WhereFilter = "quality > 0";
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    EXPECT_THAT(records(ds_), ElementsAre("10:00:00 1.5 2.5", "10:02:00 3.5 -"));
}

TEST_P(HistorianBackend, PreviewLimitAndOverwrite) {
    q_.Tolerance = "10";
    EXPECT_EQ(RunHistorianQuery(db_, q_, 2, ds_, message_), "");
    EXPECT_THAT(records(ds_), ElementsAre("10:00:00 1.5 2.5"));
    EXPECT_EQ(message_, "");
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    EXPECT_THAT(records(ds_), ElementsAre("10:00:00 3.5 4.5"));
    EXPECT_EQ(message_, kDataWasOverwritten);
}

// A failing statement leaves the data set as it was; a NULL value stops the pivot with the
// run time's conversion message and keeps the records written before it.
TEST_P(HistorianBackend, ErrorsKeepWhatWasWritten) {
    ASSERT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    q_.WhereFilter = "no such column = 1";
    EXPECT_NE(RunHistorianQuery(db_, q_, 0, ds_, message_), "");
    EXPECT_EQ(ds_.RecordCount(), 3);
    q_.WhereFilter.clear();
    exec("insert into hist values ('FIC-101', NULL, '2024-05-06 11:00:00', 192)");
    EXPECT_EQ(RunHistorianQuery(db_, q_, 0, ds_, message_),
              "Could not convert variant of type (Null) into type (Double)");
    EXPECT_EQ(ds_.RecordCount(), 2);  // the record still being merged is not written
    EXPECT_EQ(ds_.State(), TDataSetState::dsBrowse);
}

TEST_P(HistorianBackend, TagListWithAndWithoutFilter) {
    std::vector<std::string> tags;
    ASSERT_TRUE(QueryHistorianTags(db_, "hist", "tag", "", tags));
    std::sort(tags.begin(), tags.end());
    EXPECT_THAT(tags, ElementsAre("FIC-101", "FIC_101", "val"));
    tags.clear();
    ASSERT_TRUE(QueryHistorianTags(db_, "hist", "tag", "quality = 0", tags));
    EXPECT_THAT(tags, ElementsAre("FIC_101"));
    EXPECT_FALSE(QueryHistorianTags(db_, "hist", "tag", "quality ==== 0", tags));
}

}  // namespace
