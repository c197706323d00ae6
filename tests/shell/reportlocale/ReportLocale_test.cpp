// Every number a report writes follows the user's separators, the program's fixed texts included
// ("&gt; 0.2" of the normality report, the diagonal "1.0" of the correlation matrix, the bounds
// "&lt; 0.0001" of the probabilities, the figures quoted in a paragraph). Each report kind is
// built with the settings start-up takes from de_DE (decimal comma, the point groups thousands)
// and from fr_FR (decimal comma, a blank groups them), and no number in it has a point between
// its digits where those settings write none. The variables' names hold points between digits:
// names are the user's and keep them.
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PinnedRunSettings.h"
#include "charts/VisTools.h"
#include "core/StatData.h"
#include "multivariate/uMultReg_Report.h"
#include "multivariate/uPrComp_Model.h"
#include "multivariate/uQQPlot.h"
#include "multivariate/uT2Phse1_Model.h"
#include "multivariate/uT2Phse2_Model.h"
#include "multivariate/uVwHist.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/LocaleSettings.h"
#include "platform/ui/QtText.h"
#include "shell/uHtmlFormat.h"
#include "univariate/uCapWizCalc.h"
#include "univariate/uExpStat_Calc.h"
#include "univariate/uMKTest_Calc.h"
#include "univariate/uNormTst_Calc.h"
#include "univariate/uTTest_Calc.h"
#include "univariate/uUnivGrpModel.h"

namespace korb {

namespace {

// Names and group values as users give them, with points between digits.
const std::string kTemp = "Temp 1.5";
const std::string kFlow = "Flow 2.25";
const std::string kLine = "Line 3.0";
const std::string kLot = "Lot 4.5";
const std::string kBatch = "A 1.5";
// kVariables are the four columns the reports analyse; kNames adds the group value kBatch, so that
// pointedNumber also strips it and the name check in the test also covers it.
const std::vector<std::string> kVariables = {kTemp, kFlow, kLine, kLot};
const std::vector<std::string> kNames = {kTemp, kFlow, kLine, kLot, kBatch};

// Both locales used here must give a decimal comma; reportsWriteNumbersInTheLocale checks this
// with QCOMPARE before using the settings.
FormatSettings localeSettings(const char* name) { return FormatSettingsFromLocale(QLocale(QString::fromLatin1(name))); }

// The first number of a report's text with a point between digits that `fs` does not write:
// any such point when the settings separate neither thousands nor dates with it; with de_DE's
// settings the point of a thousands grouping ("6.400,5": a first group of 1 to 3 digits not
// starting with 0, then groups of 3) and of a date ("01.03.2024") is theirs. Tags and the
// names are taken out first. Answers the number with what stands around it, or an empty text.
QString pointedNumber(const std::string& line, const FormatSettings& fs) {
    // The reports' lines are byte strings, so fromCp1252 turns each into a QString before the
    // regular expressions run.
    QString text = fromCp1252(line);
    // Both the escaped and the raw form of each name are removed, so a name is taken out however
    // the report writes it, and "Temp 1.5" can never count as a pointed number.
    for (const std::string& n : kNames) {
        text.remove(fromCp1252(HtmlEscape(n)));
        text.remove(fromCp1252(n));
    }
    // Tags become a blank rather than nothing, so the text of neighbouring cells stays apart;
    // numbers inside attributes go too, as in border="1.5", which the self-test expects to pass.
    static const QRegularExpression tag("<[^>]*>");
    text.replace(tag, " ");
    // Matches digits followed by one or more ".digits" parts, e.g. "1.0", "6.400" or "01.03.2024";
    // in "6.400,00000000" the match stops at the comma and is "6.400".
    static const QRegularExpression pointed(R"(\d+(\.\d+)+)");
    // Anchored, so the whole match must be a grouping: "6.400" passes, "1.0000" fails (the fourth
    // 0 is left over after ".000"), and "0.999" fails on its leading 0.
    static const QRegularExpression grouped(R"(^[1-9]\d{0,2}(\.\d{3})+$)");
    // Day and month of one or two digits and a four-digit year, e.g. "01.03.2024"; a date with a
    // two-digit year is not let through.
    static const QRegularExpression date(R"(^\d{1,2}\.\d{1,2}\.\d{4}$)");
    for (auto m = pointed.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        const QString number = hit.captured(0);
        // A point is excused only when these settings use it for that role; with fr_FR's settings
        // both checks are skipped and "6.400" or a dotted date is reported.
        if (fs.thousandSeparator == '.' && grouped.match(number).hasMatch()) continue;
        if (fs.dateSeparator == '.' && date.match(number).hasMatch()) continue;
        // The excerpt starts up to 30 characters before the number (clamped at 0) and runs 60 past
        // its length; simplified() folds the blanks left by removed tags, so the failure message
        // reads as one line.
        return text.mid(std::max<qsizetype>(0, hit.capturedStart() - 30), hit.capturedLength() + 60).simplified();
    }
    return {};
}

// Arithmetic series of n values: run(1000.25, 30, 1.5) gives 1000.25, 1001.75, ... 1043.75. A step
// of 0 gives n equal values, which the no-variation case relies on.
std::vector<double> run(double from, int n, double step) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i * step);
    return v;
}

