// Column store: field operations, blank markers and the ChangeField conversions.
#include <cstring>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/StatData.h"
#include "core/StatData_Cells.h"
#include "platform/rtl/Errors.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

using test::kNaN;
using testing::ThrowsMessage;

// Each type but String fixes its own cell size whatever size is passed; a String of size 5 takes a
// 6-byte cell. Every rejected definition throws the same message and adds nothing.
TEST(ColumnStore, TypeRulesAndInvalidDefinitions) {
    TStatDSData s;
    s.AddField("S", "", ftString, 5, -1, "");
    s.AddField("I", "", ftInteger, 99, -1, "");
    s.AddField("B", "", ftBoolean, 0, -1, "");
    s.AddField("D", "", ftDateTime, 1, -1, "");
    EXPECT_EQ(s.GetColumn(0)->DataSize(), 6);
    EXPECT_EQ(s.GetColumn(1)->Size, 8);  // fixed sizes whatever was passed
    EXPECT_EQ(s.GetColumn(2)->Size, 2);
    EXPECT_EQ(s.GetColumn(3)->Size, 8);
    // The refused cases are size zero, a negative size, a raw enum value 2, one past
    // kMaxStringSize and the largest int, so both ends of the size range are checked.
    for (const auto& c : {std::pair{ftString, 0}, {ftString, -3}, {TFieldType(2), 8},
                          {ftString, kMaxStringSize + 1}, {ftString, 2147483647}}) {
        const TFieldType type = c.first;
        const int size = c.second;
        EXPECT_THAT([&] { s.AddField("Bad", "", type, size, -1, ""); },
                    ThrowsMessage<EDatabaseError>("Invalid Field Type or Size."))
            << "type " << int(type) << " size " << size;
    }
    // The five refused AddField calls left the four good columns. FindColumn matched "d" to "D",
    // so the lookup ignores case, and GetColumn past the last column gives nullptr rather than
    // throwing.
    EXPECT_EQ(s.GetFieldCount(), 4);
    EXPECT_EQ(s.FindColumn("d"), s.GetColumn(3));
    EXPECT_EQ(s.GetColumn(4), nullptr);
}

TEST(ColumnStore, NewColumnsGetBlankCellsAndTheFirstHoldsTheRecords) {
    auto s = test::floatStore({1, 2, 3});
    // InsertField at place 0 pushes X to place 1, so the value 3 read below comes from column 1,
    // not 0.
    s->InsertField(0, "I", "", ftInteger, 8, -1, "");
    s->AddField("F", "", ftFloat, 8, -1, "");
    s->AddField("S", "", ftString, 4, -1, "");
    ASSERT_EQ(s->GetRecordCount(), 3);
    for (int32_t p = 0; p < 3; ++p) {
        // Each type has its own blank marker (kBlankInteger, kBlankFloat, empty text), and
        // GetCellValue reports the marker as blank.
        EXPECT_EQ(s->GetColumn(0)->GetInteger(p), kBlankInteger);
        EXPECT_EQ(s->GetColumn(2)->GetFloat(p), kBlankFloat);
        EXPECT_EQ(s->GetColumn(3)->GetText(p), "");
        EXPECT_TRUE(s->GetCellValue(p, 0).isBlank());
    }
    EXPECT_EQ(s->GetCellValue(2, 1), Value(3.0));
    // Deleting every column drops the records with them.
    for (int i = 0; i < 4; ++i) s->DeleteField(0);
    // Once the last column goes, both the record count and the per-record flags drop to zero.
    EXPECT_EQ(s->GetRecordCount(), 0);
    EXPECT_EQ(s->GetRecordFlagCount(), 0);
}

