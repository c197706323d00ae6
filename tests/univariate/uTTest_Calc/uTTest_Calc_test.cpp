/*
 * Checks the group-comparison statistics and their HTML report builders against reference tables
 * and hand-worked cases. Table-driven tests read CSV rows from the test data directory and turn
 * space-separated cells into samples. They call the two-sample and paired t, ANOVA, Wilcoxon,
 * Kolmogorov-Smirnov and Kruskal-Wallis routines, and compare each field within a tolerance
 * matched to that routine's accuracy. Other tests pin exact HTML strings from the cell, row, table
 * and report-line builders, covering escaping, refusal texts and layout in both variables mode and
 * groups mode. The last tests cover the dispatcher, which checks a selection before reading data
 * through callbacks, and samples near the limits of the double range.
 */
#include "univariate/uTTest_Calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "shell/uHtmlFormat.h"

namespace korb {
namespace {

// A table of tests/data/univariate/groups, written by scripts/oracles/group_tests_oracle.R.
std::vector<std::map<std::string, std::string>> LoadTable(const std::string& name) {
    // The path joins the KORB_TEST_DATA directory and the groups subdirectory. A missing file is
    // reported through EXPECT, not ASSERT, so the function still returns an empty table. The
    // caller's row-count assertion, or its empty loop, decides what happens next.
    std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/groups/" + name);
    EXPECT_TRUE(in.good()) << name;
    // Splits on a single separator with no quoting, so a cell cannot hold a comma. A trailing
    // separator gives no empty last cell, because getline fails at the end of the stream. An empty
    // line gives no cells at all.
    auto split = [](const std::string& line, char sep) {
        std::vector<std::string> out;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, sep)) out.push_back(cell);
        return out;
    };
    std::string line;
    // The first line is the header, and its cells become the keys of every row map.
    std::getline(in, line);
    const auto header = split(line, ',');
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        const auto cells = split(line, ',');
        // A row whose cell count differs from the header is reported, then filled only up to the
        // shorter of the two. Missing columns are then absent, and a later at() on them throws
        // std::out_of_range.
        EXPECT_EQ(cells.size(), header.size()) << line;
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// Reads whitespace-separated doubles until the first token that does not parse. For example, "1
// 2.5 x 3" gives {1, 2.5}, and an empty string gives an empty vector.
std::vector<double> Values(const std::string& text) {
    std::vector<double> v;
    std::stringstream ss(text);
    double x;
    while (ss >> x) v.push_back(x);
    return v;
}

// at() throws if the column is absent, and std::stod throws on text that is not a number, such as
// an empty cell.
double Num(const std::map<std::string, std::string>& row, const std::string& col) { return std::stod(row.at(col)); }

// Each row holds two samples and R's results for both the pooled and the Welch test. Degrees of
// freedom are compared exactly as integers; the t and p values are compared to 1e-8.
TEST(TwoSampleT, MatchesR) {
    const auto rows = LoadTable("two_sample_t.csv");
    // Requiring at least five rows stops a missing or truncated table from passing with no checks
    // at all.
    ASSERT_GE(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("name_a") + " x " + row.at("name_b"));
        // MakeTTestData reduces each raw sample to the TTestData summary that TwoSampleT works
        // from.
        const TTwoSampleT r = TwoSampleT(MakeTTestData(Values(row.at("a"))), MakeTTestData(Values(row.at("b"))));
        ASSERT_TRUE(r.Valid);
        EXPECT_NEAR(r.TPooled, Num(row, "t_pooled"), 1e-8);
        // The pooled degrees of freedom are compared as an integer with std::stoi, so the column
        // must hold a whole number.
        EXPECT_EQ(r.DFPooled, std::stoi(row.at("df_pooled")));
        EXPECT_NEAR(r.PPooled, Num(row, "p_pooled"), 1e-8);
        EXPECT_NEAR(r.TSeparate, Num(row, "t_welch"), 1e-8);
        // The Welch degrees of freedom are also compared as an integer; the truncation test below
        // shows how a fractional value becomes one.
        EXPECT_EQ(r.DFSeparate, std::stoi(row.at("df_welch")));
        EXPECT_NEAR(r.PSeparate, Num(row, "p_welch"), 1e-8);
    }
}

TEST(PairedT, MatchesR) {
    for (const auto& row : LoadTable("paired_t.csv")) {
        SCOPED_TRACE(row.at("name"));
        // x and y hold the paired observations, so the table gives them equal lengths.
        const std::vector<double> x = Values(row.at("x")), y = Values(row.at("y"));
        const TPairedT r = PairedT(x, y);
        ASSERT_TRUE(r.Valid);
        EXPECT_NEAR(r.MeanDiff, Num(row, "mean_diff"), 1e-8);
        EXPECT_NEAR(r.SdDiff, Num(row, "sd_diff"), 1e-8);
        EXPECT_NEAR(r.Corr, Num(row, "corr"), 1e-8);
        // The t statistic gets a wider tolerance, 1e-6, than the means, the correlation and the p
        // value.
        EXPECT_NEAR(r.T, Num(row, "t"), 1e-6);
        EXPECT_NEAR(r.P, Num(row, "p"), 1e-8);
        EXPECT_EQ(r.DF, std::stoi(row.at("df")));
    }
}

// Each groups cell holds samples separated by '|', with spaces inside each sample. Every group
// gets the same name, since names play no part in the sums, F or p being compared.
TEST(Anova, MatchesR) {
    for (const auto& row : LoadTable("anova.csv")) {
        SCOPED_TRACE(row.at("name"));
        std::vector<TNamedTTestData> groups;
        std::stringstream ss(row.at("groups"));
        std::string g;
        while (std::getline(ss, g, '|')) groups.push_back({"g", MakeTTestData(Values(g))});
        const TAnova a = Anova(groups);
        ASSERT_TRUE(a.Valid);
        // Each tolerance is relative, scaled by max(1, value), so sums below 1 are held to an
        // absolute bound. For example, ssb = 6 with rel = 1e-10 allows an error of 6e-10.
        const double ssb = Num(row, "ssb"), ssw = Num(row, "ssw");
        // Values near 1e7 (f+g) carry about 1e-9 of rounding each, in R as here; a one-pass
        // sum of squares would be off by far more.
        const double rel = row.at("name") == "f+g" ? 1e-8 : 1e-10;
        EXPECT_NEAR(a.SSB, ssb, rel * std::max(1.0, ssb));
        EXPECT_NEAR(a.SSW, ssw, rel * std::max(1.0, ssw));
        // SST is checked against R's ssb + ssw, so the three sums must stay consistent with each
        // other.
        EXPECT_NEAR(a.SST, ssb + ssw, rel * std::max(1.0, ssb + ssw));
        // F is checked relative to the computed F, not to R's value.
        EXPECT_NEAR(a.F, Num(row, "f"), 1e-8 * std::max(1.0, a.F));
        EXPECT_NEAR(a.P, Num(row, "p"), 1e-8);
    }
}

// Only the substring of one cell is checked: the 95% interval formatted as "%8f to %8f". The rest
// of the row may change without breaking this test.
TEST(AnovaSummary, IntervalMatchesQt) {
    const FormatSettings fs = FormatSettings::english();
    for (const auto& row : LoadTable("mean_interval.csv")) {
        SCOPED_TRACE(row.at("name"));
        const TTestData d = MakeTTestData(Values(row.at("values")));
        // AnovaSummaryRow receives the group name, its summary and the English format settings,
        // and returns one HTML row.
        const std::string line = AnovaSummaryRow(row.at("name"), d, fs);
        const std::string want = Format("%8f to %8f", {Num(row, "lower"), Num(row, "upper")}, fs);
        EXPECT_NE(line.find(">" + want + "</td>"), std::string::npos) << line << "\n" << want;
    }
}

