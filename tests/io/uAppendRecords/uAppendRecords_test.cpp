/*
 * Checks AppendRecords, which copies the records of a source TStatDataSet into a target either by
 * appending them or by merging them on a key column, along with its helpers FreeColumnName,
 * AllowedDifferenceDays and FindMergeMatch. Each test builds two data sets with fill, runs
 * AppendRecords with a TAppendSettings, and reads the target back through names and rowsOf.
 * MappedTo holds one target name per source column, where a blank adds a new column, and Ticked
 * chooses which unmapped columns take part. Besides the data, the tests check that the target
 * comes back active, with its controls enabled and with its filter, sort, hidden columns and
 * position restored, even after a stop or an error.
 */
#include "io/uAppendRecords.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stop_token>

#include "core/StatData_Cells.h"
#include "tests/io/SameNameMapping.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stop.h"
#include "platform/rtl/SysUtils.h"

using namespace korb;

namespace {

// One column for fill to create: string fields get size 20 and every other type gets size 8.
struct Col {
    std::string name;
    TFieldType type;
};

// A data set with the given columns and rows of texts ("" leaves the cell blank).
void fill(TStatDataSet& ds, const std::vector<Col>& cols, const std::vector<std::vector<std::string>>& rows) {
    // All fields are added before Open, and the records are appended only after it.
    for (const Col& c : cols) ds.AddField(c.name, "", c.type, c.type == ftString ? 20 : 8, -1, "");
    ds.Open();
    for (const auto& row : rows) {
        ds.Append();
        for (size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty()) ds.FieldByName(cols[i].name).SetAsString(row[i]);
        ds.Post();
    }
}

// Every record (entry order, every column of the store) as texts.
std::vector<std::vector<std::string>> rowsOf(TStatDataSet& ds) {
    std::vector<std::vector<std::string>> out;
    // Reads the data store rather than the data set, so a filter, a sort or a hidden column does
    // not change what is returned; the restore test relies on this to see its filtered-out and
    // hidden cells.
    TStatDSData& s = *ds.DataStore();
    for (int32_t p = 0; p < s.GetRecordCount(); ++p) {
        std::vector<std::string> row;
        for (int32_t c = 0; c < s.GetFieldCount(); ++c)
            row.push_back(statdata::valueText(s.GetCellValue(p, c), s.Settings));
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> names(const TStatDataSet& ds) {
    std::vector<std::string> out;
    // Includes hidden columns, because it reads the store's columns and not the data set's fields.
    for (int32_t c = 0; c < ds.DataStore()->GetFieldCount(); ++c) out.push_back(ds.DataStore()->GetColumn(c)->Name);
    return out;
}

// Merge settings keyed on the target column orig and the source column merged, with Overwrite on;
// callers change the other fields afterwards.
TAppendSettings mergeOn(const std::string& orig, const std::string& merged) {
    TAppendSettings s;
    s.Merge = true;
    s.KeyOrig = orig;
    s.KeyNew = merged;
    s.Overwrite = true;
    return s;
}

}  // namespace

// Source a maps onto A, and B has no match, so B becomes a new last column. The old row gets a
// blank B, and the new rows get a blank C.
TEST(AppendRecords, AppendAddsMissingColumnsAndLeavesOthersBlank) {
    TStatDataSet target, source;
    target.SetShowRecordNumber(true);
    fill(target, {{"A", ftInteger}, {"C", ftString}}, {{"1", "x"}});
    fill(source, {{"a", ftInteger}, {"B", ftFloat}}, {{"2", "2.5"}, {"3", ""}});
    TAppendSettings s;
    s.MappedTo = test::SameNameMapping(target, source);
    EXPECT_EQ(s.MappedTo, (std::vector<std::string>{"A", ""}));  // a maps onto A at show time
    int lastPercent = -1;
    AppendRecords(target, source, s, [&](int p) { lastPercent = p; return true; });
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(names(target), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(rowsOf(target), (std::vector<std::vector<std::string>>{
                                  {"1", "x", ""}, {"2", "", "2.5"}, {"3", "", ""}}));
    EXPECT_TRUE(target.Active());
    EXPECT_FALSE(target.ControlsDisabled());
}

// The progress reports come every 64 source records, counted: a stop requested at a report
// leaves after exactly the records before it, on any machine. The records written stay, in order.
TEST(AppendRecords, StopRequestedAtAReportLeavesAfterThatManyRecords) {
    // written is the expected number of records appended by the time the run leaves.
    struct Case {
        const char* name;
        int stopAtReport;  // 1-based; 0: the stop was requested before the run
        int64_t written;   // -1: the run completes
    };
    // Reports come after records 64, 128 and so on. A stop at report 5 leaves 5 × 64 = 320 records
    // written. A stop requested before the run still lets 64 in, because it is only seen at the
    // first report.
    const Case cases[] = {
        {"requested before the run: the first 64 go in", 0, 64},
        {"first report", 1, 64},
        {"fifth report", 5, 320},
        {"last report (record 640 of 650)", 10, 640},
        {"no stop", 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStatDataSet target, source;
        // The single record -1 makes RecordCount 1 + expected. Since the source holds 0..649 in
        // order, the last row must be expected - 1.
        fill(target, {{"A", ftInteger}}, {{"-1"}});
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < 650; ++r) rows.push_back({std::to_string(r)});
        fill(source, {{"A", ftInteger}}, rows);
        TAppendSettings s;
        s.MappedTo = {"A"};
        std::stop_source stop;
        if (c.stopAtReport == 0) stop.request_stop();
        int reports = 0;
        std::vector<int> percents;
        int64_t written = 0;
        bool stopped = false;
        try {
            AppendRecords(
                target, source, s,
                [&](int p) {
                    percents.push_back(p);
                    // The stop is requested from inside the progress callback; AppendRecords then
                    // throws WorkStopped instead of continuing.
                    if (++reports == c.stopAtReport) stop.request_stop();
                },
                stop.get_token(), &written);
        } catch (const WorkStopped&) {
            stopped = true;
        }
        // WorkStopped is thrown exactly when a stop was requested, and a completed run throws
        // nothing.
        EXPECT_EQ(stopped, c.written >= 0);
        const int64_t expected = c.written >= 0 ? c.written : 650;
        EXPECT_EQ(written, expected);
        ASSERT_EQ(target.RecordCount(), 1 + expected);
        // The last appended value shows that the written records kept source order with no gaps.
        EXPECT_EQ(rowsOf(target).back(), std::vector<std::string>{std::to_string(expected - 1)});
        EXPECT_TRUE(target.Active());
        EXPECT_FALSE(target.ControlsDisabled());
        if (c.written < 0) {
            // Every 64th record's number after it, times 100, over 650; then 100.
            std::vector<int> want;
            // Integer division: k = 1 gives 6500 / 650 = 10, k = 5 gives 32100 / 650 = 49, and k =
            // 10 gives 64100 / 650 = 98.
            for (int k = 1; k <= 10; ++k) want.push_back((64 * k + 1) * 100 / 650);
            want.push_back(100);
            EXPECT_EQ(percents, want);
        }
    }
}

// X is unmapped but ticked, so it needs a new name; Y is unticked, so it gets no column at all.
TEST(AppendRecords, UnmappedNamesTakeAFreeSuffixAndUntickedColumnsStayOut) {
    TStatDataSet target, source;
    fill(target, {{"X", ftInteger}, {"x_1", ftInteger}}, {});
    fill(source, {{"X", ftInteger}, {"Y", ftInteger}}, {{"7", "8"}});
    TAppendSettings s;
    s.MappedTo = {"", ""};
    s.Ticked = {true, false};
    // X is taken, and X_1 clashes with x_1 regardless of case, so the first free suffix is _2.
    EXPECT_EQ(FreeColumnName(*target.DataStore(), "X"), "X_2");
    AppendRecords(target, source, s);
    EXPECT_EQ(names(target), (std::vector<std::string>{"X", "x_1", "X_2"}));
    // The target had no rows, so the only row is the appended one, blank in X and x_1.
    EXPECT_EQ(rowsOf(target), (std::vector<std::vector<std::string>>{{"", "", "7"}}));
}

// Source key 2 fills the blank V of target 2. Key 1 finds "a" already there, and a blank source
// never clears it. Key 9 has no match and is appended unless OmitOther is set. The target rows
// keep their entry order 3, 1, 2.
TEST(AppendRecords, IntegerKeyMergeUpdatesMatchesAndAppendsOrDropsTheRest) {
    for (const bool omit : {false, true}) {
        TStatDataSet target, source;
        target.SetShowRecordNumber(true);
        fill(target, {{"K", ftInteger}, {"V", ftString}}, {{"3", "c"}, {"1", "a"}, {"2", ""}});
        fill(source, {{"K", ftInteger}, {"V", ftString}}, {{"2", "two"}, {"9", "nine"}, {"1", ""}});
        TAppendSettings s = mergeOn("K", "K");
        s.OmitOther = omit;
        s.Overwrite = false;  // only blank target values are filled; a blank source never clears
        s.MappedTo = test::SameNameMapping(target, source);
        AppendRecords(target, source, s);
        std::vector<std::vector<std::string>> want{{"3", "c"}, {"1", "a"}, {"2", "two"}};
        if (!omit) want.push_back({"9", "nine"});
        EXPECT_EQ(rowsOf(target), want) << "omit " << omit;
        // The merge leaves no sort index behind on an unsorted target.
        EXPECT_EQ(target.IndexFieldNames(), "");
    }
}

// The target has a filter of K > 2, a descending sort on K, a hidden H and its cursor on K = 3.
// All four must come back after the merge, and the position is found again by record number.
TEST(AppendRecords, RestoresSortFilterHiddenColumnsAndPositionByRecordNumber) {
    TStatDataSet target, source;
    target.SetShowRecordNumber(true);
    fill(target, {{"K", ftInteger}, {"H", ftInteger}}, {{"5", "1"}, {"4", "2"}, {"3", "3"}, {"2", "4"}});
    fill(source, {{"K", ftInteger}, {"H", ftInteger}}, {{"4", "20"}, {"2", "40"}});
    target.Close();
    // Visibility is changed while the data set is closed, then it is reopened.
    target.DataStore()->GetColumn(1)->Visible = false;
    target.Open();
    ASSERT_TRUE(target.SetFilterText("K > 2"));
    target.SetSortAscending(false);
    target.SetIndexFieldNames("K");
    target.Last();  // K = 3, record number 3
    ASSERT_EQ(target.FieldByName("K").AsInteger(), 3);
    TAppendSettings s = mergeOn("K", "K");
    s.MappedTo = test::SameNameMapping(target, source);  // H too, although hidden
    AppendRecords(target, source, s);
    EXPECT_EQ(target.IndexFieldNames(), "K");
    EXPECT_FALSE(target.SortAscending());
    EXPECT_EQ(target.GetFilterText(), "K > 2");
    EXPECT_FALSE(target.DataStore()->GetColumn(1)->Visible);
    // A hidden column has no field in the data set, even though the store holds it.
    EXPECT_EQ(target.FindField("H"), nullptr);
    EXPECT_EQ(target.FieldByName("K").AsInteger(), 3);
    EXPECT_FALSE(target.ControlsDisabled());
    // K = 2 was filtered out before the merge and still received its value.
    EXPECT_EQ(rowsOf(target), (std::vector<std::vector<std::string>>{
                                  {"5", "1"}, {"4", "20"}, {"3", "3"}, {"2", "40"}}));
}

// Merging on a target column that does not exist raises EDatabaseError. The filter is still active
// afterwards, so only K = 2 is counted.
TEST(AppendRecords, AFailingMergeStillRestoresTheTarget) {
    TStatDataSet target, source;
    target.SetShowRecordNumber(true);
    fill(target, {{"K", ftInteger}}, {{"1"}, {"2"}});
    fill(source, {{"K", ftInteger}}, {{"1"}});
    ASSERT_TRUE(target.SetFilterText("K > 1"));
    EXPECT_THROW(AppendRecords(target, source, mergeOn("Missing", "K")), EDatabaseError);
    EXPECT_TRUE(target.Active());
    EXPECT_EQ(target.GetFilterText(), "K > 1");
    EXPECT_EQ(target.RecordCount(), 1);
    EXPECT_FALSE(target.ControlsDisabled());
}

// Without ExactMatch a source time takes the first target time not earlier than itself. With
// ExactMatch it takes the earliest target time within MatchDiff units on either side.
TEST(AppendRecords, DateTimeKeyRules) {
    const auto t = [](const char* hms) { return std::string("1/2/2020 ") + hms; };
    struct Case {
        bool exact;
        std::string src;
        std::string matched;  // the target value that received the source's value, "" none
    };
    const std::vector<Case> cases{
        {false, t("10:05:00 AM"), t("10:05:00 AM")},  // equal texts
        {false, t("10:04:50 AM"), t("10:05:00 AM")},  // the first time not earlier
        {false, t("10:07:00 AM"), ""},                // later than every target
        {true, t("10:05:30 AM"), t("10:04:45 AM")},   // within a minute, the first in time order
        {true, t("10:06:45 AM"), t("10:06:15 AM")},   // the window starts at 10:05:45
    };
    for (const Case& c : cases) {
        TStatDataSet target, source;
        target.SetShowRecordNumber(true);
        // The target times are not entered in time order. For 10:05:30 the window 10:04:30 to
        // 10:06:30 holds 10:04:45, 10:05:00 and 10:06:15, and the earliest of these wins, not the
        // first entered.
        fill(target, {{"T", ftDateTime}, {"V", ftInteger}},
             {{t("10:06:45 AM"), ""}, {t("10:04:45 AM"), ""}, {t("10:05:00 AM"), ""}, {t("10:06:15 AM"), ""}});
        fill(source, {{"S", ftDateTime}, {"V", ftInteger}}, {{c.src, "1"}});
        TAppendSettings s = mergeOn("T", "S");
        s.ExactMatch = c.exact;
        s.MatchDiff = "1";
        s.MatchUnit = muMinutes;
        s.OmitOther = true;
        // Only V is carried over; the source key column S stays out because it is unmapped and
        // unticked.
        s.MappedTo = {"", "V"};
        s.Ticked = {false, true};
        AppendRecords(target, source, s);
        std::string got;
        // Finds the target row whose V received the source's 1; "" means no row did.
        for (const auto& row : rowsOf(target))
            if (row[1] == "1") got = row[0];
        EXPECT_EQ(got, c.matched) << c.src << (c.exact ? " exact" : "");
    }
}

// Texts written year first (as files from other systems carry dates) are dates when they reach a
// date column and when they are a merge key against one, under every process locale at hand.
TEST(AppendRecords, IsoDateTextsAreDates) {
    // Saves the process locale so it can be restored after the loop changes it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    int locales = 0;
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;  // not installed here
        ++locales;
        TStatDataSet target, source;
        fill(target, {{"T", ftDateTime}, {"V", ftInteger}}, {{"1/2/2020 10:05:00 AM", ""}});
        // The source T is a string column; its ISO texts become dates on reaching the target's
        // date column T.
        fill(source, {{"T", ftString}, {"V", ftInteger}}, {{"2024-03-04", "1"}, {"2024-03-04T17:30:15", "2"}});
        TAppendSettings s;
        s.MappedTo = test::SameNameMapping(target, source);
        AppendRecords(target, source, s);
        EXPECT_EQ(rowsOf(target), (std::vector<std::vector<std::string>>{
                                      {"1/2/2020 10:05:00 AM", ""}, {"3/4/2024", "1"}, {"3/4/2024 5:30:15 PM", "2"}}))
            << locale;

        // A text key finds the record of the same time.
        TStatDataSet keyed;
        fill(keyed, {{"S", ftString}, {"V", ftInteger}}, {{"2020-01-02 10:05:00", "7"}, {"2020-01-02 11:00", "8"}});
        TAppendSettings m = mergeOn("T", "S");
        m.ExactMatch = true;
        m.MatchDiff = "1";
        m.MatchUnit = muMinutes;
        m.OmitOther = true;
        m.MappedTo = {"", "V"};
        m.Ticked = {false, true};
        AppendRecords(target, keyed, m);
        // "2020-01-02 10:05:00" falls within one minute of the target's 10:05:00, so V becomes 7.
        // 11:00 has no match and OmitOther drops it.
        EXPECT_EQ(rowsOf(target)[0], (std::vector<std::string>{"1/2/2020 10:05:00 AM", "7"})) << locale;
    }
    std::setlocale(LC_ALL, before.c_str());
    // At least one locale must have been installed, or nothing was checked.
    EXPECT_GE(locales, 1);
}

TEST(AppendRecords, ExactWindowBoundsInWholeMilliseconds) {
    // 10:05:30.000 against 10:04:30.000 (bound, in) and 10:04:29.999 (out).
    for (const auto& [target, in] : std::vector<std::pair<int64_t, bool>>{{-60000, true}, {-60001, false}, {60000, true}}) {
        // 10:05:30 as a fraction of a day: 36330 / 86400.
        const TDateTime base = EncodeDate(2020, 1, 2) + (10 * 3600 + 5 * 60 + 30) / 86400.0;
        const int64_t baseMs = DateTimeToTimeStampMs(base);
        TStatDataSet tds, sds;
        fill(tds, {{"T", ftDateTime}, {"V", ftInteger}}, {});
        tds.Append();
        // Times are built from whole-millisecond stamps, so the offsets of ±60000 and -60001 ms
        // are exact.
        tds.Field(0).SetAsDateTime(TimeStampMsToDateTime(baseMs + target));
        tds.Post();
        fill(sds, {{"S", ftDateTime}, {"V", ftInteger}}, {});
        sds.Append();
        sds.Field(0).SetAsDateTime(TimeStampMsToDateTime(baseMs));
        sds.Field(1).SetAsInteger(1);
        sds.Post();
        TAppendSettings s = mergeOn("T", "S");
        s.ExactMatch = true;
        s.MatchUnit = muMinutes;
        s.OmitOther = true;
        s.MappedTo = {"", "V"};
        s.Ticked = {false, true};
        AppendRecords(tds, sds, s);
        EXPECT_EQ(rowsOf(tds)[0][1], in ? "1" : "") << target;
    }
}

// AllowedDifferenceDays is 0 without ExactMatch. Otherwise it converts MatchDiff from MatchUnit
// into days, for example 5 minutes = 5 / 1440. A text that is not a number gives 0.
TEST(AppendRecords, AllowedDifferenceInDays) {
    TAppendSettings s;
    s.MatchDiff = "5";
    EXPECT_EQ(AllowedDifferenceDays(s), 0);  // without exact match
    s.ExactMatch = true;
    const std::vector<std::pair<int, double>> units{{muSeconds, 5 / 86400.0}, {muMinutes, 5 / 1440.0},
                                                    {muHours, 5 / 24.0}, {muDays, 5}};
    for (auto [unit, days] : units) {
        s.MatchUnit = unit;
        EXPECT_DOUBLE_EQ(AllowedDifferenceDays(s), days);
    }
    s.MatchDiff = "five";
    EXPECT_EQ(AllowedDifferenceDays(s), 0);
}

// The pandas fixture: append (concat), merge_asof forward, and the exact window of 60 s.
TEST(AppendRecords, AgreesWithPandas) {
    // Beside this file; __FILE__ may be relative to a build folder (a shared compiler cache
    // rewrites it), so the path is taken from the source tree's test data folder.
    std::ifstream in(std::filesystem::path(KORB_TEST_DATA) / ".." / "io" / "uAppendRecords" / "merge_fixture.csv");
    ASSERT_TRUE(in) << "fixture";
    std::vector<std::vector<std::string>> trows, srows;
    std::map<std::string, std::vector<std::vector<std::string>>> want;
    const TDateTime base = EncodeDate(2020, 1, 2);
    const FormatSettings fs = FormatSettings::english();
    // Fixture cells hold seconds after 2020-01-02 00:00. An empty cell stays blank; any other cell
    // becomes English date text.
    const auto timeText = [&](const std::string& secs) {
        return secs.empty() ? std::string() : statdata::valueText(Value::date(base + std::stoi(secs) / 86400.0), fs);
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
        // Padding to five cells turns missing trailing cells into "".
        cells.resize(5);
        // The tag "T" marks a target row (time, A) and "S" a source row (time, B). Any other tag
        // names an expected result row with four cells.
        if (cells[0] == "T") trows.push_back({timeText(cells[1]), cells[2]});
        else if (cells[0] == "S") srows.push_back({timeText(cells[3]), cells[4]});
        else want[cells[0]].push_back({timeText(cells[1]), cells[2], timeText(cells[3]), cells[4]});
    }
    // Three expected results must be present: append, a forward merge and exact60.
    ASSERT_EQ(want.size(), 3u);
    for (const auto& [name, expected] : want) {
        TStatDataSet target, source;
        target.SetShowRecordNumber(true);
        fill(target, {{"T", ftDateTime}, {"A", ftInteger}}, trows);
        fill(source, {{"S", ftDateTime}, {"B", ftInteger}}, srows);
        TAppendSettings s;
        // append keeps the default settings. The merges key T on S with 60 s, and only exact60
        // uses the exact window and drops unmatched records.
        if (name != "append") {
            s = mergeOn("T", "S");
            s.ExactMatch = name == "exact60";
            s.MatchUnit = muSeconds;
            s.MatchDiff = "60";
            s.OmitOther = name == "exact60";
        }
        AppendRecords(target, source, s);
        // The expected rows have four cells, so S and B end up as new target columns in every
        // case.
        EXPECT_EQ(rowsOf(target), expected) << name;
    }
}

// The halving search finds the row the literal scan finds, times differing in milliseconds too.
TEST(MergeSearch, MatchesTheLiteralScan) {
    // A fixed seed makes every round repeat the same keys and probes.
    std::mt19937 rng(7);
    const FormatSettings fs = FormatSettings::english();
    const TDateTime base = EncodeDate(2021, 3, 4);
    for (int round = 0; round < 300; ++round) {
        const int n = int(rng() % 40);
        // Cycles through three key kinds; the third takes the final else branch, which builds
        // texts.
        const auto kind = TMergeKeyKind(round % 3);
        const size_t count = static_cast<size_t>(n);
        std::vector<double> order(count);
        std::vector<std::optional<int64_t>> ms(count);
        std::vector<std::string> text(count);
        // Ascending keys with runs of equal values and a few in the same second.
        int64_t v = int64_t(rng() % 5000);
        for (int i = 0; i < n; ++i) {
            // One step in four adds nothing, which gives runs of equal keys. The others add under
            // 1500 ms, so some neighbouring keys share a second.
            v += int64_t(rng() % 4) == 0 ? 0 : int64_t(rng() % 1500);
            order[size_t(i)] = double(v);
            if (kind == TMergeKeyKind::Date) {
                ms[size_t(i)] = v;
                text[size_t(i)] = statdata::valueText(Value::date(base + double(v) / 86400000.0), fs);
            } else if (kind == TMergeKeyKind::Number) {
                text[size_t(i)] = std::to_string(v);
            } else {
                char buf[24];
                // Zero-padding to eight digits makes text order agree with numeric order.
                std::snprintf(buf, sizeof buf, "k%08lld", static_cast<long long>(v));
                text[size_t(i)] = buf;
            }
        }
        TMergeTargetKeys keys;
        keys.Count = n;
        keys.Kind = kind;
        keys.Text = [&](int r) { return text[size_t(r)]; };
        keys.Order = [&](int r) { return order[size_t(r)]; };
        // Ms stays empty for the two kinds that are not dates.
        keys.Ms = [&](int r) { return ms[size_t(r)]; };
        for (int probe = 0; probe < 20; ++probe) {
            // Probes reach up to 3000 past the largest key, so some of them find no match.
            const int64_t sv = int64_t(rng() % (size_t(v) + 3000));
            TMergeSourceKey src;
            if (kind == TMergeKeyKind::Date) {
                src.Ms = sv;
                src.Text = statdata::valueText(Value::date(base + double(sv) / 86400000.0), fs);
            } else if (kind == TMergeKeyKind::Number) {
                // Odd probes reuse an existing key, so equal values are searched as well.
                src.Text = std::to_string(n > 0 && probe % 2 ? int64_t(order[size_t(rng() % n)]) : sv);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "k%08lld",
                              static_cast<long long>(n > 0 && probe % 2 ? int64_t(order[size_t(rng() % n)]) : sv));
                src.Text = buf;
            }
            TMergeRule rule;
            rule.Exact = probe % 3 == 0;
            rule.DiffMs = int64_t(rng() % 2000);
            rule.TextWindowMs = 1000;
            // The search start row is random; with no rows it is 0.
            const int start = n ? int(rng() % size_t(n)) : 0;
            ASSERT_EQ(FindMergeMatch(keys, start, src, rule), FindMergeMatchLiteral(keys, start, src, rule))
                << "round " << round << " probe " << probe << " kind " << int(kind);
        }
    }
}
