// Record index rebuilds that report their progress and are stopped from it: a stopped change of
// the filter or the sort leaves the index and the data set as they were; one run to the end gives
// the entries that the data say.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "core/StatData.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

constexpr int32_t kRecords = 5000;  // about twenty blocks of records

double xAt(int32_t r) { return double((r * 37) % 1000); }
std::string sAt(int32_t r) { return "k" + std::to_string((r * 13) % 97); }

struct Stopped {};

// X (Float), S (String) and C = X * 2 - 500 (calculated); filter X > 100, sorted by X
// descending, open.
std::unique_ptr<TStatDataSet> makeDataSet() {
    auto ds = std::make_unique<TStatDataSet>();
    TStatDSData& s = *ds->DataStore();
    s.AddField("X", "", ftFloat, 8, -1, "");
    s.AddField("S", "", ftString, 8, -1, "");
    s.AddField("C", "", ftFloat, 8, -1, "X * 2 - 500");
    for (int32_t r = 0; r < kRecords; ++r) {
        const int32_t p = s.AppendBlankRecord(r + 1);
        s.GetColumn(0)->SetFloat(p, xAt(r));
        s.GetColumn(1)->SetText(p, sAt(r));
    }
    ds->Open();
    EXPECT_TRUE(ds->SetFilterText("X > 100"));
    ds->SetSort("X", false);
    return ds;
}

// The records that pass, ordered by `before` with ties in entry order.
std::vector<int32_t> expected(const std::function<bool(int32_t)>& passes,
                              const std::function<bool(int32_t, int32_t)>& before) {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < kRecords; ++r)
        if (passes(r)) out.push_back(r);
    if (before) std::stable_sort(out.begin(), out.end(), before);
    return out;
}

struct Settings {
    std::string filter, field;
    bool ascending, filtered, sorted, indexAscending;
    int32_t sortColumn;
    std::vector<int32_t> entries;
    int32_t recNo;
    bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << "filter \"" << s.filter << "\" field \"" << s.field << "\" ascending " << s.ascending
        << " index: filtered " << s.filtered << " sorted " << s.sorted << " ascending "
        << s.indexAscending << " column " << s.sortColumn << ", " << s.entries.size()
        << " entries, record " << s.recNo;
}

Settings settingsOf(TStatDataSet& ds) {
    const TStatDataIndex& i = ds.DataStore()->Index();
    return {ds.GetFilterText(), ds.IndexFieldNames(), ds.SortAscending(), i.Filtered, i.Sorted,
            i.Ascending, i.SortColumn, i.Entries(), ds.RecNo()};
}

struct Case {
    const char* name;
    std::function<void(TStatDataSet&)> change;
    std::function<bool(int32_t)> passes;  // after the change
    std::function<bool(int32_t, int32_t)> before;
};

const auto xAbove100 = [](int32_t r) { return xAt(r) > 100; };
const auto byXDescending = [](int32_t a, int32_t b) { return xAt(a) > xAt(b); };

const Case kCases[] = {
    {"new filter", [](TStatDataSet& ds) { ds.SetFilterText("(X < 700) AND (S <> \"k5\")"); },
     [](int32_t r) { return xAt(r) < 700 && sAt(r) != "k5"; }, byXDescending},
    {"filter removed", [](TStatDataSet& ds) { ds.SetFilterText(""); }, [](int32_t) { return true; },
     byXDescending},
    {"sort by a text field", [](TStatDataSet& ds) { ds.SetSort("S", true); }, xAbove100,
     [](int32_t a, int32_t b) { return sAt(a) < sAt(b); }},
    {"sort by a calculated field", [](TStatDataSet& ds) { ds.SetSort("C", true); }, xAbove100,
     [](int32_t a, int32_t b) { return xAt(a) < xAt(b); }},
    {"entry order", [](TStatDataSet& ds) { ds.SetSort("", true); }, xAbove100, {}},
    {"direction alone", [](TStatDataSet& ds) { ds.SetSortAscending(true); }, xAbove100,
     [](int32_t a, int32_t b) { return xAt(a) < xAt(b); }},
    {"field alone", [](TStatDataSet& ds) { ds.SetIndexFieldNames("C"); }, xAbove100,
     byXDescending},
};

// Stopped at its first report, halfway, and at its last, each change leaves everything as it
// was, and the index goes on working with its old filter.
TEST(IndexProgress, StoppedChangesLeaveTheIndexAsItWas) {
    for (const Case& c : kCases) {
        // The reports of the whole change, counted on a run to the end.
        int reports = 0;
        {
            auto ds = makeDataSet();
            ds->DataStore()->Index().Progress = [&](double) { ++reports; };
            c.change(*ds);
        }
        ASSERT_GT(reports, 2) << c.name;
        for (const int stopAt : {1, reports / 2, reports}) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at report " + std::to_string(stopAt));
            auto ds = makeDataSet();
            ds->SetRecNo(7);
            const Settings before = settingsOf(*ds);
            TStatDataIndex& index = ds->DataStore()->Index();
            int calls = 0;
            index.Progress = [&](double) {
                if (++calls == stopAt) throw Stopped{};
            };
            EXPECT_THROW(c.change(*ds), Stopped);
            index.Progress = nullptr;
            EXPECT_EQ(settingsOf(*ds), before);
            // A record edited afterwards is placed by the old filter and order.
            ds->Edit();
            ds->FieldByName("X").SetAsFloat(50);
            ds->Post();
            EXPECT_EQ(ds->RecordCount(), int32_t(before.entries.size()) - 1);
        }
    }
}

// Run to the end with its progress reported, each change gives the entries the data say; the
// reports rise from 0 to 1.
TEST(IndexProgress, ChangesRunToTheEndWithTheirReports) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto ds = makeDataSet();
        std::vector<double> reports;
        ds->DataStore()->Index().Progress = [&](double done) { reports.push_back(done); };
        c.change(*ds);
        EXPECT_EQ(ds->DataStore()->Index().Entries(), expected(c.passes, c.before));
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_GE(reports.front(), 0.0);
        EXPECT_LE(reports.back(), 1.0);
    }
}

// A filter reports after every block of records it evaluates, so a stop is heard within one.
TEST(IndexProgress, FilterReportsEveryBlock) {
    auto ds = makeDataSet();
    int reports = 0;
    ds->DataStore()->Index().Progress = [&](double) { ++reports; };
    ds->SetFilterText("X > 500");
    EXPECT_GE(reports, kRecords / 256);
}

}  // namespace
}  // namespace korb