TEST(TwoSampleT, WelchDegreesOfFreedomAreTruncated) {
    // Sizes 5 and 5 with variances 1 and 4: 1 / (0.04/4 + 0.64/4) = 5.88 gives 5.
    TTestData a{5, 0, 0, 10, 0, 1}, b{5, 0, 0, 11, 0, 4};
    const TTwoSampleT r = TwoSampleT(a, b);
    // The pooled degrees of freedom are n1 + n2 - 2 = 5 + 5 - 2 = 8.
    EXPECT_EQ(r.DFPooled, 8);
    // The Welch value of 5.88 must come out as 5, truncated rather than rounded to 6.
    EXPECT_EQ(r.DFSeparate, 5);
}

TEST(TwoSampleT, CellsAndRefusals) {
    const FormatSettings fs = FormatSettings::english();
    const std::string c = "<td align=\"center\" ";
    TTestData a{5, 0, 0, 10, 0, 1}, b{5, 0, 0, 11, 0, 4}, one{1, 3, 3, 3, 9, 0}, flat{4, 2, 2, 2, 16, 0};
    // The single-point sample also has variance 0, yet gets the too-few-points text. This shows
    // the count check comes before the variance check.
    EXPECT_EQ(TwoSampleTTestCells(a, one, fs), "<td COLSPAN=6>Not Applicable (too few data points)</td>");
    // flat has four points of one value, so its variance is 0 and it gets the zero-variance
    // refusal.
    EXPECT_EQ(TwoSampleTTestCells(flat, a, fs), "<td COLSPAN=6>Not Applicable (zero variance in variable)</td>");
    // t_p = -1 / sqrt(0.4 * 2.5) = -1, t_s the same with equal sizes.
    const TTwoSampleT r = TwoSampleT(a, b);
    // The eight cells are the pooled t, its degrees of freedom, the one-tailed p (half the
    // two-tailed p) and the two-tailed p, then the same four for the Welch test. Each p is built
    // with Format, so its rounding matches the builder's.
    EXPECT_EQ(TwoSampleTTestCells(a, b, fs),
              c + ">-1</td>" + c + ">8</td>" + c + ">" + Format("%.4f", {r.PPooled / 2}, fs) + "</td>" + c + ">" +
                  Format("%.4f", {r.PPooled}, fs) + "</td>" + c + ">-1</td>" + c + ">5</td>" + c + ">" +
                  Format("%.4f", {r.PSeparate / 2}, fs) + "</td>" + c + ">" + Format("%.4f", {r.PSeparate}, fs) + "</td>");
    EXPECT_NEAR(r.PPooled, 0.3465935, 1e-6);  // 2 * pt(-1, 8)
    EXPECT_NEAR(r.PSeparate, 0.3632175, 1e-6);  // 2 * pt(-1, 5)
}

TEST(TTestTable, PairsInOrderAndEscaped) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedTTestData> e = {{"A", MakeTTestData(std::vector<double>{1, 2, 3})},
                                            {"B<", MakeTTestData(std::vector<double>{2, 4, 5})},
                                            {"C", MakeTTestData(std::vector<double>{7})}};
    std::vector<std::string> lines;
    TTestTable(e, lines, fs);
    std::vector<std::string> labels;
    // Data rows begin with "<tr><td >", which is 9 characters long, so the label is the text
    // between that prefix and the first "</td>".
    for (const auto& l : lines)
        if (l.starts_with("<tr><td >")) labels.push_back(l.substr(9, l.find("</td>") - 9));
    // Pairs come in index order i < j, names are HTML-escaped, and group C still gets its rows
    // even though it has only one value.
    EXPECT_EQ(labels, (std::vector<std::string>{"A x B&lt;", "A x C", "B&lt; x C"}));
    // The table closes with "</table>" as its last line.
    EXPECT_EQ(lines.back(), "</table>");
    // lines[2] is the first header cell, which spans two header rows.
    EXPECT_EQ(lines[2], "<th ROWSPAN=2>Group</th>");
}

TEST(PairedT, ZeroVarianceDifferencesAndCorrelation) {
    const FormatSettings fs = FormatSettings::english();
    // Every difference x - y equals 1, so the differences have standard deviation 0, while x and y
    // themselves are perfectly correlated.
    const std::vector<double> x = {1, 2, 4, 8}, y = {0, 1, 3, 7};
    const TPairedT r = PairedT(x, y);
    // A zero standard deviation of the differences makes the test invalid, while the mean
    // difference and the correlation are still filled in.
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.SdDiff, 0);
    EXPECT_NEAR(r.Corr, 1, 1e-15);
    const std::string c = "<td align=\"center\" ";
    // The row holds the escaped label, mean difference 1, standard deviation 0, a further 0 and
    // the correlation 1.0000. The five remaining cells become a single refusal cell.
    EXPECT_EQ(PairedTTestRow("X", "Y&", x, y, fs),
              "<tr><td >X x Y&amp;</td>" + c + ">1</td>" + c + ">0</td>" + c + ">0</td>" + c +
                  ">1.0000</td><td COLSPAN=5>Not Applicable (zero variance in variable)</td></tr>");
    // A constant variable has correlation 0 rather than a division by zero.
    EXPECT_EQ(PairedT(std::vector<double>{5, 5, 5}, std::vector<double>{1, 2, 4}).Corr, 0);
}

TEST(Anova, LargeOffsetAndZeroWithinVariance) {
    // Group a has mean 2 and group b has mean 4, giving a grand mean of 3.
    std::vector<TNamedTTestData> g = {{"a", MakeTTestData(std::vector<double>{1, 2, 3})},
                                      {"b", MakeTTestData(std::vector<double>{2, 4, 6})}};
    const TAnova base = Anova(g);
    // Adding 1e7 to every value leaves both sums of squares unchanged in exact arithmetic. The
    // 1e-6 tolerance below bounds the rounding allowed at that size.
    for (auto& e : g) {
        std::vector<double> v;
        if (e.Name == "a") v = {1e7 + 1, 1e7 + 2, 1e7 + 3};
        else v = {1e7 + 2, 1e7 + 4, 1e7 + 6};
        e.Data = MakeTTestData(v);
    }
    const TAnova shifted = Anova(g);
    // SSB = 3·(2-3)² + 3·(4-3)² = 6, and SSW = (1+0+1) + (4+0+4) = 10.
    EXPECT_NEAR(base.SSB, 6, 1e-12);
    EXPECT_NEAR(base.SSW, 10, 1e-12);
    EXPECT_NEAR(shifted.SSB, 6, 1e-6);
    EXPECT_NEAR(shifted.SSW, 10, 1e-6);
    // F = (6/1) / (10/4) must survive the shift as well.
    EXPECT_NEAR(shifted.F, base.F, 1e-6);

    const FormatSettings fs = FormatSettings::english();
    // Both groups are constant, so SSW is 0 and no F ratio can be formed.
    const std::vector<TNamedTTestData> flat = {{"a", MakeTTestData(std::vector<double>{2, 2})},
                                               {"b", MakeTTestData(std::vector<double>{5, 5, 5})}};
    std::vector<std::string> lines;
    AnovaTable(flat, lines, fs);
    // The six lines are the table start, the header, the Between, Within and Total rows, and the
    // table end.
    ASSERT_EQ(lines.size(), 6u);
    const std::string c = "<td align=\"center\" ";
    EXPECT_EQ(lines[1], "<tr><th align=\"left\" >Source</th><th >DF</th><th >Sum of Squares</th><th >Mean Square</th>"
                        "<th >F Ratio</th><th >F Prob</th></tr>");
    // The means are 2 and 5 and the grand mean is 3.8, so SSB = 2·3.24 + 3·1.44 = 10.8 on 1 degree
    // of freedom. The F ratio and F probability collapse into one Not Applicable cell.
    EXPECT_EQ(lines[2], "<tr><td >Between Groups</td>" + c + ">1</td>" + c + ">10.8</td>" + c + ">10.8</td>" + c +
                            "COLSPAN=2>Not Applicable</td></tr>");
    // Within Groups has 5 - 2 = 3 degrees of freedom and a sum of squares of 0.
    EXPECT_EQ(lines[3], "<tr><td >Within Groups</td>" + c + ">3</td>" + c + ">0</td>" + c +
                            ">0</td><td >&nbsp;</td><td >&nbsp;</td></tr>");
    // Total has 4 degrees of freedom and repeats 10.8, with blank cells for the mean square, F
    // ratio and F probability.
    EXPECT_EQ(lines[4], "<tr><td >Total</td>" + c + ">4</td>" + c +
                            ">10.8</td><td >&nbsp;</td><td >&nbsp;</td><td >&nbsp;</td></tr>");
    lines.clear();
    // A single group writes no table lines at all.
    AnovaTable(std::span(flat).first(1), lines, fs);
    EXPECT_TRUE(lines.empty());
}

