// The computing half of the group comparison tests, without Qt: the summary of a sample, the
// two-sample and paired t tests, the one-way analysis of variance, the Wilcoxon signed ranks
// test, the binned two-sample Kolmogorov-Smirnov test and the Kruskal-Wallis test, each as
// numbers and as the report's cells or lines.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/AccurateSum.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// The summary of one sample. Variance has divisor Count - 1 (0 below 2 values; infinite for a
// spread beyond 1e154), StdDev its root, finite for any finite spread; all zero for an empty
// sample.
struct TTestData {
    int32_t Count = 0;
    double Minimum = 0, Maximum = 0, Mean = 0, SumOfSquares = 0, Variance = 0, StdDev = 0;
    // The mean and the sum of squared deviations about it as the two passes leave them, for the
    // analysis of variance: rounding them to doubles would cost the between-groups sum of squares
    // the digits of groups far from zero.
    TExactMean ExactMean{};
    Extended Deviations = 0;
};

// Mean and variance by two passes, so values far from zero keep their spread.
TTestData MakeTTestData(std::span<const double> values);

struct TNamedTTestData {
    std::string Name;  // as in the data; escaped by the report
    TTestData Data;
};

// A grouping-table row: name (plain), Count, "%g" mean, standard deviation, standard error.
std::string GroupingRow(const std::string& name, const TTestData& d, const FormatSettings& fs);

// Pooled and separate-variance t of A against B. Valid is false with Count <= 1 or a zero
// variance on either side (TooFew tells which).
struct TTwoSampleT {
    bool Valid = false, TooFew = false;
    double TPooled = 0, PPooled = 0;
    int32_t DFPooled = 0;
    double TSeparate = 0, PSeparate = 0;
    int32_t DFSeparate = 0;  // truncated Welch degrees of freedom
};
TTwoSampleT TwoSampleT(const TTestData& a, const TTestData& b);
// The eight cells of one t-table row, or one cell spanning six columns.
std::string TwoSampleTTestCells(const TTestData& a, const TTestData& b, const FormatSettings& fs);
// The t table over all pairs i < j of the entries, rows labelled "A x B".
void TTestTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                const FormatSettings& fs);

// Paired t of x against y (same length, at least 2).
struct TPairedT {
    double MeanDiff = 0, SdDiff = 0, StdErr = 0, Corr = 0, T = 0, P = 0;
    int32_t DF = 0;
    bool Valid = false;  // false when the differences have no spread
};
TPairedT PairedT(std::span<const double> x, std::span<const double> y);
// One row of the paired t table: "<tr>" + "A x B" + the nine cells + "</tr>". Differences
// without spread show "Not Applicable (zero variance in variable)" over the last five cells.
std::string PairedTTestRow(const std::string& nameA, const std::string& nameB,
                           std::span<const double> x, std::span<const double> y,
                           const FormatSettings& fs);

struct TAnova {
    int32_t K = 0, N = 0;
    double SSB = 0, SSW = 0, SST = 0, MSB = 0, MSW = 0, F = 0, P = 0;
    bool Valid = false;  // F and P finite and computed
};
// Between, within and total sums of squares by two passes over the group summaries.
TAnova Anova(std::span<const TNamedTTestData> entries);
// The ANOVA table's lines, nothing with fewer than 2 entries.
void AnovaTable(std::span<const TNamedTTestData> entries, std::vector<std::string>& lines,
                const FormatSettings& fs);
// A summary-table row with the 95% interval of the mean, "%8f to %8f".
std::string AnovaSummaryRow(const std::string& name, const TTestData& d, const FormatSettings& fs);

// Wilcoxon signed ranks on the differences D of a pair: the m non-zero differences ranked by
// absolute value (ties share their mean rank), T+ the sum of the positive ranks, z against
// its normal approximation with the tie correction, P the upper tail beyond z.
struct TWilcoxon {
    int32_t Rows = 0, M = 0, TieGroups = 0;
    double TPlus = 0, Var = 0, Z = 0, P = 0;
    bool Valid = false;  // false with no rows or no non-zero difference
};
TWilcoxon Wilcoxon(std::span<const double> d);
// The four result cells of one pair. No rows: "Not enough data to calculate." over all four;
// all differences 0: T+ and the tie groups, then that text over z and the probability.
std::string WilcoxonCells(std::span<const double> d, const FormatSettings& fs);

// Two-sample Kolmogorov-Smirnov on the cumulative proportions of k = Round(3.3 ln((nA + nB) / 2))
// equal intervals between the common minimum and maximum.
struct TKolmogorovSmirnov {
    enum TStatus { Ok, TooFew, NoVariation } Status = TooFew;
    int32_t Intervals = 0;
    double D = 0, PosD = 0, NegD = 0;
    double ProbD = 0, ProbPos = 0, ProbNeg = 0;
};
TKolmogorovSmirnov KolmogorovSmirnov(std::span<const double> a, std::span<const double> b);
// The two-sided limit Q(λ) = 2 Σ (-1)^(k-1) exp(-2 k² λ²) of the Kolmogorov distribution.
double KolmogorovTwoSidedProb(double lambda);
// The six result cells of one pair, or one cell spanning six columns.
std::string KolmogorovSmirnovCells(std::span<const double> a, std::span<const double> b,
                                   const FormatSettings& fs);

struct TNamedSample {
    std::string Name;  // as in the data; escaped by the report
    std::vector<double> Values;
};

