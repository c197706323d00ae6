// The two-list selection and the group and watch-list rules, without widgets.
#include <gtest/gtest.h>

#include "shell/uDualLst_Model.h"
#include "shell/uVarGroups_Model.h"
#include "core/StatData.h"
#include "shell/uExpBuild_Model.h"
#include "shell/uFilter_Model.h"
#include "shell/uTranspose_Model.h"
#include "shell/uVarParm_Model.h"

using namespace korb;

namespace {

using Names = std::vector<std::string>;

// Marks exactly the named items and clears every other item's selection.
void select(TDualItems& items, const Names& names) {
    for (TDualItem& item : items)
        item.Selected = std::find(names.begin(), names.end(), item.Name) != names.end();
}

// Selected names in list order.
Names selectedNames(const TDualItems& items) {
    Names out;
    for (const TDualItem& item : items)
        if (item.Selected) out.push_back(item.Name);
    return out;
}

// An empty FieldOrder leaves the lists unsorted, so moved items are appended.
TDualListModel model(const Names& src, const Names& dst, const Names& order = {}) {
    TDualListModel m;
    m.SetSource(src);
    m.SetDest(dst);
    m.FieldOrder = order;
    return m;
}

}  // namespace

// With a field order, each Include puts items at their place in that order, so C then A still
// gives A, C.
TEST(DualListModel, IncludeKeepsFieldOrderAcrossSeparateMoves) {
    TDualListModel m = model({"A", "B", "C", "D"}, {}, {"A", "B", "C", "D"});
    select(m.Src, {"C"});
    m.Include();
    select(m.Src, {"A"});
    m.Include();
    EXPECT_EQ(TDualListModel::Names(m.Dst), (Names{"A", "C"}));
    EXPECT_EQ(TDualListModel::Names(m.Src), (Names{"B", "D"}));
}

TEST(DualListModel, WithoutFieldOrderSelectedItemsArriveAtTheEndInTheirOrder) {
    TDualListModel m = model({"E", "B", "D", "A"}, {"Z"});
    int tag = 7;
    m.Src[2].Object = &tag;
    select(m.Src, {"E", "D", "A"});
    m.Include();
    // D sat at Src[2], and the order Z, E, D, A puts it at Dst[2].
    EXPECT_EQ(TDualListModel::Names(m.Dst), (Names{"Z", "E", "D", "A"}));
    EXPECT_EQ(m.Dst[2].Object, &tag);  // the object travels with its entry
    // The entry at the old first selected index (0) is selected in the giving list.
    EXPECT_EQ(selectedNames(m.Src), (Names{"B"}));
}

// Names outside the order come first in their current order, here X. The rest follow the order
// without regard to case: a, B, c.
TEST(DualListModel, NamesOutsideFieldOrderSortFirstAndCaseIsIgnored) {
    TDualListModel m = model({}, {"c", "X", "a", "B"}, {"A", "B", "C"});
    m.SortByFieldOrder(m.Dst);
    EXPECT_EQ(TDualListModel::Names(m.Dst), (Names{"X", "a", "B", "c"}));
}

// SetItem clamps the index into the list, so -1 becomes 0 and 9 becomes 2. It returns that index
// and leaves only that entry selected.
TEST(DualListModel, SetItemClampsAndSelectsOnlyThatEntry) {
    struct Case { int index; int expected; };
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{9, 2}}) {
        TDualListModel m = model({"A", "B", "C"}, {});
        select(m.Src, {"A", "C"});
        EXPECT_EQ(TDualListModel::SetItem(m.Src, c.index), c.expected) << c.index;
        EXPECT_EQ(selectedNames(m.Src), Names{m.Src[size_t(c.expected)].Name});
    }
    // An empty list has nothing to select and returns -1.
    TDualItems empty;
    EXPECT_EQ(TDualListModel::SetItem(empty, 0), -1);
}