TEST(Anova, ProbabilityTexts) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedTTestData> g = {{"a", MakeTTestData(std::vector<double>{1, 2, 3})},
                                            {"b", MakeTTestData(std::vector<double>{2, 4, 6})}};
    std::vector<std::string> lines;
    AnovaTable(g, lines, fs);
    const TAnova a = Anova(g);
    // F = 6 / 2.5 = 2.4 on 1 and 4 degrees of freedom; pf(2.4, 1, 4, lower = FALSE) = 0.196261178.
    EXPECT_NEAR(a.F, 2.4, 1e-12);
    EXPECT_NEAR(a.P, 0.196261178, 1e-8);
    // The F cell uses %10.4f, so 2.4 prints with five leading spaces. The probability follows in
    // the next centred cell, formatted the same way.
    EXPECT_NE(lines[2].find(">     2.4000</td>" + std::string("<td align=\"center\" >") + Format("%10.4f", {a.P}, fs)),
              std::string::npos)
        << lines[2];
    // Groups near 1 and near 9 with a tiny spread give a p below 0.0001. It prints as an escaped
    // "< 0.0001" rather than a number.
    const std::vector<TNamedTTestData> far = {{"a", MakeTTestData(std::vector<double>{1, 1.1, 0.9, 1})},
                                              {"b", MakeTTestData(std::vector<double>{9, 9.1, 8.9, 9})}};
    lines.clear();
    AnovaTable(far, lines, fs);
    EXPECT_NE(lines[2].find(">&lt; 0.0001</td>"), std::string::npos) << lines[2];
}

TEST(Wilcoxon, MatchesR) {
    for (const auto& row : LoadTable("wilcoxon.csv")) {
        SCOPED_TRACE(row.at("name"));
        const std::vector<double> x = Values(row.at("x")), y = Values(row.at("y"));
        std::vector<double> d;
        // Differences are taken pairwise as x - y, with the index running over x's size.
        for (size_t i = 0; i < x.size(); ++i) d.push_back(x[i] - y[i]);
        const TWilcoxon w = Wilcoxon(d);
        ASSERT_TRUE(w.Valid);
        // M is compared exactly; the tied-ranks test below shows it counts only the non-zero
        // differences.
        EXPECT_EQ(w.M, std::stoi(row.at("m")));
        EXPECT_NEAR(w.TPlus, Num(row, "t_plus"), 1e-9);
        EXPECT_NEAR(w.Z, Num(row, "z"), 1e-7);
        EXPECT_NEAR(w.P, Num(row, "p"), 1e-9);
    }
}

TEST(Wilcoxon, TiedRanksAndCells) {
    const FormatSettings fs = FormatSettings::english();
    // The 0 is dropped, leaving magnitudes 1, 2, 3, 3 with ranks 1, 2, 3.5, 3.5. The positive
    // differences 1, 3, 3 give T+ = 1 + 3.5 + 3.5 = 8, and there is one tie group.
    const std::vector<double> d = {1, -2, 3, 3, 0};
    const TWilcoxon w = Wilcoxon(d);
    EXPECT_EQ(w.M, 4);
    EXPECT_EQ(w.TPlus, 8);
    EXPECT_EQ(w.TieGroups, 1);
    // n(n+1)(2n+1)/24 = 4·5·9/24 = 7.5. The tie of two gives a correction of (2³ - 2)/48 = 0.125,
    // so the variance is 7.375.
    EXPECT_NEAR(w.Var, 7.375, 1e-12);
    // The mean of T+ is n(n+1)/4 = 5, so z = (8 - 5)/√7.375 ≈ 1.105.
    EXPECT_NEAR(w.Z, 3 / std::sqrt(7.375), 1e-12);
    const std::string c = "<td align=\"center\" ";
    // The cells are T+ as %10.1f, the tie groups, z to three decimals and the one-tailed p.
    EXPECT_EQ(WilcoxonCells(d, fs), c + ">       8.0</td>" + c + ">1</td>" + c + ">  1.105</td>" + c + ">" +
                                        Format("%6.4f", {w.P}, fs) + "</td>");
    // An empty input replaces all four cells with a single notice.
    EXPECT_EQ(WilcoxonCells(std::vector<double>{}, fs), "<td COLSPAN=4>Not enough data to calculate.</td>");
    // All differences zero: no z to compute.
    EXPECT_EQ(WilcoxonCells(std::vector<double>{0, 0, 0}, fs),
              c + ">       0.0</td>" + c + ">0</td><td COLSPAN=2>Not enough data to calculate.</td>");
    std::vector<double> big;
    // With 60 positive differences, 1 to 60, T+ takes its maximum of 1830 against a mean of 915.
    // That gives z ≈ 6.7, so p prints as "< 0.0001".
    for (int i = 1; i <= 60; ++i) big.push_back(i);
    EXPECT_NE(WilcoxonCells(big, fs).find(">&lt; 0.0001</td>"), std::string::npos);
}

TEST(KolmogorovSmirnov, MatchesBinnedR) {
    for (const auto& row : LoadTable("ks_two_sample.csv")) {
        SCOPED_TRACE(row.at("name"));
        const TKolmogorovSmirnov r = KolmogorovSmirnov(Values(row.at("a")), Values(row.at("b")));
        ASSERT_EQ(r.Status, TKolmogorovSmirnov::Ok);
        // The interval count is compared exactly with the oracle's k, so both sides must bin the
        // data identically.
        EXPECT_EQ(r.Intervals, std::stoi(row.at("k")));
        EXPECT_NEAR(r.D, Num(row, "d"), 1e-12);
        EXPECT_NEAR(r.PosD, Num(row, "pos"), 1e-12);
        EXPECT_NEAR(r.NegD, Num(row, "neg"), 1e-12);
        // The two-sided probability is compared to 1e-9.
        EXPECT_NEAR(r.ProbD, Num(row, "p_d"), 1e-9);
        // The one-sided columns go through the chi-square routine, good to about 1e-8.
        EXPECT_NEAR(r.ProbPos, Num(row, "p_pos"), 1e-7);
        EXPECT_NEAR(r.ProbNeg, Num(row, "p_neg"), 1e-7);
    }
}

