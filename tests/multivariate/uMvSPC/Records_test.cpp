// The current-record wrappers, group means and observations drawn from a data set.
#include <gtest/gtest.h>

#include "MemoryRecordSource.h"
#include "multivariate/uMvSPC.h"

namespace korb {
namespace {

using test::Cell;
using test::MemoryRecordSource;

Cell num(double v) { return Cell{v}; }
Cell text(std::string s) { return Cell{std::move(s)}; }
const Cell null = std::nullopt;

// Baseline over A, B, C with a correlated pair (A, B); the data set spells B as "b" and has
// a batch field and an unrelated field.
TMvBaseline baselineABC() {
    TMvBaseline b;
    b.VariableNames = b.MatchingNames = {"A", "B", "C"};
    b.ObservationCount = 30;
    b.Means = TZelMatrix(1, 3);
    b.Covariance = TZelMatrix(3, 3);
    b.SSCP = TZelMatrix(4, 4);
    const double means[3] = {10, 20, 30};
    const double cov[3][3] = {{4, 1.5, 0}, {1.5, 1, 0.2}, {0, 0.2, 9}};
    for (int i = 0; i < 3; ++i) {
        b.Means->SetValue(0, i, means[i]);
        for (int j = 0; j < 3; ++j) b.Covariance->SetValue(i, j, cov[i][j]);
    }
    return b;
}

MemoryRecordSource table() {
    return MemoryRecordSource(
        {"Batch", "A", "b", "Other", "C"},
        {{text("x1"), num(11), num(21), num(5), num(33)},
         {text("X1"), num(13), null, num(5), num(31)},
         {text("y"), num(9), num(19), num(5), null},
         {null, num(100), num(100), num(5), num(100)},
         {text("y"), null, null, num(5), null}});
}

struct RecordTest : ::testing::Test {
    void SetUp() override { engine.SetBaseline(&baseline); }
    TMvBaseline baseline = baselineABC();
    THotellingTSquare engine;
    MemoryRecordSource ds = table();
};

TEST_F(RecordTest, ObservationTakesMappedPresentFieldsInFieldOrder) {
    TStringList names;
    TZelMatrix obs(1, 0);
    ds.cursor = 1;  // b is missing
    GetObservation(ds, names, obs, baseline);
    EXPECT_EQ(names, (TStringList{"A", "C"}));
    EXPECT_EQ(obs.GetValue(0, 1), 31.0);

    names = {"C", "b", "A"};  // given names keep their order; the missing one is dropped
    GetObservation(ds, names, obs, baseline);
    EXPECT_EQ(names, (TStringList{"C", "A"}));
    EXPECT_EQ(obs.GetValue(0, 0), 31.0);

    names = {"Nowhere"};
    EXPECT_THROW(GetObservation(ds, names, obs, baseline), EDatabaseError);
}

TEST_F(RecordTest, TSquareRecordScoresThePresentVariables) {
    int32_t used = -1;
    ds.cursor = 0;
    const double full = engine.TSquareRecord(ds, used, "");
    EXPECT_EQ(used, 3);
    // (1, 1, 3) from the means through the inverse covariance: 3071/1559 in exact arithmetic.
    EXPECT_DOUBLE_EQ(full, 3071.0 / 1559);

    ds.cursor = 2;  // C missing: scored over A and B
    const double partial = engine.TSquareRecord(ds, used, "");
    EXPECT_EQ(used, 2);
    EXPECT_DOUBLE_EQ(partial, 8.0 / 7);  // (-1, -1) through the inverse of A and B's covariance
}

TEST_F(RecordTest, RecordWithEveryVariableMissingIsBlankAndLeavesResults) {
    ds.cursor = 4;
    int32_t used = -1;
    EXPECT_EQ(engine.TSquareRecord(ds, used, ""), kMvBlankResult);
    EXPECT_EQ(used, 0);
    engine.Results.Names = {"kept"};
    engine.Results.Add(0, {}, 1, 2);
    engine.DecomposeRecord(ds, false, false, "");
    ASSERT_EQ(engine.GetResultCount(), 1);
    EXPECT_EQ(engine.GetResult(0)->Variables[0], "kept");
}

TEST_F(RecordTest, DecomposeRecordDecomposesThePresentVariables) {
    ds.cursor = 2;
    engine.DecomposeRecord(ds, false, false, "");
    ASSERT_EQ(engine.GetResultCount(), 4);  // two variables: 2 * 2^1 terms
    EXPECT_EQ(engine.GetResult(2)->ConditionedOn, TStringList{"b"});
}

TEST_F(RecordTest, ConditionalTermRecordNeedsEveryValue) {
    ds.cursor = 0;
    // A given B = 21: mean 10 + 1.5 (21 - 20) = 11.5, variance 4 - 1.5^2 = 1.75; (11 - 11.5)^2 / 1.75.
    EXPECT_DOUBLE_EQ(engine.ConditionalTermRecord(ds, "A", "", true, {"B"}), 1.0 / 7);
    // Unsquared: A minus its conditional mean, 11 - 11.5.
    EXPECT_NEAR(engine.ConditionalTermRecord(ds, "A", "", false, {"B"}), -0.5, 1e-12);
    ds.cursor = 1;  // B missing
    EXPECT_EQ(engine.ConditionalTermRecord(ds, "A", "", true, {"B"}), kMvBlankResult);
}

TEST_F(RecordTest, GroupMeansFollowFirstAppearanceOfUpperCasedBatches) {
    baseline.BatchField = "batch";
    EXPECT_FALSE(baseline.IsReady());
    ds.cursor = 2;
    baseline.ComputeGroupMeans(ds);
    EXPECT_EQ(ds.cursor, 2) << "cursor back on its bookmark";
    EXPECT_EQ(ds.disabled, 0);
    ASSERT_EQ(baseline.GroupNames, (TStringList{"X1", "Y"}));
    ASSERT_TRUE(baseline.IsReady());
    const TZelMatrix& g = *baseline.GroupMeans;
    EXPECT_EQ(g.GetValue(0, 0), 12.0);  // A over x1, X1
    EXPECT_EQ(g.GetValue(0, 1), 21.0);  // B present once in X1
    EXPECT_EQ(g.GetValue(0, 2), 32.0);
    EXPECT_EQ(g.GetValue(1, 0), 9.0);
    EXPECT_EQ(g.GetValue(1, 2), 0.0);  // C never present in Y

    // Scoring subtracts the record's batch means before the distance from the baseline means.
    int32_t used = 0;
    ds.cursor = 0;
    const double t2 = engine.TSquareRecord(ds, used, "Batch");
    // (11 - 12, 21 - 21, 33 - 32) less the means (10, 20, 30): 1027931/1559 in exact arithmetic.
    EXPECT_DOUBLE_EQ(t2, 1027931.0 / 1559);
}

TEST_F(RecordTest, BatchValueWithoutGroupRaisesInvalidIndex) {
    baseline.BatchField = "Batch";
    baseline.ComputeGroupMeans(ds);
    ds.cursor = 3;  // null batch: no group of that value
    int32_t used = 0;
    EXPECT_THROW(engine.TSquareRecord(ds, used, "Batch"), EInvalidIndex);
}

TEST_F(RecordTest, NoBatchFieldInTheDataSetGivesNoGroups) {
    baseline.BatchField = "Lot";
    baseline.ComputeGroupMeans(ds);
    EXPECT_TRUE(baseline.GroupNames.empty());
    EXPECT_FALSE(baseline.GroupMeans.has_value());
    EXPECT_FALSE(baseline.IsReady());
    int32_t used = -1;
    ds.cursor = 0;
    EXPECT_EQ(engine.TSquareRecord(ds, used, "Batch"), kMvBlankResult);
}

TEST_F(RecordTest, FailedGroupWalkRestoresTheDataSetAndKeepsNoGroups) {
    baseline.BatchField = "Batch";
    baseline.ComputeGroupMeans(ds);  // earlier groups are dropped by a new computation
    ds.cursor = 4;
    ds.failAtRecord = 2;
    EXPECT_THROW(baseline.ComputeGroupMeans(ds), Exception);
    EXPECT_EQ(ds.cursor, 4);
    EXPECT_EQ(ds.disabled, 0);
    EXPECT_TRUE(baseline.GroupNames.empty());
    EXPECT_FALSE(baseline.GroupMeans.has_value());
    EXPECT_FALSE(baseline.IsReady());
}

TEST(IndexOfName, IgnoresCaseOfWindows1252Letters) {
    const TStringList list{"Temp", "\xC4rger", "Temp2"};  // "Ärger"
    struct Case {
        const char* name;
        std::string_view key;
        int32_t expected;
    };
    for (const Case& c : {Case{"exact", "Temp", 0}, Case{"other case", "TEMP", 0},
                          Case{"accented letter", "\xE4RGER", 1},  // "äRGER"
                          Case{"prefix is not a match", "Tem", -1},
                          Case{"longer name", "temp2", 2}, Case{"absent", "Druck", -1}})
        EXPECT_EQ(IndexOfName(list, c.key), c.expected) << c.name;
}

TEST(BaselineCompute, StatisticsAndSSCPOfTheRawData) {
    TZelMatrix data(4, 2);
    const double values[4][2] = {{1, 2}, {2, 1}, {3, 6}, {6, 3}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) data.SetValue(r, c, values[r][c]);
    TMvBaseline b;
    b.Alpha = 0.01;
    b.Compute(data, {"P", "Q"});
    EXPECT_EQ(b.Version, 4);
    EXPECT_EQ(b.ObservationCount, 4);
    EXPECT_EQ(b.Alpha, 0.01);
    EXPECT_EQ(b.MatchingNames, (TStringList{"P", "Q"}));
    EXPECT_EQ(b.GetMean(1), 3.0);
    EXPECT_EQ(b.GetMean(-1), 0.0);
    EXPECT_EQ(b.Minima->GetValue(0, 1), 1.0);
    EXPECT_EQ(b.Maxima->GetValue(0, 0), 6.0);
    EXPECT_DOUBLE_EQ(b.Covariance->GetValue(0, 0), 14.0 / 3);
    EXPECT_DOUBLE_EQ(b.Covariance->GetValue(0, 1), 4.0 / 3);
    const double sscp[3][3] = {{4, 12, 12}, {12, 50, 40}, {12, 40, 50}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(b.SSCP->GetValue(i, j), sscp[i][j]) << i << "," << j;
}

}  // namespace
}  // namespace korb
