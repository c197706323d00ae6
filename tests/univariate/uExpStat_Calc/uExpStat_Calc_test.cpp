#include "univariate/uExpStat_Calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

#include "../uUnivGrpCalc/UnivCsv.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

using test::UnivCsv;

// Matrix column c holds variable kVars[c], so varIndex and the column loops rely on this order;
// the same names are passed to ComputeExpStats as variable names.
const std::vector<std::string> kVars{"A", "B", "C", "D"};

// One matrix row per CSV row, and groups runs parallel to it with that row's text from column "G".
struct Fixture {
    TZelMatrix data;
    std::vector<std::string> groups;
};

Fixture loadData() {
    const UnivCsv csv("explore/explore_data.csv");
    Fixture f{TZelMatrix(int32_t(csv.rows()), 4), {}};
    for (size_t r = 0; r < csv.rows(); ++r) {
        f.groups.push_back(csv.text(r, "G"));
        // Each cell is whatever the CSV reader returns for that row and column; blanks are not
        // rewritten here.
        for (int c = 0; c < 4; ++c) f.data.SetValue(int32_t(r), c, csv.number(r, kVars[size_t(c)]));
    }
    return f;
}

// The mode's groups by label: "" for the ungrouped run.
std::map<std::string, TExGroupStats> run(const Fixture& f, bool complete) {
    // Label "" holds the ungrouped result, so reference rows with an empty group cell look it up
    // through res.at.
    std::map<std::string, TExGroupStats> out;
    const std::vector<int32_t> types(4, 6);
    // With no group field and no texts the kernel returns a single group, taken from index 0.
    out[""] = ComputeExpStats(f.data, kVars, types, "", {}, complete).Groups.at(0);
    const TExpStats grouped = ComputeExpStats(f.data, kVars, types, "G", f.groups, complete);
    // The GroupRowsByText test shows empty texts join no group, so no grouped label can overwrite
    // the "" entry.
    for (const TExGroupStats& g : grouped.Groups) out[g.GroupValue] = g;
    return out;
}

// An unknown name yields 4, one past the last index.
int varIndex(const std::string& v) { return int(std::find(kVars.begin(), kVars.end(), v) - kVars.begin()); }

// A blank reference cell stands for blankAs; whenever the wanted value is blankAs the result must
// match exactly, otherwise within tol scaled by 1 + |want|, e.g. want 100 with tol 1e-12 allows
// 1.01e-10.
void expectNear(double got, const UnivCsv& t, size_t r, const char* col, double blankAs, double tol) {
    const double want = t.blank(r, col) ? blankAs : t.number(r, col);
    if (want == blankAs) EXPECT_EQ(got, blankAs) << col;
    else EXPECT_NEAR(got, want, tol * (1 + std::fabs(want))) << col;
}

