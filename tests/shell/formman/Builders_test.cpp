// The data-matrix builders and the screen base's other Qt-free services, on small data sets that
// show each rule; the pandas comparison on a larger file is test_matrix_oracle.py.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/StatData.h"
#include "platform/rtl/Stop.h"
#include "shell/uFormMan_Builders.h"

using namespace korb;

namespace {

constexpr double M = kMissingValue;
using Row = std::vector<std::optional<double>>;

// A data set with the record number shown and Float fields A, B, ... holding `rows`
// (nullopt = blank), plus a String field G when `groups` is given.
struct Fixture {
    TStatDataSet ds;
    Fixture(const std::vector<Row>& rows, const std::vector<std::string>& groups = {}) {
        TStatDSData& st = *ds.DataStore();
        const size_t nVars = rows.empty() ? 0 : rows[0].size();
        for (size_t j = 0; j < nVars; ++j)
            st.AddField(std::string(1, char('A' + j)), "", ftFloat, 8, -1, "");
        if (!groups.empty()) st.AddField("G", "", ftString, 10, -1, "");
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t pos = st.AppendBlankRecord(int32_t(r + 1));
            for (size_t j = 0; j < nVars; ++j)
                if (rows[r][j]) st.GetColumn(int32_t(j))->SetFloat(pos, *rows[r][j]);
            if (!groups.empty()) st.GetColumn(int32_t(nVars))->SetText(pos, groups[r]);
        }
        st.Index().Rebuild();
        ds.SetShowRecordNumber(true);
        ds.Open();
    }
};

std::vector<std::vector<double>> rowsOf(const TZelMatrix& m) {
    std::vector<std::vector<double>> out(size_t(m.Rows()));
    for (int32_t r = 0; r < m.Rows(); ++r)
        for (int32_t c = 0; c < m.Cols(); ++c) out[size_t(r)].push_back(m.GetValue(r, c));
    return out;
}

}  // namespace

TEST(BuildDataMatrix, MissingDataRules) {
    struct Case {
        const char* name;
        int32_t missingData;
        bool keepMissing;
        std::vector<std::vector<double>> data;
        std::vector<std::vector<double>> recordNumbers;
    };
    const Case cases[] = {
        {"skip drops the record", kMissingSkip, false, {{1, 2}, {4, 5}}, {{1}, {3}}},
        {"skip keeping the blank", kMissingSkip, true, {{1, 2}, {M, 3}, {4, 5}}, {{1}, {2}, {3}}},
        {"mean fills the blank", kMissingMean, false, {{1, 2}, {2.5, 3}, {4, 5}}, {{1}, {2}, {3}}},
        {"mean ignores keep", kMissingMean, true, {{1, 2}, {2.5, 3}, {4, 5}}, {{1}, {2}, {3}}},
    };
    for (const Case& c : cases) {
        Fixture f({{1, 2}, {std::nullopt, 3}, {4, 5}});
        std::vector<std::string> vars{"A", "B"};
        TZelMatrix data, recNos;
        BuildDataMatrix(f.ds, c.missingData, vars, data, &recNos, {ftFloat}, c.keepMissing);
        EXPECT_EQ(rowsOf(data), c.data) << c.name;
        EXPECT_EQ(rowsOf(recNos), c.recordNumbers) << c.name;
    }
}

