// The data set: fields, navigation, editing states and hooks, listeners, field operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/StatData.h"
#include "platform/rtl/Errors.h"
#include "tests/core/StatData/Fixture.h"

namespace korb {
namespace {

using test::kNaN;
using testing::ThrowsMessage;
using V = std::vector<int32_t>;

// An open data set over X (Float) and S (String, 4), records X = xs.
struct Opened {
    TStatDataSet ds;
    explicit Opened(const std::vector<double>& xs, bool recNo = false) {
        ds.SetDataStore(test::floatStore(xs));
        ds.DataStore()->AddField("S", "Text", ftString, 4, -1, "");
        ds.SetShowRecordNumber(recNo);
        ds.Open();
    }
    // The X values of the shown records, walking with Next.
    std::vector<double> walk() {
        std::vector<double> r;
        for (ds.First(); !ds.Eof(); ds.Next()) r.push_back(ds.FieldByName("X").AsFloat());
        return r;
    }
};

TEST(DataSet, FieldsOfAnOpenDataSet) {
    TStatDataSet ds;
    ds.SetShowRecordNumber(true);
    ds.Open();
    EXPECT_EQ(ds.FieldCount(), 0);  // no columns: not even RecNo
    ds.Close();
    TStatDSData& s = *ds.DataStore();
    s.AddField("A", "Label A", ftFloat, 8, 3, "");
    s.AddField("Hidden", "", ftInteger, 8, -1, "");
    s.AddField("C", "", ftFloat, 8, 0, "A * 2");
    s.GetColumn(1)->Visible = false;
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.Field(0).FieldName(), "RecNo");
    EXPECT_TRUE(ds.Field(0).ReadOnly());
    EXPECT_EQ(ds.Field(1).DisplayLabel(), "Label A");
    EXPECT_TRUE(ds.FieldByName("c").ReadOnly());
    EXPECT_EQ(ds.FindField("Hidden"), nullptr);
    EXPECT_THROW(ds.FieldByName("Hidden"), EDatabaseError);
    EXPECT_EQ(s.FieldMap, (V{0, 2}));
    // A record appended through the data set gets a blank cell in the hidden column.
    ds.Append();
    ds.FieldByName("A").SetAsFloat(1.23456);
    EXPECT_THROW(ds.FieldByName("C").SetAsFloat(1), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("RecNo").SetAsInteger(5), EDatabaseError);
    ds.Post();
    EXPECT_EQ(s.GetColumn(1)->GetInteger(0), kBlankInteger);
    EXPECT_EQ(ds.FieldByName("A").DisplayText(), "1.235");
    EXPECT_EQ(ds.FieldByName("C").DisplayText(), "2");  // "0." shows no decimals
    EXPECT_EQ(ds.FieldByName("RecNo").AsInteger(), 1);
    // Three decimals at most and no trailing zeros for A (3 decimals); none at all for C (0).
    ds.Append();
    ds.FieldByName("A").SetAsFloat(1.2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("A").DisplayText(), "1.2");
    EXPECT_EQ(ds.FieldByName("C").DisplayText(), "2");  // 2.4
}

TEST(DataSet, NullRulesOfFieldReads) {
    Opened o({1.69e308, 1.68e308, kNaN});
    TField& x = o.ds.FieldByName("X");
    o.ds.First();
    EXPECT_TRUE(x.IsNull());
    EXPECT_EQ(x.AsFloat(), 0);
    EXPECT_EQ(x.AsString(), "");
    o.ds.Next();
    EXPECT_FALSE(x.IsNull());
    EXPECT_EQ(x.AsFloat(), 1.68e308);
    // Clearing stores the blank markers; a String field is never NULL.
    o.ds.Edit();
    x.Clear();
    o.ds.FieldByName("S").SetAsString("");
    o.ds.Post();
    EXPECT_EQ(o.ds.DataStore()->GetColumn(0)->GetFloat(1), kBlankFloat);
    EXPECT_TRUE(x.IsNull());
    EXPECT_FALSE(o.ds.FieldByName("S").IsNull());
}

TEST(DataSet, FieldConversions) {
    TStatDataSet ds;
    TStatDSData& s = *ds.DataStore();
    s.AddField("I", "", ftInteger, 8, -1, "");
    s.AddField("B", "", ftBoolean, 2, -1, "");
    s.AddField("D", "", ftDateTime, 8, -1, "");
    s.AddField("S", "", ftString, 3, -1, "");
    ds.Open();
    ds.Append();
    ds.FieldByName("I").SetAsFloat(2.5);  // half to even
    ds.FieldByName("B").SetAsString("t");
    ds.FieldByName("D").SetAsString("1/2/2000");
    ds.FieldByName("S").SetAsFloat(12.75);  // cut to 3 characters
    ds.Post();
    EXPECT_EQ(ds.FieldByName("I").AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName("I").AsString(), "2");
    EXPECT_TRUE(ds.FieldByName("B").AsBoolean());
    EXPECT_EQ(ds.FieldByName("B").AsString(), "True");
    EXPECT_EQ(ds.FieldByName("D").AsDateTime(), 36527);
    EXPECT_EQ(ds.FieldByName("D").AsString(), "1/2/2000");
    EXPECT_EQ(ds.FieldByName("S").AsString(), "12.");
    ds.Edit();
    ds.FieldByName("B").Clear();  // a Boolean has no blank: clearing stores false
    ds.Post();
    EXPECT_EQ(s.GetColumn(1)->GetBoolean(0), 0);
    EXPECT_FALSE(ds.FieldByName("B").IsNull());
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("I").SetAsString("x"), EConvertError);
    EXPECT_THROW(ds.FieldByName("B").SetAsString("maybe"), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("I").SetAsBoolean(true), EDatabaseError);
    EXPECT_THROW(ds.FieldByName("D").SetAsFloat(-700000), EDatabaseError);  // before year 1
    ds.FieldByName("I").SetAsString("");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("I").AsInteger(), 2);
    EXPECT_THROW(ds.FieldByName("I").SetAsInteger(1), EDatabaseError);  // not editing
}