TEST(ColumnStore, CellValueThresholdsDifferFromExpressions) {
    // 1.8e307 is blank in expressions but a number for cell reads; 1.69e308 is blank there.
    auto s = test::floatStore({1.8e307, 1.69e308, 1.68e308, kNaN});
    EXPECT_EQ(s->GetCellValue(0, 0), Value(1.8e307));
    // 1.69e308 reads blank while 1.68e308 stays a number, so the cell-read cut lies between these
    // two values.
    EXPECT_TRUE(s->GetCellValue(1, 0).isBlank());
    EXPECT_EQ(s->GetCellValue(2, 0), Value(1.68e308));
    EXPECT_TRUE(s->GetCellValue(3, 0).isBlank());  // never set: the blank marker
    // Record positions before the first and past the last, and a column index past the last, give
    // blank rather than throwing.
    EXPECT_TRUE(s->GetCellValue(-1, 0).isBlank());
    EXPECT_TRUE(s->GetCellValue(4, 0).isBlank());
    EXPECT_TRUE(s->GetCellValue(0, 1).isBlank());
}

TEST(ColumnStore, SortColumnIsProtectedAndFollowsInsertDeleteExchange) {
    auto s = test::floatStore({3, 1, 2});
    s->AddField("Y", "", ftFloat, 8, -1, "");
    s->AddField("Z", "", ftFloat, 8, -1, "");
    // SetSort makes Y, at place 1, the index column, and the two operations below must refuse to
    // touch it.
    s->SetSort("Y", true);
    EXPECT_EQ(s->Index().SortColumn, 1);
    for (auto op : {+[](TStatDSData& d) { d.DeleteField(1); },
                    +[](TStatDSData& d) { d.ChangeField(1, "Y", "", ftInteger, 8, -1, ""); }}) {
        EXPECT_THAT([&] { op(*s); },
                    ThrowsMessage<EDatabaseError>(
                        "The operation cannot be performed on an index column."));
    }
    // Inserting W before Y shifts Y from place 1 to 2, and SortColumn follows it.
    s->InsertField(0, "W", "", ftFloat, 8, -1, "");
    EXPECT_EQ(s->Index().SortColumn, 2);
    s->ExchangeFields(2, 3);  // the index stays sorted by Y, now at place 3
    EXPECT_EQ(s->GetColumn(s->Index().SortColumn)->Name, "Y");
    // Deleting W moves Y back by one place, and the index still names Y.
    s->DeleteField(0);
    EXPECT_EQ(s->GetColumn(s->Index().SortColumn)->Name, "Y");
    // There are four columns, so place 7 is out of range and ExchangeFields throws EListError.
    EXPECT_THROW(s->ExchangeFields(0, 7), EListError);
}

// ChangeField conversions: from-type, cells written, to-type, expected values (blank = {}).
struct Conversion {
    const char* name;
    TFieldType from;
    std::vector<Value> in;
    TFieldType to;
    // This is the size handed to ChangeField for the new type, so a String target of 2 cuts
    // "abcdef" to "ab".
    int32_t size;
    std::vector<Value> out;
};

// Writes a Value through the setter that matches the column type. A blank Value becomes
// kBlankInteger or kBlankFloat, and 0.0 for a DateTime, which the date cases read back as blank.
void writeCell(TStatCol& c, int32_t p, const Value& v) {
    switch (c.FieldType) {
        case ftString: c.SetText(p, v.asString()); break;
        case ftInteger: c.SetInteger(p, v.isBlank() ? kBlankInteger : int32_t(v.asInteger())); break;
        case ftBoolean: c.SetBoolean(p, v.asBoolean()); break;
        case ftFloat: c.SetFloat(p, v.isBlank() ? kBlankFloat : v.asFloat()); break;
        case ftDateTime: c.SetFloat(p, v.isBlank() ? 0.0 : v.asFloat()); break;
    }
}