TEST(ExpStats, GroupsByTextInOrderOfFirstAppearance) {
    // Texts match case-insensitively and the first spelling names the group: "Y"/"y" and "x"/"X"
    // merge, "Z" stands alone, and the empty text at row 2 is in no group.
    const auto groups = GroupRowsByText({"Y", "x", "", "y", "X", "Z"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Value, "Y");
    EXPECT_EQ(groups[0].Rows, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(groups[1].Value, "x");
    EXPECT_EQ(groups[1].Rows, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(groups[2].Rows, (std::vector<int32_t>{5}));
}

// The stats and moments tables are row-aligned: row r of each describes the same mode, group and
// variable, which the variable check inside the loop enforces.
TEST(ExpStats, MomentsMatchRAndScipy) {
    const Fixture f = loadData();
    const UnivCsv st("explore/explore_stats.csv"), mo("explore/explore_moments.csv");
    ASSERT_EQ(st.rows(), mo.rows());
    for (bool complete : {false, true}) {
        const auto res = run(f, complete);
        for (size_t r = 0; r < st.rows(); ++r) {
            // Each pass of the outer loop handles one mode; rows of the other mode are skipped
            // here.
            if ((st.text(r, "mode") == "complete") != complete) continue;
            const TExGroupStats& g = res.at(st.text(r, "group"));
            const int i = varIndex(st.text(r, "variable"));
            SCOPED_TRACE(st.text(r, "mode") + " group '" + st.text(r, "group") + "' " + st.text(r, "variable"));
            ASSERT_EQ(mo.text(r, "variable"), st.text(r, "variable"));
            // The diagonal count is the variable's own number of values.
            EXPECT_EQ(g.Count(i, i), int64_t(st.number(r, "n")));
            expectNear(g.Mean[size_t(i)], st, r, "mean", kExBlank, 1e-14);
            // Extremes are input values, so they must match with zero tolerance.
            expectNear(g.Minimum[size_t(i)], st, r, "min", kExBlank, 0);
            expectNear(g.Maximum[size_t(i)], st, r, "max", kExBlank, 0);
            // A single value has no standard deviation in R; here its variance is 0.
            expectNear(std::sqrt(g.Variance(i)), st, r, "sd", 0, 1e-12);
            // Skewness and kurtosis come from the second table, blank where the reference has
            // none.
            expectNear(g.Skewness[size_t(i)], mo, r, "skew", kExBlank, 1e-10);
            expectNear(g.Kurtosis[size_t(i)], mo, r, "kurt", kExBlank, 1e-10);
        }
    }
}

TEST(ExpStats, PairwiseCovarianceAndCorrelationMatchR) {
    const Fixture f = loadData();
    const UnivCsv pr("explore/explore_pairs.csv");
    size_t correlations = 0;
    for (bool complete : {false, true}) {
        const auto res = run(f, complete);
        for (size_t r = 0; r < pr.rows(); ++r) {
            if ((pr.text(r, "mode") == "complete") != complete) continue;
            const TExGroupStats& g = res.at(pr.text(r, "group"));
            const int i = varIndex(pr.text(r, "v1")), j = varIndex(pr.text(r, "v2"));
            SCOPED_TRACE(pr.text(r, "mode") + " '" + pr.text(r, "group") + "' " + pr.text(r, "v1") + pr.text(r, "v2"));
            // Count(i, j) off the diagonal is the number of rows holding both variables.
            EXPECT_EQ(g.Count(i, j), int64_t(pr.number(r, "n")));
            EXPECT_EQ(g.Count(j, i), g.Count(i, j));
            // A blank reference covariance is expected as 0, not as the blank value.
            expectNear(g.Cov(i, j), pr, r, "cov", 0, 1e-12);
            EXPECT_EQ(g.Cov(j, i), g.Cov(i, j));
            expectNear(g.Corr(i, j), pr, r, "cor", kExBlank, 1e-12);
            EXPECT_EQ(g.Corr(j, i), g.Corr(i, j));
            // Only real correlations are counted, so the final check fails if nearly every
            // reference correlation were blank.
            correlations += !pr.blank(r, "cor");
        }
    }
    // More than 30 real correlations across both modes must have been compared.
    EXPECT_GT(correlations, 30u);
}

TEST(ExpStats, ExcludingMissingRowsChangesEveryCount) {
    TZelMatrix m(4, 2);
    // Column 0 is 1..4; column 1 misses row 1, leaving 2, 5, 4 (mean 11/3), and rows 0, 2, 3 of
    // column 0 average 8/3.
    const double rows[4][2] = {{1, 2}, {2, kExBlank}, {3, 5}, {4, 4}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) m.SetValue(r, c, rows[r][c]);
    const std::vector<int32_t> all{0, 1, 2, 3};
    // keep counts each variable and pair over its own rows; drop first removes any row with a
    // blank.
    const TExGroupStats keep = ComputeGroupStats(m, all, false), drop = ComputeGroupStats(m, all, true);
    EXPECT_EQ(keep.Count(0, 0), 4);
    EXPECT_EQ(keep.Count(1, 1), 3);
    EXPECT_EQ(keep.Count(0, 1), 3);
    EXPECT_EQ(drop.Count(0, 0), 3);
    // Without row 1, column 0 averages (1 + 3 + 4) / 3.
    EXPECT_DOUBLE_EQ(drop.Mean[0], 8.0 / 3);
    // Pair means: over the three shared rows, not the variable's own four.
    EXPECT_DOUBLE_EQ(keep.Cov(0, 1), ((1 - 8.0 / 3) * (2 - 11.0 / 3) + (3 - 8.0 / 3) * (5 - 11.0 / 3) +
                                      (4 - 8.0 / 3) * (4 - 11.0 / 3)) / 2);
    // Pairwise covariance already uses only the shared rows and their own means, so dropping row 1
    // changes nothing here.
    EXPECT_DOUBLE_EQ(keep.Cov(0, 1), drop.Cov(0, 1));
}

TEST(ExpStats, DegenerateColumnsGiveBlanksNeverNaN) {
    TZelMatrix m(3, 4);
    // Column 0 is constant 5, column 1 all blank, column 2 holds 1, 2, 4, and column 3 a single 7
    // in row 0.
    const double rows[3][4] = {{5, kExBlank, 1, 7}, {5, kExBlank, 2, kExBlank}, {5, kExBlank, 4, kExBlank}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.SetValue(r, c, rows[r][c]);
    const TExGroupStats g = ComputeGroupStats(m, {0, 1, 2}, false);
    EXPECT_EQ(g.Variance(0), 0);        // constant
    EXPECT_EQ(g.Count(1, 1), 0);        // blank
    EXPECT_EQ(g.Mean[1], kExBlank);
    EXPECT_EQ(g.Minimum[1], kExBlank);
    // An empty column reports minimum kExBlank and maximum its negation.
    EXPECT_EQ(g.Maximum[1], -kExBlank);
    EXPECT_EQ(g.Corr(0, 2), kExBlank);  // constant side: not available
    EXPECT_EQ(g.Corr(1, 2), kExBlank);  // no pairs
    // Columns 2 and 3 share only row 0: the covariance is 0, not blank.
    EXPECT_EQ(g.Cov(2, 3), 0);          // one pair
    EXPECT_EQ(g.Kurtosis[2], kExBlank); // three values: skewness only
    EXPECT_TRUE(std::isfinite(g.Skewness[2]));
    // A single value gives no skewness either.
    EXPECT_EQ(g.Skewness[3], kExBlank);
    // Blank entries included, no covariance or correlation cell may be NaN or infinite.
    for (double v : g.Covariance) EXPECT_TRUE(std::isfinite(v));
    for (double v : g.Correlation) EXPECT_TRUE(std::isfinite(v));
}

// Columns scaled by powers of two far beyond 1e154 (their squares leave the doubles), each by
// its own: means, extremes and standard deviations are the ordinary data's scaled exactly,
// skewness, kurtosis and correlations are the same, covariances scale by both columns' powers, and
// a variance that no double holds is said in words; with and without missing values.
TEST(ExpStats, SpreadNearTheDoubleLimitsScalesExactly) {
    const int n = 30;
    // Scaling by 2^640 and 2^700 pushes squares past the largest double, while 2^-3 stays
    // ordinary; powers of two scale exactly, so results are compared with exact equality.
    const int k[] = {640, 700, -3};
    TZelMatrix base(n, 3), big(n, 3);
    for (int r = 0; r < n; ++r) {
        const double t = r * 0.37;
        // Three smooth, differently shaped columns give nonzero skewness, kurtosis and
        // correlations.
        const double row[] = {10 + std::sin(t), 5 + std::cos(1.3 * t) + 0.2 * std::sin(t), 0.1 * r * r - std::sin(t)};
        for (int c = 0; c < 3; ++c) {
            base.SetValue(r, c, row[c]);
            big.SetValue(r, c, std::ldexp(row[c], k[c]));
        }
    }
    const FormatSettings fs = FormatSettings::english();
    std::vector<int32_t> rows(n);
    for (int r = 0; r < n; ++r) rows[size_t(r)] = r;
    for (bool withMissing : {false, true}) {
        SCOPED_TRACE(withMissing ? "with missing values" : "complete");
        if (withMissing)
            for (int r : {3, 17}) base.SetValue(r, 1, kExBlank), big.SetValue(r, 1, kExBlank);
        const TExGroupStats a = ComputeGroupStats(base, rows, false), b = ComputeGroupStats(big, rows, false);
        for (int i = 0; i < 3; ++i) {
            const size_t u = size_t(i);
            // ldexp reverses the scale exactly unless it leaves the double range.
            EXPECT_EQ(std::ldexp(a.Mean[u], k[i]), b.Mean[u]) << i;
            EXPECT_EQ(std::ldexp(a.Minimum[u], k[i]), b.Minimum[u]) << i;
            EXPECT_EQ(std::ldexp(a.StdDev[u], k[i]), b.StdDev[u]) << i;
            EXPECT_EQ(a.Skewness[u], b.Skewness[u]) << i;
            EXPECT_EQ(a.Kurtosis[u], b.Kurtosis[u]) << i;
            for (int j = 0; j < 3; ++j) {
                // Where k[i] + k[j] overflows, e.g. 700 + 700 for (1, 1), ldexp gives an infinity
                // of the covariance's sign, so Cov must report that same infinity.
                EXPECT_EQ(std::ldexp(a.Cov(i, j), k[i] + k[j]), b.Cov(i, j)) << i << "," << j;
                // Diagonal correlations are not compared.
                if (i != j) EXPECT_EQ(a.Corr(i, j), b.Corr(i, j)) << i << "," << j;
            }
            // TExpStats(3) only carries the column count; every general cell of the scaled data
            // must be a printable number or word.
            for (const std::string& cell : ExpStatsGeneralCells(TExpStats(3), b, i, fs))
                EXPECT_TRUE(cell.find("INF") == std::string::npos && cell.find("NAN") == std::string::npos) << cell;
        }
        // Variance of column 1, about 2^1400 times the ordinary one, is beyond every double.
        EXPECT_EQ(ExpStatsCovCell(b, 1, 1, fs), "beyond the range of numbers");
        EXPECT_EQ(ExpStatsCovCell(b, 0, 1, fs), "beyond the range of numbers");  // negative
        // Column 2 is scaled down, so its variance prints as a number.
        EXPECT_NE(ExpStatsCovCell(b, 2, 2, fs), "beyond the range of numbers");
    }
    // Decimal data near 1e200 against the exact standard deviation sqrt(2.5) x 1e200.
    TZelMatrix d(5, 1);
    // Values 1..5 times 1e200: mean 3e200, squared deviations sum to 10e400, / 4 = 2.5e400, so sd
    // = sqrt(2.5) x 1e200 even though the squares exceed the doubles.
    for (int r = 0; r < 5; ++r) d.SetValue(r, 0, std::vector<double>{1e200, 3e200, 2e200, 5e200, 4e200}[size_t(r)]);
    const TExGroupStats g = ComputeGroupStats(d, {0, 1, 2, 3, 4}, false);
    EXPECT_NEAR(g.StdDev[0], std::sqrt(2.5) * 1e200, 4e-16 * std::sqrt(2.5) * 1e200);
    EXPECT_NEAR(g.Mean[0], 3e200, 1e-16 * 3e200);
    EXPECT_NEAR(g.Skewness[0], 0, 1e-15);
    // Evenly spaced symmetric values: skewness 0 and kurtosis -1.2, as for 1..4 in the report
    // test.
    EXPECT_NEAR(g.Kurtosis[0], -1.2, 1e-14);
}

// A column of subnormal values near 2e-323 beside an ordinary one, against exact results
// (scripts/oracles/explore_denormal_oracle.py): the mean, standard deviation and the covariance
// are the doubles nearest the exact values, skewness and kurtosis those of any scale, and the
// variance (about 1e-646, below every double) is said in words on the screen and in the report,
// which show no NAN or INF anywhere.
TEST(ExpStats, SubnormalValuesGiveNumbersOrWordsNeverNaN) {
    const UnivCsv t("explore/explore_denormal.csv");
    std::map<std::string, std::string> want;
    // The reference file is a table of named values, read into a map by its "what" column.
    for (size_t r = 0; r < t.rows(); ++r) want[t.text(r, "what")] = t.text(r, "value");
    // Parses whitespace-separated integers, such as the lists of multiples k and b.
    auto ints = [](const std::string& text) {
        std::vector<int> v;
        std::istringstream in(text);
        for (int x; in >> x;) v.push_back(x);
        return v;
    };
    const std::vector<int> k = ints(want.at("k")), b = ints(want.at("b"));
    ASSERT_EQ(k.size(), b.size());
    // Every subnormal is an integer multiple of denorm_min, so k x unit is exact and results can
    // be stated as multiples of it.
    const double unit = std::numeric_limits<double>::denorm_min();
    const int n = int(k.size());
    std::vector<int32_t> rows;
    TZelMatrix m(n, 2);
    for (int r = 0; r < n; ++r) {
        m.SetValue(r, 0, k[size_t(r)] * unit);
        m.SetValue(r, 1, b[size_t(r)]);
        rows.push_back(r);
    }
    const FormatSettings fs = FormatSettings::english();
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete rows" : "pairwise");
        const TExGroupStats g = ComputeGroupStats(m, rows, complete);
        // The mean must be exactly the named multiple of the smallest subnormal.
        EXPECT_EQ(g.Mean[0], std::stoi(want.at("mean_multiple")) * unit);
        EXPECT_EQ(g.StdDev[0], std::stoi(want.at("sd_multiple")) * unit);
        EXPECT_EQ(g.Cov(0, 1), std::stoi(want.at("cov_ab_multiple")) * unit);
        EXPECT_NEAR(g.Skewness[0], std::stod(want.at("skew")), 1e-12);
        EXPECT_NEAR(g.Kurtosis[0], std::stod(want.at("kurt")), 1e-12);
        // Guards the premise of the next check: the exact variance lies below 1e-324, where no
        // double exists.
        ASSERT_GE(std::stoi(want.at("var_a_below_ten_to_minus")), 324);  // below every double
        EXPECT_TRUE(g.CovTooSmall(0, 0));
        EXPECT_FALSE(g.CovTooSmall(0, 1));
        EXPECT_FALSE(g.CovTooSmall(1, 1));
        // A variance too small for a double is shown in words; the ordinary column's variance
        // prints with 6 significant digits.
        EXPECT_EQ(ExpStatsCovCell(g, 0, 0, fs), "below the range of numbers");
        EXPECT_EQ(ExpStatsCovCell(g, 1, 1, fs), FloatToStrF(g.Variance(1), FloatFormat::General, 6, 0, fs));

        // A TExpStats holding only g feeds the cell and report functions.
        TExpStats stats(2);
        stats.VariableNames = {"Tiny", "Plain"};
        stats.FieldTypes = {6, 6};
        stats.Groups.push_back(g);
        // Cell order is count, mean, minimum, maximum, standard deviation, skewness, kurtosis, so
        // index 1 is the mean.
        const std::vector<std::string> cells = ExpStatsGeneralCells(stats, g, 0, fs);
        EXPECT_EQ(cells[1], FloatToStrF(std::stoi(want.at("mean_multiple")) * unit, FloatFormat::General, 6, 0, fs));
        TExReportOptions o;
        o.GeneralStatistics = o.VarCovar = o.Correlation = o.Analysis = true;
        std::string report;
        for (const std::string& line : ExpStatsReportLines(stats, o, fs)) report += line + "\n";
        for (const char* bad : {"NAN", "INF", "NaN", "nan"})
            EXPECT_EQ(report.find(bad), std::string::npos) << bad;
        // The report prints the mean with 8 significant digits where the grid uses 6.
        EXPECT_NE(report.find(FloatToStrF(std::stoi(want.at("mean_multiple")) * unit, FloatFormat::General, 8, 0, fs)),
                  std::string::npos);
        EXPECT_NE(report.find("below the range of numbers"), std::string::npos);
    }
}

// Each reference row gives alpha, n and the critical t value.
TEST(ExpStats, SignificanceUsesTheQuarterAlphaQuantile) {
    const UnivCsv t("explore/explore_tcrit.csv");
    for (size_t r = 0; r < t.rows(); ++r) {
        const double alpha = t.number(r, "alpha"), tc = t.number(r, "t");
        const int64_t n = int64_t(t.number(r, "n"));
        SCOPED_TRACE("alpha " + std::to_string(alpha) + " n " + std::to_string(n));
        // The r whose statistic equals t: r = t / sqrt(n - 2 + t^2).
        const double rc = tc / std::sqrt(double(n - 2) + tc * tc);
        // The inverse t search stops within about 1e-5 of the quantile; the margins allow for it.
        if (n >= 3) {
            EXPECT_TRUE(CorrelationSignificant(rc * (1 + 2e-4), n, alpha));
            EXPECT_FALSE(CorrelationSignificant(rc * (1 - 2e-4), n, alpha));
            // The test is two-sided: a negative r just past the critical value is significant too.
            EXPECT_TRUE(CorrelationSignificant(-rc * (1 + 2e-4), n, alpha));
        }
    }
    // With n = 30, t = 0.45 x sqrt(28) / sqrt(1 - 0.2025), about 2.67: enough at 0.05, not at
    // 0.01.
    EXPECT_TRUE(CorrelationSignificant(0.45, 30, 0.05));
    EXPECT_FALSE(CorrelationSignificant(0.45, 30, 0.01));
    EXPECT_TRUE(CorrelationSignificant(1.0, 3, 0.05));
    EXPECT_TRUE(CorrelationSignificant(-1.0, 3, 0.01));
    // With n = 2 or 0 no correlation is significant, even a perfect one.
    EXPECT_FALSE(CorrelationSignificant(1.0, 2, 0.05));
    EXPECT_FALSE(CorrelationSignificant(0.99, 0, 0.05));
}

TEST(ExpStats, RankingIsDescendingWithTiesInInsertionOrder) {
    // Five slots; entries are ranked by absolute value.
    std::vector<TTopCorrelation> top(5);
    InsertTopCorrelation(top, 0.5, 0, 1);
    InsertTopCorrelation(top, -0.9, 0, 2);
    InsertTopCorrelation(top, 0.5, 1, 2);   // a tie goes after the earlier one
    InsertTopCorrelation(top, 0.0, 1, 3);   // finds no smaller entry
    InsertTopCorrelation(top, 0.1, 2, 3);
    InsertTopCorrelation(top, 0.2, 0, 3);
    InsertTopCorrelation(top, 0.05, 3, 4);  // the array is full of larger ones: dropped
    // Only the five largest magnitudes remain; neither 0.0 nor 0.05 appears.
    const std::vector<std::tuple<double, int, int>> want{{-0.9, 0, 2}, {0.5, 0, 1}, {0.5, 1, 2}, {0.2, 0, 3}, {0.1, 2, 3}};
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(top[k].R, std::get<0>(want[k])) << k;
        EXPECT_EQ(top[k].I, std::get<1>(want[k])) << k;
        EXPECT_EQ(top[k].J, std::get<2>(want[k])) << k;
    }
}

// Three variables with 30 values each; the correlations are set by hand.
TExpStats handStats(double r01, double r02, double r12) {
    // Every count is 30, every covariance 0.1, and only the three off-diagonal correlations are
    // set; the name "a<1" checks HTML escaping.
    TExpStats s(3);
    s.VariableNames = {"a<1", "b", "c"};
    TExGroupStats g;
    g.P = 3;
    g.Counts.assign(9, 30);
    g.Minimum = {0, 0, 0};
    g.Maximum = {1, 1, 1};
    g.Mean = {0.5, 0.5, 0.5};
    g.Skewness = g.Kurtosis = {0, 0, 0};
    g.Covariance.assign(9, 0.1);
    g.StdDev.assign(3, std::sqrt(0.1));
    // Diagonal correlations stay blank; only the pairs set below have values.
    g.Correlation.assign(9, kExBlank);
    auto set = [&](int i, int j, double r) { g.Correlation[size_t(i * 3 + j)] = g.Correlation[size_t(j * 3 + i)] = r; };
    set(0, 1, r01);
    set(0, 2, r02);
    set(1, 2, r12);
    s.Groups.push_back(g);
    return s;
}

// Collects the lines after each header row that starts with "<tr><th" up to "</table>"; header
// lines and lines outside tables are left out, and several tables add up in order.
std::vector<std::string> tableRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.rfind("<tr><th", 0) == 0) { in = true; continue; }
        if (l == "</table>") in = false;
        if (in) rows.push_back(l);
    }
    return rows;
}