TEST(DataSet, NavigationAndRecordNumbers) {
    Opened o({10, 20, 30});
    EXPECT_EQ(o.walk(), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(o.ds.FieldByName("X").DisplayTextAt(1), "20");  // a grid row, cursor unmoved
    EXPECT_TRUE(o.ds.FieldByName("X").ValueAt(3).isBlank());
    EXPECT_TRUE(o.ds.Eof());
    EXPECT_EQ(o.ds.RecNo(), 3);
    o.ds.Prior();
    EXPECT_EQ(o.ds.RecNo(), 2);
    EXPECT_EQ(o.ds.MoveBy(-5), -1);
    // At the beginning now: moving back does not even start a scroll.
    int scrolls = 0;
    o.ds.BeforeScroll = [&](TStatDataSet&) { ++scrolls; };
    EXPECT_EQ(o.ds.MoveBy(-1), 0);
    EXPECT_EQ(scrolls, 0);
    o.ds.BeforeScroll = nullptr;
    o.ds.SetRecNo(3);
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 30);
    // GotoRecordNumber: out of range refused, a hidden record gives way to the first.
    EXPECT_FALSE(o.ds.GotoRecordNumber(0));
    EXPECT_FALSE(o.ds.GotoRecordNumber(4));
    EXPECT_EQ(o.ds.RecNo(), 3);
    EXPECT_TRUE(o.ds.SetRecordVisible(2, false));
    EXPECT_FALSE(o.ds.SetRecordVisible(4, false));
    EXPECT_FALSE(o.ds.SetRecordVisible(0, false));
    EXPECT_FALSE(o.ds.GotoRecordNumber(2));
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 10);
    EXPECT_TRUE(o.ds.GotoRecordNumber(3));
    EXPECT_EQ(o.ds.RecNo(), 2);
    o.ds.ShowAllRecords();
    EXPECT_EQ(o.ds.RecordCount(), 3);
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 30);  // still the same record
}

TEST(DataSet, EmptyDataSetRefusesWithoutTouchingMemory) {
    Opened o({});
    EXPECT_TRUE(o.ds.Eof());
    // At the beginning and the end at once: no move either way starts a scroll.
    int scrolls = 0;
    o.ds.BeforeScroll = [&](TStatDataSet&) { ++scrolls; };
    EXPECT_EQ(o.ds.MoveBy(-1), 0);
    EXPECT_EQ(o.ds.MoveBy(1), 0);
    EXPECT_EQ(scrolls, 0);
    o.ds.BeforeScroll = nullptr;
    EXPECT_EQ(o.ds.RecNo(), 0);
    EXPECT_FALSE(o.ds.GetTimeStamp().has_value());
    EXPECT_FALSE(o.ds.GetBookmark().has_value());
    EXPECT_TRUE(o.ds.FieldByName("X").IsNull());
    EXPECT_THROW(o.ds.Delete(), EDatabaseError);
    EXPECT_FALSE(o.ds.GotoRecordNumber(1));
}