TEST(ColumnStore, ChangeFieldConversions) {
    // Adding 43200000 ms, twelve hours, gives the noon stamps that convert to day 36526.5, or to
    // 36526 when cut to a whole day.
    const double msOf2000 = 63082368000000.0;  // 2000-01-01 00:00 as a time stamp
    const Value blank;
    // Float to integer rounds half to even: 3.5 becomes 4, 2.5 becomes 2 and -2.5 becomes -2,
    // while 3e9 is past the int32 range and becomes blank.
    const std::vector<Conversion> cases = {
        {"integer to text and back keeps blank", ftInteger, {5, blank}, ftString, 10, {"5", ""}},
        {"text to integer, blank when no number", ftString, {"5", "", "x1", " -12"}, ftInteger, 8,
         {5, blank, blank, -12}},
        {"text to boolean by first letter", ftString, {"true", "False", "", "Tx"}, ftBoolean, 2,
         {true, false, false, true}},
        {"float to integer rounds half to even", ftFloat, {3.5, 2.5, 3e9, -2.5, blank}, ftInteger, 8,
         {4, 2, blank, -2, blank}},
        {"blank integer to boolean is false", ftInteger, {0, 7, blank}, ftBoolean, 2,
         {false, true, false}},
        {"blank float to boolean is false", ftFloat, {0.0, 0.5, blank}, ftBoolean, 2,
         {false, true, false}},
        {"float to text, blank above 1.6e308", ftFloat, {0.1, 2.0, 1.65e308, blank}, ftString, 3,
         {"0.1", "2", "", ""}},
        {"text cut to the new size", ftString, {"abcdef"}, ftString, 2, {"ab"}},
        {"boolean to text", ftBoolean, {true, false}, ftString, 5, {"True", "False"}},
        {"boolean to integer", ftBoolean, {true, false}, ftInteger, 8, {1, 0}},
        {"boolean to float", ftBoolean, {true, false}, ftFloat, 8, {1.0, 0.0}},
        {"text to float, blank when no number", ftString, {"2.5", "x", ""}, ftFloat, 8,
         {2.5, blank, blank}},
        {"integer to float keeps blank", ftInteger, {7, blank}, ftFloat, 8, {7.0, blank}},
        {"date to boolean: any time stamp but 0", ftDateTime, {msOf2000, blank}, ftBoolean, 2,
         {true, false}},
        {"boolean to date is blank", ftBoolean, {true}, ftDateTime, 8, {blank}},
        {"integer day number to date", ftInteger, {36526, blank}, ftDateTime, 8,
         {Value::date(36526), blank}},
        {"float before year 1 or blank to date is blank", ftFloat, {-693594.5, 36526.5, blank},
         ftDateTime, 8, {blank, Value::date(36526.5), blank}},
        {"date to whole day number", ftDateTime, {msOf2000 + 43200000.0, blank}, ftInteger, 8,
         {36526, blank}},
        {"date to day number", ftDateTime, {msOf2000 + 43200000.0, blank}, ftFloat, 8,
         {36526.5, blank}},
        {"date to text, no time at midnight", ftDateTime, {msOf2000, msOf2000 + 43200000.0, blank},
         ftString, 30, {"1/1/2000", "1/1/2000 12:00:00 PM", ""}},
        {"text to date", ftString, {"1/1/2000", "nonsense"}, ftDateTime, 8,
         {Value::date(36526), blank}},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        TStatDSData s;
        // A String source gets size 10 so every text input fits, "nonsense" at 8 characters being
        // the longest.
        s.AddField("A", "", c.from, c.from == ftString ? 10 : 8, -1, "");
        for (size_t i = 0; i < c.in.size(); ++i) {
            s.AppendBlankRecord(int32_t(i));
            writeCell(*s.GetColumn(0), int32_t(i), c.in[i]);
        }
        // One ChangeField call renames to B, sets label L and sets 3 decimals along with the type;
        // all three are checked after the cells have converted.
        s.ChangeField(0, "B", "L", c.to, c.size, 3, "");
        const TStatCol& col = *s.GetColumn(0);
        EXPECT_EQ(col.FieldType, c.to);
        EXPECT_EQ(col.Name, "B");
        EXPECT_EQ(col.Decimals, 3);
        for (size_t i = 0; i < c.out.size(); ++i) {
            const Value got = s.GetCellValue(int32_t(i), 0);
            // Two Integer values are compared through asInteger; any other pair is compared as
            // whole Values, so a blank or a kind mismatch fails.
            if (c.out[i].kind() == ValueKind::Integer && got.kind() == ValueKind::Integer)
                EXPECT_EQ(got.asInteger(), c.out[i].asInteger()) << "record " << i;
            else
                EXPECT_EQ(got, c.out[i]) << "record " << i;
        }
    }
}

