// Subgroup statistics, limits, colours and subtitles of the six control charts, against the frozen
// R tables of scripts/oracles/univariate_oracle.R and the edge cases of the chart rules.
#include "univariate/uUnivGrpCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <algorithm>
#include <string>

#include "UnivCsv.h"
#include "platform/rtl/AccurateSum.h"

namespace korb {
namespace {

using test::UnivCsv;

void expectNear(double expected, double actual, const std::string& what) {
    EXPECT_NEAR(expected, actual, 1e-10 * std::max(1.0, std::fabs(expected))) << what;
}

std::string colorName(TUnivColor c) {
    if (c == kUnivSeriesColor) return "series";
    if (c == kUnivRed) return "red";
    if (c == kUnivBlack) return "black";
    return "other";
}

const TUnivSeries& seriesNamed(const TUnivChart& chart, const std::string& name) {
    for (const TUnivSeries& s : chart.Series)
        if (s.Name == name) return s;
    throw std::runtime_error("no series " + name);
}
bool hasSeries(const TUnivChart& chart, const std::string& name) {
    for (const TUnivSeries& s : chart.Series)
        if (s.Name == name) return true;
    return false;
}

TUnivSetup setupFor(const std::string& variable, int32_t size = 5, int32_t history = 0) {
    TUnivSetup s;
    s.Variable = variable;
    s.SubgroupSize = size;
    s.History = history;
    return s;
}

TEST(ShewhartFactors, PrintedTableLiesWithinTheRoundingOfTheExactFactors) {
    const UnivCsv exact("factors.csv");
    ASSERT_EQ(exact.rows(), 24u);
    for (size_t r = 0; r < exact.rows(); ++r) {
        const int n = static_cast<int>(exact.number(r, "n"));
        const TShewhartFactors& f = ShewhartFactors(n);
        const std::string at = "n = " + std::to_string(n);
        EXPECT_NEAR(f.d2, exact.number(r, "d2"), 0.006) << at;
        EXPECT_NEAR(f.A2, exact.number(r, "A2"), 0.006) << at;
        EXPECT_NEAR(f.B3, exact.number(r, "B3"), 0.006) << at;
        EXPECT_NEAR(f.B4, exact.number(r, "B4"), 0.006) << at;
        EXPECT_NEAR(f.D3, exact.number(r, "D3"), 0.006) << at;
        EXPECT_NEAR(f.D4, exact.number(r, "D4"), 0.006) << at;
    }
    EXPECT_EQ(ShewhartFactors(2).d2, 1.13);  // as printed, not 1.128
    EXPECT_THROW(ShewhartFactors(1), EInvalidIndex);
    EXPECT_THROW(ShewhartFactors(26), EInvalidIndex);
}

// The subgroup table, the history estimates and both Shewhart charts against one oracle case.
void checkShewhartCase(const TSubgroupStats& st, const std::string& stem,
                       const std::vector<std::string>* labels, const TUnivSetup& setup) {
    const UnivCsv table(stem + "_table.csv"), sum(stem + "_summary.csv");
    ASSERT_EQ(static_cast<size_t>(st.Count()), table.rows());
    for (size_t r = 0; r < table.rows(); ++r) {
        const int32_t i = static_cast<int32_t>(r);
        const std::string at = stem + " row " + std::to_string(r);
        EXPECT_EQ(st.Get(i, sgcCount), table.number(r, "n")) << at;
        expectNear(table.number(r, "mean"), st.Get(i, sgcMean), at + " mean");
        expectNear(table.number(r, "range"), st.Get(i, sgcRange), at + " range");
        expectNear(table.number(r, "sd"), st.Get(i, sgcStdDev), at + " sd");
        expectNear(table.number(r, "sigma"), st.Get(i, sgcSigma), at + " sigma");
    }
    expectNear(sum.value("xbarbar"), st.XBarBar, stem + " X double bar");
    expectNear(sum.value("rbar"), st.RBar, stem + " R bar");
    expectNear(sum.value("pooled"), st.PooledStdDev, stem + " pooled");
    EXPECT_EQ(st.TotalCount, sum.value("total"));
    EXPECT_EQ(st.History, sum.value("history"));
    EXPECT_EQ(st.Used, sum.value("used"));

    for (bool useRange : {true, false}) {
        const TUnivChart chart = BuildShewhartChart(st, useRange, labels, setup);
        const TUnivSeries& points = seriesNamed(chart, "TChartPlusXBarSeriesPoints");
        const TUnivSeries& ucl = seriesNamed(chart, "TChartPlusXBarSeriesUCL");
        const TUnivSeries& spread = seriesNamed(chart, useRange ? "TLineSeriesRanges" : "TLineSeriesSStdDevs");
        const TUnivSeries& spreadUcl = seriesNamed(chart, useRange ? "TLineSeriesRUCL" : "TLineSeriesSUCL");
        EXPECT_EQ(&chart.Series[chart.RunsSeries], &points);
        expectNear(sum.value("stddevvalue"), points.StdDevValue, stem + " StdDevValue");
        EXPECT_EQ(points.MeanValue, st.XBarBar);
        EXPECT_TRUE(points.ShowZoneHistogram);
        EXPECT_EQ(chart.PointsPerPage, st.Count());
        size_t p = 0, u = 0, su = 0;
        for (size_t r = 0; r < table.rows(); ++r) {
            if (table.number(r, "n") == 0) continue;
            const std::string at = stem + " row " + std::to_string(r);
            ASSERT_LT(p, points.Y.size()) << at;
            EXPECT_EQ(points.X[p], r + 1.0) << at;
            expectNear(table.number(r, "mean"), points.Y[p], at + " point");
            EXPECT_EQ(colorName(points.PointColors[p]), table.text(r, "xcolor")) << at;
            EXPECT_EQ(colorName(spread.PointColors[p]), table.text(r, useRange ? "rcolor" : "scolor")) << at;
            if (labels) {
                EXPECT_EQ(points.Labels.at(p), (*labels)[r]) << at;
            }
            if (!table.blank(r, "ucl")) expectNear(table.number(r, "ucl"), ucl.Y.at(u++), at + " UCL");
            const char* lim = useRange ? "rucl" : "sucl";
            if (!table.blank(r, lim)) expectNear(table.number(r, lim), spreadUcl.Y.at(su++), at + " spread UCL");
            ++p;
        }
        EXPECT_EQ(p, points.Y.size());
        EXPECT_EQ(points.Labels.size(), labels ? p : 0u);
        EXPECT_EQ(u, ucl.Y.size());
        EXPECT_EQ(su, spreadUcl.Y.size());
        ASSERT_EQ(chart.SubTitle.size(), 2u);
        EXPECT_EQ(chart.SubTitle[0], "Overall Mean = " + setup.Fmt(st.XBarBar));
        const double centre = useRange ? sum.value("rbar") : sum.value("sbar");
        EXPECT_EQ(chart.SubTitle[1], (useRange ? "Overall Range Mean = " : "Std Dev Mean = ") + setup.Fmt(centre));
    }
}

TEST(SubgroupStats, FixedSizeWithBlanksAndAnEmptySubgroupMatchesR) {
    const std::vector<double> values = UnivCsv("fixed_values.csv").column("value");
    ASSERT_EQ(values.size(), 123u);  // 24 whole subgroups of 5; the last 3 records are not used
    for (int32_t h : {0, 10}) {
        const TSubgroupStats st = ComputeSubgroupStatsFixed(values, 5, h);
        checkShewhartCase(st, h ? "fixed_h10" : "fixed_h0", nullptr, setupFor("Width", 5, h));
    }
}

TEST(SubgroupStats, GroupingFieldWithSizesOneToThirtyOneMatchesR) {
    const UnivCsv rows("grouped_values.csv");
    std::vector<double> values = rows.column("value");
    std::vector<int32_t> group;
    for (size_t r = 0; r < rows.rows(); ++r) group.push_back(static_cast<int32_t>(rows.number(r, "group")));
    const UnivCsv labelFile("grouped_labels.csv");
    std::vector<std::string> labels;
    for (size_t r = 0; r < labelFile.rows(); ++r) labels.push_back(labelFile.text(r, "label"));
    ASSERT_EQ(labels.size(), 31u);
    for (int32_t h : {0, 10}) {
        const TSubgroupStats st = ComputeSubgroupStats(values, group, 31, h);
        checkShewhartCase(st, h ? "grouped_h10" : "grouped_h0", &labels, setupFor("Lot size", 5, h));
    }
}

// A published data set: inside diameters of 25 samples of 5 piston rings, with the subgroup
// means (3 decimals) and standard deviations (4 decimals) its textbook table prints for samples
// 1 to 16. The data and the printed statistics are in tests/data/univariate/piston_rings.csv.
TEST(SubgroupStats, PublishedPistonRingTable) {
    const UnivCsv t("piston_rings.csv");
    std::vector<double> values;
    for (size_t r = 0; r < t.rows(); ++r)
        for (const char* c : {"x1", "x2", "x3", "x4", "x5"}) values.push_back(t.number(r, c));
    const TSubgroupStats st = ComputeSubgroupStatsFixed(values, 5, 0);
    ASSERT_EQ(st.Count(), 25);
    for (size_t r = 0; r < t.rows(); ++r) {
        if (t.blank(r, "mean")) continue;
        const int32_t i = static_cast<int32_t>(r);
        EXPECT_NEAR(st.Get(i, sgcMean), t.number(r, "mean"), 0.0005 + 1e-9) << "sample " << r + 1;
        EXPECT_NEAR(st.Get(i, sgcStdDev), t.number(r, "s"), 0.00005 + 1e-9) << "sample " << r + 1;
    }
    // R̄ of the 25 samples is 581/25000 in exact arithmetic on the printed data (the textbook
    // prints it rounded, 0.023); the sigma of a subgroup mean comes from it and the printed d2(5).
    EXPECT_NEAR(st.RBar, 0.02324, 1e-13);
    EXPECT_NEAR(st.Get(0, sgcSigma), 0.02324 / (std::sqrt(5.0) * 2.33), 1e-13);
}

TEST(SubgroupStats, EdgeCasesOfTheSubgroupRules) {
    // 23 visible records in subgroups of 5: four subgroups.
    EXPECT_EQ(ComputeSubgroupStatsFixed(std::vector<double>(23, 1.0), 5, 0).Count(), 4);
    // Only negative values: the range is largest minus smallest.
    const std::vector<double> neg{-5, -3, -4};
    EXPECT_EQ(ComputeSubgroupStatsFixed(neg, 3, 0).Get(0, sgcRange), 2);

    // A subgroup of one value and one of 30: σ = 0 (black, no limits) and σ = s_p / √30
    // (no R limit, black range point).
    std::vector<double> values{7.0};
    std::vector<int32_t> group{0};
    for (int i = 0; i < 30; ++i) values.push_back(10 + (i % 5)), group.push_back(1);
    for (double v : {9.0, 11.0, 10.0}) values.push_back(v), group.push_back(2);
    const TSubgroupStats st = ComputeSubgroupStats(values, group, 3, 0);
    EXPECT_EQ(st.Get(0, sgcSigma), 0);
    EXPECT_EQ(st.Get(0, sgcStdDev), 0);
    // Pooled: the 30 values hold 10 to 14 six times each (squares about 12: 60), 9, 11, 10 hold
    // 2; (60 + 2) / (34 values - 3 subgroups) = 2.
    EXPECT_DOUBLE_EQ(st.PooledStdDev, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(st.Get(1, sgcSigma), std::sqrt(2.0) / std::sqrt(30.0));
    const TUnivChart chart = BuildShewhartChart(st, true, nullptr, setupFor("v"));
    const TUnivSeries& pts = seriesNamed(chart, "TChartPlusXBarSeriesPoints");
    EXPECT_EQ(pts.PointColors[0], kUnivBlack);
    EXPECT_EQ(pts.StdDevValue, st.Get(1, sgcSigma));  // the first positive σ, not σ of subgroup 1
    EXPECT_EQ(seriesNamed(chart, "TLineSeriesRanges").PointColors[1], kUnivBlack);
    EXPECT_EQ(seriesNamed(chart, "TLineSeriesRUCL").X, std::vector<double>{3});
    EXPECT_EQ(seriesNamed(chart, "TChartPlusXBarSeriesUCL").X, (std::vector<double>{2, 3}));
}

TEST(ShewhartChart, OptionsDecideZonesSpecsAndHighlighting) {
    std::vector<double> values;
    for (int i = 0; i < 40; ++i) values.push_back(10 + (i * 7 % 5) * 0.3);
    values[12] = 30;  // a subgroup mean far above its limit
    const TSubgroupStats st = ComputeSubgroupStatsFixed(values, 4, 0);

    struct Case {
        const char* name;
        bool zones, specs, highlight;
        double usl, lsl;
        std::vector<std::string> subtitle1;  // the spec line, when there is one
    };
    const Case cases[] = {
        {"everything on, both limits", true, true, true, 12, 9, {"LSL =9, USL = 12"}},
        {"upper limit only", true, true, true, 12.5, kParamUnset, {"USL = 12.5"}},
        {"lower limit only", true, true, true, kParamUnset, 8.25, {"LSL =8.25"}},
        {"specs off", false, false, false, 12, 9, {}},
    };
    for (const Case& c : cases) {
        TUnivSetup setup = setupFor("v", 4);
        setup.ShowZones = c.zones;
        setup.ShowSpecs = c.specs;
        setup.HighlightPts = c.highlight;
        setup.Params.UpperSpec = c.usl;
        setup.Params.LowerSpec = c.lsl;
        const TUnivChart chart = BuildShewhartChart(st, true, nullptr, setup);
        EXPECT_EQ(hasSeries(chart, "TChartPlusXBarSeries2pSigma"), c.zones) << c.name;
        EXPECT_EQ(hasSeries(chart, "TChartPlusXBarSeriesUpperSpec"), c.specs && c.usl < 1e300) << c.name;
        EXPECT_EQ(hasSeries(chart, "TChartPlusXBarSeriesLowerSpec"), c.specs && c.lsl < 1e300) << c.name;
        std::vector<std::string> specLine(chart.SubTitle.begin() + 1, chart.SubTitle.end() - 1);
        EXPECT_EQ(specLine, c.subtitle1) << c.name;
        const TUnivColor third = seriesNamed(chart, "TChartPlusXBarSeriesPoints").PointColors[3];
        EXPECT_EQ(third, c.highlight ? kUnivRed : kUnivSeriesColor) << c.name;
    }
}

TEST(IndividualsChart, MatchesRWithAndWithoutStoredParameters) {
    const std::vector<double> x = UnivCsv("series_values.csv").column("value");
    struct Case {
        const char* stem;
        int32_t history;
        double mean;
        bool note;
    };
    for (const Case& c : {Case{"individuals_h0", 0, kParamUnset, false},
                          Case{"individuals_h25_mean20", 25, 20, true}}) {
        TUnivSetup setup = setupFor("Temp", 2, c.history);
        setup.Params.Mean = c.mean;
        TSubgroupStats table;
        const TUnivChart chart = BuildIndividualsChart(x, setup, table);
        const UnivCsv pts(std::string(c.stem) + "_table.csv"), sum(std::string(c.stem) + "_summary.csv");
        const TUnivSeries& s = chart.Series.at(0);
        EXPECT_EQ(s.Name, "TShewhartXBarSeriesIndividuals");
        expectNear(sum.value("mean"), s.MeanValue, c.stem);
        expectNear(sum.value("sigma"), s.StdDevValue, c.stem);
        expectNear(sum.value("ucl"), s.UCL, c.stem);
        expectNear(sum.value("lcl"), s.LCL, c.stem);
        ASSERT_EQ(s.Y.size(), pts.rows());
        for (size_t r = 0; r < pts.rows(); ++r) {
            EXPECT_EQ(s.X[r], pts.number(r, "x"));
            EXPECT_EQ(colorName(s.PointColors[r]), pts.text(r, "color")) << c.stem << " row " << r;
        }
        EXPECT_EQ(table.Count(), static_cast<int32_t>(x.size()));
        EXPECT_EQ(table.Get(5, sgcSigma), s.StdDevValue);
        EXPECT_EQ(table.Get(5, sgcMean), x[5]);
        expectNear(sum.value("axismin"), chart.Panels[0].Range.Minimum, "axis minimum");
        expectNear(sum.value("axismax"), chart.Panels[0].Range.Maximum, "axis maximum");
        EXPECT_EQ(chart.SubTitle[0], "Mean =" + setup.Fmt(s.MeanValue) + ", LCL = " + setup.Fmt(s.LCL) +
                                         ", UCL =" + setup.Fmt(s.UCL));
        EXPECT_EQ(chart.SubTitle.size() == 2 && chart.SubTitle[1] == "* User-entered variable parameters used.",
                  c.note);
    }
}

TEST(IndividualsChart, OneValueOfHistoryWithoutStoredDeviationIsNotEnough) {
    const std::vector<double> x{1, 2, 3, 4};
    TSubgroupStats table;
    EXPECT_THROW(BuildIndividualsChart(x, setupFor("v", 2, 1), table), ENotEnoughObservations);
    TUnivSetup stored = setupFor("v", 2, 1);
    stored.Params.StdDev = 0.5;
    EXPECT_EQ(BuildIndividualsChart(x, stored, table).Series[0].UCL, 1 + 1.5);
}

TEST(MovingAverageChart, MatchesR) {
    const std::vector<double> x = UnivCsv("series_values.csv").column("value");
    for (int32_t h : {0, 20}) {
        const std::string stem = h ? "mamr_m5_h20" : "mamr_m5_h0";
        const TUnivChart chart = BuildMAMRChart(x, setupFor("Temp", 5, h));
        const UnivCsv t(stem + "_table.csv"), sum(stem + "_summary.csv");
        const TUnivSeries& ma = seriesNamed(chart, "TShewhardXBarSeriesMA");
        const TUnivSeries& mr = seriesNamed(chart, "TShewhartRSSeriesMR");
        ASSERT_EQ(ma.Y.size(), t.rows());
        for (size_t r = 0; r < t.rows(); ++r) {
            expectNear(t.number(r, "ma"), ma.Y[r], stem + " MA");
            expectNear(t.number(r, "mr"), mr.Y[r], stem + " MR");
            EXPECT_EQ(ma.X[r], r + 1.0);
        }
        expectNear(sum.value("mean"), ma.MeanValue, stem);
        expectNear(sum.value("stddev"), ma.StdDevValue, stem);
        expectNear(sum.value("ucl"), ma.UCL, stem);
        expectNear(sum.value("lcl"), ma.LCL, stem);
        expectNear(sum.value("mrbar"), mr.CenterValue, stem);
        expectNear(sum.value("mrucl"), mr.UpperLimit, stem);
        expectNear(sum.value("mrlcl"), mr.LowerLimit, stem);
        EXPECT_EQ(chart.Panels[0].Start, 2);
        EXPECT_EQ(chart.Panels[1].Start, 52);
        EXPECT_LE(chart.Panels[0].Range.Minimum, ma.LCL);
        EXPECT_GE(chart.Panels[1].Range.Maximum, mr.UpperLimit);
        EXPECT_EQ(chart.RunsSeries, -1);
    }
    // 12 values and a window of 5: 8 windows at X = 1 to 8.
    const TUnivChart small = BuildMAMRChart(std::vector<double>(x.begin(), x.begin() + 12), setupFor("v", 5));
    EXPECT_EQ(small.Series[0].X, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The windows beyond their limits are red on both panels with highlighting on, and none is
// with it off.
TEST(MovingAverageChart, MarksWindowsBeyondTheirLimits) {
    std::vector<double> x;
    for (int i = 0; i < 40; ++i) x.push_back(10 + (i * 7 % 5) * 0.2);
    x[20] = 40;  // lifts the five windows holding it above the MA limit and their ranges too
    for (bool highlight : {true, false}) {
        TUnivSetup setup = setupFor("v", 5);
        setup.HighlightPts = highlight;
        const TUnivChart chart = BuildMAMRChart(x, setup);
        const TUnivSeries& ma = seriesNamed(chart, "TShewhardXBarSeriesMA");
        const TUnivSeries& mr = seriesNamed(chart, "TShewhartRSSeriesMR");
        int redMa = 0, redMr = 0;
        for (size_t i = 0; i < ma.Y.size(); ++i) {
            const bool outMa = ma.Y[i] > ma.UCL || ma.Y[i] < ma.LCL;
            const bool outMr = mr.Y[i] > mr.UpperLimit || mr.Y[i] < mr.LowerLimit;
            EXPECT_EQ(ma.PointColors[i], highlight && outMa ? kUnivRed : kUnivSeriesColor) << i;
            EXPECT_EQ(mr.PointColors[i], highlight && outMr ? kUnivRed : kUnivSeriesColor) << i;
            redMa += ma.PointColors[i] == kUnivRed;
            redMr += mr.PointColors[i] == kUnivRed;
        }
        EXPECT_EQ(redMa, highlight ? 5 : 0);
        EXPECT_EQ(redMr, highlight ? 5 : 0);
    }
}

// Limits that change with the subgroup size are steps: each subgroup's value level across its
// own width, neighbours meeting in a vertical step, a break where a subgroup has no limit.
TEST(ShewhartChart, LimitsStepWithTheSubgroupSize) {
    // Subgroups of 3, 6, 30 (no R limits), 4 and 4 values.
    std::vector<double> values;
    std::vector<int32_t> group;
    const int sizes[] = {3, 6, 30, 4, 4};
    for (int g = 0; g < 5; ++g)
        for (int i = 0; i < sizes[g]; ++i) values.push_back(10 + (i * 3 % 7) * 0.5 + g), group.push_back(g);
    const TSubgroupStats st = ComputeSubgroupStats(values, group, 5, 0);
    for (bool useRange : {true, false}) {
        const TUnivChart chart = BuildShewhartChart(st, useRange, nullptr, setupFor("v"));
        const TUnivSeries& xucl = seriesNamed(chart, "TChartPlusXBarSeriesUCL");
        EXPECT_TRUE(xucl.Steps);
        const std::vector<TStepPoint> xs = StepPoints(xucl);
        ASSERT_EQ(xs.size(), 10u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(xs[2 * i], (TStepPoint{i + 0.5, xucl.Y[i], false}));
            EXPECT_EQ(xs[2 * i + 1], (TStepPoint{i + 1.5, xucl.Y[i], false}));
        }
        EXPECT_NE(xucl.Y[0], xucl.Y[1]);  // the limit changes with the size
        const TUnivSeries& ucl = seriesNamed(chart, useRange ? "TLineSeriesRUCL" : "TLineSeriesSUCL");
        ASSERT_EQ(ucl.X, (std::vector<double>{1, 2, 4, 5}));
        const std::vector<TStepPoint> rs = StepPoints(ucl);
        ASSERT_EQ(rs.size(), 9u);
        EXPECT_EQ(rs[3], (TStepPoint{2.5, ucl.Y[1], false}));
        EXPECT_TRUE(rs[4].Null);  // nothing over subgroup 3
        EXPECT_EQ(rs[4].X, 3);
        EXPECT_EQ(rs[5], (TStepPoint{3.5, ucl.Y[2], false}));
        EXPECT_FALSE(seriesNamed(chart, "TChartPlusXBarSeriesMean").Steps);  // a level line
        EXPECT_EQ(chart.Note, useRange ? kRangeLimitsLeftOut : kStdDevLimitsLeftOut);
    }
    // Every subgroup inside the factor table: nothing is left out.
    const TSubgroupStats five = ComputeSubgroupStatsFixed(std::vector<double>(values.begin(), values.begin() + 25), 5, 0);
    EXPECT_EQ(BuildShewhartChart(five, true, nullptr, setupFor("v")).Note, "");
    // Fixed subgroups of 26: the note, and no R limits at all.
    const TSubgroupStats big = ComputeSubgroupStatsFixed(std::vector<double>(52, 1.5), 26, 0);
    const TUnivChart bigChart = BuildShewhartChart(big, true, nullptr, setupFor("v"));
    EXPECT_EQ(bigChart.Note, kRangeLimitsLeftOut);
    EXPECT_TRUE(seriesNamed(bigChart, "TLineSeriesRUCL").Y.empty());
}

// The subtitles' numbers carry the run's separators, as the chart's axes do.
TEST(ShewhartChart, SubtitlesUseTheRunsSeparators) {
    FormatSettings german;
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    const FormatSettings before = RunFormatSettings();
    SetRunFormatSettings(german);
    std::vector<double> values;
    for (int i = 0; i < 20; ++i) values.push_back(1149.171 + (i % 4) * 0.25);
    const TSubgroupStats st = ComputeSubgroupStatsFixed(values, 4, 0);
    const TUnivChart chart = BuildShewhartChart(st, true, nullptr, setupFor("v"));
    const TUnivChart ma = BuildMAMRChart(values, setupFor("v", 4));
    SetRunFormatSettings(before);
    EXPECT_EQ(chart.SubTitle.at(0), "Overall Mean = 1.149,546");
    EXPECT_EQ(chart.SubTitle.at(1), "Overall Range Mean = 0,75");
    EXPECT_EQ(ma.SubTitle.at(0).substr(0, 25), "MA Info: Mean =1.149,546,");
}

TEST(EwmaChart, MatchesR) {
    const std::vector<double> x = UnivCsv("series_values.csv").column("value");
    for (int32_t h : {0, 10}) {
        const std::string stem = h ? "ewma_m4_h10" : "ewma_m4_h0";
        TUnivSetup setup = setupFor("Temp", 4, h);
        setup.ValueFormat = "0.000000000";
        std::vector<double> progress;
        setup.Progress = [&](double f) { progress.push_back(f); };
        const TUnivChart chart = BuildEWMAChart(x, setup);
        const UnivCsv t(stem + "_table.csv"), sum(stem + "_summary.csv");
        const TUnivSeries& s = chart.Series.at(0);
        ASSERT_EQ(s.Y.size(), t.rows());
        for (size_t r = 0; r < t.rows(); ++r) {
            EXPECT_EQ(s.X[r], t.number(r, "x"));
            expectNear(t.number(r, "z"), s.Y[r], stem + " z");
        }
        expectNear(sum.value("mean"), s.MeanValue, stem);
        expectNear(sum.value("sigma"), s.StdDevValue, stem);
        EXPECT_EQ(s.CoeffValue, 0.25);
        EXPECT_EQ(chart.SubTitle.at(0),
                  "LCL = " + setup.Fmt(sum.value("lcl")) + ", UCL =" + setup.Fmt(sum.value("ucl")));
        EXPECT_EQ(progress.size(), s.Y.size());
    }
}

TEST(EwmaChart, EdgeCases) {
    // λ = 1 plots the subgroup means themselves; 20 values in subgroups of 4 give 4 points.
    std::vector<double> x;
    for (int i = 0; i < 20; ++i) x.push_back(i % 3 + i / 4);
    TUnivSetup setup = setupFor("v", 4);
    setup.WeightFactor = 1;
    const TUnivSeries s = BuildEWMAChart(x, setup).Series[0];
    EXPECT_EQ(s.X, (std::vector<double>{1, 2, 3, 4}));
    for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(s.Y[j - 1], (x[4 * j] + x[4 * j + 1] + x[4 * j + 2] + x[4 * j + 3]) / 4);
    // A history of one subgroup has no standard deviation.
    EXPECT_THROW(BuildEWMAChart(x, setupFor("v", 4, 1)), ENotEnoughObservations);
}

TEST(CumsumChart, MatchesR) {
    const std::vector<double> x = UnivCsv("cusum_values.csv").column("value");
    TUnivSetup setup = setupFor("Temp", 5);
    const TUnivChart chart = BuildCUMSUMChart(x, setup);
    const UnivCsv t("cusum_m5_table.csv"), sum("cusum_m5_summary.csv");
    const TUnivSeries& s = chart.Series.at(0);
    EXPECT_TRUE(s.YOnly);
    ASSERT_EQ(s.Y.size(), t.rows());
    for (size_t r = 0; r < t.rows(); ++r) EXPECT_NEAR(t.number(r, "c"), s.Y[r], 1e-9);
    expectNear(sum.value("mean"), s.MeanValue, "mean");
    expectNear(sum.value("sd"), s.StdDevValue, "sd");
    expectNear(sum.value("meandiff"), s.MeanDiff, "mean difference");
    EXPECT_EQ(s.SubgroupSize, 5);
    EXPECT_TRUE(chart.SubTitle.empty());
}

// Data scaled by a power of two far beyond 1e154 or below 1e-154 (where their squares leave the
// doubles): every mean, spread, sigma and limit is the ordinary data's, scaled exactly (a power
// of two changes no rounding), and every subtitle shows numbers.
TEST(ChartKernel, SpreadNearTheDoubleLimitsScalesExactly) {
    std::mt19937_64 rng(77);
    std::normal_distribution<double> z(0, 1);
    std::vector<double> base(40);
    for (double& x : base) x = 10 + z(rng);
    const TUnivSetup setup = setupFor("v", 5);
    for (const int k : {640, 700, -700}) {
        SCOPED_TRACE("2^" + std::to_string(k));
        std::vector<double> big(base);
        for (double& x : big) x = std::ldexp(x, k);
        const auto same = [k](double ordinary, double scaled, const std::string& what) {
            EXPECT_EQ(std::ldexp(ordinary, k), scaled) << what;
        };
        const auto sameSeries = [&](const TUnivChart& a, const TUnivChart& b) {
            ASSERT_EQ(a.Series.size(), b.Series.size());
            for (size_t i = 0; i < a.Series.size(); ++i) {
                const TUnivSeries &sa = a.Series[i], &sb = b.Series[i];
                ASSERT_EQ(sa.Y.size(), sb.Y.size()) << sa.Name;
                for (size_t j = 0; j < sa.Y.size(); ++j) same(sa.Y[j], sb.Y[j], sa.Name + " point " + std::to_string(j));
                for (auto m : {&TUnivSeries::MeanValue, &TUnivSeries::StdDevValue, &TUnivSeries::UCL,
                               &TUnivSeries::LCL, &TUnivSeries::CenterValue, &TUnivSeries::UpperLimit,
                               &TUnivSeries::LowerLimit})
                    same(sa.*m, sb.*m, sa.Name + " statistic");
            }
            for (const std::string& line : b.SubTitle)
                EXPECT_TRUE(line.find("INF") == std::string::npos && line.find("NAN") == std::string::npos) << line;
        };
        const TSubgroupStats a = ComputeSubgroupStatsFixed(base, 5, 0), b = ComputeSubgroupStatsFixed(big, 5, 0);
        for (int32_t i = 0; i < a.Count(); ++i)
            for (TSubgroupColumn c : {sgcMean, sgcRange, sgcStdDev, sgcSigma})
                same(a.Get(i, c), b.Get(i, c), "subgroup " + std::to_string(i) + " column " + std::to_string(c));
        same(a.XBarBar, b.XBarBar, "grand mean");
        same(a.RBar, b.RBar, "mean range");
        same(a.PooledStdDev, b.PooledStdDev, "pooled standard deviation");
        std::vector<int32_t> groups(base.size());
        for (size_t j = 0; j < groups.size(); ++j) groups[j] = int32_t(j % 4);
        const TSubgroupStats ga = ComputeSubgroupStats(base, groups, 4, 0), gb = ComputeSubgroupStats(big, groups, 4, 0);
        for (int32_t i = 0; i < ga.Count(); ++i) same(ga.Get(i, sgcStdDev), gb.Get(i, sgcStdDev), "grouped s");
        for (bool useRange : {false, true})
            sameSeries(BuildShewhartChart(a, useRange, nullptr, setup), BuildShewhartChart(b, useRange, nullptr, setup));
        TSubgroupStats ta, tb;
        sameSeries(BuildIndividualsChart(base, setup, ta), BuildIndividualsChart(big, setup, tb));
        sameSeries(BuildMAMRChart(base, setup), BuildMAMRChart(big, setup));
        sameSeries(BuildEWMAChart(base, setup), BuildEWMAChart(big, setup));
        sameSeries(BuildCUMSUMChart(base, setup), BuildCUMSUMChart(big, setup));
    }
}

// Decimal data near 1e200 against the exact values: one subgroup 1, 3, 2, 5, 4 (x 1e200) has the
// standard deviation sqrt(2.5) x 1e200; the individuals limits are the mean 3e200 +- 3 of it.
TEST(ChartKernel, StandardDeviationNear1e200IsExact) {
    const std::vector<double> v{1e200, 3e200, 2e200, 5e200, 4e200};
    const double sd = std::sqrt(2.5) * 1e200;
    const TSubgroupStats st = ComputeSubgroupStatsFixed(v, 5, 0);
    EXPECT_NEAR(st.Get(0, sgcStdDev), sd, 4e-16 * sd);
    EXPECT_NEAR(st.PooledStdDev, sd, 4e-16 * sd);
    EXPECT_EQ(st.Get(0, sgcRange), 4e200);
    TSubgroupStats t;
    const TUnivChart chart = BuildIndividualsChart(v, setupFor("v", 5), t);
    EXPECT_NEAR(chart.Series[0].StdDevValue, sd, 4e-16 * sd);
    EXPECT_NEAR(chart.Series[0].UCL, 3e200 + 3 * sd, 1e-15 * 3e200);
    EXPECT_NEAR(chart.Series[0].LCL, 3e200 - 3 * sd, 1e-15 * 3e200);
}

// A limit that truly cannot be a double is said in words.
TEST(ChartKernel, LimitBeyondTheLargestDoubleIsSaidInWords) {
    const std::vector<double> v{1.6e307, -1.6e308, 1.6e307, -1.6e308, 1.6e307};  // a finite spread
    TSubgroupStats t;
    const TUnivChart chart = BuildIndividualsChart(v, setupFor("v", 5), t);
    ASSERT_FALSE(chart.SubTitle.empty());
    EXPECT_EQ(chart.SubTitle[0].find("INF"), std::string::npos) << chart.SubTitle[0];
    EXPECT_NE(chart.SubTitle[0].find("UCL =beyond the range of numbers"), std::string::npos) << chart.SubTitle[0];
    EXPECT_NE(chart.SubTitle[0].find("LCL = beyond the range of numbers"), std::string::npos) << chart.SubTitle[0];
}

// Arbitrary doubles, huge magnitudes, constant columns and any size or history: the kernel either
// builds a chart or says there are not enough observations; nothing else escapes.
// The limits of a chart: those its subtitle lines state ("... LCL = a, UCL =b") each a number or
// said in words, and no subtitle shows "NAN" or "INF"; the lower never above the upper, in the
// subtitle and at every point of the limit lines (the "...LCL" series beside its "...UCL").
void expectSoundLimits(const TUnivChart& chart, const std::string& what) {
    const auto worded = [](const std::string& t) {
        return t == NonFiniteInWords(std::nan("")) || t == NonFiniteInWords(HUGE_VAL);
    };
    const auto number = [](std::string t) -> std::optional<double> {
        std::erase(t, ',');
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    static const std::regex raw(R"re(\b(nan|NAN|NaN|inf|INF|Inf)\b)re");
    int stated = 0;
    for (const std::string& line : chart.SubTitle) {
        EXPECT_FALSE(std::regex_search(line, raw)) << what << ": " << line;
        const size_t l = line.find("LCL = "), u = line.find(", UCL =");
        if (l == std::string::npos || u == std::string::npos) continue;
        ++stated;
        const std::string lcl = line.substr(l + 6, u - l - 6), ucl = line.substr(u + 7);
        const std::optional<double> lo = number(lcl), hi = number(ucl);
        EXPECT_TRUE(lo || worded(lcl)) << what << ": " << line;
        EXPECT_TRUE(hi || worded(ucl)) << what << ": " << line;
        if (lo && hi) EXPECT_LE(*lo, *hi) << what << ": " << line;
    }
    for (const TUnivSeries& upper : chart.Series) {
        if (!upper.Name.ends_with("UCL")) continue;
        const std::string lowerName = upper.Name.substr(0, upper.Name.size() - 3) + "LCL";
        const auto lower = std::find_if(chart.Series.begin(), chart.Series.end(),
                                        [&](const TUnivSeries& s) { return s.Name == lowerName; });
        ASSERT_NE(lower, chart.Series.end()) << what << ": " << upper.Name << " alone";
        ASSERT_EQ(lower->Count(), upper.Count()) << what << ": " << upper.Name;
        ++stated;
        for (int32_t k = 0; k < upper.Count(); ++k)
            if (std::isfinite(lower->Y[size_t(k)]) && std::isfinite(upper.Y[size_t(k)]))
                EXPECT_LE(lower->Y[size_t(k)], upper.Y[size_t(k)]) << what << ": " << upper.Name << " point " << k;
    }
    for (const TUnivSeries& s : chart.Series) {
        const std::pair<double, double> limits[] = {{s.LCL, s.UCL}, {s.LowerLimit, s.UpperLimit}};
        for (const auto& [lo, hi] : limits)
            if (std::isfinite(lo) && std::isfinite(hi)) EXPECT_LE(lo, hi) << what << ": series " << s.Name;
    }
    EXPECT_GT(stated, 0) << what << ": no limits stated or drawn";
}

TEST(ChartKernel, SurvivesHostileValues) {
    std::mt19937_64 rng(1234);
    const double specials[] = {1.7e308, -1.7e308, 1.6e307, -1e300, 0.0, 5.0, 5.0, 5.0,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    int checkedAfterARefusal = 0;  // builders checked after one before them refused the values
    for (int round = 0; round < 300; ++round) {
        const size_t n = rng() % 60;
        std::vector<double> v(n);
        for (double& x : v) x = rng() % 3 ? specials[rng() % std::size(specials)] : double(int64_t(rng() % 200) - 100);
        const int32_t m = static_cast<int32_t>(rng() % 30);
        const int32_t h = static_cast<int32_t>(rng() % 12) - 2;
        std::vector<int32_t> g(n);
        for (int32_t& k : g) k = static_cast<int32_t>(rng() % 8) - 1;
        TUnivSetup setup = setupFor("v", m, h);
        const std::string at = "round " + std::to_string(round);
        // Each builder on its own: one that refuses the values leaves the others to be checked.
        // The individuals chart, which refuses a history of fewer than two values, comes first.
        const std::pair<const char*, std::function<TUnivChart()>> shewhart[] = {
            {"individuals",
             [&] {
                 TSubgroupStats t;
                 return BuildIndividualsChart(v, setup, t);
             }},
            {"fixed subgroups",
             [&] { return BuildShewhartChart(ComputeSubgroupStatsFixed(v, m, h), round % 2, nullptr, setup); }},
            {"grouped", [&] { return BuildShewhartChart(ComputeSubgroupStats(v, g, 6, h), round % 2, nullptr, setup); }},
        };
        bool refusedBefore = false;
        for (const auto& [name, build] : shewhart) {
            try {
                expectSoundLimits(build(), at + " " + name);
                if (refusedBefore) ++checkedAfterARefusal;
            } catch (const ENotEnoughObservations&) {
                refusedBefore = true;
            }
        }
        // MA/MR and EWMA state their limits; CUMSUM draws a mask instead.
        for (auto build : {&BuildMAMRChart, &BuildEWMAChart, &BuildCUMSUMChart}) {
            try {
                const TUnivChart chart = build(v, setup);
                if (build != &BuildCUMSUMChart) expectSoundLimits(chart, at + " " + chart.Name);
            } catch (const ENotEnoughObservations&) {
            } catch (const EInvalidIndex&) {  // a window outside the factor table (MA/MR)
            }
        }
    }
    EXPECT_GT(checkedAfterARefusal, 0) << "a refusal by one builder kept the next from being checked";
}

}  // namespace
}  // namespace korb