// A group test's data: each variable's values, and its values per group, `gap` apart; the paired
// tests' rows, each variable 100 below the one before.
TGroupTestSource groupSource(double spread, double gap) {
    // The values start above 1000 so that the thousands grouping of de_DE and fr_FR shows up in
    // means and sums.
    TGroupTestSource src;
    src.Variable = [spread, gap](const std::string& v) {
        // kTemp sits at 1000.25, kFlow at gap above it, and every other variable at 2 * gap.
        const double offset = v == kTemp ? 0 : v == kFlow ? gap : 2 * gap;
        return run(1000.25 + offset, 30, spread);
    };
    // The group column's name is ignored: group g starts at 1000.25 + gap * g, so with gap 100 and
    // spread 1.5 (a range of 43.5 over 30 values) no two groups overlap.
    src.Groups = [spread, gap](const std::string&, const std::vector<std::string>& values) {
        std::vector<std::vector<double>> out;
        for (size_t g = 0; g < values.size(); ++g) out.push_back(run(1000.25 + gap * double(g), 30, spread));
        return out;
    };
    src.Rows = [](const std::vector<std::string>& vars) {
        std::vector<std::vector<double>> out;
        for (size_t k = 0; k < vars.size(); ++k) {
            std::vector<double> v = run(1000.25 - 100.0 * double(k), 30, 1.5);
            // Adds 0.01 * ((i*i + k) % 7); e.g. k = 0, i = 3 gives 9 % 7 = 2, so +0.02. Without it
            // each pair of rows would differ by exactly 100 at every row.
            for (size_t i = 0; i < v.size(); ++i) v[i] += 0.01 * double((i * i + k) % 7);  // differences vary
            out.push_back(v);
        }
        return out;
    };
    return src;
}

// Every two-sample kind runs once on three variables and once on kTemp split by kLot's values; the
// paired kinds run only on the variable selection. Their lines are appended in that order into one
// list.
std::vector<std::string> groupTests(const TGroupTestSource& src, const FormatSettings& fs) {
    using K = TGroupTestKind;
    std::vector<std::string> lines;
    const TGroupTestSelection byVariable{{kTemp, kFlow, kLine}, {}, ""};
    const TGroupTestSelection byGroup{{kTemp}, {kBatch, "B", "C"}, kLot};
    for (K kind : {K::GeneralStatistics, K::TTest, K::Anova, K::KolmogorovSmirnov, K::KruskalWallis})
        for (const TGroupTestSelection& sel : {byVariable, byGroup}) {
            const TGroupTestRun r = RunGroupTest(kind, sel, src, fs);
            lines.insert(lines.end(), r.Lines.begin(), r.Lines.end());
        }
    for (K kind : {K::PairedT, K::Wilcoxon}) {
        const TGroupTestRun r = RunGroupTest(kind, byVariable, src, fs);
        lines.insert(lines.end(), r.Lines.begin(), r.Lines.end());
    }
    return lines;
}