// A text becomes a Boolean by one rule wherever it does: a String column changed to Boolean, a
// text value stored in a Boolean cell, and a Boolean field written with a text (which takes only
// the start of "True" or "False", refuses anything else, and clears the field for an empty one).
TEST(ColumnStore, BooleanTextIsReadByOneRule) {
    // value is what the String-to-Boolean change and valueToSlot give. fieldTakesIt says whether
    // SetCellText accepts the text: "Tomato" reads true by its first letter but is refused, and "
    // True" reads false because of its leading space.
    const struct {
        const char* text;
        bool value;
        bool fieldTakesIt;
    } cases[] = {{"True", true, true},   {"true", true, true},    {"T", true, true},
                 {"tr", true, true},     {"False", false, true},  {"f", false, true},
                 {"FALS", false, true},  {"Tomato", true, false}, {"yes", false, false},
                 {"", false, true},      {" True", false, false}, {"Truer", true, false}};
    TStatDSData s;
    s.AddField("B", "", ftBoolean, 2, -1, "");
    s.AddField("T", "", ftString, 10, -1, "");  // changed to Boolean below
    const int32_t n = int32_t(std::size(cases));
    for (int32_t i = 0; i < n; ++i) {
        s.AppendBlankRecord(i);
        // The texts go into T now, ahead of the field writes, so the later ChangeField converts
        // exactly these cells.
        s.GetColumn(1)->SetText(i, cases[i].text);
    }
    std::vector<std::optional<bool>> written(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        try {
            // SetCellText throws for a refused text. written then keeps no value, which is what a
            // false fieldTakesIt expects.
            s.GetColumn(0)->SetCellText(i, cases[i].text, s.Settings);
            written[size_t(i)] = s.GetCellValue(i, 0).asBoolean();
        } catch (const EDatabaseError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr("is not a valid boolean value for field 'B'"));
        }
    }
    s.ChangeField(1, "T", "", ftBoolean, 2, -1, "");
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string("text \"") + cases[i].text + "\"");
        EXPECT_EQ(s.GetCellValue(i, 1), Value(cases[i].value)) << "changed to Boolean";
        // The slot starts non-zero, so a false case passes only if valueToSlot wrote zeros over
        // both bytes.
        uint8_t slot[2] = {0xAA, 0xAA};
        statdata::valueToSlot(Value(std::string(cases[i].text)), ftBoolean, 2, slot, s.Settings);
        int16_t stored = 0;
        // A Boolean cell holds two bytes, read back here as an int16; any non-zero value counts as
        // true.
        std::memcpy(&stored, slot, 2);
        EXPECT_EQ(stored != 0, cases[i].value) << "text value stored";
        EXPECT_EQ(written[size_t(i)].has_value(), cases[i].fieldTakesIt) << "field written";
        if (written[size_t(i)]) EXPECT_EQ(*written[size_t(i)], cases[i].value) << "field written";
    }
}

TEST(ColumnStore, ChangeFieldToAnInvalidTypeDoesNothing) {
    auto s = test::floatStore({1.5});
    // String with size 0 is an invalid definition. Unlike AddField, ChangeField does not throw
    // here, and it leaves the name, the type and the cell untouched.
    s->ChangeField(0, "Renamed", "", ftString, 0, 2, "");
    EXPECT_EQ(s->GetColumn(0)->Name, "X");
    EXPECT_EQ(s->GetColumn(0)->FieldType, ftFloat);
    EXPECT_EQ(s->GetCellValue(0, 0), Value(1.5));
}

