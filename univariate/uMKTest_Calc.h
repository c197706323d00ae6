// The Mann-Kendall test for a monotonic trend in a series of values taken in record order, the
// least-squares line of a trend chart, and the "Test Details" report of the trends screen.
// Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// One series' result. S is an exact integer; VarS is never negative.
struct TMKResult {
    int64_t n = 0;
    double S = 0;
    double VarS = 0;
    double Z = 0;
    double P = 0;  // one-sided
};

// S = the sum over all pairs k < j of sign(x[j] - x[k]). Counted by a merge sort of the values
// (O(n log n)): S = pairs - ties - 2 * strict inversions, identical to the double loop.
int64_t MannKendallS(const std::vector<double>& values);

// Var(S) = n(n-1)(2n+5)/18 minus t(t-1)(2t+5)/18 for every run of t > 1 equal values; a negative
// result is 0.
double MannKendallVarS(const std::vector<double>& values);

// The whole test of one series. Fewer than 3 values give n only (everything else 0). The
// continuity correction is 1 for n <= 9. p is 1e-6 when |Z| > 8, 0.5 when |Z| < 1e-9, else
// 0.5 - P(0 < Z' < |Z|).
TMKResult MannKendallTest(const std::vector<double>& values);

// "Strong Indication of Trend" (p < 0.0001), "Indication of Trend" (p <= existsAlpha),
// "Trend may Exist" (p <= possibleAlpha), else "No Trend".
std::string TrendIndication(double p, double existsAlpha, double possibleAlpha);

// The least-squares statistics of the values against x = 0, 1, 2, ...; variance and covariance
// both divided by n (the chart only forms their ratio). All 0 for an empty series.
struct TLinearTrend {
    double MeanX = 0;
    double MeanY = 0;
    double VarX = 0;
    double CovXY = 0;
};
TLinearTrend LinearTrendStats(const std::vector<double>& values);

// One row of the report: the series name
// and its present values in record order.
struct TMKSeries {
    std::string Name;
    std::vector<double> Values;
};

// The series of a run: one per variable, or with group texts one per (variable, group) in the
// order variable-major, group-minor, groups in order of first appearance of their text (compared
// without regard to case; the first text met is kept; a blank text is the group with the empty
// text). A series holds the present values (below 1.7e307) of its variable in its rows, in row
// order, with their record numbers; it is named with the variable, or variable + " (Value: " +
// group text + ")". Columns and record numbers have one entry per row.
struct TTrendSeries {
    std::string Name;
    int Variable = 0;
    int Group = -1;  // -1 without grouping
    std::string GroupText;
    std::vector<double> Values;
    std::vector<int64_t> Records;
};
std::vector<TTrendSeries> BuildTrendSeries(const std::vector<std::string>& variables,
                                           const std::vector<std::vector<double>>& columns,
                                           const std::vector<int64_t>& recordNumbers,
                                           const std::vector<std::string>* groupTexts);

// The report page: HtmlHeader, "Test Details", the table (one row per series) and HtmlFooter.
// Series names come from data and are HTML-escaped.
std::vector<std::string> MannKendallReportLines(const std::vector<TMKSeries>& series, double existsAlpha,
                                                double possibleAlpha, const FormatSettings& fs);

}  // namespace korb