TEST(KolmogorovSmirnov, TwoSidedLimitIsNotTheOneSided) {
    // Q(λ) at published points of the Kolmogorov distribution, and about twice exp(-2λ²).
    EXPECT_NEAR(KolmogorovTwoSidedProb(1.358099), 0.05, 1e-6);
    EXPECT_NEAR(KolmogorovTwoSidedProb(1.627624), 0.01, 1e-6);
    EXPECT_NEAR(KolmogorovTwoSidedProb(1.0), 0.2699996716735, 1e-10);
    // At λ = 0 the probability is exactly 1.
    EXPECT_EQ(KolmogorovTwoSidedProb(0), 1);
    // For small λ the probability stays at 1 to within 1e-12.
    EXPECT_NEAR(KolmogorovTwoSidedProb(0.2), 1, 1e-12);
    // For large λ the leading term 2·exp(-2λ²) dominates; at λ = 2 that term is 2·exp(-8).
    EXPECT_NEAR(KolmogorovTwoSidedProb(2.0) / std::exp(-8.0), 2, 1e-3);
    // Continuity where the two series meet.
    EXPECT_NEAR(KolmogorovTwoSidedProb(1 - 1e-12), KolmogorovTwoSidedProb(1.0), 1e-10);
}

TEST(KolmogorovSmirnov, IntervalsAndRefusals) {
    const FormatSettings fs = FormatSettings::english();
    std::vector<double> a, b;
    // a holds 0 to 9 and b holds 0.5 to 9.5, ten values each.
    for (int i = 0; i < 10; ++i) a.push_back(i), b.push_back(i + 0.5);
    EXPECT_EQ(KolmogorovSmirnov(a, b).Intervals, 8);  // Round(3.3 ln 10) = Round(7.60)
    // A sample with a single value is refused with one notice that spans all six cells.
    EXPECT_EQ(KolmogorovSmirnovCells(a, std::vector<double>{1}, fs),
              "<td COLSPAN=6>Not enough data to calculate.</td>");
    // All values equal 2, so there is no range to divide into intervals.
    EXPECT_EQ(KolmogorovSmirnovCells(std::vector<double>{2, 2, 2}, std::vector<double>{2, 2}, fs),
              "<td COLSPAN=6>No variation in the variables.</td>");
    // Disjoint samples: D = 1 in one direction, 0 in the other.
    std::vector<double> lo(30), hi(30);
    for (int i = 0; i < 30; ++i) lo[i] = i, hi[i] = 100 + i;
    const std::string c = "<td align=\"center\" ";
    // The cells are the two-sided D and its p, then each one-sided D with its p. Here one
    // direction has D = 0 with p 1, and the other has D = 1 with p below 0.00001.
    EXPECT_EQ(KolmogorovSmirnovCells(lo, hi, fs), c + ">  1.0000</td>" + c + ">&lt; 0.00001</td>" + c +
                                                      ">  0.0000</td>" + c + "> 1.00000</td>" + c +
                                                      ">  1.0000</td>" + c + ">&lt; 0.00001</td>");
}

TEST(KruskalWallis, MatchesR) {
    for (const auto& row : LoadTable("kruskal.csv")) {
        SCOPED_TRACE(row.at("name"));
        std::vector<TNamedSample> samples;
        std::stringstream ss(row.at("samples"));
        std::string g;
        while (std::getline(ss, g, '|')) samples.push_back({"s", Values(g)});
        const TKruskalWallis r = KruskalWallis(samples);
        ASSERT_TRUE(r.Valid);
        EXPECT_NEAR(r.H, Num(row, "h"), 1e-10);
        EXPECT_NEAR(r.P, Num(row, "p"), 1e-7);  // chi-square routine, good to about 1e-8
        const std::vector<double> ranks = Values(row.at("mean_ranks"));
        ASSERT_EQ(r.MeanRanks.size(), ranks.size());
        // The mean ranks are checked group by group, in input order, to 1e-12.
        for (size_t i = 0; i < ranks.size(); ++i) EXPECT_NEAR(r.MeanRanks[i], ranks[i], 1e-12) << i;
    }
}

TEST(KruskalWallis, ReportLines) {
    const FormatSettings fs = FormatSettings::english();
    // The values are already in rank order across the groups, so the ranks are 1 to 6 with no
    // ties.
    const std::vector<TNamedSample> s = {{"A&", {-5, 1}}, {"B", {2, 3}}, {"C", {4, 6}}};
    std::vector<std::string> lines;
    KruskalWallisReport(s, lines, fs);
    // Ranks 1..6 in order: mean ranks 1.5, 3.5, 5.5; H = 12/42 · 2 · (2.25 + 12.25 + 30.25) - 21.
    const double h = 12.0 / 42 * 2 * (2.25 + 12.25 + 30.25) - 21;
    const TKruskalWallis r = KruskalWallis(s);
    EXPECT_NEAR(r.H, h, 1e-12);
    // The eight lines are the statistic paragraph, the table start, two header rows, three pair
    // rows and the table end.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "<p>Kruskall-Wallis statistic is <b>" + Format("%10.3f", {h}, fs) +
                            "</b>. The probability of observing this KW statistic is " +
                            Format("%-10s", {"= " + Format("%6.4f", {r.P}, fs)}, fs) + "</p>");
    EXPECT_EQ(lines[2], "<tr><th COLSPAN=3>Comparisons between Treatments</th></tr>");
    EXPECT_EQ(lines[3], "<tr><th >Groups</th><th >Rank Mean Diff</th><th >Alpha</th></tr>");
    // A x B: SE = sqrt(1 · 42 / 12), z = 2 / SE; α = 6 · upper tail.
    const double se = std::sqrt(42.0 / 12);
    // 0.5·erfc(z/√2) is the standard normal upper tail. For A x B, z = 2/√3.5 ≈ 1.069.
    const double alpha = 6 * 0.5 * std::erfc(2 / se / std::sqrt(2.0));
    EXPECT_EQ(lines[4], "<tr><td >A&amp; x B</td><td >   2.0000</td><td >" + Format("%8.4f", {alpha}, fs) + "</td></tr>");
    EXPECT_EQ(lines[5], "<tr><td >A&amp; x C</td><td >   4.0000</td><td >" +
                            Format("%8.4f", {6 * 0.5 * std::erfc(4 / se / std::sqrt(2.0))}, fs) + "</td></tr>");
    // B x C has the same rank mean difference of 2 as A x B, so it gets the same α.
    EXPECT_EQ(lines[6], "<tr><td >B x C</td><td >   2.0000</td><td >" + Format("%8.4f", {alpha}, fs) + "</td></tr>");
    EXPECT_EQ(lines[7], "</table>");
}

TEST(KruskalWallis, NoVariationAndEmptyGroups) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedSample> flat = {{"A", {3, 3}}, {"B", {3, 3, 3}}, {"C", {3}}};
    std::vector<std::string> lines;
    KruskalWallisReport(flat, lines, fs);
    // All values equal 3, so the statistic paragraph becomes the no-variation message.
    EXPECT_EQ(lines[0], "<p>Kruskall-Wallis statistic could not be computed. There isn't any variation in the data.</p>");
    // Every comparison has z = 0, so α = 3 · 2 · 0.5 = 3, shown as 1.0000.
    ASSERT_EQ(lines.size(), 8u);
    // The comparison rows 4 to 6 still appear, each with α capped at 1.0000.
    for (int i = 4; i <= 6; ++i) EXPECT_NE(lines[i].find("<td >1.0000</td></tr>"), std::string::npos) << lines[i];
    lines.clear();
    // A group with no values replaces the whole report with a single error line.
    KruskalWallisReport(std::vector<TNamedSample>{{"A", {1, 2}}, {"B", {}}}, lines, fs);
    EXPECT_EQ(lines, (std::vector<std::string>{"<b>Error: At least one group is empty</b>"}));
    lines.clear();
    // An empty list of groups gives the same single error line.
    KruskalWallisReport(std::vector<TNamedSample>{}, lines, fs);
    EXPECT_EQ(lines, (std::vector<std::string>{"<b>Error: At least one group is empty</b>"}));
}

