// Calculated columns that name other calculated columns, read one cell at a time, a block of
// records at a time and through a filter. Naming a column many times in one record must cost
// one evaluation, yet give what evaluating it at each reference gives: the same values, blanks
// on circles of columns, and blank past the nesting bound.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "core/StatData.h"
#include "tests/ChildProcess.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

using test::kNaN;

// A column of doublings named with `prefix`: P1 = below + below, Pk = Pk-1 + Pk-1.
void addDoublings(TStatDSData& s, const std::string& prefix, const std::string& below, int length) {
    for (int i = 1; i <= length; ++i) {
        const std::string b = i == 1 ? below : prefix + std::to_string(i - 1);
        s.AddField(prefix + std::to_string(i), "", ftFloat, 8, -1, b + " + " + b);
    }
}

// A column that only passes on the one below: Pk = Pk-1.
void addCopies(TStatDSData& s, const std::string& prefix, const std::string& below, int length) {
    for (int i = 1; i <= length; ++i)
        s.AddField(prefix + std::to_string(i), "", ftFloat, 8, -1, i == 1 ? below : prefix + std::to_string(i - 1));
}

std::string describe(const Value& v) {
    std::ostringstream os;
    os.precision(17);
    if (v.isBlank()) os << "blank";
    else if (v.kind() == ValueKind::String) os << '"' << v.asString() << '"';
    else os << v.toDouble();
    return os.str();
}

// Every record of a column read one cell at a time and as a block, against `want`; the
// mismatches, one a line.
std::string compareColumn(TStatDSData& s, int32_t column, const std::function<Value(int32_t)>& want) {
    std::string out;
    const int32_t n = s.GetRecordCount();
    std::vector<int32_t> all(size_t(n), 0);
    for (int32_t p = 0; p < n; ++p) all[size_t(p)] = p;
    std::vector<Value> block(static_cast<size_t>(n));
    s.GetCellValues(column, all, block);
    for (int32_t p = 0; p < n; ++p) {
        const Value w = want(p);
        const Value one = s.GetCellValue(p, column);
        if (one != w) out += s.GetColumn(column)->Name + " cell " + std::to_string(p) + ": " + describe(one) + ", want " + describe(w) + "\n";
        if (block[size_t(p)] != w) out += s.GetColumn(column)->Name + " block " + std::to_string(p) + ": " + describe(block[size_t(p)]) + ", want " + describe(w) + "\n";
    }
    return out;
}

// The records a filter shows, against the records where `want` holds.
std::string compareFilter(TStatDSData& s, const std::string& filter, const std::function<bool(int32_t)>& want) {
    s.Index().SetFilter(filter);
    std::vector<int32_t> expected;
    for (int32_t p = 0; p < s.GetRecordCount(); ++p)
        if (want(p)) expected.push_back(p + 1);
    const std::vector<int32_t> got = test::shown(s);
    s.Index().SetFilter("");
    if (got == expected) return {};
    return "filter " + filter + ": " + std::to_string(got.size()) + " records shown, want " + std::to_string(expected.size()) + "\n";
}

const std::vector<double> kXs = {0.5, 1.25, 3, kNaN, -2, 1e-300, 1e300};

// C40 names C39 twice, which names C38 twice, ...: evaluated once per reference that is
// 2^39 evaluations of C1 for one cell. Run in a child bounded to a minute, so that a return of
// that cost ends this test instead of hanging the suite.
TEST(CalculatedChains, FortyDoublingsAreTwoToTheKTimesX) {
    const test::ChildOutcome child = test::runInChild([] {
        auto s = test::floatStore(kXs);
        addDoublings(*s, "C", "X", 40);
        s->PrepareCalcFields();
        std::string out;
        for (int k : {1, 17, 40}) {
            out += compareColumn(*s, k, [&](int32_t p) {
                // Doubling is exact; a blank X stays blank, 1e300 * 2^40 overflows to infinity.
                return std::isnan(kXs[size_t(p)]) ? Value() : Value(std::ldexp(kXs[size_t(p)], k));
            });
        }
        out += compareFilter(*s, "C40 > 2199023255552", [](int32_t p) { return kXs[size_t(p)] > 2; });
        out += compareFilter(*s, "(C40 + C39 > 0) AND (C20 < 4194304)",
                             [](int32_t p) { return kXs[size_t(p)] > 0 && kXs[size_t(p)] < 4; });
        return out;
    }, 60);
    EXPECT_TRUE(child.exited) << "ended by signal " << child.signal << (child.signal == SIGALRM ? " (still running after 60 s)" : "");
    EXPECT_EQ(child.output, "");
}