// The tolerance is strict: a correlation equal to it is left out. A star marks a significant rank.
TEST(ExpStats, CorrelationTableToleranceAndStars) {
    const FormatSettings fs = FormatSettings::english();
    const TExpStats s = handStats(0.35, 0.3501, -0.45);
    TExAnalysisOptions o;
    o.Alpha = 0.05;
    o.Tolerance = 0.35;
    o.Significant = false;
    auto rows = tableRows(ExpStatsAnalysisLines(s, s.Groups[0], o, fs));
    // Ranked -0.45 (1), 0.3501 (2), 0.35 (3, at the tolerance: left out); r = 0.3501 with 30
    // values is not significant at 0.05 (statistic 1.98 < 2.36), -0.45 is.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "<tr>" + HtmlTD("1*", haCenter) + HtmlTD("b", haLeft) + HtmlTD("c", haLeft) +
                           HtmlTD("-0.4500", haRight) + "</tr>");
    EXPECT_EQ(rows[1], "<tr>" + HtmlTD("2", haCenter) + HtmlTD("a&lt;1", haLeft) + HtmlTD("c", haLeft) +
                           HtmlTD("0.3501", haRight) + "</tr>");
    const auto all = ExpStatsAnalysisLines(s, s.Groups[0], o, fs);
    EXPECT_EQ(all.back(), "<P>* - Significant correlations</P>");

    // Only significant correlations are listed now, and their rank carries no star: the prefix
    // holds TD("1"), not TD("1*").
    o.Significant = true;
    rows = tableRows(ExpStatsAnalysisLines(s, s.Groups[0], o, fs));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 4 + HtmlTD("1", haCenter).size()), "<tr>" + HtmlTD("1", haCenter));

    // A custom correlation formatter is accepted; with tolerance 0.5 no pair qualifies and the
    // table holds one "none found" row.
    o.FormatCorr = [](double r) { return std::to_string(r); };
    o.Tolerance = 0.5;
    rows = tableRows(ExpStatsAnalysisLines(s, s.Groups[0], o, fs));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "<tr>" + HtmlTD("none found", haLeft) + "</tr>");
}

