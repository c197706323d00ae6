// The data design's rules without widgets: names, rows, validation, calculated fields, import
// and the apply; and the filter command's effect on a data set and its history.
#include <gtest/gtest.h>

#include "core/StatData.h"
#include "core/StatData_File.h"
#include "platform/rtl/Stream.h"
#include "shell/uDDesign_Model.h"
#include "shell/uFilter_Model.h"
#include "shell/uKorbDoc.h"
#include "tests/shell/KbfBytes.h"

using namespace korb;

namespace {

using Names = std::vector<std::string>;

// Builds a column definition the way the store describes it: String fields get size 10 and every
// other type size 8. The field counts as calculated exactly when an expression is given, and
// SourceIndex stays -1 unless a source is passed.
TColDef def(const std::string& name, TFieldType type, const std::string& expression = "",
            int32_t source = -1) {
    TColDef d;
    d.Name = name;
    d.FieldType = type;
    d.Size = type == ftString ? 10 : 8;
    d.Calculated = !expression.empty();
    d.Expression = expression;
    d.SourceIndex = source;
    return d;
}

// Builds a grid row as the user would type it, with every value as text and the size defaulting to
// "8". Calculated follows the expression at construction only, so setting Expression afterwards
// leaves the row plain.
TDesignRow row(const std::string& name, const std::string& type, const std::string& size = "8",
               const std::string& expression = "") {
    TDesignRow r;
    r.Name = name;
    r.Type = type;
    r.Size = size;
    r.Calculated = !expression.empty();
    r.Expression = expression;
    return r;
}

// A: 1.5, 2.5, 3.5; B: 10, 20, 30; S: "alpha", "beta", "g"; Twice = A * 2.
struct DesignStore {
    TStatDataSet ds;
    // Three records numbered 1 to 3. AppendBlankRecord returns the position that the Set calls
    // must use. Calculated fields are prepared and the index rebuilt before Open, so Twice shows
    // 3, 5 and 7.
    DesignStore() {
        TStatDSData& st = *ds.DataStore();
        st.AddField("A", "Alpha", ftFloat, 8, 2, "");
        st.AddField("B", "", ftFloat, 8, -1, "");
        st.AddField("S", "", ftString, 6, -1, "");
        st.AddField("Twice", "", ftFloat, 8, -1, "A * 2");
        const char* texts[] = {"alpha", "beta", "g"};
        for (int r = 0; r < 3; ++r) {
            const int32_t p = st.AppendBlankRecord(r + 1);
            st.GetColumn(0)->SetFloat(p, 1.5 + r);
            st.GetColumn(1)->SetFloat(p, 10.0 * (r + 1));
            st.GetColumn(2)->SetText(p, texts[r]);
        }
        st.PrepareCalcFields();
        st.Index().Rebuild();
        ds.Open();
    }
    // Definitions are read from the store, so a test edits this copy and hands it back through
    // apply.
    TColDefs defs() const { return DefinitionsFromStore(*ds.DataStore()); }
    // The design is applied to the closed set, and reopening lets the column helper walk the
    // result.
    void apply(const TColDefs& d) {
        ds.Close();
        ApplyDesign(ds, d);
        ds.Open();
    }
    Names names() const {
        Names out;
        for (int32_t c = 0; c < ds.DataStore()->GetFieldCount(); ++c)
            out.push_back(ds.DataStore()->GetColumn(c)->Name);
        return out;
    }
    // Walks the open set from First to Eof and collects each cell's display text, so 1.5 reads
    // "1.5", 10 reads "10" and an empty cell reads "".
    Names column(const std::string& name) {
        Names out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(name).DisplayText());
        return out;
    }
};

// Compares names exactly and returns the first match, or nullptr. The tests dereference the
// result, so the name must be present.
TColDef* named(TColDefs& defs, const std::string& name) {
    for (TColDef& d : defs)
        if (d.Name == name) return &d;
    return nullptr;
}

}  // namespace

