// The charts-and-graphs kernel: interval counts and bins, box statistics and outlier classes,
// label order, XY statistics and standardizing, observation series and the thumbnail layout.
// Numbers come from tests/data/univariate/ggraphs: R (scripts/oracles/ggraphs_oracle.R) for the
// histograms and XY statistics, the separately written box model (ggraphs_fixture.py) for the
// boxes, both over graphs.kbf as the data-matrix builders read it.
#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "platform/rtl/Stream.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uKorbDoc.h"
#include "univariate/uGGraphsCalc.h"

using namespace korb;

namespace {

// A frozen tab-separated table with a header line.
class Tsv {
public:
    // The header's names map to column indexes, and every later non-empty line becomes a row of
    // fields.
    explicit Tsv(const std::string& name) {
        const std::string path = std::string(KORB_TEST_DATA) + "/univariate/ggraphs/" + name;
        std::ifstream in(path);
        // Throwing from the constructor fails the test that reads the table, naming the path.
        if (!in) throw std::runtime_error("cannot open " + path);
        std::string line;
        std::getline(in, line);
        const auto head = split(line);
        for (size_t i = 0; i < head.size(); ++i) cols_[head[i]] = i;
        while (std::getline(in, line))
            if (!line.empty()) rows_.push_back(split(line));
    }
    size_t rows() const { return rows_.size(); }
    // at() throws on an unknown column name or a short row instead of reading past the end.
    const std::string& text(size_t r, const std::string& c) const { return rows_.at(r).at(cols_.at(c)); }
    // R writes NA for the variance of a single value, which the column statistics report as 0.
    double num(size_t r, const std::string& c) const { return text(r, c) == "NA" ? 0 : std::stod(text(r, c)); }
    // The rows whose column `c` is `v`, in file order.
    std::vector<size_t> where(const std::string& c, const std::string& v) const {
        std::vector<size_t> out;
        // A linear scan, so rows come back in file order, which the tests match with the builders'
        // series order.
        for (size_t r = 0; r < rows(); ++r)
            if (text(r, c) == v) out.push_back(r);
        return out;
    }

private:
    // getline with '\t' drops a final empty field, so it is added back: "a\t\t" gives "a", "" and
    // then a third "" from the check below, three fields for two tabs.
    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> out;
        std::string f;
        std::istringstream in(line);
        while (std::getline(in, f, '\t')) out.push_back(f);
        if (!line.empty() && line.back() == '\t') out.emplace_back();
        return out;
    }
    // Column name to field index, taken from the header line.
    std::map<std::string, size_t> cols_;
    std::vector<std::vector<std::string>> rows_;
};

