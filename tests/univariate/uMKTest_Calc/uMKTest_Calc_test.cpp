/*
 * Tests the Mann-Kendall trend code from several sides. S, its variance, Z and P are checked
 * against frozen R tables, and the fast S count against a plain pair loop. Further cases cover the
 * continuity correction, the P floor and the indication wording. The rest covers the linear trend
 * moments, the HTML report rows and how values are split into one series per variable and group.
 */
#include "univariate/uMKTest_Calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "../uUnivGrpCalc/UnivCsv.h"
#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

using test::UnivCsv;

// Collects the values file into one vector per series name, keeping file row order within each
// series.
std::map<std::string, std::vector<double>> mkSeries() {
    const UnivCsv v("explore/mk_values.csv");
    std::map<std::string, std::vector<double>> out;
    for (size_t r = 0; r < v.rows(); ++r) out[v.text(r, "series")].push_back(v.number(r, "value"));
    return out;
}

// Reference S as the sum of sign(x[j] - x[k]) over every pair k < j, costing O(n²). Ties, and any
// pair involving a NaN, add 0 because both comparisons are false.
int64_t plainS(const std::vector<double>& x) {
    int64_t s = 0;
    for (size_t k = 0; k < x.size(); ++k)
        for (size_t j = k + 1; j < x.size(); ++j) s += (x[j] > x[k]) - (x[j] < x[k]);
    return s;
}

TEST(MannKendall, MatchesTheFrozenRTable) {
    const auto series = mkSeries();
    const UnivCsv res("explore/mk_results.csv");
    ASSERT_EQ(res.rows(), series.size());
    for (size_t r = 0; r < res.rows(); ++r) {
        const std::string name = res.text(r, "series");
        SCOPED_TRACE(name);
        const TMKResult m = MannKendallTest(series.at(name));
        EXPECT_EQ(m.n, int64_t(res.number(r, "n")));
        EXPECT_EQ(m.S, res.number(r, "S"));
        // The tolerance is relative to VarS, and the added 1 keeps an absolute 1e-9 when the
        // variance is 0.
        EXPECT_NEAR(m.VarS, res.number(r, "VarS"), 1e-9 * (1 + res.number(r, "VarS")));
        EXPECT_NEAR(m.Z, res.number(r, "Z"), 1e-12);
        EXPECT_NEAR(m.P, res.number(r, "P"), 1e-9);
    }
}

TEST(MannKendall, MergeCountEqualsTheDoubleLoopOnHeavyTies) {
    // A fixed seed makes every draw, and so every failure, reproducible.
    std::mt19937 gen(28);
    // One level makes all values equal, so S is 0. Few levels force long tie runs, and sizes 0 and
    // 1 cover the empty cases.
    for (int levels : {1, 2, 3, 10, 1000}) {
        for (int n : {0, 1, 2, 3, 17, 256, 1001}) {
            std::uniform_int_distribution<int> d(0, levels - 1);
            std::vector<double> x(n);
            // Values lie on a 0.25 grid starting at -1, which doubles hold exactly, so ties are
            // exact equalities.
            for (double& v : x) v = d(gen) * 0.25 - 1;
            EXPECT_EQ(MannKendallS(x), plainS(x)) << "levels " << levels << " n " << n;
        }
    }
}

TEST(MannKendall, ContinuityCorrectionStopsAtNine) {
    std::vector<double> nine{1, 2, 3, 4, 5, 6, 7, 8, 9}, ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // For n = 9, S = 36 and VarS = 9·8·23/18 = 92, so Z = (36 - 1)/√92 with the correction. For n
    // = 10, VarS = 125 and Z = 45/√125 uncorrected. The falling five give S = -10, VarS = 50/3 and
    // Z = (-10 + 1)/√(50/3).
    EXPECT_DOUBLE_EQ(MannKendallTest(nine).Z, 35 / std::sqrt(92.0));
    EXPECT_DOUBLE_EQ(MannKendallTest(ten).Z, 45 / std::sqrt(125.0));
    std::vector<double> fall{5, 4, 3, 2, 1};
    EXPECT_DOUBLE_EQ(MannKendallTest(fall).Z, -9 / std::sqrt(50.0 / 3));
}