// Columns on a circle give blank or a value depending on which column of the circle was named
// first; a value found inside one column's evaluation is no value of the column on its own.
// Each case's column Z must read as the expression over the other columns read alone.
TEST(CalculatedChains, CirclesGiveWhatEachReferenceAloneGives) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> columns;  // name, expression
        std::function<Value(TStatDSData&, int32_t)> want;          // Z from the columns read alone
    };
    const auto alone = [](TStatDSData& s, const char* name, int32_t p) {
        return s.GetCellValue(p, s.FindColumnIndex(name));
    };
    const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const std::vector<Case> cases = {
        {"two columns testing each other",
         {{"A", "IF(ISBLANK(\"B\"), 1, 2)"}, {"B", "A + 0"},
          {"Z", "SIF(ISBLANK(\"B\"), \"1\", \"0\") + SIF(ISBLANK(\"A\"), \"1\", \"0\")"}},
         [&](TStatDSData& s, int32_t p) {
             return Value(flag(alone(s, "B", p).isBlank()) + flag(alone(s, "A", p).isBlank()));
         }},
        {"a running sum through LAG of itself, named twice",
         {{"C", "IF(RECNO = 1, X, X + LAG(\"C\", 1))"}, {"Z", "C + C"}},
         [&](TStatDSData& s, int32_t p) {
             const Value c = alone(s, "C", p);
             return c.isBlank() ? Value() : Value(c.toDouble() * 2);
         }},
        {"a circle named through a chain",
         {{"A", "B + X"}, {"B", "IF(ISBLANK(\"A\"), X, A) + 10"}, {"D", "A + B"},
          {"Z", "IF(ISBLANK(\"D\"), 0, D) + IF(ISBLANK(\"A\"), 0, A) + IF(ISBLANK(\"B\"), 0, B)"}},
         [&](TStatDSData& s, int32_t p) {
             double sum = 0;
             for (const char* name : {"D", "A", "B"}) {
                 const Value v = alone(s, name, p);
                 sum += v.isBlank() ? 0 : v.toDouble();
             }
             return Value(sum);
         }},
    };
    for (const Case& c : cases) {
        auto s = test::floatStore({1, 2, 4});
        for (const auto& [name, expression] : c.columns) {
            const TFieldType type = std::string(expression).rfind("SIF", 0) == 0 ? ftString : ftFloat;
            s->AddField(name, "", type, 8, -1, expression);
        }
        s->PrepareCalcFields();
        const int32_t z = s->FindColumnIndex("Z");
        EXPECT_EQ(compareColumn(*s, z, [&](int32_t p) { return c.want(*s, p); }), "") << c.name;
        const std::string filter = s->GetColumn(z)->FieldType == ftString ? "Z = \"11\"" : "Z > 0";
        EXPECT_EQ(compareFilter(*s, filter,
                                [&](int32_t p) {
                                    const Value w = c.want(*s, p);
                                    if (w.isBlank()) return false;
                                    return w.kind() == ValueKind::String ? w.asString() == "11" : w.toDouble() > 0;
                                }),
                  "")
            << c.name;
    }
}

// A value found once and named again deeper down is blank where evaluating it afresh there
// would run past the nesting bound. Z = C120 + E_m, with E_m naming C120 through m copies:
// below 80 copies E_m has its value inside Z, from 80 on the evaluation inside Z is cut.
TEST(CalculatedChains, NamedAgainDeeperDownKeepsTheNestingBound) {
    for (int copies : {60, 79, 80, 90}) {
        auto s = test::floatStore({1.5, kNaN, -3});
        addDoublings(*s, "C", "X", 120);
        addCopies(*s, "E", "C120", copies);
        const std::string e = "E" + std::to_string(copies);
        s->AddField("Z", "", ftFloat, 8, -1, "C120 + " + e);
        s->AddField("W", "", ftFloat, 8, -1, "Z");  // one level deeper still
        s->PrepareCalcFields();
        // Z evaluates C1 at level 120 + copies: past the bound from 80 copies on, and W one
        // level sooner.
        for (const char* name : {"Z", "W"}) {
            const int extra = std::string(name) == "W" ? 1 : 0;
            const bool cut = 120 + copies + extra >= TExprParse::kMaxEvalNesting;
            const int32_t column = s->FindColumnIndex(name);
            EXPECT_EQ(compareColumn(*s, column, [&](int32_t p) {
                          const Value c = s->GetCellValue(p, s->FindColumnIndex("C120"));
                          return cut || c.isBlank() ? Value() : Value(c.toDouble() * 2);
                      }),
                      "")
                << name << " over " << copies << " copies";
        }
    }
}

}  // namespace
}  // namespace korb