// graphs.kbf, loaded once.
TKorbDocument& doc() {
    // Initialized once by a static lambda and never deleted, so every test reads the same loaded
    // document.
    static TKorbDocument* d = [] {
        auto* x = new TKorbDocument;
        // Binary mode, so the bytes reach LoadFromBytes unchanged.
        std::ifstream in(std::string(KORB_TEST_DATA) + "/univariate/ggraphs/graphs.kbf", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        x->LoadFromBytes(bytes);
        return x;
    }();
    return *d;
}

// One data matrix with its parallel outputs: record numbers, group indexes and group labels, all
// filled by the builders.
struct Matrix {
    std::vector<std::string> names;
    TZelMatrix data, records, groups;
    std::vector<std::string> labels;
};

Matrix build(std::vector<std::string> names, const std::string& group = {}) {
    Matrix m;
    m.names = names;
    // Only integer, float and date-time fields are taken; kMissingSkip leaves out rows with
    // missing values.
    const TFieldTypeSet types{ftInteger, ftFloat, ftDateTime};
    // With no group the plain builder is used, and `labels` and `groups` stay empty.
    if (group.empty())
        BuildDataMatrix(doc().DataSet, kMissingSkip, m.names, m.data, &m.records, types, false);
    else
        BuildDataMatrixEx(doc().DataSet, kMissingSkip, m.names, m.data, &m.records, types, group, &m.labels,
                          &m.groups, false);
    return m;
}

void expectNear(double actual, double expected, const std::string& what) {
    // The same relative tolerance as the screen test's `near`; `what` names the failing value.
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

}  // namespace

TEST(HistogramIntervals, CountRuleAndCap) {
    struct Case { const char* name; int32_t intervals; int64_t rows, groups; int32_t expected; };
    // Worked cases: a million rows are capped at 20 intervals, a given count of 25 is capped at 20
    // as well, and zero or one row still gives 1.
    const Case cases[] = {
        {"100 rows", -1, 100, 1, 8},         {"10 rows", -1, 10, 1, 4},
        {"a million rows capped", -1, 1000000, 1, 20}, {"one row", -1, 1, 1, 1},
        {"no rows", -1, 0, 1, 1},            {"100 rows in 4 groups", -1, 100, 4, 6},
        {"given count", 7, 5, 1, 7},         {"given count capped", 25, 5, 1, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistogramIntervalCount(c.intervals, c.rows, c.groups), c.expected) << c.name;
}

TEST(HistogramIntervals, BinsAreClampedAndNeverUndefined) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; double v, min, max; int32_t e, expected; };
    // Bins are 0-based with e bins: 4.1 in [0, 10] at width 2 falls in bin 2, while the maximum
    // and values above it clamp to the last bin, e − 1.
    const Case cases[] = {
        {"first bin", 0, 0, 10, 5, 0},         {"interior", 4.1, 0, 10, 5, 2},
        {"maximum in the last bin", 10, 0, 10, 5, 4},
        {"width 0", 3, 3, 3, 5, 0},            {"infinite width", 1, -inf, 1, 5, 0},
        {"NaN value", nan, 0, 10, 5, 0},       {"NaN minimum", 1, nan, 10, 5, 0},
        {"the whole double range", 0, -1.7e308, 1.7e308, 4, 2},
        {"top of the whole range", 1.7e308, -1.7e308, 1.7e308, 4, 3},
        {"beyond the maximum", 1e300, 0, 10, 5, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistogramBin(c.v, c.min, HistogramWidth(c.min, c.max, c.e), c.e), c.expected) << c.name;
}

TEST(Histogram, MatchesRCountsAndStatistics) {
    const Tsv series("hist_series.tsv"), bins("hist_bins.tsv");
    struct Case { const char* name; std::vector<std::string> vars; const char* group; int32_t intervals; };
    // The case names match the table's "case" column; Cnt_7 asks for 7 intervals instead of the
    // computed count.
    const Case cases[] = {{"A", {"A"}, "", -1}, {"AB", {"A", "B"}, "", -1},
                          {"A_by_Grp", {"A"}, "Grp", -1}, {"Cnt_7", {"Cnt"}, "", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix m = build(c.vars, c.group);
        // An empty group string starts with '\0', so grouped is false.
        const bool grouped = *c.group != 0;
        const THistogramData h = BuildHistogramData(m.data, m.names, grouped ? &m.groups : nullptr,
                                                    grouped ? &m.labels : nullptr, c.intervals,
                                                    FormatSettings::english());
        // The table's series rows for this case, in file order, must match h.Series one for one.
        const auto rows = series.where("case", c.name);
        ASSERT_EQ(h.Series.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const THistogramSeriesData& s = h.Series[i];
            const size_t r = rows[i];
            EXPECT_EQ(s.Title, series.text(r, "title"));
            EXPECT_EQ(h.Intervals, int32_t(series.num(r, "intervals")));
            EXPECT_EQ(s.CountValue, series.num(r, "n"));
            expectNear(s.Mean, series.num(r, "mean"), s.Title + " mean");
            expectNear(s.StdDev, series.num(r, "sd"), s.Title + " sd");
            EXPECT_EQ(s.MinValue, series.num(r, "min"));
            EXPECT_EQ(s.MaxValue, series.num(r, "max"));
            expectNear(s.RangeValue, series.num(r, "width"), s.Title + " width");
            std::vector<size_t> own;
            // The bins of this series are the case's rows whose title matches it.
            for (size_t b : bins.where("case", c.name))
                if (bins.text(b, "title") == s.Title) own.push_back(b);
            ASSERT_EQ(s.Counts.size(), own.size());
            for (size_t k = 0; k < own.size(); ++k) {
                EXPECT_EQ(s.Counts[k], bins.num(own[k], "count")) << s.Title << " bin " << k;
                expectNear(s.X[k], bins.num(own[k], "x"), s.Title + " bin middle");
            }
        }
    }
}

// A column scaled by a power of two far beyond 1e154 (its squares leave the doubles): the
// histogram's mean and standard deviation are the ordinary column's scaled exactly, and its bars
// the same. (A spread whose squares sum below 1e-30 counts as none, as in the column statistics.)
TEST(Histogram, SpreadNearTheDoubleLimitsScalesExactly) {
    const Matrix m = build({"A"});
    const THistogramData a = BuildHistogramData(m.data, m.names, nullptr, nullptr, -1, FormatSettings::english());
    // ldexp multiplies by 2^k exactly, so every statistic is expected to equal the unscaled one
    // times 2^k bit for bit, not just nearly.
    for (const int k : {600, 660}) {
        TZelMatrix big = m.data;
        for (int32_t r = 0; r < big.Rows(); ++r) big.SetValue(r, 0, std::ldexp(m.data.GetValue(r, 0), k));
        const THistogramData b = BuildHistogramData(big, m.names, nullptr, nullptr, -1, FormatSettings::english());
        ASSERT_EQ(b.Series.size(), 1u);
        EXPECT_EQ(std::ldexp(a.Series[0].StdDev, k), b.Series[0].StdDev) << k;
        EXPECT_EQ(std::ldexp(a.Series[0].Mean, k), b.Series[0].Mean) << k;
        EXPECT_EQ(a.Series[0].Counts, b.Series[0].Counts) << k;
    }
}

// The matrix histogram of a column scaled far beyond 1e154 takes its standard deviation from the
// column, finite, where the column statistics' variance is beyond doubles.
TEST(Histogram, MatrixHistogramNearTheDoubleLimitScalesExactly) {
    const Matrix m = build({"A"});
    // The column statistics are passed in; the standard deviation is checked against them on
    // ordinary data and on data scaled by 2^660.
    const THistogramSeriesData a = BuildMatrixHistogram(m.data, TZelMatrix::ColumnStatistics(m.data), 0, "A");
    TZelMatrix big = m.data;
    for (int32_t r = 0; r < big.Rows(); ++r) big.SetValue(r, 0, std::ldexp(m.data.GetValue(r, 0), 660));
    const THistogramSeriesData b = BuildMatrixHistogram(big, TZelMatrix::ColumnStatistics(big), 0, "A");
    EXPECT_GT(a.StdDev, 0);
    EXPECT_EQ(std::ldexp(a.StdDev, 660), b.StdDev);
    EXPECT_EQ(std::ldexp(a.Mean, 660), b.Mean);
}

TEST(Histogram, ConstantVariableHasStatisticsButNoBars) {
    const Matrix m = build({"Const"});
    const THistogramData h = BuildHistogramData(m.data, m.names, nullptr, nullptr, -1, FormatSettings::english());
    ASSERT_EQ(h.Series.size(), 1u);
    // A constant column has width 0, so no bars are built, yet the mean 5 and the count of 120 are
    // still reported.
    EXPECT_TRUE(h.Series[0].X.empty());
    EXPECT_EQ(h.Series[0].Mean, 5);
    EXPECT_EQ(h.Series[0].RangeValue, 0);
    EXPECT_EQ(h.Series[0].CountValue, 120);
}

TEST(Histogram, LabelsInTheGeneralFormatWithSixDigits) {
    // Values 0, 1 and 2 in 3 intervals: the width is 2/3, so the bin middles are 1/3, 1 and 5/3,
    // printed with six significant digits as 0.333333, 1 and 1.66667.
    TZelMatrix d(3, 1);
    d.SetValue(0, 0, 0);
    d.SetValue(1, 0, 1);
    d.SetValue(2, 0, 2);
    const THistogramData h = BuildHistogramData(d, {"V"}, nullptr, nullptr, 3, FormatSettings::english());
    EXPECT_EQ(h.Series[0].Labels, (std::vector<std::string>{"0.333333", "1", "1.66667"}));
    EXPECT_EQ(h.Series[0].Counts, (std::vector<double>{1, 1, 1}));
}

TEST(BoxStats, PartEdgeCases) {
    struct Case { const char* name; std::vector<double> v; double median, q1, q3, low, high; };
    const Case cases[] = {
        {"1 to 8", {8, 7, 6, 5, 4, 3, 2, 1}, 4.5, 2, 6, 1, 8},
        {"a far value", {1, 2, 3, 4, 100}, 3, 2, 4, 1, 4},
        {"two values", {3, 1}, 2, 1, 3, 1, 3},
        {"IQR 0: the scans stop at once", {5, 5, 5, 5, 9}, 5, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        // A copy, since ComputeBoxStats takes a non-const vector.
        std::vector<double> v = c.v;
        const auto b = ComputeBoxStats(v);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->Median, c.median) << c.name;
        EXPECT_EQ(b->Q1, c.q1) << c.name;
        EXPECT_EQ(b->Q3, c.q3) << c.name;
        EXPECT_EQ(b->LowWhisker, c.low) << c.name;
        EXPECT_EQ(b->HighWhisker, c.high) << c.name;
    }
    std::vector<double> far{1, 2, 3, 4, 100};
    const auto b = ComputeBoxStats(far);
    // 100 lies beyond the upper outer fence, 9, and so is extreme, while 4 is inside every fence.
    EXPECT_EQ(b->UpperOuter, 9);
    EXPECT_EQ(ClassifyOutlier(100, *b), TOutlierClass::Extreme);
    EXPECT_EQ(ClassifyOutlier(4, *b), TOutlierClass::None);
    std::vector<double> one{3, 1.7e308};  // the blank is left out
    // Without the blank only one value remains, and ComputeBoxStats returns no statistics.
    EXPECT_FALSE(ComputeBoxStats(one));
}

TEST(BoxStats, ZeroSpreadClassesOnlyValuesBeyondTheMedian) {
    std::vector<double> v{5, 5, 5, 5, 9};
    const auto b = ComputeBoxStats(v);
    ASSERT_EQ(b->IQR, 0);
    EXPECT_EQ(ClassifyOutlier(5, *b), TOutlierClass::None);  // at every fence, not beyond
    EXPECT_EQ(ClassifyOutlier(9, *b), TOutlierClass::Extreme);
    EXPECT_EQ(ClassifyOutlier(4, *b), TOutlierClass::Extreme);
}

TEST(BoxStats, MatchesTheModelOnFileData) {
    const Tsv stats("box_stats.tsv"), outliers("box_outliers.tsv");
    struct Case { const char* name; std::vector<std::string> vars; const char* group; bool numeric; };
    const Case cases[] = {{"vars_AC", {"A", "C"}, "", false}, {"C_by_Grp", {"C"}, "Grp", false},
                          {"C_by_Code", {"C", "A"}, "Code", true}, {"Const", {"Const"}, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix m = build(c.vars, c.group);
        const bool grouped = *c.group != 0;
        const TBoxPlotData d = BuildBoxPlotData(m.data, m.names, grouped ? &m.groups : nullptr,
                                                grouped ? &m.labels : nullptr, c.numeric, !grouped);
        std::vector<const TBoxEntry*> entries;
        // Entries are flattened variable by variable to line up with the table's row order.
        for (const auto& var : d.Variables)
            for (const auto& e : var.Entries) entries.push_back(&e);
        const auto rows = stats.where("case", c.name);
        ASSERT_EQ(entries.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t r = rows[i];
            EXPECT_EQ(entries[i]->Name, stats.text(r, "entry"));
            // An empty mean in the table marks an entry that has no box.
            if (stats.text(r, "mean").empty()) {
                EXPECT_FALSE(entries[i]->Box) << entries[i]->Name;  // a group of one record
                continue;
            }
            ASSERT_TRUE(entries[i]->Box);
            const TBoxStats& b = *entries[i]->Box;
            EXPECT_EQ(b.Count, int64_t(stats.num(r, "n")));
            expectNear(b.Mean, stats.num(r, "mean"), "mean");
            // The order statistics must match exactly; only the mean allows the relative
            // tolerance.
            for (auto [value, col] : {std::pair{b.Median, "median"}, {b.Q1, "q1"}, {b.Q3, "q3"}, {b.IQR, "iqr"},
                                      {b.LowWhisker, "low"}, {b.HighWhisker, "high"}})
                EXPECT_EQ(value, stats.num(r, col)) << entries[i]->Name << " " << col;
        }
        std::vector<std::string> expected, actual;
        // Outliers are compared as sorted strings, so their order does not matter. y goes through
        // std::to_string on both sides, and x is cut to an int.
        for (size_t r : outliers.where("case", c.name))
            expected.push_back(outliers.text(r, "class") + " " + outliers.text(r, "x") + " " +
                               outliers.text(r, "label") + " " + std::to_string(outliers.num(r, "y")));
        for (auto [points, cls] : {std::pair{&d.Extreme, "Extreme"}, {&d.Outliers, "Outlier"}})
            for (const auto& p : *points)
                actual.push_back(std::string(cls) + " " + std::to_string(int(p.X)) + " " + p.Label + " " +
                                 std::to_string(p.Y));
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
    }
}

TEST(GroupLabels, NumericAndTextOrder) {
    EXPECT_EQ(SortedLabelOrder({"10", "2", "x", "1"}, true), (std::vector<int32_t>{2, 3, 1, 0}));
    EXPECT_EQ(SortedLabelOrder({"b", "A", "a", "C"}, false), (std::vector<int32_t>{1, 2, 0, 3}));
    EXPECT_LT(CompareGroupLabelsNumeric("2", "10"), 0);
    EXPECT_EQ(CompareGroupLabelsNumeric("abc", "0"), 0);
}

TEST(XYChart, MatchesRStatistics) {
    const Tsv xy("xy_stats.tsv");
    struct Case { const char* name; std::vector<std::string> vars; const char* x; const char* group; bool split, standardize; };
    const Case cases[] = {{"plain", {"A", "B", "C"}, "B", "", false, false},
                          {"split", {"A", "C"}, "A", "Grp", true, false},
                          {"standardized", {"A", "B"}, "A", "", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = build(c.vars, c.group);
        if (c.standardize) {
            // Standardizing works in place before the builder reads the matrix.
            ASSERT_TRUE(StandardizeColumns(m.data));
        }
        const bool grouped = *c.group != 0;
        const TXYChartData d = BuildXYChartData(m.data, m.names, c.x, m.records, grouped ? &m.groups : nullptr,
                                                grouped ? &m.labels : nullptr, c.split);
        const auto rows = xy.where("case", c.name);
        ASSERT_EQ(d.Series.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TXYSeriesData& s = d.Series[i];
            const size_t r = rows[i];
            EXPECT_EQ(s.Title, xy.text(r, "title"));
            EXPECT_EQ(s.X.size(), size_t(xy.num(r, "n")));
            expectNear(s.MeanX, xy.num(r, "meanx"), s.Title + " meanx");
            expectNear(s.MeanY, xy.num(r, "meany"), s.Title + " meany");
            expectNear(s.VarX, xy.num(r, "varx"), s.Title + " varx");
            expectNear(s.VarY, xy.num(r, "vary"), s.Title + " vary");
            expectNear(s.CovXY, xy.num(r, "covxy"), s.Title + " covxy");
        }
    }
}

// Columns scaled far beyond 1e154 (their variances leave the doubles), X and Y by different
// powers of two, whole and split by group: the line's slope, intercept and R² from the series'
// moments are the ordinary columns', scaled.
TEST(XYChart, LineNearTheDoubleLimitsKeepsSlopeAndRSquared) {
    const Matrix m = build({"A", "B", "C"}, "Grp");
    for (const auto& [kx, ky] : {std::pair{660, 0}, std::pair{0, 680}, std::pair{700, 620}}) {
        SCOPED_TRACE(std::to_string(kx) + " " + std::to_string(ky));
        TZelMatrix big = m.data;
        for (int32_t r = 0; r < big.Rows(); ++r)
            for (int32_t c = 0; c < 3; ++c) {
                const double v = m.data.GetValue(r, c);
                // Blank values are not scaled, so they stay blank and are left out as before.
                if (!IsBlankValue(v)) big.SetValue(r, c, std::ldexp(v, c == 0 ? kx : ky));
            }
        for (const bool split : {false, true}) {
            const TXYChartData a = BuildXYChartData(m.data, m.names, "A", m.records, &m.groups, &m.labels, split);
            const TXYChartData b = BuildXYChartData(big, m.names, "A", m.records, &m.groups, &m.labels, split);
            ASSERT_EQ(a.Series.size(), b.Series.size());
            for (size_t i = 0; i < a.Series.size(); ++i) {
                const TXYSeriesData &sa = a.Series[i], &sb = b.Series[i];
                // A series with no spread in X or Y has no line; only the presence of X spread
                // must agree.
                if (!(sa.VarX > 0 && sa.VarY > 0)) {  // a group without spread: no line either way
                    EXPECT_EQ(sa.VarX > 0, sb.VarX > 0) << sa.Title;
                    continue;
                }
                // Scaling X by 2^kx and Y by 2^ky multiplies the slope by 2^(ky − kx) and the
                // intercept by 2^ky, and leaves R² unchanged.
                const double slopeA = sa.CovXY / sa.VarX, slopeB = sb.CovXY / sb.VarX;
                const double r2A = sa.CovXY * sa.CovXY / (sa.VarX * sa.VarY);
                const double r2B = sb.CovXY * sb.CovXY / (sb.VarX * sb.VarY);
                EXPECT_NEAR(std::ldexp(slopeA, ky - kx), slopeB, 1e-13 * std::fabs(std::ldexp(slopeA, ky - kx))) << sa.Title;
                EXPECT_NEAR(r2A, r2B, 1e-13) << sa.Title;
                const double interceptA = std::ldexp(sa.MeanY - slopeA * sa.MeanX, ky);
                EXPECT_NEAR(interceptA, sb.MeanY - slopeB * sb.MeanX, 1e-12 * std::ldexp(1.0, ky) * (1 + std::fabs(sa.MeanY)))
                    << sa.Title;
            }
        }
    }
}

TEST(XYChart, SeriesLayoutRules) {
    Matrix m = build({"A", "B", "C"}, "Grp");
    // X is the last variable: the series before it goes to the right axis.
    TXYChartData d = BuildXYChartData(m.data, m.names, "C", m.records, &m.groups, &m.labels, false);
    ASSERT_EQ(d.Series.size(), 2u);
    // The X index is the position of C among the names.
    EXPECT_EQ(d.XIndex, 2);
    EXPECT_FALSE(d.Series[0].RightAxis);
    EXPECT_TRUE(d.Series[1].RightAxis);
    // The first series is drawn in black; the second uses pointer style 1.
    EXPECT_TRUE(d.Series[0].Black);
    EXPECT_EQ(d.Series[1].PointerStyle, 1);
    // Record numbers and color indexes are copied from the records and groups matrices for each
    // point.
    EXPECT_EQ(d.Series[0].Records.front(), int32_t(m.records.GetValue(0, 0)));
    EXPECT_EQ(d.Series[0].ColorIndex.front(), int8_t(m.groups.GetValue(0, 0)));
    // No X name, or an unknown one: the first variable.
    EXPECT_EQ(BuildXYChartData(m.data, m.names, "", m.records, nullptr, nullptr, false).XIndex, 0);
    EXPECT_EQ(BuildXYChartData(m.data, m.names, "Nope", m.records, nullptr, nullptr, false).XIndex, 0);
}

TEST(XYChart, StandardizingAConstantColumnFailsAndKeepsTheData) {
    Matrix m = build({"A", "Const"});
    const double before = m.data.GetValue(0, 0);
    EXPECT_FALSE(StandardizeColumns(m.data));
    EXPECT_EQ(m.data.GetValue(0, 0), before);
}

TEST(ObservationChart, SeriesByDateAndByRow) {
    Matrix m = build({"A", "C", "When"}, "Code");
    ASSERT_EQ(m.data.Cols(), 3) << m.names.size();
    // Column 2 (When) is the X, taken by date, leaving two series, A and C.
    const auto byDate = BuildObservationSeries(m.data, 2, m.names, m.records, &m.groups, true);
    ASSERT_EQ(byDate.size(), 2u);
    EXPECT_EQ(byDate[1].PointerStyle, 1);
    EXPECT_EQ(byDate[0].X[0], m.data.GetValue(0, 2));
    EXPECT_EQ(byDate[1].Y[3], m.data.GetValue(3, 1));
    EXPECT_EQ(byDate[0].Records[4], int32_t(m.records.GetValue(4, 0)));
    EXPECT_EQ(byDate[0].ColorIndex.size(), size_t(m.data.Rows()));
    const auto byRow = BuildObservationSeries(m.data, 1, m.names, m.records, nullptr, false);
    // Taken by row, X is the 1-based row number, so index 9 has X 10, and without groups there are
    // no color indexes.
    EXPECT_EQ(byRow[0].X[9], 10);
    EXPECT_TRUE(byRow[0].ColorIndex.empty());
    // Group color indexes are clamped: 20 gives 15, and negative or NaN values give 0.
    EXPECT_EQ(GroupColorIndex(20), 15);
    EXPECT_EQ(GroupColorIndex(-1), 0);
    EXPECT_EQ(GroupColorIndex(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(MatrixViews, ThumbnailLayout) {
    const TThumbnailGrid five = LayoutThumbnails(5, 100, 350);  // three 110-pixel cells a row
    ASSERT_EQ(five.Cells.size(), 5u);
    // Cells start on row 1: the five cells fill row 1 and columns 0 and 1 of row 2, so Rows is 3
    // and the last row merges from column 2.
    EXPECT_EQ(five.Cells[2].Row, 1);
    EXPECT_EQ(five.Cells[2].Col, 2);
    EXPECT_EQ(five.Cells[3].Row, 2);
    EXPECT_EQ(five.Cells[3].Col, 0);
    EXPECT_EQ(five.Rows, 3);
    EXPECT_EQ(five.Cols, 3);
    EXPECT_EQ(five.LastRowMergeFrom, 2);
    const TThumbnailGrid three = LayoutThumbnails(3, 100, 350);  // a full row: nothing merged
    EXPECT_EQ(three.Rows, 2);
    EXPECT_EQ(three.LastRowMergeFrom, -1);
    // When the width is narrower than one cell, one column is still used: three cells on rows 1 to
    // 3 give 4 rows.
    const TThumbnailGrid narrow = LayoutThumbnails(3, 100, 50);  // narrower than one cell
    EXPECT_EQ(narrow.Cols, 1);
    EXPECT_EQ(narrow.Rows, 4);
}

TEST(MatrixViews, GraphCountAndWarning) {
    // With all six variables on X the count is 6 × 6 = 36; with one X it is 6.
    EXPECT_EQ(XYMatrixGraphCount(6, true), 36);
    EXPECT_EQ(XYMatrixGraphCount(6, false), 6);
    // The warning depends on both the count and the flag: 36 warns when the flag is true, 25 does
    // not, and with the flag false 36 does not either.
    EXPECT_TRUE(NeedsExcessTimeWarning(36, true));
    EXPECT_FALSE(NeedsExcessTimeWarning(25, true));
    EXPECT_FALSE(NeedsExcessTimeWarning(36, false));
    EXPECT_EQ(ExcessTimeWarningText(36),
              "The option will create 36 graphs. This may take an excessive amount of time. Do you want to continue?");
}
