// Expressions nobody writes, through the calls the data design dialog (its expression check),
// the filter dialog (check and apply) and the grid (cell reads through the data set) make: each
// gets its message or its value within a time and a peak of memory that a loaded machine still
// keeps. Each case runs in a child process bounded in time, so that a case that would take
// gigabytes or hours is measured and stopped instead of taking the test with it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "shell/uDDesign_Model.h"
#include "shell/uExpBuild_Model.h"
#include "shell/uFilter_Model.h"
#include "tests/ChildProcess.h"

using namespace korb;

namespace {

constexpr unsigned kSecondsBound = 60;    // a second or two on a quiet machine
constexpr long kPeakBoundKB = 300 * 1024;  // beyond a child that does nothing; the faults took gigabytes
constexpr int32_t kRecords = 50;

// X = 1, 2, ..., the calculated columns given (name, type, size, expression), opened.
struct Data {
    TStatDataSet ds;
    explicit Data(const std::vector<std::tuple<std::string, TFieldType, int32_t, std::string>>& calculated,
                  int32_t records = kRecords) {
        TStatDSData& s = *ds.DataStore();
        s.AddField("X", "", ftFloat, 8, -1, "");
        for (const auto& [name, type, size, expression] : calculated) s.AddField(name, "", type, size, -1, expression);
        for (int32_t r = 0; r < records; ++r) s.GetColumn(0)->SetFloat(s.AppendBlankRecord(r + 1), r + 1);
        s.Index().Rebuild();
        ds.Open();
    }
    // The grid's read of a column's cell at a row.
    std::string cell(const std::string& column, int32_t row) { return ds.FieldByName(column).DisplayTextAt(row); }
    // The filter dialog's Apply: the records then shown.
    std::string apply(const std::string& filter) {
        std::vector<std::string> history;
        if (const auto error = CheckFilterText(*ds.DataStore(), filter)) return *error;
        ApplyFilter(ds, history, filter);
        return std::to_string(ds.RecordCount()) + " records shown";
    }
};

std::string nestedSubText(int levels) {
    std::string e = "\"a\"";
    for (int i = 0; i < levels; ++i) e = "SUBTEXT(" + e + ", \"a\", \"aaaaaaaaaa\")";
    return e;
}

std::vector<std::tuple<std::string, TFieldType, int32_t, std::string>> doublings(int length) {
    std::vector<std::tuple<std::string, TFieldType, int32_t, std::string>> columns;
    for (int i = 1; i <= length; ++i) {
        const std::string b = i == 1 ? "X" : "C" + std::to_string(i - 1);
        columns.emplace_back("C" + std::to_string(i), ftFloat, 8, b + " + " + b);
    }
    return columns;
}

std::string tenMegabytes() {
    std::string s = "1";
    while (s.size() < (10u << 20)) s += "+1";
    return s;
}

// The data design dialog's check of a calculated field's expression, over the store's fields.
std::string designCheck(const std::string& expression) {
    TStatDataSet ds;
    ds.DataStore()->AddField("X", "", ftFloat, 8, -1, "");
    const TColDefs defs = DefinitionsFromStore(*ds.DataStore());
    return VerifyExpression(expression, {}, DesignLookups(defs)).Message;
}

struct Case {
    const char* name;
    std::function<std::string()> call;
    std::function<std::string()> want;
};

}  // namespace

TEST(HostileExpressions, EachGetsItsMessageOrValueWithinBounds) {
    const std::string tooLong = "Code 90, Expression longer than 262144 characters : at 262145.";
    const std::vector<Case> cases = {
        {"design check of a 10 MB expression", [] { return designCheck(tenMegabytes()); }, [&] { return tooLong; }},
        {"filter check of a 10 MB filter", [] { return Data({}).apply(tenMegabytes() + " > 0"); }, [&] { return tooLong; }},
        // SUBTEXT nine deep would be a text of 10^9 characters: the cell is blank.
        {"grid cell of SUBTEXT nine deep", [] { return Data({{"S", ftString, 20, nestedSubText(9)}}).cell("S", 3); },
         [] { return std::string(); }},
        {"grid cell of SUBTEXT seven deep", [] { return Data({{"S", ftString, 20, nestedSubText(7)}}).cell("S", 3); },
         [] { return std::string(20, 'a'); }},
        // As a filter, every record's evaluation fails and leaves the record out. A few records:
        // each builds a text of 10 million characters first.
        {"filter of SUBTEXT nine deep", [] { return Data({}, 4).apply(nestedSubText(9) + " = \"\""); },
         [] { return "0 records shown"; }},
        {"filter of SUBTEXT seven deep", [] { return Data({}, 4).apply("SUBTEXT(" + nestedSubText(7) + ", \"a\", \"\") = \"\""); },
         [] { return "4 records shown"; }},
        // C40 = C39 + C39, ..., C1 = X + X: 2^40 X.
        {"grid cell of forty doubled calculated fields",
         [] {
             Data d(doublings(40));
             const double x = d.ds.FieldByName("X").ValueAt(6).toDouble();
             const double c40 = d.ds.FieldByName("C40").ValueAt(6).toDouble();
             return c40 == std::ldexp(x, 40) ? std::string("2^40 X") : "C40 = " + std::to_string(c40);
         },
         [] { return "2^40 X"; }},
        {"filter over forty doubled calculated fields",
         [] { return Data(doublings(40)).apply("C40 > " + std::to_string(int64_t(10) << 40)); },
         [] { return std::to_string(kRecords - 10) + " records shown"; }},
    };
    const long idleKB = test::runInChild([] { return std::string(); }).peakKB;
    for (const Case& c : cases) {
        const test::ChildOutcome out = test::runInChild(c.call, kSecondsBound);
        EXPECT_TRUE(out.exited) << c.name << ": ended by signal " << out.signal
                                << (out.signal == SIGALRM ? " (still running at the bound)" : "");
        EXPECT_EQ(out.output, c.want()) << c.name;
        EXPECT_LT(out.peakKB - idleKB, kPeakBoundKB) << c.name << ": peak " << (out.peakKB - idleKB) / 1024 << " MB";
    }
}