TEST(ExpStats, AnalysisWarningsAndPage) {
    // Column 0 constant, column 1 blank, column 2 a single far value among many small ones.
    const int n = 60;
    // Group texts are all "G&1", so one group, whose heading must escape the ampersand.
    TZelMatrix m(n, 3);
    for (int r = 0; r < n; ++r) {
        m.SetValue(r, 0, 2);
        m.SetValue(r, 1, kExBlank);
        m.SetValue(r, 2, r % 2 ? 1 : -1);
    }
    // Column 2 is ±1 elsewhere; with 40 at row 0 its sum is 30 - 29 - 1 + 40 = 40... plus the
    // row-0 term replaced, giving 41 / 60 = 0.6833.
    m.SetValue(0, 2, 40);
    const std::vector<std::string> texts(size_t(n), "G&1");
    const TExpStats s = ComputeExpStats(m, {"Const", "Empty", "Far"}, {6, 6, 6}, "grp", texts, false);
    TExAnalysisOptions o;
    const FormatSettings fs = FormatSettings::english();
    const auto lines = ExpStatsAnalysisLines(s, s.Groups[0], o, fs);
    // Returns the line skip places after the first line equal to marker, or "" (and a failure) if
    // the marker is absent.
    auto after = [&](const std::string& marker, size_t skip) {
        const auto it = std::find(lines.begin(), lines.end(), marker);
        EXPECT_NE(it, lines.end()) << marker;
        return it == lines.end() ? std::string() : *(it + long(skip));
    };
    EXPECT_EQ(lines[0], HtmlH1("Potential Data Quality Issues"));
    // The blank column counts as zero variance too, so both names appear, joined by <br>.
    EXPECT_EQ(after(HtmlH3("Zero Variance Warnings"), 4), "Const<br>Empty");
    EXPECT_EQ(after(HtmlH3("Blank Variable Warnings"), 4), "Empty");
    // Far: mean 0.6833, s 5.16, max 40 = mean + 7.6 s: extreme, not an outlier.
    EXPECT_EQ(after("<p><strong>Outliers</strong><br>", 1), "none found</p>");
    EXPECT_EQ(after("<p><strong>Extreme Values</strong><br>", 1), "Far</p>");
    EXPECT_EQ(after(HtmlH3("Significant Correlations"), 1)
                  .rfind("<p><b>Information:</b> The following table summarizes the significant \r\nlinear", 0),
              0u);
    EXPECT_NE(after(HtmlH3("Significant Correlations"), 1).find("greater than 0.35. "), std::string::npos);

    // The page wraps the group's analysis in header, font tag and escaped group heading, and ends
    // with the footer.
    const auto page = ExpStatsAnalysisPage(s, o, fs);
    EXPECT_EQ(page[0], HtmlHeader());
    EXPECT_EQ(page[1], "<FONT FACE=\"Arial\">");
    EXPECT_EQ(page[2], "<h1>Group Value: G&amp;1</h1>");
    EXPECT_EQ(page[3], HtmlH1("Potential Data Quality Issues"));
    EXPECT_EQ(page[4], "</FONT>");
    EXPECT_EQ(page.back(), HtmlFooter());
    EXPECT_EQ(std::count(page.begin(), page.end(), std::string("</FONT>")), 2);
    // Report mode demotes the first heading from H1 to H2.
    o.Report = true;
    EXPECT_EQ(ExpStatsAnalysisLines(s, s.Groups[0], o, fs)[0], HtmlH2("Potential Data Quality Issues"));
}