TEST(Reports, GeneralStatisticsRows) {
    const FormatSettings fs = FormatSettings::english();
    const std::string c = "<td align=\"center\" ";
    const TTestData d = MakeTTestData(std::vector<double>{1, 2, 3, 6});
    // Variance 14/3: sd 2.160247, se 1.080123.
    EXPECT_EQ(GeneralStatisticsRow("V<1>", d, fs), "<tr>" + c + ">V&lt;1&gt;</td>" + c + ">4</td>" + c + ">1</td>" + c +
                                                      ">6</td>" + c + ">3</td>" + c + ">2.16</td>" + c + ">1.08</td></tr>");
    // A default TTestData shows count 0 and blanks the other five statistics.
    EXPECT_EQ(GeneralStatisticsRow("E", TTestData{}, fs),
              "<tr>" + c + ">E</td>" + c + ">0</td><td >&nbsp;</td><td >&nbsp;</td><td >&nbsp;</td><td >&nbsp;</td>"
                           "<td >&nbsp;</td></tr>");
}

TEST(Reports, PairedTLines) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedSample> cols = {{"A", {1, 2, 3, 5}}, {"B", {2, 2, 4, 5}}, {"C", {0, 1, 1, 1}}};
    const auto lines = PairedTTestLines(cols, fs);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "<h2>Grouping Information</h2>\r\n");
    EXPECT_EQ(lines[2], "<tr><th align=\"left\" >Group</th><th >Number of Cases</th><th >Mean</th>"
                        "<th >Standard Deviation</th><th >Standard Error</th></tr>");
    EXPECT_EQ(lines[6], "</table>");
    EXPECT_EQ(lines[7], "<h2>Paired t Test</h2>\r\n");
    // The first pair row must equal PairedTTestRow called directly on the first two columns.
    EXPECT_EQ(lines[10], PairedTTestRow("A", "B", cols[0].Values, cols[1].Values, fs));
    EXPECT_NE(lines[11].find("<td >A x C</td>"), std::string::npos);
    EXPECT_NE(lines[12].find("<td >B x C</td>"), std::string::npos) << lines[12];
    EXPECT_EQ(lines[13], "</table>");
    // With one row per variable nothing can be paired, so only the message is returned.
    EXPECT_EQ(PairedTTestLines(std::vector<TNamedSample>{{"A", {1}}, {"B", {2}}}, fs),
              (std::vector<std::string>{"<P>At least 2 rows are necessary to complete the analysis.</P>"}));
}

TEST(Reports, WilcoxonLines) {
    const FormatSettings fs = FormatSettings::english();
    // With a single row the grouping table shows the not-enough-data notice, and the Wilcoxon
    // section is still written.
    const auto few = WilcoxonLines(std::vector<TNamedSample>{{"A", {1}}, {"B", {2}}}, fs);
    ASSERT_EQ(few.size(), 10u);
    EXPECT_EQ(few[3], "<tr><td COLSPAN=5>Not enough data to calculate.</td></tr>");
    EXPECT_EQ(few[5], "<h2>Wilcoxon Signed Ranks Test</h2>\r\n");
    EXPECT_EQ(few[7], "<tr><th align=\"left\" >Group</th><th >T+ Count</th><th >Tie Groups</th><th >z Value</th>"
                      "<th >1-Tail Prob</th></tr>");
    EXPECT_EQ(few[9], "</table>");
    const std::vector<TNamedSample> cols = {{"X", {1, 4, 9}}, {"Y", {0, 6, 6}}};
    const auto lines = WilcoxonLines(cols, fs);
    // The last data row passes WilcoxonCells the differences X - Y, which are 1, -2 and 3.
    EXPECT_EQ(lines[lines.size() - 2], "<tr><td >X x Y</td>" + WilcoxonCells(std::vector<double>{1, -2, 3}, fs) + "</tr>");
}

TEST(Reports, SampleGroupingAndKolmogorovSmirnovTables) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedSample> s = {{"a", {1, 2, 3}}, {"b", {}}, {"c", {2, 5, 7, 8}}};
    std::vector<std::string> lines;
    SampleGroupingTable(s, lines, fs);
    // The six lines are the start, the header, one row for each of the three samples and the end.
    ASSERT_EQ(lines.size(), 6u);
    // The empty sample b shows count 0 and the notice across three cells.
    EXPECT_EQ(lines[3], "<tr><td >b</td><td align=\"center\" >0</td>"
                        "<td align=\"center\" COLSPAN=3>Not enough data to calculate.</td></tr>");
    lines.clear();
    KolmogorovSmirnovTable(s, lines, fs);
    // The seven lines are the start, two header rows, the three pairs a x b, a x c and b x c, and
    // the end.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "<tr><th align=\"left\" ROWSPAN=2>Groups</th><th COLSPAN=2>2-Tail</th><th COLSPAN=4>1-Tail</th></tr>");
    // A pair that includes the empty sample gets the notice across all six cells.
    EXPECT_EQ(lines[3], "<tr><td >a x b</td><td COLSPAN=6>Not enough data to calculate.</td></tr>");
    // A pair of valid samples must match KolmogorovSmirnovCells called directly on them.
    EXPECT_EQ(lines[4], "<tr><td >a x c</td>" + KolmogorovSmirnovCells(s[0].Values, s[2].Values, fs) + "</tr>");
}

TEST(KolmogorovSmirnov, ExtremeValuesAreBinnedOverTheWholeRange) {
    // The range overflows a double; the values still spread over the intervals.
    const std::vector<double> a = {-1.7e308, -1e308, -5e307, 0}, b = {1e307, 5e307, 1e308, 1.7e308};
    // Here max - min is 3.4e308, which is above the largest double.
    const TKolmogorovSmirnov r = KolmogorovSmirnov(a, b);
    ASSERT_EQ(r.Status, TKolmogorovSmirnov::Ok);
    EXPECT_EQ(r.Intervals, 5);  // Round(3.3 ln 4) = Round(4.57)
    // Width 6.8e307: a falls in intervals 0, 1, 1, 2 and b in 2, 3, 3, 4, so FA - FB peaks at
    // 0.75 after interval 1 and stays there after interval 2.
    EXPECT_DOUBLE_EQ(r.D, 0.75);
    EXPECT_DOUBLE_EQ(r.NegD, 0.75);
    // PosD must be exactly 0, since a's cumulative fraction never falls below b's.
    EXPECT_EQ(r.PosD, 0);
}