// Codes: 100 empty, 200 no alphabetic character (digits only), 300 a character not allowed
// anywhere in the name, leading blank included, 400 a keyword, 0 accepted. A letter anywhere is
// enough, so "1abc" passes.
TEST(DataDesign, FieldNameCodesAndTexts) {
    struct Case { const char* name; int code; };
    const Case cases[] = {
        {"", 100}, {"123", 200}, {"\xE9\xE8", 200}, {"a b", 300}, {"x-", 300},
        {"-x", 300},  // the first character is tested too
        {" x", 300}, {"Round", 400}, {"sqrt", 400}, {"x1_y", 0}, {"_x", 0}, {"1abc", 0},
        {"Caf\xE9", 0}, {"LAG", 0},  // the store's functions are no built-in keywords
    };
    for (const Case& c : cases) EXPECT_EQ(CheckFieldName(c.name), c.code) << c.name;
    EXPECT_EQ(FieldNameErrorText(100), "Empty field name.");
    EXPECT_EQ(FieldNameErrorText(200), "Must contain at least 1 alphabetic character.");
    EXPECT_EQ(FieldNameErrorText(300), "Invalid character.");
    EXPECT_EQ(FieldNameErrorText(400), "Keyword supplied.");
}

// CheckDesignRow returns the first fault's text, or "" when the row is fine. A blank-only type
// counts as unselected, and a String row needs a size other than "0" or empty.
TEST(DataDesign, RowCheckTrimsAndNamesTheFault) {
    struct Case { TDesignRow row; const char* error; };
    Case cases[] = {
        {row("  Temp ", "Float"), ""},
        {row("", "Float"), "Empty field name."},
        {row("Temp", ""), "Field type not selected."},
        {row("Temp", "  "), "Field type not selected."},
        {row("Name", "String", "0"), "Invalid size for string field."},
        {row("Name", "String", ""), "Invalid size for string field."},
        {row("Name", "String", "12"), ""},
    };
    for (Case& c : cases) EXPECT_EQ(CheckDesignRow(c.row), c.error) << c.row.Name;
    // The check trims the name inside the row, which is why the cases are neither const nor copied
    // in the loop.
    EXPECT_EQ(cases[0].row.Name, "Temp");
}

// Character column-1 of each mask tells whether that grid column is editable. With no type only
// columns 1 to 3 are open. String alone opens column 4 and Float alone column 5, and only Integer
// and Float open 8 to 11.
TEST(DataDesign, EditableCellsFollowTheType) {
    // Columns 1 Name .. 11 Upper Spec.
    const std::pair<const char*, const char*> table[] = {
        {"", "11100000000"},
        {"Boolean", "11100110000"},
        {"DateTime", "11100110000"},
        {"Integer", "11100111111"},
        {"Float", "11101111111"},
        {"String", "11110110000"},
    };
    for (const auto& [type, mask] : table)
        for (int column = 1; column <= 11; ++column)
            EXPECT_EQ(CellEditable(type, column), mask[column - 1] == '1') << type << " " << column;
}