// Two groups; in the second, variable "y" has no values.
TExpStats reportStats() {
    TZelMatrix m(7, 2);
    // Rows 0 to 3 form group "a"; rows 4 to 6 form "<b>", where y is blank throughout.
    const double rows[7][2] = {{1, 2}, {2, 1}, {3, 5}, {4, 3}, {10, kExBlank}, {20, kExBlank}, {40, kExBlank}};
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 2; ++c) m.SetValue(r, c, rows[r][c]);
    return ComputeExpStats(m, {"x", "y"}, {6, 6}, "g", {"a", "a", "a", "a", "<b>", "<b>", "<b>"}, false);
}

// Keeps H1 and H2 heading lines, matched in either letter case.
std::vector<std::string> headingsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("<h1", 0) == 0 || l.rfind("<h2", 0) == 0 || l.rfind("<H1", 0) == 0 || l.rfind("<H2", 0) == 0)
            out.push_back(l);
    return out;
}

TEST(ExpStatsReport, SectionOrderTogetherOrBySection) {
    const TExpStats s = reportStats();
    const FormatSettings fs = FormatSettings::english();
    TExReportOptions o;
    o.Analysis = false;
    o.VarCovar = false;
    const auto bySection = ExpStatsReportLines(s, o, fs);
    EXPECT_EQ(bySection.front(), HtmlHeader());
    EXPECT_EQ(bySection.back(), HtmlFooter());
    // By section: each section heading is followed by one H2 per group, groups in order of first
    // appearance.
    EXPECT_EQ(headingsOf(bySection),
              (std::vector<std::string>{HtmlH2("General Statistics"), HtmlH2("Group: a"), HtmlH2("Group: &lt;b&gt;"),
                                        HtmlH2("Correlation Matrix"), HtmlH2("Group: a"), HtmlH2("Group: &lt;b&gt;")}));
    o.KeepTogether = true;
    // KeepTogether: one H1 per group, its sections below as H2.
    EXPECT_EQ(headingsOf(ExpStatsReportLines(s, o, fs)),
              (std::vector<std::string>{HtmlH1("Group: a"), HtmlH2("General Statistics"), HtmlH2("Correlation Matrix"),
                                        HtmlH1("Group: &lt;b&gt;"), HtmlH2("General Statistics"),
                                        HtmlH2("Correlation Matrix")}));
}

