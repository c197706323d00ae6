// The computing half of the group comparison tests, without Qt: the summary of a sample, the
// two-sample and paired t tests, the one-way analysis of variance, the Wilcoxon signed ranks
// test, the binned two-sample Kolmogorov-Smirnov test and the Kruskal-Wallis test, each as
// numbers and as the report's cells or lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// The summary of one sample. Variance has divisor Count - 1 (0 below 2 values); all zero for
// an empty sample.
struct TTestData {
    int32_t Count = 0;
    double Minimum = 0, Maximum = 0, Mean = 0, SumOfSquares = 0, Variance = 0;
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

}  // namespace korb