TEST(Reports, TTestAndAnovaInBothModes) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedTTestData> vars = {{"A", MakeTTestData(std::vector<double>{1, 2, 3})},
                                               {"B", MakeTTestData(std::vector<double>{2, 4, 6})}};
    auto t = TTestVariablesLines(vars, "Shift", "Night & Day", fs);
    // Twenty-six lines, in order: the lead paragraph, the grouping section and the t-test section.
    ASSERT_EQ(t.size(), 26u);
    // The group variable and its value open the report, with the value escaped.
    EXPECT_EQ(t[0], "<p>Group variable: <strong>Shift</strong> (Value: Night &amp; Day)</p>");
    EXPECT_EQ(t[1], "<h2>Grouping Information</h2>\r\n");
    // Each grouping row must equal GroupingRow called directly on that variable.
    EXPECT_EQ(t[4], GroupingRow("A", vars[0].Data, fs));
    EXPECT_EQ(t[7], "<h2>t-Test</h2>\r\n");
    // t[24] is the only pair row, A x B, built from TwoSampleTTestCells.
    EXPECT_EQ(t[24], "<tr><td >A x B</td>" + TwoSampleTTestCells(vars[0].Data, vars[1].Data, fs) + "</tr>");
    // With an empty group variable and value, the lead paragraph is left out.
    EXPECT_EQ(TTestVariablesLines(vars, "", "", fs).front(), "<h2>Grouping Information</h2>\r\n");

    const std::vector<TNamedTTestData> few = {{"A", MakeTTestData(std::vector<double>{1, 2})},
                                              {"B", MakeTTestData(std::vector<double>{2})},
                                              {"C", TTestData{}}};
    const std::vector<std::string> fewLines = {"<p>Variable B must have more than 1 observation.</p>",
                                               "<p>Variable C must have more than 1 observation.</p>"};
    // B has one observation and C has none. Each gets a message and no tables are written, in both
    // the t-test report and the ANOVA report.
    EXPECT_EQ(TTestVariablesLines(few, "", "", fs), fewLines);
    EXPECT_EQ(AnovaVariablesLines(few, fs), fewLines);

    const std::vector<TGroupedVariable> grouped = {{"X", vars}, {"Y", few}};
    const auto g = TTestGroupsLines(grouped, "Line", fs);
    EXPECT_EQ(g[0], "<h2>Independent Variable: <STRONG>X</STRONG></h2>\r\n");
    EXPECT_EQ(g[1], "<h3>Group Variable: <STRONG>Line</STRONG></h3>\r\n");
    // A "<p>&nbsp;</p>" line separates the blocks of successive independent variables.
    const auto sep = std::find(g.begin(), g.end(), "<p>&nbsp;</p>");
    ASSERT_NE(sep, g.end());
    const std::vector<std::string> yBlock(sep + 1, g.end());
    const std::string c = "<td align=\"center\" ";
    // In Y's block, group C's grouping row shows count 0 and blank cells.
    EXPECT_EQ(yBlock[6], "<tr><td >C</td>" + c + ">0</td>" + c + ">&nbsp;</td>" + c + ">&nbsp;</td>" + c +
                             ">&nbsp;</td></tr>");
    // Y's t-test section holds only the messages for groups with fewer than 2 observations; no
    // pair table is written.
    EXPECT_EQ(std::vector<std::string>(yBlock.end() - 3, yBlock.end()),
              (std::vector<std::string>{"<h2>t-Test</h2>\r\n", "<p>Variable Y Group B has less than 2 observations.</p>",
                                        "<p>Variable Y Group C has less than 2 observations.</p>"}));

    const auto a = AnovaGroupsLines(grouped, "Line", fs);
    ASSERT_EQ(a.size(), 18u);
    // In groups mode each variable's block starts with a Summary Statistics section.
    EXPECT_EQ(a[2], "<h3>Summary Statistics</h3>\r\n");
    EXPECT_EQ(a[3], HtmlTableStart(true, true));
    EXPECT_EQ(a[4], "<tr><th align=\"left\" >Group</th><th >Count</th><th >Mean</th><th >Standard Deviation</th>"
                    "<th >Standard Error</th><th >95% Conf Interval of Mean</th></tr>");
    // X's ANOVA heading names both the variable and the group variable.
    EXPECT_EQ(a[8], "<h2>X by Line ANOVA</h2>\r\n");
    EXPECT_EQ(a[15], "<p>&nbsp;</p>");
    // After the separator, Y's block holds the messages for its small groups instead of tables.
    EXPECT_EQ(a[16], "<p>Variable Y Group B has less than 2 observations.</p>");
    const auto av = AnovaVariablesLines(vars, fs);
    EXPECT_EQ(av[0], "<h2>Summary Statistics</h2>\r\n");
    EXPECT_EQ(av[6], "<h2>ANOVA for all Variables</h2>\r\n");
    // Variables mode ends with the separator paragraph.
    EXPECT_EQ(av.back(), "<p>&nbsp;</p>");
}

TEST(Reports, KolmogorovSmirnovAndKruskalWallisInBothModes) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedSample> vars = {{"A", {1, 2, 3, 4}}, {"B", {2, 5, 6, 9}}};
    const auto ks = KolmogorovSmirnovVariablesLines(vars, "Plant", "<North>", fs);
    // The Kolmogorov-Smirnov header uses <b> tags and escapes the group value.
    EXPECT_EQ(ks[0], "Group variable: <b>Plant</b> (Value: <b>&lt;North&gt;</b>)");
    EXPECT_EQ(ks[1], "<h2>Grouping Information</h2>\r\n");
    EXPECT_EQ(ks[7], "<h2>Kolmogorov-Smirnov Test</h2>\r\n");
    EXPECT_EQ(ks.back(), "</table>");
    // The pair row before the closing tag must equal the cells built directly from the two
    // samples.
    EXPECT_EQ(ks[ks.size() - 2], "<tr><td >A x B</td>" + KolmogorovSmirnovCells(vars[0].Values, vars[1].Values, fs) + "</tr>");

    const std::vector<TSampledVariable> grouped = {{"X", vars}, {"Y", {{"a", {1, 2}}, {"b", {}}}}};
    const auto ksg = KolmogorovSmirnovGroupsLines(grouped, "Plant", fs);
    EXPECT_EQ(ksg[0], "<h2>Independent Variable: <strong>X</strong></h2>\r\n");
    EXPECT_EQ(ksg[1], "<h3>Group Variable: <strong>Plant</strong></h3>\r\n");
    EXPECT_EQ(ksg[8], "<h2>Kolmogorov-Smirnov Test for X</h2>\r\n");
    EXPECT_NE(std::find(ksg.begin(), ksg.end(), "<p>&nbsp;</p>"), ksg.end());
    EXPECT_EQ(ksg.back(), "</table>");
    // The two reports share their builder and keep their own words: the empty group's row, the
    // line between variables and the tags.
    EXPECT_NE(std::find(ksg.begin(), ksg.end(),
                        "<tr>" + HtmlTD("b", haLeft) + HtmlTD("0", haCenter) +
                            HtmlTD("Not enough data to calculate.", haCenter, "COLSPAN=3") + "</tr>"),
              ksg.end());
    // Kolmogorov-Smirnov separates variables with "<p>&nbsp;</p>" and never with the bare "<P>"
    // line.
    EXPECT_EQ(std::find(ksg.begin(), ksg.end(), "<P>"), ksg.end());

    const auto kw = KruskalWallisVariablesLines(vars, "Plant", "N", fs);
    // The Kruskal-Wallis header uses <STRONG> tags for both the group variable and the value.
    EXPECT_EQ(kw[0], "Group variable: <STRONG>Plant</STRONG> (Value: <STRONG>N</STRONG>)");
    EXPECT_EQ(kw[7], "<h2>One way nonparametric analysis on selected variables</h2>\r\n");
    EXPECT_EQ(kw[8].substr(0, 35), "<p>Kruskall-Wallis statistic is <b>");
    const auto kwg = KruskalWallisGroupsLines(grouped, "Plant", fs);
    // In groups mode Kruskal-Wallis separates variables with a bare "<P>" line.
    const auto sep = std::find(kwg.begin(), kwg.end(), "<P>");
    ASSERT_NE(sep, kwg.end());
    const std::vector<std::string> y(sep + 1, kwg.end());
    ASSERT_EQ(y.size(), 10u);
    // Its grouping rows use uppercase tags, and the empty group b shows count 0 with the notice.
    EXPECT_EQ(y[6], "<TR align=CENTER><TD align=LEFT>b</TD><TD>0</TD><TD COLSPAN=3>Not enough data to calculate.</TD></TR>");
    EXPECT_EQ(y[8], "<h2>One way nonparametric analysis on Y by Plant</h2>\r\n");
    // Because Y has an empty group, its Kruskal-Wallis section is the error line only.
    EXPECT_EQ(y[9], "<b>Error: At least one group is empty</b>");
    EXPECT_EQ(y[0], "<h2>Independent Variable: <STRONG>Y</STRONG></h2>\r\n");
    EXPECT_EQ(y[1], "<h3>Group Variable: <STRONG>Plant</STRONG></h3>\r\n");
    // No "<p>&nbsp;</p>" separator appears anywhere in the Kruskal-Wallis groups report.
    EXPECT_EQ(std::find(kwg.begin(), kwg.end(), "<p>&nbsp;</p>"), kwg.end());
}