TEST(DataSet, InsertPositionRule) {
    struct Case {
        const char* name;
        int32_t currentRecNo;  // 0: Append
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"before the current record", 2, {1, 9, 2, 3}},
        {"on the last record it goes to the end", 3, {1, 2, 3, 9}},
        {"append", 0, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        Opened o({1, 2, 3});
        if (c.currentRecNo) {
            o.ds.SetRecNo(c.currentRecNo);
            o.ds.Insert();
        } else {
            o.ds.Append();
        }
        o.ds.FieldByName("X").SetAsFloat(9);
        o.ds.Post();
        EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 9) << c.name;  // the new record is current
        EXPECT_EQ(o.walk(), c.expected) << c.name;
    }
}

TEST(DataSet, EditPostCancelDeleteUnderSortAndFilter) {
    Opened o({5, 1, 3});
    o.ds.SetIndexFieldNames("X");
    EXPECT_EQ(o.walk(), (std::vector<double>{1, 3, 5}));
    o.ds.First();
    o.ds.Edit();
    o.ds.FieldByName("X").SetAsFloat(4);
    EXPECT_EQ(o.ds.State(), TDataSetState::dsEdit);
    o.ds.Post();  // moves to its sorted place and stays current
    EXPECT_EQ(o.ds.RecNo(), 2);
    EXPECT_EQ(o.walk(), (std::vector<double>{3, 4, 5}));
    o.ds.First();
    o.ds.Edit();
    o.ds.FieldByName("X").SetAsFloat(100);
    o.ds.Cancel();
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 3);
    // Navigating while editing posts the change.
    o.ds.Edit();
    o.ds.FieldByName("X").SetAsFloat(6);
    o.ds.Last();
    EXPECT_EQ(o.walk(), (std::vector<double>{4, 5, 6}));
    // Deleting the last shown record leaves the cursor on the new last one.
    o.ds.Last();
    o.ds.Delete();
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 5);
    EXPECT_TRUE(o.ds.SetFilterText("X > 4.5"));
    EXPECT_EQ(o.walk(), (std::vector<double>{5}));
    EXPECT_FALSE(o.ds.SetFilterText("X >"));  // does not compile: the filter stays
    EXPECT_EQ(o.ds.GetFilterText(), "X > 4.5");
    o.ds.SetSortAscending(false);
    EXPECT_TRUE(o.ds.SetFilterText(""));
    EXPECT_EQ(o.walk(), (std::vector<double>{5, 4}));
    // An edit that takes the record out of the filter makes the first shown record current.
    o.ds.SetFilterText("X < 5");
    o.ds.Edit();
    o.ds.FieldByName("X").SetAsFloat(7);
    o.ds.Post();
    EXPECT_TRUE(o.ds.IsEmpty());
}

TEST(DataSet, HooksAndListenerWithDisabledControls) {
    Opened o({1, 2});
    std::vector<std::string> log;
    auto hook = [&log](const char* name) {
        return [&log, name](TStatDataSet&) { log.push_back(name); };
    };
    o.ds.BeforePost = hook("BeforePost");
    o.ds.AfterPost = hook("AfterPost");
    o.ds.BeforeDelete = hook("BeforeDelete");
    o.ds.AfterDelete = hook("AfterDelete");
    o.ds.BeforeInsert = hook("BeforeInsert");
    o.ds.AfterInsert = hook("AfterInsert");
    o.ds.BeforeEdit = hook("BeforeEdit");
    o.ds.AfterCancel = hook("AfterCancel");
    std::vector<TDataEvent> events;
    const int id = o.ds.AddListener([&events](TDataEvent e) { events.push_back(e); });

    o.ds.DisableControls();
    o.ds.DisableControls();
    o.ds.Append();
    o.ds.FieldByName("X").SetAsFloat(3);
    o.ds.Post();
    o.ds.Edit();
    o.ds.Cancel();
    o.ds.Delete();
    o.ds.EnableControls();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(o.ds.ControlsDisabled());
    o.ds.EnableControls();
    EXPECT_EQ(events, std::vector<TDataEvent>{TDataEvent::DataSetChange});  // told once
    o.ds.EnableControls();  // unbalanced: nothing more
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "AfterInsert", "BeforePost",
                                             "AfterPost", "BeforeEdit", "AfterCancel",
                                             "BeforeDelete", "AfterDelete"}));
    // A Before hook that raises stops the operation.
    o.ds.BeforeDelete = [](TStatDataSet&) { throw Exception("no"); };
    EXPECT_THROW(o.ds.Delete(), Exception);
    EXPECT_EQ(o.ds.RecordCount(), 2);
    o.ds.RemoveListener(id);
    o.ds.Next();
    EXPECT_EQ(events.size(), 1u);
}