TEST(ExpStatsReport, CellsDecimalsAndBlanks) {
    const TExpStats s = reportStats();
    const FormatSettings fs = FormatSettings::english();
    TExReportOptions o;
    o.Analysis = false;
    o.VarCovar = false;
    o.KeepTogether = true;
    const auto lines = ExpStatsReportLines(s, o, fs);
    // Returns the nth row, counted through the whole report, whose header cell is name; with
    // KeepTogether the order is group a general, group a correlation, group <b> general, group <b>
    // correlation.
    auto rowOf = [&](size_t nth, const std::string& name) {
        size_t seen = 0;
        for (const std::string& l : lines)
            if (l.rfind("<tr>" + HtmlTH(name, haRight), 0) == 0 && seen++ == nth) return l;
        return std::string();
    };
    // Group a, x = 1..4: mean 2.5, sd 1.2909944, skewness 0, kurtosis -1.2.
    EXPECT_EQ(rowOf(0, "x"), "<tr>" + HtmlTH("x", haRight) + HtmlTD("4", haLeft) + HtmlTD("2.5", haLeft) +
                                 HtmlTD("1", haLeft) + HtmlTD("4", haLeft) + HtmlTD("1.2909944", haLeft) +
                                 HtmlTD("0", haLeft) + HtmlTD("-1.2", haLeft) + "</tr>");
    // Group <b>: y has no values: empty mean, extremes, skewness and kurtosis.
    EXPECT_EQ(rowOf(2, "y"), "<tr>" + HtmlTH("y", haRight) + HtmlTD("0", haLeft) + HtmlTD("", haLeft) +
                                 HtmlTD("", haLeft) + HtmlTD("", haLeft) + HtmlTD("0", haLeft) + HtmlTD("", haLeft) +
                                 HtmlTD("", haLeft) + "</tr>");
    // Correlation rows: the diagonal "1.0", a missing pair "N/A".
    EXPECT_EQ(rowOf(3, "x"), "<tr>" + HtmlTH("x", haRight) + HtmlTD("1.0", haLeft) + HtmlTD("N/A", haLeft) + "</tr>");

    o.SpecifyDecimals = true;
    o.VarDecimals = 3;
    o.SkewDecimals = 1;
    o.CorrDecimals = 2;
    // Three decimals for variances and deviations, one for skewness, two for correlations; the
    // diagonal keeps "1.0".
    const auto fixed = ExpStatsReportLines(s, o, fs);
    // r of (1,2),(2,1),(3,5),(4,3) is 3.5 / sqrt(5 * 8.75) = 0.529.
    const std::string want = "<tr>" + HtmlTH("x", haRight) + HtmlTD("1.0", haLeft) + HtmlTD("0.53", haLeft) + "</tr>";
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), want), fixed.end());
    // sd 1.2909944 becomes 1.291, skewness 0 becomes 0.0, and kurtosis stays -1.2.
    const std::string sd = HtmlTD("1.291", haLeft) + HtmlTD("0.0", haLeft) + HtmlTD("-1.2", haLeft);
    EXPECT_TRUE(std::any_of(fixed.begin(), fixed.end(), [&](const std::string& l) { return l.find(sd) != std::string::npos; }));
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