// Four variables, the second following the first closely, the third a date, the fourth a
// thousand times larger than the others.
TExpStats explorationStats() {
    // 40 rows; the date column is typed ftDateTime so it is written as a date, and column 3
    // reaches 1234.5 * 4 + 0.125 * 39 = 4942.875, so its figures take thousands grouping.
    TZelMatrix data(40, 4);
    for (int i = 0; i < 40; ++i) {
        data.SetValue(i, 0, 0.5 * i);
        data.SetValue(i, 1, 1.25 * i + (i % 3) * 0.75);
        data.SetValue(i, 2, 45352.5 + i);  // March 2024
        data.SetValue(i, 3, 1234.5 * (i % 5) + 0.125 * i);
    }
    return ComputeExpStats(data, kVariables, {ftFloat, ftFloat, ftDateTime, ftFloat}, "", {}, false);
}

// MSR, SSR and SST are above 1000 for the grouping; the Diag entries are 0.125 * (i % 5) - 0.25 +
// c, so column 0 includes -0.25 and -0.125, and e.g. i = 3, c = 2 gives 2.125.
TRegressionFit regressionFit() {
    TRegressionFit fit;
    fit.Coef = TZelMatrix(2, 4);
    const double coef[2][4] = {{1.5, 60, 0.025, 0}, {2.5, 80, 0.03125, 0.9}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) fit.Coef.SetValue(i, j, coef[i][j]);
    fit.MSE = 1.125, fit.MSR = 6400.5, fit.SSE = 18.25, fit.SSR = 6400.5, fit.SST = 6418.75;
    fit.Diag = TZelMatrix(20, 7);
    for (int i = 0; i < 20; ++i)
        for (int c = 0; c < 7; ++c) fit.Diag.SetValue(i, c, 0.125 * (i % 5) - 0.25 + c);
    return fit;
}

// Component k's eigenvalue in row 0, its loadings below; the last component nearly singular.
TZelMatrix eigenResult() {
    // The eigenvalues sum to 4.0; the loadings alternate in sign by component, e.g. k = 1, v = 0
    // gives -0.1 + 0.05 = -0.05.
    const double values[4] = {2.5, 1.2, 0.2999, 0.0001};
    TZelMatrix eigen(5, 4);
    for (int k = 0; k < 4; ++k) {
        eigen.SetValue(0, k, values[k]);
        for (int v = 0; v < 4; ++v) eigen.SetValue(v + 1, k, 0.1 * (v + 1) * (k % 2 ? -1 : 1) + 0.05 * k);
    }
    return eigen;
}

// Two variables whose means and maxima lie above 1000, with a symmetric covariance: the
// off-diagonal 1.25 is written to both (0,1) and (1,0).
TMvBaseline baseline() {
    TMvBaseline b;
    b.VariableNames = b.MatchingNames = {kTemp, kFlow};
    b.Means = TZelMatrix(1, 2);
    b.Minima = TZelMatrix(1, 2);
    b.Maxima = TZelMatrix(1, 2);
    b.Covariance = TZelMatrix(2, 2);
    for (int i = 0; i < 2; ++i) {
        b.Means->SetValue(0, i, 1010.5 + i);
        b.Minima->SetValue(0, i, 2.5 + i);
        b.Maxima->SetValue(0, i, 2017.25 + i);
        b.Covariance->SetValue(i, i, 4.5 + i);
    }
    b.Covariance->SetValue(0, 1, 1.25);
    b.Covariance->SetValue(1, 0, 1.25);
    b.Alpha = 0.0027;
    b.ObservationCount = 1500;
    return b;
}

// name labels the failure messages; build writes the report's lines with the settings it is given,
// and is called once with the locale's settings and once with the US settings.
struct Report {
    const char* name;
    std::function<std::vector<std::string>(const FormatSettings&)> build;
    // The fixed texts it must hold: as the US settings write them, and with a decimal comma.
    std::vector<std::pair<std::string, std::string>> fixed;
};