// Two stores of an Opened data set hold the same records (identifiers, flags, comments, X and
// S) and show them in the same order.
void expectSameRecords(const TStatDSData& a, const TStatDSData& b) {
    ASSERT_EQ(a.GetRecordCount(), b.GetRecordCount());
    for (int32_t p = 0; p < a.GetRecordCount(); ++p) {
        EXPECT_EQ(a.GetRecordId(p), b.GetRecordId(p));
        EXPECT_EQ(a.GetRecordVisible(p), b.GetRecordVisible(p));
        EXPECT_EQ(a.GetComment(p), b.GetComment(p));
        EXPECT_EQ(a.GetColumn(0)->GetFloat(p), b.GetColumn(0)->GetFloat(p));
        EXPECT_EQ(a.GetColumn(1)->GetText(p), b.GetColumn(1)->GetText(p));
    }
    EXPECT_EQ(test::shown(a), test::shown(b));
}

// Deleting marked records together leaves what deleting them one at a time leaves: cells,
// identifiers, visibility, comments and the sorted, filtered index.
TEST(DataSet, DeleteRecordsTogetherMatchesOneAtATime) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int n = 1 + int(rng() % 60);
        std::vector<double> xs(size_t(n), 0.0);
        for (double& x : xs) x = (rng() % 5 == 0) ? kNaN : double(rng() % 7);
        Opened together(xs), alone(xs);
        std::vector<TBookmark> marks;
        for (Opened* o : {&together, &alone}) {
            TStatDSData& s = *o->ds.DataStore();
            for (int32_t p = 0; p < n; ++p) {
                s.GetColumn(1)->SetText(p, std::to_string(p));
                if (p % 3 == 0) s.SetComment(p, "c" + std::to_string(p));
            }
            s.SetRecordVisible(n / 2, false);
            o->ds.SetFilterText(round % 2 ? "X <> 3" : "");
            o->ds.SetIndexFieldNames(round % 3 ? "X" : "");
            o->ds.Refresh();
        }
        for (int32_t p = 0; p < n; ++p)
            if (rng() % 3 == 0) marks.push_back(together.ds.DataStore()->GetRecordId(p));
        marks.push_back(marks.empty() ? TBookmark(1) : marks.front());  // a repeat
        marks.push_back(TBookmark(100000));                            // no such record
        marks.push_back(TBookmark());

        std::vector<std::string> log;
        together.ds.BeforeDelete = [&log](TStatDataSet&) { log.push_back("BeforeDelete"); };
        together.ds.AfterDelete = [&log](TStatDataSet&) { log.push_back("AfterDelete"); };
        const int32_t went = together.ds.DeleteRecords(marks);
        int32_t alsoWent = 0;
        for (const TBookmark& b : marks)
            if (b && alone.ds.DataStore()->FindRecordId(*b) >= 0) {
                alone.ds.DataStore()->DeleteRecord(alone.ds.DataStore()->FindRecordId(*b));
                ++alsoWent;
            }
        EXPECT_EQ(went, alsoWent);
        EXPECT_EQ(log, (went ? std::vector<std::string>{"BeforeDelete", "AfterDelete"}
                             : std::vector<std::string>{}));
        const TStatDSData& a = *together.ds.DataStore();
        const TStatDSData& b = *alone.ds.DataStore();
        expectSameRecords(a, b);
        if (together.ds.RecordCount() > 0) {
            EXPECT_FALSE(together.ds.Eof());
            EXPECT_GE(together.ds.RecNo(), 1);
        }
    }
}