// Kruskal-Wallis H over k samples with the tie correction C; Valid false when C is 0 (no
// variation) or a sample is empty. MeanRanks per sample.
struct TKruskalWallis {
    bool Empty = false, Valid = false;
    int32_t N = 0;
    double H = 0, C = 0, P = 0;
    std::vector<double> MeanRanks;
};
TKruskalWallis KruskalWallis(std::span<const TNamedSample> samples);
// Appends the statistic paragraph and the table of pairwise comparisons of mean ranks.
void KruskalWallisReport(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                         const FormatSettings& fs);

// A general-statistics row: name, Count, "%g" minimum, maximum and mean, "%.4g" standard
// deviation and standard error, all centred; with Count < 1 five blank cells.
std::string GeneralStatisticsRow(const std::string& name, const TTestData& d, const FormatSettings& fs);

// The paired t report for variables measured on the same rows (columns of equal length): the
// grouping table and the table over all pairs i < j; with fewer than 2 rows only the paragraph
// "At least 2 rows are necessary to complete the analysis.".
std::vector<std::string> PairedTTestLines(std::span<const TNamedSample> columns, const FormatSettings& fs);

// The Wilcoxon report for variables measured on the same rows: grouping table ("Not enough
// data to calculate." below 2 rows) and the table over all pairs i < j.
std::vector<std::string> WilcoxonLines(std::span<const TNamedSample> columns, const FormatSettings& fs);

// The grouping table of the Kolmogorov-Smirnov and Kruskal-Wallis reports.
void SampleGroupingTable(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                         const FormatSettings& fs);
// The KS table over all pairs i < j of the samples.
void KolmogorovSmirnovTable(std::span<const TNamedSample> samples, std::vector<std::string>& lines,
                            const FormatSettings& fs);

// One variable of a groups-mode run: its summary per ticked group value, in list order.
struct TGroupedVariable {
    std::string Name;
    std::vector<TNamedTTestData> Groups;
};

// The t-test report between header and footer. Variables mode: the entries are the variables,
// restricted to groupValue when it is not empty (groupField names its field). Groups mode: one
// block per variable over its group values.
std::vector<std::string> TTestVariablesLines(std::span<const TNamedTTestData> entries, const std::string& groupField,
                                             const std::string& groupValue, const FormatSettings& fs);
std::vector<std::string> TTestGroupsLines(std::span<const TGroupedVariable> variables, const std::string& groupField,
                                          const FormatSettings& fs);
// The one-way ANOVA report between header and footer, in the same two modes.
std::vector<std::string> AnovaVariablesLines(std::span<const TNamedTTestData> entries, const FormatSettings& fs);
std::vector<std::string> AnovaGroupsLines(std::span<const TGroupedVariable> variables, const std::string& groupField,
                                          const FormatSettings& fs);

// One variable of a groups-mode run split into its ticked group values, in list order.
struct TSampledVariable {
    std::string Name;
    std::vector<TNamedSample> Groups;
};

// The Kolmogorov-Smirnov and Kruskal-Wallis reports between header and footer, in variables
// mode (groupValue empty when no value restricts the variables) and groups mode.
std::vector<std::string> KolmogorovSmirnovVariablesLines(std::span<const TNamedSample> samples,
                                                         const std::string& groupField,
                                                         const std::string& groupValue, const FormatSettings& fs);
std::vector<std::string> KolmogorovSmirnovGroupsLines(std::span<const TSampledVariable> variables,
                                                      const std::string& groupField, const FormatSettings& fs);
std::vector<std::string> KruskalWallisVariablesLines(std::span<const TNamedSample> samples, const std::string& groupField,
                                                     const std::string& groupValue, const FormatSettings& fs);
std::vector<std::string> KruskalWallisGroupsLines(std::span<const TSampledVariable> variables,
                                                  const std::string& groupField, const FormatSettings& fs);

// The general statistics report between header and footer. Variables mode: one table over the
// entries, headed with the group value when one restricts them; groups mode: a table per variable.
std::vector<std::string> GeneralStatisticsVariablesLines(std::span<const TNamedTTestData> entries,
                                                         const std::string& groupField,
                                                         const std::string& groupValue, const FormatSettings& fs);
std::vector<std::string> GeneralStatisticsGroupsLines(std::span<const TGroupedVariable> variables,
                                                      const std::string& groupField, const FormatSettings& fs);

// ---- the screen's run: which test, on which selection, from which data

enum class TGroupTestKind { GeneralStatistics, PairedT, TTest, Anova, Wilcoxon, KolmogorovSmirnov, KruskalWallis };

// Where a run reads its data (the screen reads the data set; tests and the fuzz target give
// vectors).
struct TGroupTestSource {
    // All present values of one variable, in record order.
    std::function<std::vector<double>(const std::string& variable)> Variable;
    // The present values of one variable per group value, in the order of `values` (labels
    // compared without regard to case; rows of other labels left out).
    std::function<std::vector<std::vector<double>>(const std::string& variable, const std::vector<std::string>& values)>
        Groups;
    // The variables' columns over the rows where every one of them is present.
    std::function<std::vector<std::vector<double>>(const std::vector<std::string>& variables)> Rows;
};

// A selection: V the ticked variables, G the ticked group values, GroupField the grouping
// field ("" for none).
struct TGroupTestSelection {
    std::vector<std::string> Variables;
    std::vector<std::string> GroupValues;
    std::string GroupField;
};

// Error: the check message (the run then has no lines); otherwise the report lines between the
// report header and footer.
struct TGroupTestRun {
    std::string Error;
    std::vector<std::string> Lines;
};
TGroupTestRun RunGroupTest(TGroupTestKind kind, const TGroupTestSelection& sel, const TGroupTestSource& source,
                           const FormatSettings& fs);

}  // namespace korb