TEST(Reports, GeneralStatisticsInBothModes) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<TNamedTTestData> vars = {{"A", MakeTTestData(std::vector<double>{1, 2, 3})},
                                               {"B", TTestData{}}};
    const std::string header = "<tr><th >Group</th><th >Number of Cases</th><th >Minimum</th><th >Maximum</th>"
                               "<th >Mean</th><th >Standard Deviation</th><th >Standard Error</th></tr>";
    // Variables mode gives a heading, a group line with the escaped value, then one table with one
    // row per variable.
    EXPECT_EQ(GeneralStatisticsVariablesLines(vars, "Shift", "<N>", fs),
              (std::vector<std::string>{"<h1>General Statistics</h1>\r\n",
                                        "<h3>Group variable: Shift (Value: &lt;N&gt;)</h3>\r\n",
                                        HtmlTableStart(true, true), header, GeneralStatisticsRow("A", vars[0].Data, fs),
                                        GeneralStatisticsRow("B", vars[1].Data, fs), "</table>"}));
    // Without a group variable the group line is dropped, so the table start moves up to index 1.
    EXPECT_EQ(GeneralStatisticsVariablesLines(vars, "", "", fs)[1], HtmlTableStart(true, true));
    const std::vector<TGroupedVariable> grouped = {{"X", vars}, {"Y&Z", vars}};
    const auto g = GeneralStatisticsGroupsLines(grouped, "Line", fs);
    // Sixteen lines: the report heading, then two variable blocks, each followed by a separator.
    ASSERT_EQ(g.size(), 16u);
    EXPECT_EQ(g[1], "<h2>Independent Variable: X</h2>\r\n");
    EXPECT_EQ(g[2], "<h3>Group Variable: Line</h3>\r\n");
    EXPECT_EQ(g[7], "</table>");
    EXPECT_EQ(g[8], "<p>&nbsp;</p>");  // with its ';': the viewer shows "&nbsp" as text without it
    // The variable name is escaped inside the heading.
    EXPECT_EQ(g[9], "<h2>Independent Variable: Y&amp;Z</h2>\r\n");
}

// The run of the screen over vectors: the checks in order, the modes, the paired tests
// ignoring the grouping, and case-blind group values left to the source.
TEST(RunGroupTest, ChecksModesAndDispatch) {
    const FormatSettings fs = FormatSettings::english();
    const std::map<std::string, std::vector<double>> columns = {{"A", {1, 2, 3, 4}}, {"B", {2, 3, 5, 9}}};
    std::vector<std::string> asked;  // which reader each run used
    TGroupTestSource src;
    // Each callback logs its call, so the test can assert which reader ran and with which
    // arguments.
    src.Variable = [&](const std::string& v) {
        asked.push_back("var " + v);
        // columns.at throws for an unknown variable name, so only A and B may be requested.
        return columns.at(v);
    };
    src.Groups = [&](const std::string& v, const std::vector<std::string>& values) {
        asked.push_back("groups " + v + " " + std::to_string(values.size()));
        std::vector<std::vector<double>> out;
        // For value index i, Groups returns the sample {i, i+1, i+3}. So x gives {0, 1, 3} and y
        // gives {1, 2, 4}.
        for (size_t i = 0; i < values.size(); ++i) out.push_back({double(i), double(i) + 1, double(i) + 3});
        return out;
    };
    src.Rows = [&](const std::vector<std::string>& vars) {
        asked.push_back("rows " + std::to_string(vars.size()));
        std::vector<std::vector<double>> out;
        for (const auto& v : vars) out.push_back(columns.at(v));
        return out;
    };
    using K = TGroupTestKind;
    struct Case {
        K kind;
        TGroupTestSelection sel;
        std::string error;
    };
    // Each selection lists variables, group values and the group variable. Values are checked
    // before variables when a group variable is set. ANOVA with one value needs two variables,
    // while general statistics accepts one variable with one value. The paired tests need two
    // variables even when groups are given.
    const Case refused[] = {
        {K::KolmogorovSmirnov, {{"A", "B"}, {}, "Lot"}, "No values have been selected for the grouping variable."},
        {K::GeneralStatistics, {{"A"}, {}, "Lot"}, "No values have been selected for the grouping variable."},
        {K::TTest, {{"A"}, {}, ""}, "At least 2 variable must be selected"},
        {K::Anova, {{"A"}, {"x"}, "Lot"}, "At least 2 variable must be selected"},
        {K::KruskalWallis, {{}, {"x", "y"}, "Lot"}, "At least one variable must be selected when a group variable is used."},
        {K::GeneralStatistics, {{}, {"x", "y"}, "Lot"}, "At least one variable must be selected when a group variable is used."},
        {K::PairedT, {{"A"}, {"x", "y"}, "Lot"}, "At least 2 variable must be selected"},
        {K::Wilcoxon, {{}, {}, ""}, "At least 2 variable must be selected"},
    };
    for (const Case& c : refused) {
        const TGroupTestRun run = RunGroupTest(c.kind, c.sel, src, fs);
        // Each refused run returns its error text and no report lines.
        EXPECT_EQ(run.Error, c.error);
        EXPECT_TRUE(run.Lines.empty());
    }
    EXPECT_TRUE(asked.empty());  // no data read for a refused selection

    // Variables mode reads each variable alone; one group value reads that group.
    TGroupTestRun run = RunGroupTest(K::TTest, {{"A", "B"}, {}, ""}, src, fs);
    EXPECT_EQ(asked, (std::vector<std::string>{"var A", "var B"}));
    std::vector<TNamedTTestData> ab = {{"A", MakeTTestData(columns.at("A"))}, {"B", MakeTTestData(columns.at("B"))}};
    // The run's lines must equal the variables-mode builder called with an empty group variable
    // and value.
    EXPECT_EQ(run.Lines, TTestVariablesLines(ab, "", "", fs));
    asked.clear();
    // General statistics with one group value reads that group through Groups and names the value
    // in the group line.
    run = RunGroupTest(K::GeneralStatistics, {{"A"}, {"x"}, "Lot"}, src, fs);
    EXPECT_EQ(asked, (std::vector<std::string>{"groups A 1"}));
    EXPECT_EQ(run.Lines[1], "<h3>Group variable: Lot (Value: x)</h3>\r\n");

    // Groups mode: one block per variable over the group values.
    asked.clear();
    // Two group values switch to groups mode, with one Groups read per variable, each taking both
    // values.
    run = RunGroupTest(K::KruskalWallis, {{"A", "B"}, {"x", "y"}, "Lot"}, src, fs);
    EXPECT_EQ(asked, (std::vector<std::string>{"groups A 2", "groups B 2"}));
    const std::vector<TNamedSample> xy = {{"x", {0, 1, 3}}, {"y", {1, 2, 4}}};
    EXPECT_EQ(run.Lines, KruskalWallisGroupsLines(std::vector<TSampledVariable>{{"A", xy}, {"B", xy}}, "Lot", fs));
    // ANOVA with one variable and two group values is accepted, unlike the one-value case among
    // the refusals.
    EXPECT_EQ(RunGroupTest(K::Anova, {{"A"}, {"x", "y"}, "Lot"}, src, fs).Lines,
              AnovaGroupsLines(std::vector<TGroupedVariable>{{"A", {{"x", MakeTTestData(xy[0].Values)},
                                                                     {"y", MakeTTestData(xy[1].Values)}}}},
                               "Lot", fs));

    // The paired tests read the rows of all variables together and ignore the grouping.
    asked.clear();
    run = RunGroupTest(K::Wilcoxon, {{"A", "B"}, {}, "Lot"}, src, fs);
    // A group variable is given, yet Rows is called once for both variables together.
    EXPECT_EQ(asked, (std::vector<std::string>{"rows 2"}));
    EXPECT_EQ(run.Lines, WilcoxonLines(std::vector<TNamedSample>{{"A", columns.at("A")}, {"B", columns.at("B")}}, fs));
    // PairedT over the same rows returns no error.
    EXPECT_TRUE(RunGroupTest(K::PairedT, {{"A", "B"}, {}, ""}, src, fs).Error.empty());
}