TEST(DataDesign, ValidationStagesAndDefinitions) {
    const FormatSettings fs = FormatSettings::english();
    {  // an invalid row fails at once, with its text
        TDesignRows rows{row("Ok", "Float"), row("a b", "Float")};
        const TDesignValidation v = ValidateDesign(rows, fs);
        EXPECT_FALSE(v.Ok);
        // Errors and Marked run parallel to the rows: a valid row gets "" and false, the failing
        // one gets its text and true.
        EXPECT_EQ(v.Errors, (Names{"", "Invalid character."}));
        EXPECT_EQ(v.Marked, (std::vector<bool>{false, true}));
    }
    {  // equal names mark both rows without a text
        // " mean" is trimmed and matched to "Mean" without regard to case, though the types
        // differ. Both rows are marked and no text is given.
        TDesignRows rows{row("Mean", "Float"), row(" mean", "Integer"), row("Other", "Float")};
        const TDesignValidation v = ValidateDesign(rows, fs);
        EXPECT_FALSE(v.Ok);
        EXPECT_EQ(v.Marked, (std::vector<bool>{true, true, false}));
        EXPECT_EQ(v.Errors, (Names{"", "", ""}));
    }
    {  // a calculated String field whose expression is a number
        TDesignRows rows{row("X", "Float"), row("Label", "String", "10", "X + 1")};
        const TDesignValidation v = ValidateDesign(rows, fs);
        EXPECT_FALSE(v.Ok);
        EXPECT_EQ(v.Marked, (std::vector<bool>{false, true}));
    }
    {  // sizes by type, decimals only for Float, parameters only for numbers
        // Expected sizes come from the type, not from the row's "8": Integer 4, Boolean 1, Float
        // 8, DateTime 8. Only String takes its size text, here 12. The String's decimals "2"
        // become -1, and the DateTime's mean is dropped.
        TDesignRows rows{row("I", "Integer"), row("B", "Boolean"), row("F", "Float"),
                         row("D", "DateTime"), row("S", "String", "12"), row("C", "Float", "8", "I * 2")};
        rows[2].Decimals = "3";
        rows[2].Mean = "1.5";
        rows[2].UpperSpec = "4";
        rows[3].Mean = "2";  // not taken for a date
        rows[4].Decimals = "2";
        rows[5].SourceIndex = 7;
        rows[0].Expression = "ignored";  // not calculated
        const TDesignValidation v = ValidateDesign(rows, fs);
        ASSERT_TRUE(v.Ok);
        const TColDefs& d = v.Definitions;
        ASSERT_EQ(d.size(), 6u);
        EXPECT_EQ((std::vector<int32_t>{d[0].Size, d[1].Size, d[2].Size, d[3].Size, d[4].Size}),
                  (std::vector<int32_t>{4, 1, 8, 8, 12}));
        EXPECT_EQ(d[2].Decimals, 3);
        EXPECT_EQ(d[4].Decimals, -1);
        EXPECT_EQ(d[2].Mean, 1.5);
        EXPECT_EQ(d[2].UpperSpec, 4);
        // A parameter left blank in the row comes out as kParamNotSet, just as one dropped for its
        // type does.
        EXPECT_EQ(d[2].StdDev, kParamNotSet);
        EXPECT_EQ(d[3].Mean, kParamNotSet);
        EXPECT_EQ(d[0].Expression, "");
        EXPECT_EQ(d[5].Expression, "I * 2");
        EXPECT_EQ(d[5].SourceIndex, 7);
        EXPECT_EQ(d[0].SourceIndex, -1);
    }
}