TEST(ColumnStore, OnlyColumnMadeCalculatedKeepsItsRecords) {
    auto s = test::floatStore({1, 2, 3});
    // Making the only column calculated keeps its three records. RECNO counts from 1, so record
    // position 2 reads 3 * 10 = 30.
    s->ChangeField(0, "X", "", ftFloat, 8, -1, "RECNO * 10");
    ASSERT_EQ(s->GetRecordCount(), 3);
    s->PrepareCalcFields();
    EXPECT_EQ(s->GetCellValue(2, 0).toDouble(), 30);
    // Changing the expression again keeps them too.
    s->ChangeField(0, "X", "", ftFloat, 8, -1, "RECNO + 1");
    s->PrepareCalcFields();
    ASSERT_EQ(s->GetRecordCount(), 3);
    // The new expression RECNO + 1 gives 3 + 1 = 4 at position 2, after PrepareCalcFields has run
    // again.
    EXPECT_EQ(s->GetCellValue(2, 0).toDouble(), 4);
    // The same invalid String size that ChangeField ignored silently without an expression throws
    // here, and the old expression stays.
    EXPECT_THROW(s->ChangeField(0, "X", "", ftString, 0, -1, "\"a\""), EDatabaseError);
    EXPECT_EQ(s->GetColumn(0)->Expression(), "RECNO + 1");
}

TEST(ColumnStore, FilterMarksTheIndexForRebuildOnFieldChanges) {
    auto s = test::floatStore({1, 2});
    s->AddField("Y", "", ftFloat, 8, -1, "");
    s->Index().SetFilter("X > 1");
    // Setting the filter builds the index at once; only the field changes after it mark it for a
    // rebuild.
    EXPECT_FALSE(s->Index().NeedsRebuild);
    s->ChangeField(1, "Y2", "", ftFloat, 8, -1, "");
    EXPECT_TRUE(s->Index().NeedsRebuild);
    // After the explicit Rebuild, DeleteField sets the mark once more.
    s->Index().Rebuild();
    s->DeleteField(1);
    EXPECT_TRUE(s->Index().NeedsRebuild);
}

TEST(ColumnStore, PerRecordListsRefuseOutOfRangePositions) {
    auto s = test::floatStore({1, 2});
    // With two records only positions 0 and 1 are valid. Writes outside that range return false,
    // and reads return false, empty text or no value.
    EXPECT_FALSE(s->SetRecordVisible(2, false));
    EXPECT_FALSE(s->SetRecordVisible(-1, false));
    EXPECT_FALSE(s->GetRecordVisible(5));
    EXPECT_FALSE(s->SetComment(2, "x"));
    EXPECT_EQ(s->GetComment(9), "");
    EXPECT_FALSE(s->GetCreationTime(2).has_value());
    EXPECT_TRUE(s->SetComment(1, "note"));
    EXPECT_EQ(s->GetComment(1), "note");
}

TEST(ColumnStore, RecordsAppendedToFillLeaveOtherColumnsBlank) {
    TStatDSData s;
    s.AddField("I", "", ftInteger, 8, -1, "");
    s.AddField("F", "", ftFloat, 8, -1, "");
    s.AddField("S", "", ftString, 10, -1, "");
    s.AddField("D", "", ftDateTime, 8, -1, "");
    s.AppendBlankRecord(1);
    ASSERT_TRUE(s.SetComment(0, "kept"));
    TStatCol* filled[] = {s.GetColumn(1)};
    // The second argument, 7, is the identifier of the first new record, so ids run 7, 8, 9. The
    // result, 1, is the record count before the append, which is the first new position.
    EXPECT_EQ(s.AppendRecordsToFill(3, 7, filled), 1);
    ASSERT_EQ(s.GetRecordCount(), 4);
    for (int32_t p = 1; p < 4; ++p) {
        EXPECT_EQ(s.GetRecordId(p), 6 + p);
        EXPECT_TRUE(s.GetRecordVisible(p));
        EXPECT_TRUE(s.GetCreationTime(p).has_value());
        EXPECT_EQ(s.GetComment(p), "");
        EXPECT_EQ(s.GetColumn(0)->GetInteger(p), kBlankInteger);
        EXPECT_EQ(s.GetColumn(1)->GetFloat(p), 0.0);  // left for the caller
        EXPECT_EQ(s.GetColumn(2)->GetText(p), "");
        EXPECT_TRUE(s.GetCellValue(p, 3).isBlank());
    }
    // Comments of records appended without one: set, moved by inserts and deletes, refused
    // past the last record.
    EXPECT_TRUE(s.SetComment(3, "last"));
    // An empty comment is accepted like any other text, and it reads back as "".
    EXPECT_TRUE(s.SetComment(2, ""));
    EXPECT_FALSE(s.SetComment(4, "x"));
    // Inserting at position 1 shifts "last" from 3 to 4 and leaves "kept" at 0.
    s.InsertRecord(1, nullptr, 20);
    EXPECT_EQ(s.GetComment(0), "kept");
    EXPECT_EQ(s.GetComment(4), "last");
    // Deleting position 0 drops "kept" and shifts "last" back to 3.
    s.DeleteRecord(0);
    EXPECT_EQ(s.GetComment(3), "last");
    EXPECT_EQ(s.GetComment(0), "");
    // Position -1 appends: the record lands at 4, after the four present, with no comment until
    // one is set.
    s.InsertRecord(-1, nullptr, 21);
    EXPECT_EQ(s.GetComment(4), "");
    EXPECT_TRUE(s.SetComment(4, "appended"));
    EXPECT_EQ(s.GetComment(4), "appended");
}