TEST(DualListModel, ExcludeOfTheLastEntrySelectsTheNewLast) {
    TDualListModel m = model({"A"}, {"B", "C"}, {"A", "B", "C"});
    select(m.Dst, {"C"});
    m.Exclude();
    EXPECT_EQ(TDualListModel::Names(m.Src), (Names{"A", "C"}));
    EXPECT_EQ(selectedNames(m.Dst), (Names{"B"}));
    // Returned entries arrive unselected in the list that receives them, and C is put after A by
    // the field order.
    EXPECT_EQ(TDualListModel::GetFirstSelection(m.Src), -1);
}

// IncludeAll sorts the result by the field order, so C, A plus B gives A, B, C. The Can checks are
// false once the giving list is empty.
TEST(DualListModel, SelectAllAndUnselectAll) {
    TDualListModel m = model({"C", "A"}, {"B"}, {"A", "B", "C"});
    m.IncludeAll();
    EXPECT_TRUE(m.Src.empty());
    EXPECT_FALSE(m.CanInclude());
    EXPECT_EQ(TDualListModel::Names(m.Dst), (Names{"A", "B", "C"}));
    m.ExcludeAll();
    EXPECT_EQ(TDualListModel::Names(m.Src), (Names{"A", "B", "C"}));
    EXPECT_FALSE(m.CanExclude());
}

TEST(DualListModel, GroupMoves) {
    const Names order{"A", "B", "C", "D", "E"};
    // By group: members found in Src join Dst; members not offered are ignored.
    TDualListModel byGroup = model({"A", "C", "E"}, {"B"}, order);
    // Group names match without regard to case, so "e" takes E, and Q, offered in neither list, is
    // ignored.
    byGroup.SelectByGroup({"e", "A", "Q"});
    EXPECT_EQ(TDualListModel::Names(byGroup.Dst), (Names{"A", "B", "E"}));
    EXPECT_EQ(TDualListModel::Names(byGroup.Src), (Names{"C"}));
    // Group only: exactly the group's two members end up selected; Src is not re-sorted.
    TDualListModel only = model({"A", "C"}, {"B", "D", "E"}, order);
    // C leaves Src while B and E come back from Dst, so Dst ends with exactly the group.
    only.IncludeGroupOnly({"C", "D"});
    EXPECT_EQ(TDualListModel::Names(only.Dst), (Names{"C", "D"}));
    EXPECT_EQ(TDualListModel::Names(only.Src), (Names{"A", "B", "E"}));
}

// Adding an existing name returns false and changes nothing. The moves return the entry's new
// index.
TEST(WatchList, AddMoveAndEnds) {
    Names list{"A", "B"};
    EXPECT_FALSE(WatchListAdd(list, "A"));
    EXPECT_TRUE(WatchListAdd(list, "C"));
    EXPECT_EQ(WatchListMoveDown(list, 2), 2);  // the last entry stays
    EXPECT_EQ(WatchListMoveUp(list, 0), 0);    // the first entry stays
    // C moves from 2 to 1: A, C, B. Then A moves down from 0 to 1: C, A, B.
    EXPECT_EQ(WatchListMoveUp(list, 2), 1);
    EXPECT_EQ(list, (Names{"A", "C", "B"}));
    EXPECT_EQ(WatchListMoveDown(list, 0), 1);
    EXPECT_EQ(list, (Names{"C", "A", "B"}));
}

// The name is returned trimmed, or not at all when it is blank or matches an existing group once
// trimmed and compared without regard to case, as " PRESS" does.
TEST(VariableGroups, NameChecks) {
    const std::vector<TVariableGroup> groups{{"Temps", {"T1"}}, {"Press", {}}};
    struct Case { const char* name; const char* expected; };
    for (const Case c : {Case{"  Flows ", "Flows"}, Case{"   ", nullptr}, Case{"", nullptr},
                         Case{"temps", nullptr}, Case{"Temps", nullptr}, Case{" PRESS", nullptr}}) {
        const auto checked = CheckGroupName(groups, c.name);
        if (c.expected) EXPECT_EQ(checked, std::string(c.expected)) << c.name;
        else EXPECT_FALSE(checked) << c.name;
    }
}