// A case with an empty fixed list is checked only for points between digits and for names.
std::vector<Report> reports() {
    std::vector<Report> r;

    r.push_back({"normality test",
                 [](const FormatSettings& fs) {
                     // far has probabilities of 1e-9, between a Lilliefors probability of 0.1234,
                     // and many a count of 2500 for grouping; every fixed bound below must come
                     // out of the US build, so these values have to keep reaching them.
                     TNormalityResult far, normal, between, many;
                     far.Count = 50, far.Mean = 1234.5678, far.StdDev = 2.5, far.W = 0.5, far.ProbW = 1e-9;
                     far.D = 0.3, far.ProbD = 1e-9, far.HasKS = true;
                     normal.Count = 30, normal.Mean = 0.4393, normal.StdDev = 1.25, normal.W = 0.97;
                     normal.ProbW = 0.4393, normal.D = 0.08, normal.ProbD = 0.9, normal.HasKS = true;
                     between = normal, between.ProbD = 0.1234;
                     many = normal, many.Count = 2500;
                     const std::vector<TNormalityEntry> e = {{kTemp, far}, {kFlow, normal}, {kLine, between}, {kLot, many}};
                     return NormalityReportLines(e, fs);
                 },
                 {{"&gt; 0.2", "&gt; 0,2"}, {"&lt; 0.01", "&lt; 0,01"}, {"&lt; 0.0001", "&lt; 0,0001"}}});

    // The literal is split after \x96 because a hex escape would otherwise take in the digits that
    // follow it, and "1.0" would turn into part of one character.
    r.push_back({"exploratory statistics: analysis page",
                 [](const FormatSettings& fs) { return ExpStatsAnalysisPage(explorationStats(), {}, fs); },
                 {{"between 0.65 and 1.0 indicate", "between 0,65 and 1,0 indicate"},
                  {"(e.g., &gt;0.999)", "(e.g., &gt;0,999)"},
                  {"equal to 1.0 or \x96" "1.0 indicates", "equal to 1,0 or \x96" "1,0 indicates"}}});

    // Built twice, first with default options and then with SpecifyDecimals, so both ways of
    // choosing decimals are checked in one text.
    r.push_back({"exploratory statistics: worklog report",
                 [](const FormatSettings& fs) {
                     std::vector<std::string> lines = ExpStatsReportLines(explorationStats(), {}, fs);
                     TExReportOptions fixed;
                     fixed.SpecifyDecimals = true;
                     for (std::string& l : ExpStatsReportLines(explorationStats(), fixed, fs)) lines.push_back(l);
                     return lines;
                 },
                 {{"<td >1.0</td>", "<td >1,0</td>"}, {"between 0.65 and 1.0", "between 0,65 and 1,0"}}});

    // The cells are wrapped in <td> here so that the correlation diagonal shows up as the fixed
    // "<td>1.0</td>"; at(0) throws if the statistics hold no group.
    r.push_back({"exploratory statistics: grids",
                 [](const FormatSettings& fs) {
                     const TExpStats stats = explorationStats();
                     const TExGroupStats& g = stats.Groups.at(0);
                     std::vector<std::string> lines;
                     for (int i = 0; i < g.P; ++i) {
                         std::string row;
                         for (const std::string& c : ExpStatsGeneralCells(stats, g, i, fs)) row += "<td>" + c + "</td>";
                         for (int j = 0; j < g.P; ++j)
                             row += "<td>" + ExpStatsCovCell(g, i, j, fs) + "</td><td>" + ExpStatsCorrCell(g, i, j, fs) + "</td>";
                         lines.push_back(row);
                     }
                     return lines;
                 },
                 {{"<td>1.0</td>", "<td>1,0</td>"}}});

    r.push_back({"Mann-Kendall trends test",
                 [](const FormatSettings& fs) {
                     // A steady 40-point rise, a short wobbling series and a series of only two
                     // values.
                     return MannKendallReportLines({{kTemp, run(1000.5, 40, 1.25)}, {kFlow, {1, 3, 2, 5, 4, 6, 5}}, {kLine, {1, 2}}},
                                                   0.05, 0.1, fs);
                 },
                 {}});

    r.push_back({"group comparison tests, groups far apart",
                 [](const FormatSettings& fs) { return groupTests(groupSource(1.5, 100), fs); },
                 {{"&lt; 0.0001", "&lt; 0,0001"}, {"&lt; 0.00001", "&lt; 0,00001"}}});

    // All values equal: Kruskal-Wallis cannot be computed and every comparison is above 1.
    r.push_back({"group comparison tests, no variation",
                 [](const FormatSettings& fs) { return groupTests(groupSource(0, 0), fs); },
                 {{"<td >1.0000</td>", "<td >1,0000</td>"}}});

    r.push_back({"capability analysis",
                 [](const FormatSettings& fs) {
                     // The first has both limits; the second has only an upper one, so its lower
                     // limit is passed as an empty text. Limits are formatted with fs, as the
                     // report shows them.
                     const TCapIndices low = ComputeCapability(1000.5, 2.25, 1003.5, 998.25);
                     const TCapIndices high = ComputeCapability(10, 0.5, 16.5, std::nullopt);
                     std::vector<std::string> lines = CapabilityReportLines(low, FloatToStr(1003.5, fs), FloatToStr(998.25, fs), kTemp, fs);
                     for (std::string& l : CapabilityReportLines(high, FloatToStr(16.5, fs), "", kFlow, fs)) lines.push_back(l);
                     lines.push_back(CapabilityRatingText(low.Cp, fs));
                     return lines;
                 },
                 {{"Since Cp is less than 1.3,", "Since Cp is less than 1,3,"},
                  {"Since Cp is greater than 1.3,", "Since Cp is greater than 1,3,"}}});

    r.push_back({"runs rules analysis",
                 [](const FormatSettings&) {
                     TRunsResult result;
                     // Each entry of result.Runs gets the same single pair {1, 9}.
                     for (auto& runs : result.Runs) runs.push_back({1, 9});
                     return RunsReportLines(kTemp, result);
                 },
                 {}});

    r.push_back({"multiple regression",
                 [](const FormatSettings& fs) {
                     // The model is written twice with different last figures (2.0625 with 1e-9,
                     // then 1.5 with 0.0123), so that both fixed probability bounds can appear.
                     std::vector<std::string> lines = RegressionModelLines(kTemp, {kFlow}, regressionFit(), 20, 2.0625, 1e-9, fs);
                     for (std::string& l : RegressionModelLines(kTemp, {kFlow}, regressionFit(), 20, 1.5, 0.0123, fs))
                         lines.push_back(l);
                     const std::vector<TSearchStep> steps = {{1, kFlow, "Add", 1234.5, 6400.25, 0.9975, 0.9970, 1.0625},
                                                             {2, kLine, "Remove", 0.5, 12.25, 0.5, 0.25, 0.125}};
                     // All four search procedures, None included, are written with the same two
                     // steps.
                     for (TSearchProcedure p : {TSearchProcedure::Stepwise, TSearchProcedure::Forward,
                                                TSearchProcedure::Backward, TSearchProcedure::None})
                         for (std::string& l : SearchSectionLines(p, steps, 0.05, 0.1, fs)) lines.push_back(l);
                     return lines;
                 },
                 {{"&lt; 0.00001", "&lt; 0,00001"}, {"&lt; 0.0001", "&lt; 0,0001"}}});

    r.push_back({"principal components",
                 [](const FormatSettings& fs) {
                     const TZelMatrix eigen = eigenResult();
                     std::vector<std::string> lines = WriteEigenReport(eigen, kVariables, fs);
                     for (const auto& row : EigenGridTexts(eigen, kVariables, fs)) {
                         std::string l;
                         // Grid texts are escaped and put into cells here, as the other reports'
                         // lines already are.
                         for (const std::string& c : row) l += "<td>" + HtmlEscape(c) + "</td>";
                         lines.push_back(l);
                     }
                     lines.push_back(ComponentListText(1, 2.5, fs));
                     lines.push_back(ComponentSeriesTitle(1, 12.375, fs));
                     return lines;
                 },
                 {}});

    r.push_back({"T-squared phase 1: signal analysis and batch variances",
                 [](const FormatSettings& fs) {
                     TSignalZRow far, near, missing;
                     // far's P of 1e-12 leads to the "&lt;0.0001" bound; missing has neither a
                     // value nor a mean.
                     far.Name = kTemp, far.Value = 1009.5, far.Mean = 1000.25, far.StdDev = 1.5, far.Z = 6.1667, far.P = 1e-12;
                     near.Name = kFlow, near.Value = 1.5, near.Mean = 1.25, near.StdDev = 0.5, near.Z = 0.5, near.P = 0.3085;
                     missing.Name = kLine, missing.Missing = true, missing.NoMean = true;
                     std::vector<std::string> lines = VariableAnalysisReport({far, near, missing}, fs);
                     TBatchVarianceTest t;
                     // The NaN value is paired with the "N/A" result, so the report also has to
                     // write a row without a number.
                     t.Values = {0.5, 0.975, std::nan("")};
                     t.Limit = 0.625;
                     t.Results = {"Significant difference in batch variance", "Not significant", "N/A"};
                     for (std::string& l : BatchVarianceReport(t, {kBatch, "B", "C"}, fs)) lines.push_back(l);
                     lines.push_back(TT2Phase1Model::AlphaLevelText(0.0027, fs));
                     return lines;
                 },
                 {{"&lt;0.0001", "&lt;0,0001"}}});

    r.push_back({"T-squared phase 2: decomposition, component, Pareto and point texts",
                 [](const FormatSettings& fs) {
                     TMvTermList terms;
                     terms.Names = {kTemp, kFlow};
                     // A one-element index array is passed to Add for kTemp; kFlow's term is added
                     // with an empty list.
                     const int32_t onFlow[1] = {1};
                     terms.Add(0, onFlow, 9.125, 4.5);
                     terms.Add(1, {}, 1.0625, 3.75);
                     std::vector<std::string> lines = DecompositionReport(7, terms, terms.Shown(false), false, fs);
                     const std::vector<TT2Point> points = {{4, 4, 13.25, 4.5}, {9, 9, 2.0, 4.5}};
                     // The component report is written with both values of its flag, over the same
                     // two points.
                     for (std::string& l : ComponentReport(kTemp, {kFlow}, true, 4.5, points, fs)) lines.push_back(l);
                     for (std::string& l : ComponentReport(kTemp, {kFlow}, false, 4.5, points, fs)) lines.push_back(l);
                     for (std::string& l : ParetoReport({{kTemp, 3}, {kFlow, 1}}, fs)) lines.push_back(l);
                     const TMvBaseline b = baseline();
                     lines.push_back(UnconditionalComponentText(kFlow, b, 1013.5, fs));
                     lines.push_back(LargestComponentText(TMvResult{{kFlow}, {}, 9.5, 3.25}, b, 1013.5, fs));
                     return lines;
                 },
                 {}});

    // The two reports that screens write themselves, from the run's settings.
    r.push_back({"T-squared phase 1: Q-Q plot data",
                 [](const FormatSettings& fs) {
                     // Declared first so it lives through the whole build; locals are destroyed in
                     // reverse order, so the plot goes before it.
                     const test::PinnedRunSettings pinned(fs);
                     TfrmQQPlot plot(nullptr);
                     plot.Data = TZelMatrix(12, 2);
                     // Column 0 runs 0.375, 1.5, 2.625 ... in steps of 1.125; column 1 is 1 to 12.
                     for (int i = 0; i < 12; ++i) plot.Data.SetValue(i, 0, 0.375 + 1.125 * i), plot.Data.SetValue(i, 1, i + 1);
                     plot.VariableCount = 2;
                     // Must run before WorklogLines and before the title's caption is read.
                     plot.ComputePlot();
                     std::vector<std::string> lines = plot.WorklogLines();
                     // Turned back into the reports' byte encoding, so the caption is checked like
                     // any other line.
                     lines.push_back(toCp1252(plot.gradTitle->caption()));
                     return lines;
                 },
                 {}});

    r.push_back({"baseline viewer",
                 [](const FormatSettings& fs) {
                     const test::PinnedRunSettings pinned(fs);
                     TMvBaseline b = baseline();
                     // The viewer is given b's address, and b is declared before it, so b outlives
                     // it.
                     TfrmViewHist viewer(nullptr, &b);
                     std::vector<std::string> lines = viewer.WorklogLines();
                     lines.push_back(toCp1252(viewer.lblAlpha->text()));
                     return lines;
                 },
                 {}});
    return r;
}

