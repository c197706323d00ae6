// Filters and calculated columns evaluated a block of records at a time give what evaluating
// record by record gives: the shown records (RecordPasses is the reference), the current record
// afterwards, the values of calculated columns (GetCellValue), and an exception at the same
// record with the same records already shown.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

using test::kNaN;

// 700 records (whole blocks and a partial one): reals with blanks, NaN, 1.8e307 and huge
// values, integers, texts, Booleans, dates and blank dates, every seventh record hidden, and
// calculated columns: plain, with LAG, with ISBLANK and a division, a text, one that reaches
// itself and one that names a later column.
std::unique_ptr<TStatDSData> mixedStore() {
    auto s = std::make_unique<TStatDSData>();
    s->AddField("X", "", ftFloat, 8, -1, "");
    s->AddField("Y", "", ftFloat, 8, -1, "");
    s->AddField("I", "", ftInteger, 8, -1, "");
    s->AddField("S", "", ftString, 6, -1, "");
    s->AddField("B", "", ftBoolean, 2, -1, "");
    s->AddField("D", "", ftDateTime, 8, -1, "");
    s->AddField("C1", "", ftFloat, 8, -1, "X * 2 + Y");
    s->AddField("C2", "", ftFloat, 8, -1, "LAG(\"X\", 1) - X");
    s->AddField("C3", "", ftFloat, 8, -1, "IF(ISBLANK(\"Y\"), 1 / X, C4)");
    s->AddField("C4", "", ftInteger, 8, -1, "C1 * 3");
    s->AddField("CT", "", ftString, 10, -1, "S + \"!\"");
    s->AddField("CYC", "", ftFloat, 8, -1, "IF(X > 2, CYC + 1, X)");
    s->PrepareCalcFields();
    const double reals[] = {0.25, 0.5, 1.0, 2.0, 3.5, -1.0, 0.0, kNaN, 1.7e308, 1.8e307, 1e300, 1.5};
    const char* texts[] = {"", "a", "b", "1", "-2.5", "abc"};
    uint32_t state = 12345;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int32_t r = 0; r < 700; ++r) {
        const int32_t p = s->AppendBlankRecord(r + 1);
        s->GetColumn(0)->SetFloat(p, reals[next() % 12]);
        if (next() % 4) s->GetColumn(1)->SetFloat(p, reals[next() % 12]);
        s->GetColumn(2)->SetInteger(p, next() % 5 == 0 ? kBlankInteger : int32_t(next() % 9) - 4);
        s->GetColumn(3)->SetText(p, texts[next() % 6]);
        s->GetColumn(4)->SetBoolean(p, int16_t(next() % 2));
        if (next() % 3) s->GetColumn(5)->SetFloat(p, 63082368000000.0 + 86400000.0 * (next() % 900));
        if (r % 7 == 3) s->SetRecordVisible(p, false);
    }
    return s;
}

// Equal values, reals bit for bit.
bool sameValue(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.kind() != ValueKind::Float) return a == b;
    const double x = a.asFloat(), y = b.asFloat();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// What Rebuild gives when every record goes through RecordPasses; the exception text when one
// raised, with the records shown up to it.
struct Shown {
    std::vector<int32_t> entries;
    int32_t currentRecord = -1;
    std::string raised;
};

Shown recordByRecord(TStatDSData& s) {
    Shown r;
    s.CurrentRecord = -1;
    try {
        for (int32_t p = 0; p < s.GetRecordCount(); ++p)
            if (s.Index().RecordPasses(p)) r.entries.push_back(p);
    } catch (const std::exception& e) {
        r.raised = e.what();
    }
    r.currentRecord = s.CurrentRecord;
    return r;
}

Shown rebuilt(TStatDSData& s) {
    Shown r;
    s.CurrentRecord = -1;
    try {
        s.Index().Rebuild();
    } catch (const std::exception& e) {
        r.raised = e.what();
    }
    r.entries = s.Index().Entries();
    r.currentRecord = s.CurrentRecord;
    return r;
}

TEST(BlockEvaluation, FiltersShowWhatRecordPassesShows) {
    auto s = mixedStore();
    const char* filters[] = {
        "(X > 0.5) AND (Y < 2)", "X", "X / Y > 1", "NOT (X <= Y)", "C1 > 1", "C2 < 0",
        "C3 > 0", "C4 > 2", "CT = \"a!\"", "CYC > 0", "ISBLANK(\"Y\")", "ISBLANK(\"CYC\")",
        "RECNO MOD 3 = 0", "S = \"b\"", "S < \"a\"", "B", "B OR (I > 2)", "I * 2 > X",
        "YEAROF(D) = 2001", "D > TEXTTODATE(\"06/01/2000\")", "LAG(\"X\", 2) < X",
        "LAG(\"I\", RECNO) = 0", "IF(B, 1 / (X - X), X) > 1", "(1 / (X - X) > 0) OR TRUE",
        "VALUEOF(S) > 0", "UNKNOWN > 1", "X >",
        "S - \"1\" = \"0\"",  // texts that are no numbers raise at the first such record
    };
    for (const char* filter : filters) {
        try {
            s->Index().SetFilter(filter);  // rebuilds
        } catch (const std::exception&) {
        }
        const Shown expected = recordByRecord(*s);
        const Shown actual = rebuilt(*s);
        EXPECT_EQ(actual.entries, expected.entries) << filter;
        EXPECT_EQ(actual.currentRecord, expected.currentRecord) << filter;
        EXPECT_EQ(actual.raised, expected.raised) << filter;
    }
}

TEST(BlockEvaluation, CalculatedColumnsGiveGetCellValue) {
    auto s = mixedStore();
    std::vector<int32_t> positions(size_t(s->GetRecordCount()));
    std::iota(positions.begin(), positions.end(), 0);
    positions.push_back(-1);  // out of range: blank
    positions.push_back(5);   // again
    std::vector<Value> values(positions.size());
    for (int32_t c = 0; c < s->GetFieldCount(); ++c) {
        s->CurrentRecord = 0;
        s->GetCellValues(c, positions, values);
        EXPECT_EQ(s->CurrentRecord, 5) << s->GetColumn(c)->Name;
        for (size_t k = 0; k < positions.size(); ++k) {
            const Value one = s->GetCellValue(positions[k], c);
            ASSERT_TRUE(sameValue(values[k], one))
                << s->GetColumn(c)->Name << " at " << positions[k];
        }
    }
}

TEST(BlockEvaluation, SortByACalculatedColumnUsesItsValues) {
    auto s = mixedStore();
    s->SetSort("C1", true);
    Value previous;
    int32_t previousPosition = -1;
    for (int32_t p : s->Index().Entries()) {
        const Value key = s->GetCellValue(p, 6);
        if (previousPosition >= 0 && !previous.isBlank() && !key.isBlank()) {
            EXPECT_LE(previous.toDouble(), key.toDouble()) << "at " << p;
            if (previous == key) {
                EXPECT_LT(previousPosition, p);
            }
        }
        if (previousPosition >= 0 && !previous.isBlank()) {
            EXPECT_FALSE(key.isBlank()) << "at " << p;
        }
        previous = key, previousPosition = p;
    }
}

}  // namespace
}  // namespace korb