// Records appended together leave the store, the identifiers and the index that Append and Post
// one record at a time leave, under a sort, a filter and a hidden record; the record hooks run
// once per record, each AfterPost on its record when the data set shows it.
TEST(DataSet, AppendRecordsTogetherMatchesAppendAndPost) {
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::vector<double> xs(size_t(rng() % 8), 0.0), added(size_t(1 + rng() % 12), 0.0);
        for (auto* v : {&xs, &added})
            for (double& x : *v) x = (rng() % 5 == 0) ? kNaN : double(rng() % 5);
        const bool filtered = round % 3 == 1;
        Opened together(xs, round % 2 == 0), alone(xs, round % 2 == 0);
        struct Log {
            int inserts = 0, posts = 0;
            std::vector<std::string> current;  // S of the current record at each AfterPost
        } togetherLog, aloneLog;
        for (const auto& pair : {std::pair{&together, &togetherLog}, std::pair{&alone, &aloneLog}}) {
            auto* const o = pair.first;
            Log* const log = pair.second;
            if (!xs.empty()) o->ds.SetRecordVisible(1, false);
            o->ds.SetFilterText(filtered ? "X <> 3" : "");
            o->ds.SetIndexFieldNames(round % 4 < 2 ? "X" : "");
            o->ds.Refresh();
            o->ds.BeforeInsert = [log](TStatDataSet&) { ++log->inserts; };
            o->ds.AfterPost = [log](TStatDataSet& d) {
                ++log->posts;
                log->current.push_back(d.RecordCount() ? d.FieldByName("S").AsString() : "-");
            };
        }
        TStatDSData& store = *together.ds.DataStore();
        TStatCol* filled[] = {store.GetColumn(0), store.GetColumn(1)};
        together.ds.AppendRecords(int32_t(added.size()), filled, {}, [&](int32_t first) {
            for (size_t k = 0; k < added.size(); ++k) {
                if (std::isnan(added[k])) filled[0]->SetBlank(first + int32_t(k));
                else filled[0]->SetFloat(first + int32_t(k), added[k]);
                filled[1]->SetText(first + int32_t(k), "n" + std::to_string(k));
            }
        });
        for (size_t k = 0; k < added.size(); ++k) {
            alone.ds.Append();
            if (!std::isnan(added[k])) alone.ds.FieldByName("X").SetAsFloat(added[k]);
            alone.ds.FieldByName("S").SetAsString("n" + std::to_string(k));
            alone.ds.Post();
        }
        const TStatDSData& a = *together.ds.DataStore();
        const TStatDSData& b = *alone.ds.DataStore();
        expectSameRecords(a, b);
        EXPECT_EQ(together.ds.FieldByName("S").AsString(), alone.ds.FieldByName("S").AsString());
        EXPECT_EQ(togetherLog.inserts, int(added.size()));
        EXPECT_EQ(togetherLog.posts, int(added.size()));
        EXPECT_EQ(togetherLog.inserts, aloneLog.inserts);
        if (!filtered) EXPECT_EQ(togetherLog.current, aloneLog.current);
        // The next record appended takes the next identifier.
        together.ds.Append();
        together.ds.Post();
        EXPECT_EQ(a.GetRecordId(a.GetRecordCount() - 1), a.GetRecordCount());
    }
    // A store without columns takes no records; the hooks run all the same.
    TStatDataSet empty;
    empty.Open();
    int posts = 0;
    empty.AfterPost = [&posts](TStatDataSet&) { ++posts; };
    empty.AppendRecords(3, {}, {}, {});
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(empty.DataStore()->GetRecordCount(), 0);
}

// Hiding marked records together leaves the index that hiding them one at a time leaves.
TEST(DataSet, HideRecordsTogetherMatchesOneAtATime) {
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::vector<double> xs(size_t(1 + rng() % 40));
        for (double& x : xs) x = double(rng() % 6);
        Opened together(xs), alone(xs);
        for (Opened* o : {&together, &alone}) {
            o->ds.SetFilterText(round % 2 ? "X <> 2" : "");
            o->ds.SetIndexFieldNames(round % 3 ? "X" : "");
        }
        std::vector<TBookmark> marks;
        for (int32_t p = 0; p < int32_t(xs.size()); ++p)
            if (rng() % 3 == 0) marks.push_back(together.ds.DataStore()->GetRecordId(p));
        int32_t hiddenAlone = 0;
        for (const TBookmark& b : marks) {
            const int32_t p = alone.ds.DataStore()->FindRecordId(*b);
            hiddenAlone += alone.ds.DataStore()->GetRecordVisible(p);
            alone.ds.SetRecordVisibleById(b, false);
        }
        marks.push_back(TBookmark(99999));
        EXPECT_EQ(together.ds.HideRecords(marks), hiddenAlone);
        EXPECT_EQ(test::shown(*together.ds.DataStore()), test::shown(*alone.ds.DataStore()));
        EXPECT_EQ(together.ds.HideRecords(marks), 0);  // already hidden
        if (together.ds.RecordCount() > 0) EXPECT_FALSE(together.ds.Eof());
    }
}

