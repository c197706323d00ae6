// Record index: filter, sort order and the incremental insert, remove and update.
#include <gtest/gtest.h>

#include <cstring>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

using test::kNaN;
using test::shown;
using V = std::vector<int32_t>;

TEST(RecordIndex, SortStableWithBlanksAsZero) {
    // Records 1..6: 3, blank, 1, 3, -2, 1e308 (the last two around the blank).
    auto s = test::floatStore({3, kNaN, 1, 3, -2, 0});
    s->SetSort("x", true);
    EXPECT_EQ(shown(*s), (V{5, 2, 6, 3, 1, 4}));  // blank and 0 tie: entry order
    s->SetSort("X", false);
    EXPECT_EQ(shown(*s), (V{1, 4, 3, 2, 6, 5}));
    s->SetSort("RecNo", true);
    EXPECT_EQ(shown(*s), (V{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(s->SetSort("TimeStamp", true), Exception);
    EXPECT_TRUE(test::floatStore({})->Index().Entries().empty());
}

TEST(RecordIndex, SortByTextCalculatedAndBooleanColumns) {
    auto s = test::floatStore({1, 2, 3, 4});
    s->AddField("S", "", ftString, 4, -1, "");
    const char* texts[] = {"b", "B", "a", "\xe9"};  // 8-bit codes: "B" < "a" < "b" < e-acute
    for (int p = 0; p < 4; ++p) s->GetColumn(1)->SetText(p, texts[p]);
    s->SetSort("S", true);
    EXPECT_EQ(shown(*s), (V{2, 3, 1, 4}));
    // A calculated key: blank sorts below every value.
    s->AddField("C", "", ftFloat, 8, -1, "LN(3 - X)");  // 0.69, 0, blank, blank
    s->PrepareCalcFields();
    s->SetSort("C", true);
    EXPECT_EQ(shown(*s), (V{3, 4, 2, 1}));
    s->AddField("B", "", ftBoolean, 2, -1, "");
    s->GetColumn(3)->SetBoolean(1, 7);  // any non-zero flag is true
    s->SetSort("B", false);
    EXPECT_EQ(shown(*s), (V{2, 1, 3, 4}));
}

TEST(RecordIndex, FilterExcludesBlankComparisonsAndBadFilters) {
    auto s = test::floatStore({1, 6, kNaN, 9});
    s->Index().SetFilter("X > 5");
    EXPECT_EQ(shown(*s), (V{2, 4}));
    s->Index().SetFilter("X");  // not Boolean: non-zero numbers pass
    EXPECT_EQ(shown(*s), (V{1, 2, 4}));
    s->Index().SetFilter("Unknown > 1");
    EXPECT_EQ(shown(*s), V{});
    s->Index().SetFilter("10 / (X - 6) > 0");  // division by zero at record 2 excludes it alone
    EXPECT_EQ(shown(*s), (V{4}));
    s->Index().SetFilter("");
    EXPECT_EQ(shown(*s), (V{1, 2, 3, 4}));
}

TEST(RecordIndex, HidingAndShowingUpdatesInPlace) {
    auto s = test::floatStore({4, 2, 3, 2});
    s->SetSort("X", true);
    ASSERT_EQ(shown(*s), (V{2, 4, 3, 1}));
    s->SetRecordVisible(1, false);
    s->Index().UpdateRecord(1);
    EXPECT_EQ(shown(*s), (V{4, 3, 1}));
    s->SetRecordVisible(1, true);
    s->Index().UpdateRecord(1);  // back among the equal keys, after them
    EXPECT_EQ(shown(*s), (V{4, 2, 3, 1}));
    s->Index().SetSort("", true);
    s->SetRecordVisible(2, false);
    s->Index().UpdateRecord(2);
    s->SetRecordVisible(2, true);
    s->Index().UpdateRecord(2);
    EXPECT_EQ(shown(*s), (V{1, 2, 3, 4}));
    EXPECT_EQ(s->PositionToIndex(3), 3);
    EXPECT_EQ(s->IndexToPosition(4), -1);
}

TEST(RecordIndex, IncrementalPlacementOfCalculatedKeys) {
    // A rebuild sorts a blank key below every value; a record placed on its own (shown again,
    // edited, inserted) skips the blank entries and a blank key of its own goes to the end.
    auto s = test::floatStore({1, -1, 3, 2});
    s->AddField("C", "", ftFloat, 8, -1, "LN(X)");  // 0, blank, 1.1, 0.69
    s->PrepareCalcFields();
    s->SetSort("C", true);
    ASSERT_EQ(shown(*s), (V{2, 1, 4, 3}));
    struct Step {
        const char* name;
        int32_t position;
        double x;  // the new X before the record is placed again
        V expected;
    };
    const Step steps[] = {
        {"a blank key goes to the end", 1, -1, {1, 4, 3, 2}},
        {"a value goes before the first greater one", 0, 2.5, {4, 1, 3, 2}},
        {"past the blank entries when none is greater", 3, 9, {1, 3, 2, 4}},
    };
    for (const Step& st : steps) {
        s->GetColumn(0)->SetFloat(st.position, st.x);
        s->Index().UpdateRecord(st.position);
        EXPECT_EQ(shown(*s), st.expected) << st.name;
    }
    s->SetSort("C", false);  // descending: the blank key is last after a rebuild
    EXPECT_EQ(shown(*s), (V{4, 3, 1, 2}));
}

TEST(RecordIndex, LookupInRunsOfEqualKeysAndCheckedHints) {
    auto s = test::floatStore({2, 1, 2, 2, 1, 2});
    s->SetSort("X", true);
    ASSERT_EQ(shown(*s), (V{2, 5, 1, 3, 4, 6}));
    for (int32_t i = 0; i < s->Index().Count(); ++i)
        EXPECT_EQ(s->Index().PositionToIndex(s->Index().IndexToPosition(i)), i);
    struct Step {
        const char* name;
        int32_t position;
        double x;      // the record's new key, written before it is placed again
        int32_t hint;  // the entry given as holding it
        V expected;
        int32_t entry;  // where it is afterwards
    };
    const Step steps[] = {
        {"a right hint for a key that just changed", 3, 0, 4, {4, 2, 5, 1, 3, 6}, 0},
        {"a hint naming another record", 0, 0, 1, {4, 1, 2, 5, 3, 6}, 1},
        {"a hint out of range", 5, 1, 99, {4, 1, 2, 5, 6, 3}, 4},
        {"no hint, key unchanged: found inside its run", 1, 1, -1, {4, 1, 5, 6, 2, 3}, 4},
    };
    for (const Step& st : steps) {
        s->GetColumn(0)->SetFloat(st.position, st.x);
        EXPECT_EQ(s->Index().UpdateRecord(st.position, st.hint), st.entry) << st.name;
        EXPECT_EQ(shown(*s), st.expected) << st.name;
    }
    s->Index().SetFilter("X > 0");
    s->GetColumn(0)->SetFloat(4, -1);
    EXPECT_EQ(s->Index().UpdateRecord(4, 2), -1);  // filtered out: no entry
    EXPECT_EQ(shown(*s), (V{2, 6, 3}));
}

TEST(RecordIndex, RecordsInsertedAndDeletedThroughTheStore) {
    auto s = test::floatStore({5, 1, 5});
    s->FieldMap = {0};
    s->GetColumn(0)->Offset = 8;
    s->Index().SetFilter("X <> 3");
    s->SetSort("X", false);
    ASSERT_EQ(shown(*s), (V{1, 3, 2}));
    auto insert = [&](int32_t at, double x) {
        uint8_t buffer[16] = {};
        std::memcpy(buffer + 8, &x, 8);
        s->InsertRecord(at, buffer, 99);
    };
    insert(1, 5);  // at position 1: equal keys keep it after them
    EXPECT_EQ(shown(*s), (V{1, 4, 2, 3}));
    insert(-1, 3);  // appended, filtered out
    EXPECT_EQ(shown(*s), (V{1, 4, 2, 3}));
    EXPECT_EQ(s->GetRecordCount(), 5);
    s->DeleteRecord(0);
    EXPECT_EQ(shown(*s), (V{3, 1, 2}));
    EXPECT_EQ(s->GetCellValue(0, 0), Value(5.0));
    s->DeleteRecord(7);  // out of range: nothing
    EXPECT_EQ(s->GetRecordCount(), 4);
    // In entry order only the entries past the place move.
    s->SetSort("", true);
    ASSERT_EQ(shown(*s), (V{1, 2, 3}));  // 5, 1, 5 and a filtered 3
    s->DeleteRecord(1);                  // 5, 5, 3
    EXPECT_EQ(shown(*s), (V{1, 2}));
    insert(1, 3);  // 5, 3, 5, 3: filtered out, the entry past it moves up
    EXPECT_EQ(shown(*s), (V{1, 3}));
    insert(0, 8);  // 8, 5, 3, 5, 3
    EXPECT_EQ(shown(*s), (V{1, 2, 4}));
    EXPECT_EQ(s->GetCellValue(3, 0), Value(5.0));
}

}  // namespace
}  // namespace korb