TEST(BuildDataMatrix, VariablesPickedByTypeAndAllBlankColumnUnderMeanRule) {
    Fixture f({{1, std::nullopt}, {3, std::nullopt}}, {"x", "y"});
    std::vector<std::string> vars;  // empty: every Float field after the record number
    TZelMatrix data;
    BuildDataMatrix(f.ds, kMissingMean, vars, data, nullptr, {ftFloat, ftInteger}, false);
    EXPECT_EQ(vars, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(rowsOf(data), (std::vector<std::vector<double>>{{1, 0}, {3, 0}}));
}

TEST(BuildDataMatrix, NothingKeptGivesNoRowsForDataAndRecordNumbers) {
    Fixture f({{std::nullopt, 1}, {2, std::nullopt}});
    std::vector<std::string> vars{"A", "B"};
    TZelMatrix data, recNos(5, 1);
    BuildDataMatrix(f.ds, kMissingSkip, vars, data, &recNos, {ftFloat}, false);
    EXPECT_EQ(data.Rows(), 0);
    EXPECT_EQ(data.Cols(), 2);
    EXPECT_EQ(recNos.Rows(), 0);
}

TEST(BuildDataMatrix, PumpRunsBeforeEvery500thKeptRecord) {
    std::vector<Row> rows;
    for (int i = 0; i < 1200; ++i) rows.push_back({i % 2 ? std::optional<double>(i) : std::nullopt});
    Fixture f(rows);  // 600 records kept under the skip rule
    std::vector<std::string> vars{"A"};
    TZelMatrix data;
    int pumps = 0;
    BuildDataMatrix(f.ds, kMissingSkip, vars, data, nullptr, {ftFloat}, false, [&] { ++pumps; });
    EXPECT_EQ(pumps, 2);  // kept records 0 and 500
    EXPECT_EQ(data.Rows(), 600);
}

// A stop, requested before the call or from the pump (where the processing dialog's Cancel is
// heard), leaves by WorkStopped at once, with every output of both builders as it was, under
// either missing-data rule.
TEST(BuildDataMatrix, StopLeavesByWorkStoppedWithTheOutputsAsTheyWere) {
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({double(i), i % 7 ? std::optional<double>(i) : std::nullopt});
    struct Case {
        const char* name;
        int32_t missingData;
        bool grouped;
        int stopAtCall;  // 0: before the build; n: at the n-th pump
    };
    const Case cases[] = {
        {"before the call", kMissingSkip, false, 0},
        {"first pump", kMissingSkip, false, 1},
        {"second pump, grouped", kMissingSkip, true, 2},
        {"mean rule, first pump", kMissingMean, false, 1},
        {"mean rule, grouped, second pump", kMissingMean, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(rows);
        std::vector<std::string> vars{"A", "B"};
        TZelMatrix data(1, 1), recNos(1, 1), groups(1, 1);
        data.SetValue(0, 0, 42);
        std::vector<std::string> labels{"kept"};
        std::stop_source stop;
        if (c.stopAtCall == 0) stop.request_stop();
        int pumps = 0;
        const std::function<void()> pump = [&] {
            if (++pumps == c.stopAtCall) stop.request_stop();
        };
        if (c.grouped)
            EXPECT_THROW(BuildDataMatrixEx(f.ds, c.missingData, vars, data, &recNos, {ftFloat}, "A", &labels,
                                           &groups, false, pump, stop.get_token()),
                         WorkStopped);
        else
            EXPECT_THROW(BuildDataMatrix(f.ds, c.missingData, vars, data, &recNos, {ftFloat}, false, pump,
                                         stop.get_token()),
                         WorkStopped);
        EXPECT_EQ(pumps, std::max(c.stopAtCall, 0)) << "no pump after the one that stopped";
        EXPECT_EQ(rowsOf(data), (std::vector<std::vector<double>>{{42}}));
        EXPECT_EQ(recNos.Rows(), 1);
        EXPECT_EQ(groups.Rows(), 1);
        EXPECT_EQ(labels, (std::vector<std::string>{"kept"}));
    }
}

TEST(BuildDataMatrix, FollowsFilterHiddenRecordsAndSortWithoutMovingTheCursor) {
    Fixture f(std::vector<Row>{Row{5}, Row{1}, Row{3}, Row{4}});
    f.ds.Close();
    f.ds.DataStore()->SetRecordVisible(3, false);
    f.ds.SetFilterText("A > 1");
    f.ds.SetIndexFieldNames("A");
    f.ds.SetSortAscending(false);
    f.ds.Open();
    f.ds.Last();
    const TBookmark before = f.ds.GetBookmark();
    int events = 0;
    f.ds.AddListener([&](TDataEvent) { ++events; });
    std::vector<std::string> vars{"A"};
    TZelMatrix data, recNos;
    BuildDataMatrix(f.ds, kMissingSkip, vars, data, &recNos, {ftFloat}, false);
    EXPECT_EQ(rowsOf(data), (std::vector<std::vector<double>>{{5}, {3}}));
    EXPECT_EQ(rowsOf(recNos), (std::vector<std::vector<double>>{{1}, {3}}));
    EXPECT_EQ(f.ds.GetBookmark(), before);
    EXPECT_EQ(events, 0);
}

TEST(BuildDataMatrix, BooleanVariableRaisesTheFieldsConversionError) {
    Fixture f(std::vector<Row>{Row{1}});
    f.ds.Close();
    f.ds.AddField("Ok", "", ftBoolean, 2, -1, "");
    f.ds.Open();
    std::vector<std::string> vars{"Ok"};
    TZelMatrix data;
    try {
        BuildDataMatrix(f.ds, kMissingSkip, vars, data, nullptr, {ftBoolean}, false);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot access field 'Ok' as type Float");
    }
}

TEST(BuildDataMatrixEx, GroupLabelsWithoutRegardToCaseInFirstAppearanceOrder) {
    Fixture f(std::vector<Row>{Row{1}, Row{2}, Row{std::nullopt}, Row{3}}, {"b", "a", "c", "B"});
    std::vector<std::string> vars{"A"}, labels{"stale"};
    TZelMatrix data, recNos, groups;
    BuildDataMatrixEx(f.ds, kMissingSkip, vars, data, &recNos, {ftFloat}, "G", &labels, &groups,
                      false);
    EXPECT_EQ(labels, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(rowsOf(groups), (std::vector<std::vector<double>>{{0}, {1}, {0}}));
    EXPECT_EQ(rowsOf(recNos), (std::vector<std::vector<double>>{{1}, {2}, {4}}));
    EXPECT_EQ(rowsOf(data), (std::vector<std::vector<double>>{{1}, {2}, {3}}));

    // Nothing kept: every output has exactly 0 rows.
    std::vector<std::string> none{"A"};
    f.ds.Close();
    f.ds.SetFilterText("A > 100");
    f.ds.Open();
    BuildDataMatrixEx(f.ds, kMissingSkip, none, data, &recNos, {ftFloat}, "G", &labels, &groups,
                      false);
    EXPECT_EQ(data.Rows() + recNos.Rows() + groups.Rows(), 0);
    EXPECT_TRUE(labels.empty());
}

TEST(GetDistinctValues, AddsNewNonEmptyTextsOfShownRecordsWithoutRegardToCase) {
    Fixture f(std::vector<Row>{Row{1}, Row{2}, Row{3}, Row{4}, Row{5}}, {"b", "", "A", "a", "hidden"});
    f.ds.SetRecordVisibleById(TBookmark(5), false);
    std::vector<std::string> values{"B"};  // not cleared first
    GetDistinctValues(f.ds, "G", values);
    EXPECT_EQ(values, (std::vector<std::string>{"B", "A"}));
    GetDistinctValues(f.ds, "", values);
    EXPECT_EQ(values.size(), 2u);
}

TEST(WatchListHtml, EscapesNamesAndTextsOfTheCurrentRecord) {
    Fixture f(std::vector<Row>{Row{1.5}, Row{2}}, {"<b>&", "x"});
    EXPECT_EQ(WatchListHtml(f.ds, {}), "");
    f.ds.First();
    EXPECT_EQ(WatchListHtml(f.ds, {"G", "A"}),
              "<br><br><b>Watch List</b><br>G: &lt;b&gt;&amp;<br>A: 1.5");
    std::vector<std::string> watch{"A", "Gone", "g"};
    RemoveStaleWatchNames(watch, f.ds);
    EXPECT_EQ(watch, (std::vector<std::string>{"A", "g"}));
}

TEST(ParseHtmlLink, CommandAndTrimmedNames) {
    struct Case {
        const char* link;
        const char* command;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"byobs: X , Y", "BYOBS", {"X", "Y"}},
        {"BYOBS:A,,B", "BYOBS", {"A", "", "B"}},
        {"ByObs:A,", "BYOBS", {"A"}},
        {"BYOBS:", "BYOBS", {}},
        {"nolink", "NOLINK", {}},
        {"", "", {}},
        {"X:a:b", "X", {"a:b"}},
    };
    for (const Case& c : cases) {
        const THtmlLink l = ParseHtmlLink(c.link);
        EXPECT_EQ(l.Command, c.command) << c.link;
        EXPECT_EQ(l.Names, c.names) << c.link;
    }
}