TEST(DataSet, FieldOperationsOnlyWhileClosed) {
    Opened o({1});
    EXPECT_THAT([&] { o.ds.AddField("Y", "", ftFloat, 8, -1, ""); },
                ThrowsMessage<EDatabaseError>("Table must close to perform this operation."));
    EXPECT_THROW(o.ds.ExchangeFields(0, 1), EDatabaseError);
    o.ds.Close();
    EXPECT_FALSE(o.ds.AddField("Y", "", ftString, 0, -1, ""));  // refused silently
    EXPECT_EQ(o.ds.DataStore()->GetFieldCount(), 2);
    EXPECT_TRUE(o.ds.InsertField(0, "Y", "", ftFloat, 8, -1, "X * 2"));
    EXPECT_TRUE(o.ds.ChangeField(1, "X", "", ftInteger, 8, -1, ""));
    EXPECT_FALSE(o.ds.DeleteField(9));
    o.ds.Open();
    EXPECT_EQ(o.ds.Field(0).AsFloat(), 2);
    EXPECT_EQ(o.ds.Field(1).DataType(), ftInteger);
}

TEST(DataSet, TimeStampField) {
    SetClock([] { return 36526.5; });  // records are created at 2000-01-01 12:00
    Opened o({1, 2}, /*recNo=*/true);
    SetClock({});
    o.ds.SetShowTimeStamp(true);  // reopens with the time stamp in place of RecNo
    EXPECT_TRUE(o.ds.Active());
    EXPECT_FALSE(o.ds.ShowRecordNumber());
    TField& ts = o.ds.Field(0);
    EXPECT_EQ(ts.FieldName(), "TimeStamp");
    EXPECT_EQ(ts.AsDateTime(), 36526.5);
    EXPECT_EQ(o.ds.GetTimeStamp(), 36526.5);
    o.ds.Edit();
    ts.SetAsDateTime(1);  // ignored
    o.ds.Post();
    EXPECT_EQ(ts.AsDateTime(), 36526.5);
    EXPECT_THROW(o.ds.SetIndexFieldNames("TimeStamp"), Exception);
    EXPECT_EQ(o.ds.IndexFieldNames(), "");
}

TEST(DataSet, BookmarksCommentsAndStores) {
    Opened o({1, 2, 3}, /*recNo=*/true);
    o.ds.SetRecNo(2);
    const TBookmark b = o.ds.GetBookmark();
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(o.ds.SetRecordComment(b, "checked"));
    o.ds.Last();
    o.ds.GotoBookmark(b);
    EXPECT_EQ(o.ds.FieldByName("X").AsFloat(), 2);
    EXPECT_EQ(o.ds.GetRecordComment(b), "checked");
    EXPECT_EQ(o.ds.GetRecordComment(std::nullopt), "");
    EXPECT_EQ(TStatDataSet::CompareBookmarks(std::nullopt, b), 1);
    EXPECT_LT(TStatDataSet::CompareBookmarks(TBookmark(1), b), 0);
    o.ds.Delete();
    EXPECT_FALSE(o.ds.BookmarkValid(b));
    EXPECT_THROW(o.ds.GotoBookmark(b), EDatabaseError);
    // RecNo holds 1..n in entry order whatever the sort; sorting by it is entry order.
    o.ds.SetSortAscending(false);
    o.ds.SetIndexFieldNames("X");
    o.ds.First();
    EXPECT_EQ(o.ds.FieldByName("RecNo").AsInteger(), 2);
    o.ds.SetIndexFieldNames("RecNo");
    o.ds.First();
    EXPECT_EQ(o.ds.FieldByName("RecNo").AsInteger(), 1);
    // Stores change hands only while closed.
    auto other = std::make_unique<TStatDSData>();
    EXPECT_THROW(o.ds.SetDataStore(std::move(other)), EDatabaseError);
    o.ds.Close();
    auto previous = o.ds.SetDataStore(nullptr);
    EXPECT_EQ(previous->GetRecordCount(), 2);
    EXPECT_THAT([&] { o.ds.Open(); }, ThrowsMessage<EDatabaseError>("No DataStore selected."));
}

}  // namespace
}  // namespace korb
