// The seven runs rules against run lists frozen from a separately written model
// (scripts/oracles/univariate_runs_model.py), and the pinned counting of the rule texts.
#include "univariate/uRunsRules.h"

#include <gtest/gtest.h>

#include "UnivCsv.h"

namespace korb {
namespace {

using test::UnivCsv;

std::vector<TRunsPoint> pointsOf(const std::vector<double>& x, double sigma = 1) {
    std::vector<TRunsPoint> p;
    for (double v : x) p.push_back({v, sigma});
    return p;
}

TEST(RunsRules, MatchTheModelOnPlantedAndSeededCharts) {
    for (const char* name : {"shift", "on_centre", "trend", "alternating", "zones", "seeded500"}) {
        const UnivCsv pts(std::string("runs_") + name + "_points.csv");
        std::vector<TRunsPoint> points;
        for (size_t r = 0; r < pts.rows(); ++r) points.push_back({pts.number(r, "x"), pts.number(r, "sigma")});
        const TRunsResult result = ComputeRunsRules(points, pts.number(0, "centre"));
        const UnivCsv runs(std::string("runs_") + name + ".csv");
        std::array<std::vector<TRun>, kRunsRuleCount> expected;
        for (size_t r = 0; r < runs.rows(); ++r)
            expected[static_cast<size_t>(runs.number(r, "rule")) - 1].push_back(
                {static_cast<int32_t>(runs.number(r, "first")), static_cast<int32_t>(runs.number(r, "last"))});
        for (int rule = 0; rule < kRunsRuleCount; ++rule)
            EXPECT_EQ(result.Runs[rule], expected[rule]) << name << ", rule " << rule + 1;
    }
}

TEST(RunsRules, PinnedWindowsOfTheRuleTexts) {
    // Nine above the centre and one below: rule 1 at (0, 8); the same nine alone do not fit the
    // window of ten.
    std::vector<double> nine(9, 11.0);
    std::vector<double> ten = nine;
    ten.push_back(9);
    EXPECT_EQ(ComputeRunsRules(pointsOf(ten), 10).Runs[0], (std::vector<TRun>{{0, 8}}));
    EXPECT_TRUE(ComputeRunsRules(pointsOf(nine), 10).Runs[0].empty());
    // Nine rows rising strictly: rule 2 at (0, 6) and (1, 7).
    EXPECT_EQ(ComputeRunsRules(pointsOf({1, 2, 3, 4, 5, 6, 7, 8, 9}, 100), 5).Runs[1],
              (std::vector<TRun>{{0, 6}, {1, 7}}));
    // Beyond +2σ and -2σ within three rows violate rule 4.
    EXPECT_EQ(ComputeRunsRules(pointsOf({12.5, 10, 7.5}), 10).Runs[3], (std::vector<TRun>{{0, 2}}));
}

TEST(RunsRules, PointsWithoutZonesAndEmptySubgroups) {
    // σ = 0 puts a point in no zone: three far points with σ = 0 violate nothing.
    const std::vector<TRunsPoint> flat{{20, 0}, {20, 0}, {20, 0}, {20, 0}, {20, 0}, {20, 0}, {20, 0}, {20, 0}};
    const TRunsResult r = ComputeRunsRules(flat, 10);
    for (int rule = 3; rule < kRunsRuleCount; ++rule) EXPECT_TRUE(r.Runs[rule].empty()) << rule + 1;

    // An empty subgroup is not plotted, so it takes no part and indices count plotted points.
    TSubgroupStats st;
    st.Table = TZelMatrix(3, kSubgroupColumns);
    const double rows[3][5] = {{5, 1.5, 1, 0.5, 0.2}, {0, 0, 0, 0, 0}, {4, 2.5, 1, 0.5, 0.3}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 5; ++c) st.Table.SetValue(i, c, rows[i][c]);
    const std::vector<TRunsPoint> p = RunsPointsFromTable(st);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].X, 2.5);
    EXPECT_EQ(p[1].Sigma, 0.3);
}

TEST(RunsRules, FirstViolatedRuleAndTexts) {
    TRunsResult r;
    EXPECT_EQ(r.FirstViolated(), -1);
    r.Runs[4].push_back({0, 4});
    r.Runs[1].push_back({2, 8});
    EXPECT_EQ(r.FirstViolated(), 1);
    EXPECT_STREQ(kRunsRuleCaptions[6], "8 points in a row beyond Zone C, on either side of the center line");
    EXPECT_NE(std::string(kRunsRuleParagraphs[2]).find("alternating up and \r\ndown"), std::string::npos);
}

}  // namespace
}  // namespace korb
