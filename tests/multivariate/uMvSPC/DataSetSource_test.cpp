// The engine reading the real data set: group means over the shown records and scoring of the
// current record, with the cursor put back where it was.
#include <gtest/gtest.h>

#include "core/StatData.h"
#include "multivariate/uMvSPC_DataSet.h"

using namespace korb;

namespace {

void addRecord(TStatDataSet& ds, const char* batch, double a, std::optional<double> b) {
    ds.Append();
    ds.FieldByName("Batch").SetAsString(batch);
    ds.FieldByName("A").SetAsFloat(a);
    if (b) ds.FieldByName("B").SetAsFloat(*b);
    ds.Post();
}

}  // namespace

TEST(DataSetSource, GroupMeansAndScoringOverTheShownRecords) {
    TStatDataSet ds;
    ASSERT_TRUE(ds.AddField("Batch", "", ftString, 10, -1, ""));
    ASSERT_TRUE(ds.AddField("A", "", ftFloat, 8, -1, ""));
    ASSERT_TRUE(ds.AddField("B", "", ftFloat, 8, -1, ""));
    ds.Open();
    addRecord(ds, "x", 11, 21);
    addRecord(ds, "X", 13, std::nullopt);
    addRecord(ds, "y", 9, 19);
    addRecord(ds, "y", 500, 500);  // hidden below: must not count
    ds.Close();
    ds.DataStore()->SetRecordVisible(3, false);
    ds.DataStore()->Index().Rebuild();
    ds.Open();

    TMvBaseline baseline;
    baseline.VariableNames = baseline.MatchingNames = {"A", "B"};
    baseline.ObservationCount = 20;
    baseline.Means = TZelMatrix(1, 2);
    baseline.Covariance = TZelMatrix(2, 2);
    baseline.Means->SetValue(0, 0, 10);
    baseline.Means->SetValue(0, 1, 20);
    baseline.Covariance->SetValue(0, 0, 4);
    baseline.Covariance->SetValue(1, 1, 1);
    baseline.Covariance->SetValue(0, 1, 0.5);
    baseline.Covariance->SetValue(1, 0, 0.5);
    baseline.BatchField = "batch";

    TMvDataSetSource source(ds);
    ds.Last();
    const TBookmark before = ds.GetBookmark();
    baseline.ComputeGroupMeans(source);
    EXPECT_EQ(ds.GetBookmark(), before);
    EXPECT_FALSE(ds.ControlsDisabled());
    ASSERT_EQ(baseline.GroupNames, (TStringList{"X", "Y"}));
    EXPECT_EQ(baseline.GroupMeans->GetValue(0, 0), 12.0);
    EXPECT_EQ(baseline.GroupMeans->GetValue(0, 1), 21.0);  // the blank B is left out
    EXPECT_EQ(baseline.GroupMeans->GetValue(1, 0), 9.0);

    THotellingTSquare engine;
    engine.SetBaseline(&baseline);
    ds.First();
    int32_t used = 0;
    // Centred on its batch's means, (11 - 12, 21 - 21), then its distance from the baseline's
    // means: (-11, -20) through the inverse covariance, 6004/15 in exact arithmetic.
    EXPECT_DOUBLE_EQ(engine.TSquareRecord(source, used, "Batch"), 6004.0 / 15);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(source.FindField("b"), ds.FindField("B")->Index());
    EXPECT_EQ(source.FindField("none"), -1);
}