// The text of a build with its header left out (the style sheet and the generator's version are
// no report numbers).
std::string joined(const std::vector<std::string>& lines) {
    // Each line ends with "\n", so a fixed text cannot match across the border between two lines.
    std::string all;
    for (const std::string& l : lines)
        if (l != HtmlHeader()) all += l + "\n";
    return all;
}

}  // namespace

class ReportLocaleTest : public QObject {
    Q_OBJECT

private slots:
    void reportsWriteNumbersInTheLocale() {
        // The US settings are needed only to prove that each fixed text is actually reached.
        const FormatSettings english = FormatSettings::english();
        for (const char* locale : {"de_DE", "fr_FR"}) {
            const FormatSettings fs = localeSettings(locale);
            QCOMPARE(fs.decimalSeparator, ',');
            // reports() is rebuilt for each locale, so every lambda runs afresh with that locale's
            // settings.
            for (const Report& report : reports()) {
                const QString where = QString("%1, %2").arg(locale, report.name);
                const std::vector<std::string> lines = report.build(fs);
                QVERIFY2(!lines.empty(), qPrintable(where));
                for (const std::string& line : lines) {
                    // The header line is skipped because the style sheet and the version text are
                    // not report numbers.
                    if (line == HtmlHeader()) continue;
                    const QString pointed = pointedNumber(line, fs);
                    QVERIFY2(pointed.isEmpty(), qPrintable(QString("%1: a point between digits in \"%2\"").arg(where, pointed)));
                }
                // The case reaches its fixed texts, and writes them with the decimal comma.
                const std::string us = joined(report.build(english)), local = joined(lines);
                // The first check fails when a case stops producing its fixed text; the second
                // fails when that text is not written with the decimal comma.
                for (const auto& [usText, localText] : report.fixed) {
                    QVERIFY2(us.find(usText) != std::string::npos,
                             qPrintable(QString("%1: \"%2\" not in the US report").arg(where, fromCp1252(usText))));
                    QVERIFY2(local.find(localText) != std::string::npos,
                             qPrintable(QString("%1: \"%2\" not written").arg(where, fromCp1252(localText))));
                }
                // Names stay as typed.
                for (const std::string& n : kNames) {
                    // A name is required in the local text only when the US text shows it; reports
                    // that never print a name pass.
                    const std::string shown = HtmlEscape(n);
                    if (us.find(shown) != std::string::npos)
                        QVERIFY2(local.find(shown) != std::string::npos,
                                 qPrintable(QString("%1: name \"%2\" changed").arg(where, fromCp1252(n))));
                }
            }
        }
    }