// A refused name leaves the list exactly as it was, and an accepted one is appended trimmed.
TEST(VariableGroups, CreateLeavesAnExistingGroupAlone) {
    std::vector<TVariableGroup> groups{{"Temps", {"T1"}}};
    EXPECT_FALSE(CreateVariableGroup(groups, "TEMPS", {"T2", "T3"}));
    EXPECT_FALSE(CreateVariableGroup(groups, " ", {"T2"}));
    EXPECT_EQ(groups, (std::vector<TVariableGroup>{{"Temps", {"T1"}}}));
    EXPECT_TRUE(CreateVariableGroup(groups, " New ", {"T2"}));
    EXPECT_EQ(groups.back(), (TVariableGroup{"New", {"T2"}}));
}

TEST(VariableGroups, MembersAndAllowedNames) {
    TVariableGroup g{"G", {"B", "A", "Z"}};
    EXPECT_FALSE(AddToGroup(g, "A"));
    EXPECT_TRUE(AddToGroup(g, "C"));
    // After the add the group holds B, A, Z, C. Offered names are kept in the group's order and
    // spelling, so "a" returns as A, and Z, not offered, is dropped.
    EXPECT_EQ(AllowedMembers(g, {"a", "C", "B"}), (Names{"B", "A", "C"}));
}

// The text uses the settings' decimal separator.
TEST(VarParams, TextsAndNotSet) {
    FormatSettings point;
    FormatSettings comma;
    comma.decimalSeparator = ',';
    comma.thousandSeparator = '.';
    EXPECT_EQ(ValueToText(2.5, point), "2.5");
    EXPECT_EQ(ValueToText(2.5, comma), "2,5");
    EXPECT_EQ(ValueToText(-0.1, point), "-0.1");
    // Values this large come out blank, as a parameter not set does.
    EXPECT_EQ(ValueToText(1.7e308, point), "");
    EXPECT_EQ(ValueToText(2e307, point), "");
    EXPECT_EQ(TextToValue("", point), kVarParamUnset);
    EXPECT_EQ(TextToValue("2,5", comma), 2.5);
    EXPECT_NEAR(TextToValue(ValueToText(1.0 / 3, point), point), 1.0 / 3, 1e-15);
    EXPECT_THROW(TextToValue("abc", point), std::exception);
    // With comma settings a point is not taken as the decimal separator, so "2.5" throws.
    EXPECT_THROW(TextToValue("2.5", comma), std::exception);
}

// Adding "" does nothing. Adding an entry already held leaves the order as it was; it is not moved
// to the top.
TEST(FilterHistory, LatestFirstNoRepeatsAtMostTen) {
    Names history{"B", "A"};
    AddToFilterHistory(history, "");
    AddToFilterHistory(history, "A");
    EXPECT_EQ(history, (Names{"B", "A"}));
    AddToFilterHistory(history, "C");
    EXPECT_EQ(history, (Names{"C", "B", "A"}));
    for (int i = 0; i < 12; ++i) AddToFilterHistory(history, "X" + std::to_string(i));
    // C, B, A plus X0 to X11 is 15 entries. The 10 kept run from X11 down to X2, dropping A, B, C,
    // X0 and X1.
    EXPECT_EQ(history.size(), kFilterHistoryLimit);
    EXPECT_EQ(history.front(), "X11");
    EXPECT_EQ(history.back(), "X2");
    Names overfull(12, "");  // a history read from a file longer than the limit is cut too
    for (int i = 0; i < 12; ++i) overfull[size_t(i)] = "F" + std::to_string(i);
    AddToFilterHistory(overfull, "F0");
    EXPECT_EQ(overfull.size(), kFilterHistoryLimit);
}

// Each complete row becomes (field op value), with text quoted and dates wrapped in TextToDate.
// Fully blank rows are skipped, and the conjunction joins the rest.
TEST(FilterComposition, RowsBecomeConditions) {
    TStatDSData store;
    store.AddField("Name", "", ftString, 10, -1, "");
    store.AddField("X", "", ftFloat, 8, -1, "");
    store.AddField("D", "", ftDateTime, 8, -1, "");
    struct Case { std::vector<TFilterRow> rows; const char* conjunction; const char* expected; };
    const Case cases[] = {
        {{{"Name", "=", "abc"}, {"X", ">", "2"}}, "OR", "(Name=\"abc\") OR (X>2)"},
        {{{"D", ">=", "01/02/03"}}, "AND", "(D>=TextToDate(\"01/02/03\"))"},
        {{{"X", "<", "1"}, {"", "", ""}, {"X", ">", "0"}}, "AND", "(X<1) AND (X>0)"},
        {{{"X", "<", ""}}, "AND", ""},  // the first row is incomplete: no filter
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeFilter(store, c.rows, c.conjunction), c.expected);
}