// Cells handed over with the records: a column without cells takes the buffer itself, one that
// has cells gets them copied after its own; a column not given any is left zero for the caller.
TEST(ColumnStore, RecordsAppendedWithTheirCells) {
    for (const int32_t before : {0, 2}) {
        SCOPED_TRACE(before);
        TStatDSData s;
        s.AddField("F", "", ftFloat, 8, -1, "");
        s.AddField("G", "", ftFloat, 8, -1, "");
        s.AddField("I", "", ftInteger, 8, -1, "");
        if (before > 0) s.AppendBlankRecords(before, 1);
        const double values[] = {1.5, kBlankFloat, -2.25};
        std::vector<TCellBuffer> given(2);
        given[0].resize(sizeof values);
        std::memcpy(given[0].data(), values, sizeof values);
        const uint8_t* buffer = given[0].data();
        TStatCol* filled[] = {s.GetColumn(0), s.GetColumn(1)};
        // The result is the count of records already present, which is the position of the first
        // appended one.
        EXPECT_EQ(s.AppendRecordsToFill(3, 10, filled, given), before);
        ASSERT_EQ(s.GetRecordCount(), before + 3);
        // The pointer check shows the empty column adopted the buffer itself, while with two
        // records already present the cells were copied after them.
        EXPECT_EQ(s.GetColumn(0)->Slots(0) == buffer, before == 0);
        for (int32_t p = 0; p < before; ++p) EXPECT_EQ(s.GetColumn(0)->GetFloat(p), kBlankFloat);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s.GetColumn(0)->GetFloat(before + i), values[i]);
            EXPECT_EQ(s.GetColumn(1)->GetFloat(before + i), 0.0);
            EXPECT_EQ(s.GetColumn(2)->GetInteger(before + i), kBlankInteger);
            EXPECT_EQ(s.GetRecordId(before + i), 10 + i);
        }
    }
}

TEST(ColumnStore, CheckExpressionKnowsFieldsAndHostFunctions) {
    auto s = test::floatStore({1});
    s->AddField("Name", "", ftString, 10, -1, "");
    EXPECT_TRUE(s->CheckExpression("X > 1"));
    // LAG names its column by a string, and "x" finds X regardless of case; RECNO is accepted
    // alongside it.
    EXPECT_TRUE(s->CheckExpression("LAG(\"x\", 1) + RECNO"));
    EXPECT_TRUE(s->CheckExpression("ISBLANK(\"Name\")"));
    EXPECT_FALSE(s->CheckExpression("LAG(X, 1)"));  // the first argument must be a string
    EXPECT_FALSE(s->CheckExpression("Unknown + 1"));
    // An unknown function name fails the check just as an unknown field name does.
    EXPECT_FALSE(s->CheckExpression("LAGS(\"Name\", 1) + 1"));
}

}  // namespace
}  // namespace korb