// Samples scaled by one power of two far beyond 1e154 or below 1e-154 (where their squares leave
// the doubles): standard deviations are the ordinary samples' scaled exactly, the two-sample t,
// its degrees of freedom and probabilities are the same, the ANOVA's F the same to the last
// digits, and where a sum of squares no double holds the table says so in words. Decimal data
// near 1e200 against their exact standard deviation.
TEST(Reports, SpreadNearTheDoubleLimitsScalesExactly) {
    const FormatSettings fs = FormatSettings::english();
    const std::vector<double> xa{10.2, 11.9, 9.4, 10.8, 12.1, 10.0, 11.3}, xb{12.5, 13.1, 11.8, 14.0, 12.9};
    const TTestData a = MakeTTestData(xa), b = MakeTTestData(xb);
    // Scaling by 2^±700, about 5e210 or 2e-211, is exact, yet the squared deviations leave the
    // range of doubles.
    for (const int k : {700, -700}) {
        SCOPED_TRACE(k);
        std::vector<double> ya(xa), yb(xb);
        for (double& v : ya) v = std::ldexp(v, k);
        for (double& v : yb) v = std::ldexp(v, k);
        const TTestData ba = MakeTTestData(ya), bb = MakeTTestData(yb);
        // Exact equality expects the routine's result to be the plain result shifted by k in the
        // exponent.
        EXPECT_EQ(std::ldexp(a.StdDev, k), ba.StdDev);
        EXPECT_EQ(std::ldexp(a.Mean, k), ba.Mean);
        const TTwoSampleT t = TwoSampleT(a, b), u = TwoSampleT(ba, bb);
        ASSERT_TRUE(u.Valid);
        EXPECT_EQ(t.TPooled, u.TPooled);
        EXPECT_EQ(t.TSeparate, u.TSeparate);
        EXPECT_EQ(t.DFSeparate, u.DFSeparate);
        EXPECT_EQ(t.PPooled, u.PPooled);
        const std::vector<TNamedTTestData> plain = {{"A", a}, {"B", b}}, scaled = {{"A", ba}, {"B", bb}};
        const TAnova f = Anova(plain), g = Anova(scaled);
        ASSERT_TRUE(g.Valid);
        // F is compared relative to its own value, to 1e-14.
        EXPECT_NEAR(f.F, g.F, 1e-14 * f.F);
        EXPECT_NEAR(f.P, g.P, 1e-14);
        // No line of any of the three reports may contain the uppercase text INF or NAN.
        for (const auto& text : {TTestVariablesLines(scaled, "", "", fs), AnovaVariablesLines(scaled, fs),
                                 GeneralStatisticsVariablesLines(scaled, "", "", fs)})
            for (const std::string& l : text)
                EXPECT_TRUE(l.find("INF") == std::string::npos && l.find("NAN") == std::string::npos) << l;
        // The range notice is checked only for the enlarged samples.
        if (k > 0) {
            std::vector<std::string> table;
            AnovaTable(scaled, table, fs);
            size_t words = 0;
            for (const std::string& l : table)
                for (size_t at = l.find("beyond the range of numbers"); at != std::string::npos;
                     at = l.find("beyond the range of numbers", at + 1))
                    ++words;
            EXPECT_EQ(words, 5u);  // both sums of squares, both mean squares and the total
        }
    }
    // The values 1 to 5 times 1e200 have variance 2.5e400, beyond any double. Yet the standard
    // deviation √2.5·1e200 ≈ 1.581e200 must hold to a relative error of 4e-16.
    const TTestData d = MakeTTestData(std::vector<double>{1e200, 3e200, 2e200, 5e200, 4e200});
    EXPECT_NEAR(d.StdDev, std::sqrt(2.5) * 1e200, 4e-16 * std::sqrt(2.5) * 1e200);
    // The row prints that value in exponent form as 1.581E200.
    EXPECT_NE(GeneralStatisticsRow("A", d, fs).find(">1.581E200<"), std::string::npos) << GeneralStatisticsRow("A", d, fs);
}

// Values at the double limit: means from scaled sums, the paired t and its correlation from
// scaled values, never NaN in a row; identical samples whose H rounds below 0.
TEST(Reports, ValuesAtTheDoubleLimitAndRoundedH) {
    const FormatSettings fs = FormatSettings::english();
    // The sum of these values overflows a double, so the expected mean, about -1.667e308, needs
    // scaled sums.
    const TTestData d = MakeTTestData(std::vector<double>{-1.7e308, -1.7e308, -1.6e308});
    EXPECT_NEAR(d.Mean, -1.7e308 / 3 * 2 - 1.6e308 / 3, 1e293);
    // The variance may be infinite, but it must be neither NaN nor zero.
    EXPECT_TRUE(std::isinf(d.Variance) || d.Variance > 0);
    const std::vector<double> x = {-1.7e308, 1.7e307, -1.5e308, 1e307}, y = {1e307, -1.7e308, 0, -1.6e308};
    const TPairedT p = PairedT(x, y);
    EXPECT_TRUE(std::isfinite(p.Corr));
    EXPECT_TRUE(std::isfinite(p.MeanDiff));
    // The same pairs divided by 1e308 give the reference values, since correlation and t do not
    // change under a common scale.
    const TPairedT scaled = PairedT(std::vector<double>{-1.7, 0.17, -1.5, 0.1}, std::vector<double>{0.1, -1.7, 0, -1.6});
    EXPECT_NEAR(p.Corr, scaled.Corr, 1e-12);
    EXPECT_NEAR(p.T, scaled.T, 1e-12);
    EXPECT_EQ(PairedTTestRow("A", "B", x, y, fs).find("NAN"), std::string::npos);
    const std::vector<TNamedTTestData> huge = {{"A", d}, {"B", MakeTTestData(std::vector<double>{1.7e307, 1.6e307})}};
    std::vector<std::string> lines;
    AnovaTable(huge, lines, fs);
    // No line of the ANOVA table for these huge groups may contain NAN.
    for (const std::string& l : lines) EXPECT_EQ(l.find("NAN"), std::string::npos) << l;

    std::vector<double> a;
    // Each group gets the same 22 values, 0, 0.1, …, 2.1.
    for (int i = 0; i < 22; ++i) a.push_back(i * 0.1);
    const TKruskalWallis kw = KruskalWallis(std::vector<TNamedSample>{{"A", a}, {"B", a}, {"C", a}});
    EXPECT_TRUE(kw.Valid);
    // Identical groups have equal mean ranks, so H is 0 in exact arithmetic. The test expects a
    // rounded negative value to come out as exactly 0, with p equal to 1.
    EXPECT_EQ(kw.H, 0);
    EXPECT_NEAR(kw.P, 1, 1e-12);
}

TEST(TwoSampleT, VarianceBeyondTheDoubleRangeIsRefused) {
    const FormatSettings fs = FormatSettings::english();
    // The sample {-1.7e308, 1.7e308, 0} has variance 2.89e616, beyond any double.
    const TTestData huge = MakeTTestData(std::vector<double>{-1.7e308, 1.7e308, 0});
    const TTestData plain = MakeTTestData(std::vector<double>{1, 2, 3});
    EXPECT_FALSE(TwoSampleT(huge, plain).Valid);
    // TwoSampleT refuses it, and the cells show the zero-variance text.
    EXPECT_EQ(TwoSampleTTestCells(huge, plain, fs), "<td COLSPAN=6>Not Applicable (zero variance in variable)</td>");
}

}  // namespace
}  // namespace korb