// The check needs the expression to parse, to name only known fields and to give a value that fits
// the type. Numeric "X + 1" fails for String, and "(X" fails to parse. LAG, LAGS and ISBLANK take
// the field's name in quotes.
TEST(DataDesign, CalculatedFieldTypesAndReferences) {
    const TColDefs defs{def("X", ftFloat), def("N", ftInteger), def("S", ftString),
                        def("Ok", ftBoolean), def("When", ftDateTime)};
    struct Case { TFieldType type; const char* expression; bool ok; };
    const Case cases[] = {
        {ftFloat, "X * 2 + RecNo", true},   {ftInteger, "ROUND(X)", true},
        {ftString, "S + \"!\"", true},       {ftString, "X + 1", false},
        {ftBoolean, "X > N", true},          {ftDateTime, "When", true},
        {ftFloat, "Unknown + 1", false},     {ftFloat, "LAG(\"X\", 1)", true},
        {ftString, "LAGS(\"S\", 2)", true},  {ftBoolean, "ISBLANK(\"S\")", true},
        {ftFloat, "(X", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckCalcField(defs, "New", c.type, c.expression), c.ok) << c.expression;
    // References are found without regard to case and returned in the defined spelling, quoted
    // ones inside LAG and ISBLANK included, so "x" gives "X" and "n" gives "N".
    EXPECT_EQ(ExpressionReferences(defs, "x + LAG(\"n\", 1) + ISBLANK(\"S\") * 0"),
              (Names{"X", "N", "S"}));
}

// Quoted names count as references here too. L loops through LAG("L"), and M and K loop through
// ISBLANK("K") and IF(M, ...). P only leads into the Q and R loop without being on it, so P and
// Fine, which depends on P, are not circular.
TEST(DataDesign, CircularReferences) {
    const TColDefs defs{def("A", ftFloat, "B + 1"), def("B", ftFloat, "A * 2"),
                        def("P", ftFloat, "Q"), def("Q", ftFloat, "R"), def("R", ftFloat, "Q"),
                        def("Self", ftFloat, "Self + 1"), def("Data", ftFloat),
                        def("L", ftFloat, "LAG(\"L\", 1) + 1"), def("M", ftBoolean, "ISBLANK(\"K\")"),
                        def("K", ftFloat, "IF(M, 1, 0)"), def("Fine", ftFloat, "Data + P")};
    struct Case { const char* name; bool circular; };
    const Case cases[] = {{"A", true}, {"B", true}, {"P", false}, {"Q", true}, {"R", true},
                          {"Self", true}, {"L", true}, {"M", true}, {"K", true}, {"Fine", false}};
    for (const Case& c : cases) {
        const TColDef* d = nullptr;
        for (const TColDef& x : defs)
            if (x.Name == c.name) d = &x;
        ASSERT_TRUE(d);
        EXPECT_EQ(IsCircular(defs, d->Name, d->Expression), c.circular) << c.name;
    }
    // A circular field fails the calculated-field check even when its type is right.
    EXPECT_FALSE(CheckCalcField(defs, "L", ftFloat, "LAG(\"L\", 1) + 1"));
    EXPECT_TRUE(CheckCalcField(defs, "Fine", ftFloat, "Data + P"));
}

// A renamed field keeps its values, and a new label and decimals land on the same column. Twice
// still reads A, giving 1.5*2, 2.5*2, 3.5*2 = 3, 5, 7.
TEST(DataDesignApply, RenameOnlyRenamesAndCancelLeavesAll) {
    DesignStore s;
    TColDefs d = s.defs();
    named(d, "B")->Name = "Beta";
    named(d, "A")->Label = "First";
    named(d, "A")->Decimals = 4;
    s.apply(d);
    EXPECT_EQ(s.names(), (Names{"A", "Beta", "S", "Twice"}));
    EXPECT_EQ(s.column("Beta"), (Names{"10", "20", "30"}));
    EXPECT_EQ(s.ds.DataStore()->GetColumn(0)->Label, "First");
    EXPECT_EQ(s.ds.DataStore()->GetColumn(0)->Decimals, 4);
    EXPECT_EQ(s.column("Twice"), (Names{"3", "5", "7"}));
    // The definitions as read, unchanged, change nothing.
    s.apply(s.defs());
    EXPECT_EQ(s.names(), (Names{"A", "Beta", "S", "Twice"}));
    EXPECT_EQ(s.column("A"), (Names{"1.5", "2.5", "3.5"}));
}

TEST(DataDesignApply, DeletingAAndRenamingBToAKeepsBsValues) {
    DesignStore s;
    TColDefs d = s.defs();
    d.erase(d.begin());  // A
    named(d, "B")->Name = "A";
    s.apply(d);
    EXPECT_EQ(s.names(), (Names{"A", "S", "Twice"}));
    EXPECT_EQ(s.column("A"), (Names{"10", "20", "30"}));
    // Twice's unchanged "A * 2" now reads the former B.
    EXPECT_EQ(s.column("Twice"), (Names{"20", "40", "60"}));
    // Only the expression changes, and the new A (10, 20, 30) plus 1 gives 11, 21, 31.
    d = s.defs();
    named(d, "Twice")->Expression = "A + 1";
    s.apply(d);
    EXPECT_EQ(s.column("Twice"), (Names{"11", "21", "31"}));
}

TEST(DataDesignApply, ConversionsReplacementsNewFieldsOrderAndParameters) {
    DesignStore s;
    TColDefs d = s.defs();
    named(d, "S")->Size = 3;                    // String size: converted, texts cut
    named(d, "B")->FieldType = ftInteger;       // type: converted
    named(d, "Twice")->Expression = "A * 10";   // expression: replaced in place
    TColDef fresh = def("New", ftFloat, "B + A");
    fresh.Mean = 5;
    d.insert(d.begin() + 1, fresh);
    named(d, "A")->StdDev = 0.25;
    // After the insert the order is A, New, B, S, Twice, so swapping positions 3 and 4 puts Twice
    // before S.
    std::swap(d[3], d[4]);  // S after Twice
    s.apply(d);
    EXPECT_EQ(s.names(), (Names{"A", "New", "B", "Twice", "S"}));
    // Size 3 cuts "alpha" to "alp" and "beta" to "bet", and "g" is untouched. B's whole numbers
    // survive the change to Integer.
    EXPECT_EQ(s.column("S"), (Names{"alp", "bet", "g"}));
    EXPECT_EQ(s.ds.DataStore()->GetColumn(2)->FieldType, ftInteger);
    EXPECT_EQ(s.column("B"), (Names{"10", "20", "30"}));
    EXPECT_EQ(s.column("Twice"), (Names{"15", "25", "35"}));
    // New = B + A per record: 10+1.5, 20+2.5, 30+3.5. Twice's new A * 10 gives 15, 25, 35.
    EXPECT_EQ(s.column("New"), (Names{"11.5", "22.5", "33.5"}));
    EXPECT_EQ(s.ds.DataStore()->GetColumn(1)->Mean, 5);
    EXPECT_EQ(s.ds.DataStore()->GetColumn(0)->StdDev, 0.25);
    EXPECT_EQ(s.ds.DataStore()->GetColumn(4)->Mean, kParamNotSet);
}

// The detour through "tmp" avoids two fields named A at once.
TEST(DataDesignApply, ExchangedNamesFollowTheirColumns) {
    DesignStore s;
    TColDefs d = s.defs();
    named(d, "A")->Name = "tmp";
    named(d, "B")->Name = "A";
    named(d, "tmp")->Name = "B";
    // Values follow their columns through the exchange of names: the column now named A, holding
    // 10, 20, 30, is moved to the front.
    std::swap(d[0], d[1]);
    s.apply(d);
    EXPECT_EQ(s.names(), (Names{"A", "B", "S", "Twice"}));
    EXPECT_EQ(s.column("A"), (Names{"10", "20", "30"}));
    EXPECT_EQ(s.column("B"), (Names{"1.5", "2.5", "3.5"}));
}

TEST(DataDesignImport, VersionBlockOrDataBlockFirstOnlyNewNames) {
    DesignStore s;
    // B gets a mean so the import can show whether parameters are carried.
    s.ds.DataStore()->GetColumn(1)->Mean = 12;
    TKorbDocument doc;
    doc.DataSet.Close();
    s.ds.Close();
    // Both sets are closed before their stores are exchanged, and the design store then belongs to
    // the document written out below.
    TStatDataSet::ExchangeDataStores(doc.DataSet, s.ds);
    doc.FileVersion = 99;
    const std::vector<uint8_t> withVersion = test::KbfBytes(doc);
    MemoryStream old;
    SaveToStream(*doc.DataSet.DataStore(), old, 80);
    const std::vector<uint8_t> version80 = old.takeBytes();

    for (const std::vector<uint8_t>* bytes : {&withVersion, &version80}) {
        TColDefs defs{def("a", ftInteger), def("S", ftFloat)};
        SpanStream in(*bytes);
        try {
            // Names already held are skipped without regard to case or type, so "a" blocks A and
            // the Float "S" blocks the String S. Only B and Twice are appended, hence the count of
            // 2.
            EXPECT_EQ(ImportDefinitions(in, defs), 2);
        } catch (const std::exception& e) {
            FAIL() << e.what() << (bytes == &withVersion ? " with version" : " version 80");
        }
        ASSERT_EQ(defs.size(), 4u);
        EXPECT_EQ(defs[2].Name, "B");
        EXPECT_EQ(defs[2].SourceIndex, -1);
        EXPECT_EQ(defs[3].Name, "Twice");
        EXPECT_EQ(defs[3].Label, "");
        if (bytes == &withVersion) {  // the oldest block keeps neither expressions nor parameters
            EXPECT_TRUE(defs[3].Calculated);
            EXPECT_EQ(defs[3].Expression, "A * 2");
            EXPECT_EQ(defs[2].Mean, 12);
        }
        SpanStream again(*bytes);
        EXPECT_EQ(ImportDefinitions(again, defs), 0);  // all there now
        EXPECT_EQ(defs.size(), 4u);
    }
    // Damaged: cut short, or not a data file. Nothing is added.
    TColDefs defs{def("Z", ftFloat)};
    // Half of the file, and six bytes that are no data file, must both throw, and defs keeps its
    // single entry.
    SpanStream cut(withVersion.data(), withVersion.size() / 2);
    EXPECT_THROW(ImportDefinitions(cut, defs), std::exception);
    const uint8_t junk[] = {30, 0, 1, 2, 3, 4};
    SpanStream other(junk, sizeof junk);
    EXPECT_THROW(ImportDefinitions(other, defs), std::exception);
    EXPECT_EQ(defs.size(), 1u);
}

TEST(FilterCommand, ApplyRemoveAndHistory) {
    TStatDataSet ds;
    TStatDSData& st = *ds.DataStore();
    st.AddField("X", "", ftFloat, 8, -1, "");
    // X holds 0 to 4 in records numbered 1 to 5.
    for (int r = 0; r < 5; ++r) st.GetColumn(0)->SetFloat(st.AppendBlankRecord(r + 1), r);
    st.Index().Rebuild();
    ds.Open();
    Names history{"X > 0"};
    RememberFilter(history, "x > 0");  // held already, without regard to case
    EXPECT_EQ(history, (Names{"X > 0"}));
    // ApplyFilter returns the text it applied and puts it at the top of the history. Only 3 and 4
    // pass X > 2.
    EXPECT_EQ(ApplyFilter(ds, history, "X > 2"), "X > 2");
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(history, (Names{"X > 2", "X > 0"}));
    ApplyFilter(ds, history, "X > 0");  // moves to the top
    EXPECT_EQ(history, (Names{"X > 0", "X > 2"}));
    // X > 10 to X > 21 are added, so the history is cut to 10 with the latest, X > 21, first.
    for (int i = 0; i < 12; ++i) ApplyFilter(ds, history, "X > " + std::to_string(i + 10));
    EXPECT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front(), "X > 21");
    // Empty text removes the filter: all 5 records show, and nothing joins the history.
    EXPECT_EQ(ApplyFilter(ds, history, ""), kNoFilterApplied);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(history.size(), 10u);
    ApplyFilter(ds, history, "X < 3");
    Names kept = history;
    RemoveFilter(ds, history);  // already in the history: stays where it is
    EXPECT_EQ(history, kept);
    EXPECT_EQ(ds.GetFilterText(), "");
    EXPECT_EQ(ds.RecordCount(), 5);
    // The dialog's choice: typed text first, then rows; their errors.
    const TFilterChoice typed = ChooseFilter(st, "X + 1", {{"X", ">", "1"}}, "AND");
    // Typed text is chosen even though the row X > 1 is complete, and its error is that the text
    // is not a condition.
    EXPECT_EQ(typed.Text, "X + 1");
    EXPECT_EQ(typed.Error, std::string(kFilterNotBoolean));
    const TFilterChoice bad = ChooseFilter(st, "", {{"X", ">", "1\""}}, "AND");
    EXPECT_EQ(bad.Error, std::string(kFilterInvalidValue));
    // A row without a value yields no filter and no error, so the choice is to filter nothing.
    const TFilterChoice none = ChooseFilter(st, "", {{"X", ">", ""}}, "AND");
    EXPECT_EQ(none.Text, "");
    EXPECT_FALSE(none.Error);
}

// A design that replaces every field keeps the records: the new field is added before the old
// ones go (a store without columns holds no records).
TEST(DataDesign, ReplacingEveryFieldKeepsTheRecords) {
    DesignStore s;
    s.apply({def("N", ftFloat)});
    EXPECT_EQ(s.names(), (Names{"N"}));
    EXPECT_EQ(s.ds.DataStore()->GetRecordCount(), 3);
    // The new N has no values yet, so each of the three records shows "".
    EXPECT_EQ(s.column("N"), (Names{"", "", ""}));
}