TEST(MannKendall, PRulesAndIndications) {
    // With all values tied, VarS is 0, so Z is 0 and P is 0.5 rather than a division by zero.
    const TMKResult flat = MannKendallTest({3, 3, 3, 3});
    EXPECT_EQ(flat.S, 0);
    EXPECT_EQ(flat.VarS, 0);
    EXPECT_EQ(flat.Z, 0);
    EXPECT_EQ(flat.P, 0.5);
    std::vector<double> steep(40);
    for (size_t i = 0; i < steep.size(); ++i) steep[i] = double(i);
    // A strictly rising run of 40 must give exactly 1e-6, so smaller probabilities are reported at
    // that floor.
    EXPECT_EQ(MannKendallTest(steep).P, 1e-6);
    // The pair rises, yet S is expected to be 0 while n is still 2.
    const TMKResult two = MannKendallTest({1, 2});
    EXPECT_EQ(two.n, 2);
    EXPECT_EQ(two.S, 0);

    struct Case { double p; const char* text; };
    // The 0.05 and 0.1 limits count as inclusive, and 1e-6 is worded more strongly than 0.0001.
    for (const Case& c : {Case{1e-6, "Strong Indication of Trend"}, Case{0.0001, "Indication of Trend"},
                          Case{0.05, "Indication of Trend"}, Case{0.0501, "Trend may Exist"},
                          Case{0.1, "Trend may Exist"}, Case{0.1001, "No Trend"}, Case{0.5, "No Trend"}})
        EXPECT_EQ(TrendIndication(c.p, 0.05, 0.1), c.text) << c.p;
}

TEST(MannKendall, LinearTrendStatsDivideByN) {
    // X is the index 0, 1, 2, so the population variance is (1 + 0 + 1)/3.
    const TLinearTrend t = LinearTrendStats({2, 4, 9});
    EXPECT_DOUBLE_EQ(t.MeanX, 1);
    EXPECT_DOUBLE_EQ(t.MeanY, 5);
    EXPECT_DOUBLE_EQ(t.VarX, 2.0 / 3);
    EXPECT_DOUBLE_EQ(t.CovXY, ((2 - 5) * -1.0 + (9 - 5) * 1.0) / 3);
    // Near 1e200 (where squares of the values leave the doubles) against the exact sums.
    const TLinearTrend big = LinearTrendStats({1e200, 3e200, 2e200, 5e200, 4e200});
    EXPECT_NEAR(big.MeanY, 3e200, 1e-16 * 3e200);
    // X deviations are -2..2, so VarX = 10/5 = 2. Y deviations of -2, 0, -1, 2, 1 (×1e200) give
    // CovXY = (4 + 0 + 0 + 2 + 2)e200/5.
    EXPECT_DOUBLE_EQ(big.VarX, 2);
    EXPECT_NEAR(big.CovXY, 1.6e200, 1e-15 * 1.6e200);
    // Empty input must give zero moments.
    const TLinearTrend e = LinearTrendStats({});
    EXPECT_EQ(e.VarX, 0);
    EXPECT_EQ(e.CovXY, 0);
}