// An empty result means the text is accepted as a condition; otherwise it holds the message.
TEST(FilterComposition, TypedFilterChecks) {
    TStatDSData store;
    store.AddField("X", "", ftFloat, 8, -1, "");
    store.AddField("Y", "", ftFloat, 8, -1, "");
    store.AddField("Name", "", ftString, 10, -1, "");
    EXPECT_FALSE(CheckFilterText(store, "X > 5"));
    EXPECT_FALSE(CheckFilterText(store, "(Name=\"abc\") OR (X>2)"));
    EXPECT_EQ(CheckFilterText(store, "X + 1"), std::string(kFilterNotBoolean));
    const auto typeError = CheckFilterText(store, "X > 5 AND Y");
    ASSERT_TRUE(typeError);
    // The message as it stands, then on its own line the advice on brackets.
    EXPECT_EQ(*typeError, "Code 80, Invalid Type : at 11.\nAND and OR bind tighter than comparisons: put each "
                          "comparison in brackets, as in (A > 1) AND (B < 2).");
    EXPECT_FALSE(CheckFilterText(store, "(X > 5) AND (Y < 2)"));
    const auto notBoolean = CheckFilterText(store, "(X > 5) AND Y");
    ASSERT_TRUE(notBoolean);
    EXPECT_EQ(*notBoolean, "Code 80, Invalid Type : at 13.");  // no advice that would not help
    // A value that breaks the text: a stray quote, a number where text is wanted.
    EXPECT_TRUE(CheckFilterText(store, "(X>abc)"));
    EXPECT_TRUE(CheckFilterText(store, "(Name=\"a\"b\")"));
}

// The table is checked at its first, sixteenth and last entries.
TEST(ExpressionBuilder, TableVerifyAndLines) {
    const auto& table = BuilderFunctions();
    EXPECT_STREQ(table.front().Name, "Abs");
    EXPECT_STREQ(table[15].Template, "REPLACETEXT(,,,\"\")");
    EXPECT_STREQ(table.back().Description, "YearOf(Date) - Numeric year for the given date");
    const Names vars{"Temp", "Press"};
    // Names match the variable list without regard to case, also when quoted inside LAG.
    const TVerifyResult ok = VerifyExpression("temp * 2 + LAG(\"Press\", 1)", vars);
    EXPECT_TRUE(ok.Ok);
    EXPECT_EQ(ok.Message, "Success.");
    const TVerifyResult empty = VerifyExpression("", vars);
    EXPECT_FALSE(empty.Ok);
    // An empty expression fails at position 0, and its message starts with code 30 (rfind from 0
    // tests the prefix).
    EXPECT_EQ(empty.ErrorPos, 0);
    EXPECT_EQ(empty.Message.rfind("Code 30, ", 0), 0u) << empty.Message;
    EXPECT_FALSE(VerifyExpression("Flow + 1", vars).Ok);  // not in the list
    // The status bar's one line: the message, then the advice on brackets.
    EXPECT_EQ(VerifyExpression("IF(Temp > 1 AND Press < 2, 1, 0)", vars).Message,
              "Code 80, Invalid Type : at 23. AND and OR bind tighter than comparisons: put each comparison "
              "in brackets, as in (A > 1) AND (B < 2).");
    // Lines are joined with a blank, so "A" / "AND B" stay two words.
    EXPECT_EQ(JoinBuilderLines({"X > 1", "AND Y < 2"}), "X > 1 AND Y < 2");
}