TEST(ExpStatsGrid, CellTexts) {
    TZelMatrix m(4, 3);
    // Dates 45000 (2023-03-15) and 45001.5 (2023-03-16 noon); a general column; a blank one.
    const double rows[4][3] = {{45000, 1.0 / 3, kExBlank}, {45001.5, 2, kExBlank}, {45000, 1234567, kExBlank},
                               {45001.5, 4, kExBlank}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m.SetValue(r, c, rows[r][c]);
    // Field type 11 makes column 0 print as dates; type 6 columns print as general numbers.
    const TExpStats s = ComputeExpStats(m, {"When", "v", "none"}, {11, 6, 6}, "", {}, false);
    const TExGroupStats& g = s.Groups[0];
    const FormatSettings fs = FormatSettings::english();
    const auto when = ExpStatsGeneralCells(s, g, 0, fs);
    ASSERT_EQ(when.size(), 7u);
    EXPECT_EQ(when[0], "4");
    EXPECT_EQ(when[1], "3/15/2023 6:00:00 PM");  // the mean 45000.75
    EXPECT_EQ(when[2], "3/15/2023");            // midnight: the date alone
    EXPECT_EQ(when[3], "3/16/2023 12:00:00 PM");
    const auto v = ExpStatsGeneralCells(s, g, 1, fs);
    EXPECT_EQ(v[2], "0.333333");
    EXPECT_EQ(v[3], "1.23457E6");
    const auto none = ExpStatsGeneralCells(s, g, 2, fs);
    // A blank column: count 0, standard deviation 0, every other cell empty.
    EXPECT_EQ(none, (std::vector<std::string>{"0", "", "", "", "0", "", ""}));
    EXPECT_EQ(ExpStatsCorrCell(g, 1, 1, fs), "1.0");
    EXPECT_EQ(ExpStatsCorrCell(g, 1, 2, fs), "N/A");
    // The blank column's variance prints as 0.
    EXPECT_EQ(ExpStatsCovCell(g, 2, 2, fs), "0");
    // When against v in exact arithmetic: deviations of When are -0.75, 0.75, -0.75, 0.75, so
    // Sxy = 0.75 * (-1/3 + 2 - 1234567 + 4) = -925921, Sxx = 9/4, Syy = 3429338545994/3, and
    // r = Sxy / sqrt(Sxx * Syy) = -0.57734860641509107 (to 17 places), six digits in the cell.
    EXPECT_NEAR(g.Corr(0, 1), -0.57734860641509107, 1e-15);
    EXPECT_EQ(ExpStatsCorrCell(g, 0, 1, fs), "-0.577349");
}

}  // namespace
}  // namespace korb