    // The two places users saw first, whole: the normality row whose Lilliefors probability is
    // above 0.2, beside its own numbers, and the correlation matrix of the worklog report.
    void germanNormalityRowAndCorrelationDiagonal() {
        // Mean 1234.5678 must come out as "1234,57" (no grouping in this cell, two decimals), and
        // ProbD 0.9 as "&gt; 0,2".
        const FormatSettings fs = localeSettings("de_DE");
        TNormalityResult res;
        res.Count = 30, res.Mean = 1234.5678, res.StdDev = 1.25, res.W = 0.97, res.ProbW = 0.4393;
        res.D = 0.08, res.ProbD = 0.9, res.HasKS = true;
        const std::vector<TNormalityEntry> e = {{kFlow, res}};
        const std::vector<std::string> lines = NormalityReportLines(e, fs);
        // at(4) is the fifth line, the first data row; it depends on the exact number of lines the
        // report writes before its rows.
        QCOMPARE(fromCp1252(lines.at(4)),
                 QString("<tr><td >Flow 2.25</td><td align=\"center\" >30</td><td align=\"center\" >1234,57</td>"
                         "<td align=\"center\" >1,25</td><td align=\"center\" >0,9700</td><td align=\"center\" >0,4393</td>"
                         "<td align=\"center\" >Normal</td><td align=\"center\" >0,08</td><td align=\"center\" >&gt; 0,2</td>"
                         "<td align=\"center\" >Normal</td></tr>"));

        TZelMatrix data(4, 2);
        const double x[4] = {1, 2, 3, 5}, y[4] = {2, 1, 4, 3};
        for (int i = 0; i < 4; ++i) data.SetValue(i, 0, x[i]), data.SetValue(i, 1, y[i]);
        TExReportOptions o;
        // Three sections are turned off, leaving only the correlation matrix, which is why
        // expected holds a single table.
        o.GeneralStatistics = o.VarCovar = o.Analysis = false;
        const std::vector<std::string> matrix = ExpStatsReportLines(ComputeExpStats(data, {"a", "b"}, {ftFloat, ftFloat}, "", {}, false), o, fs);
        // r = 3.5 / sqrt(8.75 * 5) = 0.52915026221291...; general format, 12 digits.
        const std::vector<std::string> expected = {
            HtmlHeader(), HtmlH2("Correlation Matrix"), HtmlTableStart(true, true),
            "<tr><th >&nbsp;</th><th >a</th><th >b</th></tr>",
            "<tr><th align=\"right\" >a</th><td >1,0</td><td >0,529150262213</td></tr>",
            "<tr><th align=\"right\" >b</th><td >0,529150262213</td><td >1,0</td></tr>",
            "</table>", HtmlFooter()};
        QCOMPARE(matrix, expected);
    }