TEST(MannKendall, ReportLines) {
    const FormatSettings fs = FormatSettings::english();
    // For "A<B", S = 10 and VarS = 5·4·15/18 = 16.67, so Z = 9/√16.67 = 2.20. The name is escaped
    // in the cell. The two-value series gets the not-enough-data row.
    const auto lines = MannKendallReportLines({{"A<B", {1, 2, 3, 4, 5}}, {"Short", {1, 2}}}, 0.05, 0.1, fs);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], HtmlHeader());
    EXPECT_EQ(lines[1], HtmlH2("Test Details"));
    EXPECT_EQ(lines[2], HtmlTableStart(true, true));
    EXPECT_EQ(lines[3], "<tr><th >Variable</th><th >Count</th><th >S Statistic</th><th >S Variance</th>"
                        "<th >Z Value</th><th >Prob</th><th >Indications</th></tr>");
    EXPECT_EQ(lines[4], "<tr><td >A&lt;B</td><td align=\"center\" >5</td><td align=\"center\" >10.00</td>"
                        "<td align=\"center\" >16.67</td><td align=\"center\" >2.20</td>"
                        "<td align=\"center\" >0.014</td><td >Indication of Trend</td></tr>");
    EXPECT_EQ(lines[5], "<tr><td >Short</td><td align=\"center\" >2</td><td colspan=5 >There is not enough "
                        "data for this variable to calculate.</td></tr>");
    EXPECT_EQ(lines[6], "</table>");
    EXPECT_EQ(lines[7], HtmlFooter());
    // Only the decimal separator changes, and it must reach the variance cell.
    FormatSettings comma = fs;
    comma.decimalSeparator = ',';
    const auto de = MannKendallReportLines({{"A", {1, 2, 3, 4, 5}}}, 0.05, 0.1, comma);
    EXPECT_NE(de[4].find(">16,67<"), std::string::npos) << de[4];
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

TEST(TrendSeries, VariableMajorGroupMinorWithBlanksLeftOut) {
    const double B = 1.7e308;
    const std::vector<std::vector<double>> cols{{1, 2, B, 4, 5}, {B, B, B, B, B}};
    const std::vector<int64_t> recs{1, 2, 3, 4, 7};
    // Without groups there is one series per variable with Group -1, and blank cells are dropped.
    const auto plain = BuildTrendSeries({"T", "E"}, cols, recs, nullptr);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].Name, "T");
    EXPECT_EQ(plain[0].Group, -1);
    EXPECT_EQ(plain[0].Values, (std::vector<double>{1, 2, 4, 5}));
    EXPECT_EQ(plain[0].Records, (std::vector<int64_t>{1, 2, 4, 7}));  // gaps show in the labels
    EXPECT_TRUE(plain[1].Values.empty());

    // Groups match without regard to case, in order of first appearance, and keep the first
    // spelling. So "b" joins "B" (records 1, 4) and "A" joins "a" (records 2, 5).
    const std::vector<std::string> groups{"B", "a", "", "b", "A"};
    const auto grouped = BuildTrendSeries({"T", "E"}, cols, recs, &groups);
    ASSERT_EQ(grouped.size(), 6u);
    const std::vector<std::string> names{"T (Value: B)", "T (Value: a)", "T (Value: )",
                                         "E (Value: B)", "E (Value: a)", "E (Value: )"};
    for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(grouped[k].Name, names[k]);
    EXPECT_EQ(grouped[0].Values, (std::vector<double>{1, 4}));
    EXPECT_EQ(grouped[0].Records, (std::vector<int64_t>{1, 4}));
    EXPECT_EQ(grouped[1].Values, (std::vector<double>{2, 5}));
    EXPECT_TRUE(grouped[2].Values.empty());  // its only row is blank in T
    // Series 4 is variable E (index 1) in group "a" (index 1).
    EXPECT_EQ(grouped[4].Variable, 1);
    EXPECT_EQ(grouped[4].Group, 1);
    EXPECT_EQ(grouped[4].GroupText, "a");
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// Values at the double limit are in the frozen R table (series extreme7). A NaN never comes from
// the data set (a cell that cannot be computed is blank, and blanks are left out before the test),
// so values that compare with nothing only have to leave the test ending with a finite Z and P
// for every value counted; no reference defines more.
TEST(MannKendall, NonNumbersStillGiveAFiniteResult) {
    std::vector<double> withNaN{1, std::nan(""), 2, std::nan(""), 3, 0, std::nan("")};
    for (int k = 0; k < 50; ++k) withNaN.push_back(k % 7);
    const TMKResult q = MannKendallTest(withNaN);
    EXPECT_EQ(q.n, int64_t(withNaN.size()));
    // Seven NaNs among 57 values must still leave a positive, finite variance.
    EXPECT_TRUE(std::isfinite(q.VarS) && q.VarS > 0);
    EXPECT_TRUE(std::isfinite(q.Z));
    EXPECT_TRUE(std::isfinite(q.P));
}

}  // namespace
}  // namespace korb