namespace korb {
namespace {

// Grid and ranking count differently: the grid over the rows holding both, the ranking over the
// smaller of the two variables' own counts.
TEST(ExpStatsGrid, SignificanceCountsPairsInTheGridAndOwnCountsInTheRanking) {
    // B marks a missing cell throughout this matrix.
    const double B = kExBlank;
    // a and b share 4 rows (r = 0.84): not significant over 4, significant over 17 own values.
    TZelMatrix m(30, 2);
    // Rows 0 to 3 hold both a and b; a also has rows 4 to 16 (17 values), and b rows 17 to 29 (4 +
    // 13 = 17).
    const double shared[4][2] = {{1, 1.5}, {2, 1.6}, {3, 3.4}, {4, 3.0}};
    for (int r = 0; r < 30; ++r) {
        m.SetValue(r, 0, r < 4 ? shared[r][0] : r < 17 ? double(r) : B);
        m.SetValue(r, 1, r < 4 ? shared[r][1] : r < 17 ? B : double(r % 5));
    }
    const TExpStats s = ComputeExpStats(m, {"a", "b"}, {6, 6}, "", {}, false);
    const TExGroupStats& g = s.Groups[0];
    ASSERT_EQ(g.Count(0, 1), 4);
    ASSERT_EQ(g.Count(0, 0), 17);
    ASSERT_EQ(g.Count(1, 1), 17);
    const double r = g.Corr(0, 1);
    ASSERT_GT(r, 0.8);
    ASSERT_LT(r, 0.9);
    // The grid counts only the 4 shared rows, too few for r near 0.84.
    EXPECT_FALSE(GridCorrelationSignificant(g, 0, 1, 0.05));
    EXPECT_EQ(GridCorrelationSignificant(g, 0, 1, 0.05), CorrelationSignificant(r, 4, 0.05));
    EXPECT_TRUE(CorrelationSignificant(r, 17, 0.05));
    // The diagonal is never marked significant.
    EXPECT_FALSE(GridCorrelationSignificant(g, 0, 0, 0.05));
    TExAnalysisOptions o;
    o.Significant = true;
    const auto lines = ExpStatsAnalysisLines(s, g, o, FormatSettings::english());
    // The ranking uses the own counts (17), so a–b is listed as rank 1 even with Significant set.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("<tr>" + HtmlTD("1", haCenter) + HtmlTD("a", haLeft), 0) == 0;
    }));
}

}  // namespace
}  // namespace korb