    // The check itself: it finds the points it is there to find and passes the locale's own.
    void pointedNumberTellsTheLocalesPoints() {
        const FormatSettings de = localeSettings("de_DE"), fr = localeSettings("fr_FR");
        // deClean and frClean say whether pointedNumber must find nothing with each locale's
        // settings.
        const struct {
            const char* text;
            bool deClean, frClean;
        } cases[] = {
            {"<td>&gt; 0.2</td>", false, false},
            {"<td>&gt; 0,2</td>", true, true},
            {"<td >1.0</td>", false, false},
            {"close to 1.0 (e.g., &gt;0.999)", false, false},
            {"<td>6.400,00000000</td>", true, false},
            {"<td>1.0000</td>", false, false},
            {"<td>0.999</td>", false, false},
            {"<td>01.03.2024 13:02:03</td>", true, false},
            {"<td>Temp 1.5</td><td>Flow 2.25</td>", true, true},
            {"<h1>Korbinet 4.0</h1>", false, false},
            {"<table border=\"1.5\"><td>2</td>", true, true},
        };
        // E.g. "6.400,00000000" is clean for de_DE through the grouping rule but is flagged for
        // fr_FR; "01.03.2024 13:02:03" passes only through de_DE's date separator.
        for (const auto& c : cases) {
            QCOMPARE(pointedNumber(c.text, de).isEmpty(), c.deClean);
            QCOMPARE(pointedNumber(c.text, fr).isEmpty(), c.frClean);
        }
    }
};

}  // namespace korb

// QTEST_MAIN builds the application object that the screen cases need before the slots run.
QTEST_MAIN(korb::ReportLocaleTest)
#include "ReportLocale_test.moc"