namespace {

// Batch and Step as text, T and P as numbers (nullopt = blank).
struct TransposeSource {
    // Batch and Step are text keys and T and P the values. A nullopt leaves the cell blank.
    TStatDataSet ds;
    TransposeSource(const std::vector<std::tuple<const char*, const char*, std::optional<double>,
                                                 std::optional<double>>>& rows) {
        TStatDSData& st = *ds.DataStore();
        st.AddField("Batch", "Batch no.", ftString, 6, -1, "");
        st.AddField("Step", "", ftString, 6, -1, "");
        st.AddField("T", "", ftFloat, 8, 2, "");
        st.AddField("P", "", ftFloat, 8, -1, "");
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t pos = st.AppendBlankRecord(int32_t(r + 1));
            st.GetColumn(0)->SetText(pos, std::get<0>(rows[r]));
            st.GetColumn(1)->SetText(pos, std::get<1>(rows[r]));
            if (std::get<2>(rows[r])) st.GetColumn(2)->SetFloat(pos, *std::get<2>(rows[r]));
            if (std::get<3>(rows[r])) st.GetColumn(3)->SetFloat(pos, *std::get<3>(rows[r]));
        }
        st.Index().Rebuild();
        ds.Open();
    }
};

std::vector<std::string> fieldNames(const TStatDataSet& ds) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Field(i).FieldName());
    return names;
}

std::vector<std::vector<std::string>> cellTexts(TStatDataSet& ds) {
    std::vector<std::vector<std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        rows.emplace_back();
        for (int32_t i = 0; i < ds.FieldCount(); ++i) rows.back().push_back(ds.Field(i).DisplayText());
    }
    return rows;
}

}  // namespace

// b1 and B1 are one batch, and S2 matches the step s2. Row 4 (T 4) overwrites b1's s1_T of 1, but
// its blank P leaves 10 in s1_P. b2 has no s2 row, so those cells stay blank.
TEST(Transpose, KeysCaseBlindLastValueWinsBlankCellsStayBlank) {
    TransposeSource src({{"b1", "s1", 1.0, 10.0},
                         {"B1", "S2", 2.0, 20.0},
                         {"b2", "s1", 3.0, std::nullopt},
                         {"b1", "S1", 4.0, std::nullopt},
                         {"b2", "s3", 5.0, 50.0}});  // s3 is not asked for
    TStatDataSet out;
    // One output record per batch. The output fields are the key, then each asked-for step's value
    // columns, named step_value.
    ASSERT_TRUE(TransposeData(src.ds, {{"Batch"}, "Step", {"T", "P"}, {"s1", "s2"}}, out));
    EXPECT_EQ(fieldNames(out), (Names{"Batch", "s1_T", "s1_P", "s2_T", "s2_P"}));
    EXPECT_EQ(out.Field(0).DisplayLabel(), "Batch no.");
    EXPECT_EQ(cellTexts(out), (std::vector<Names>{{"b1", "4", "10", "2", "20"},
                                                  {"b2", "3", "", "", ""}}));
}

// Asking for no value columns or no steps makes TransposeData return false.
TEST(Transpose, NoColumnsAndNameCollisions) {
    TransposeSource src({{"b1", "s1", 1.0, 1.0}});
    TStatDataSet out;
    EXPECT_FALSE(TransposeData(src.ds, {{"Batch"}, "Step", {}, {"s1"}}, out));
    EXPECT_FALSE(TransposeData(src.ds, {{"Batch"}, "Step", {"T"}, {}}, out));
    // Characters other than letters and digits become "_". The flag decides whether the value
    // column's name is appended, so "5%" alone gives "5_".
    EXPECT_EQ(TransposedFieldName("a-b c", "x.y", true), "a_b_c_x_y");
    EXPECT_EQ(TransposedFieldName("5%", "T", false), "5_");
    ASSERT_TRUE(TransposeData(src.ds, {{"Batch"}, "Step", {"T"}, {"s 1", "s_1", "Batch"}}, out));
    // With a single value column the names carry only the step. "s 1" becomes s_1, the step s_1
    // then clashes and gets "_1", and so does "Batch" against the key.
    EXPECT_EQ(fieldNames(out), (Names{"Batch", "s_1", "s_1_1", "Batch_1"}));
}
