// Exploratory statistics of a data set: per group the count, mean, extremes, standard deviation,
// skewness and kurtosis of each variable and the pairwise covariance and correlation matrices
// (each pair over the rows where both are present, with that pair's own means), the ranking of
// the strongest correlations, their significance and the analysis page. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/uMatrix.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// The blank of the data matrix and of results that do not exist (a mean without values, a
// correlation that cannot be computed, a skewness of fewer than 3 or a kurtosis of fewer than 4
// values).
constexpr double kExBlank = 1.7e308;
constexpr double kExPresentBelow = 1.7e307;
// What the screens show for a variance or covariance below the smallest double.
constexpr const char* kExBelowRange = "below the range of numbers";

// One group's results; matrices are p x p, row-major, index i * p + j.
struct TExGroupStats {
    std::string GroupValue;       // the grouping field's text; empty when not grouped
    int32_t P = 0;
    std::vector<int64_t> Counts;  // diagonal: values of i; off it: rows holding both
    std::vector<double> Minimum;  // 1.7e308 without values
    std::vector<double> Maximum;  // -1.7e308 without values
    std::vector<double> Mean;     // 1.7e308 without values
    std::vector<double> Skewness;
    std::vector<double> Kurtosis;
    std::vector<double> Covariance;   // variances on the diagonal; infinite beyond doubles
    std::vector<double> StdDev;       // finite for any finite spread
    std::vector<double> Correlation;  // off the diagonal only; 1.7e308 when not available
    // Where a variance or covariance is not 0 but below the smallest double (values whose spread
    // is below about 1e-162): Covariance holds 0 there and the screens say it in words. p x p,
    // or empty when there is none.
    std::vector<uint8_t> CovBelowRange;

    int64_t Count(int i, int j) const { return Counts[size_t(i) * size_t(P) + size_t(j)]; }
    double Cov(int i, int j) const { return Covariance[size_t(i) * size_t(P) + size_t(j)]; }
    double Corr(int i, int j) const { return Correlation[size_t(i) * size_t(P) + size_t(j)]; }
    double Variance(int i) const { return Cov(i, i); }
    bool CovTooSmall(int i, int j) const {
        return !CovBelowRange.empty() && CovBelowRange[size_t(i) * size_t(P) + size_t(j)];
    }
};

// The results of one calculation.
class TExpStats {
public:
    explicit TExpStats(int32_t p) : P(p) {}
    std::string GroupField;                // empty when not grouped
    std::vector<std::string> VariableNames;
    std::vector<int32_t> FieldTypes;       // the data set's field type of each variable
    int32_t P = 0;
    std::vector<TExGroupStats> Groups;
    // Variable i is a DateTime field (type 11): its mean and extremes read as dates.
    bool IsDate(int i) const { return size_t(i) < FieldTypes.size() && FieldTypes[size_t(i)] == 11; }
    // nullptr when the index is out of range.
    const TExGroupStats* GetGroup(int index) const;
};

// The statistics of the listed rows of `data` (one column per variable, blanks 1.7e308), in two
// passes. With excludeMissing, a row with a blank in any column is skipped. Once `stop` is
// requested, leaves within a block of rows by WorkStopped (platform/rtl/Stop.h).
TExGroupStats ComputeGroupStats(const TZelMatrix& data, const std::vector<int32_t>& rows, bool excludeMissing,
                                std::stop_token stop = {});

// Groups in order of first appearance of their text (compared without regard to case); the text
// kept is the first one met; a blank text belongs to no group.
struct TExGroupRows {
    std::string Value;
    std::vector<int32_t> Rows;
};
std::vector<TExGroupRows> GroupRowsByText(const std::vector<std::string>& texts, std::stop_token stop = {});

// The whole calculation: one group of all rows without group texts (empty vector), else one per
// group text. Stops as ComputeGroupStats does.
TExpStats ComputeExpStats(const TZelMatrix& data, const std::vector<std::string>& names,
                          const std::vector<int32_t>& fieldTypes, const std::string& groupField,
                          const std::vector<std::string>& groupTexts, bool excludeMissing,
                          std::stop_token stop = {});

// Significance of r over n values: n >= 3 and either |r| >= 1 or
// |r| * sqrt((n - 2) / (1 - r^2)) >= |InverseTDist(alpha / 2, n - 1)|. InverseTDist takes a
// two-sided probability, so the critical value is the t quantile of 1 - alpha / 4 (a stricter
// rule than the usual two-sided test at alpha); kept as the program has always shown it.
bool CorrelationSignificant(double r, int64_t n, double alpha);
// The grid's rule: over the pair count of i and j. (The ranking of the analysis uses the smaller
// of the two variables' own counts.) False for a pair without correlation.
bool GridCorrelationSignificant(const TExGroupStats& g, int i, int j, double alpha);

// The ranking: p * p entries in descending |r|, ties in insertion order.
struct TTopCorrelation {
    double R = 0;
    int32_t I = 0;
    int32_t J = 0;
};
// Inserts at the first entry whose |r| is smaller, moving the rest down and dropping the last;
// nothing when no entry is smaller.
void InsertTopCorrelation(std::vector<TTopCorrelation>& top, double r, int32_t i, int32_t j);
// Every pair i < j with a correlation, inserted in order.
std::vector<TTopCorrelation> RankCorrelations(const TExGroupStats& g);

struct TExAnalysisOptions {
    double Alpha = 0.05;       // CorrelationAlpha
    double Tolerance = 0.35;   // CorrelationTolerance
    bool Significant = true;   // list only significant pairs
    bool Report = false;       // top headings HtmlH2 (worklog report) instead of HtmlH1 (screen)
    // Writes r in the table; the screen's "%.4f" when empty.
    std::function<std::string(double)> FormatCorr;
    // A line written after each top heading (the screen's page closes its font there).
    std::string AfterTopHeading;
};

// The analysis section of one group: data-quality warnings and significant correlations.
std::vector<std::string> ExpStatsAnalysisLines(const TExpStats& stats, const TExGroupStats& g,
                                               const TExAnalysisOptions& options, const FormatSettings& fs);

// The screen's analysis page: header, font, per group (rule between groups, the group title when
// grouped) the section with each top heading followed by "</FONT>", footer.
std::vector<std::string> ExpStatsAnalysisPage(const TExpStats& stats, const TExAnalysisOptions& options,
                                              const FormatSettings& fs);

// The screen's grid texts (general format, 6 significant digits).
// The General Statistics row of variable i: N, Mean, Minimum, Maximum, Std Dev, Skewness,
// Kurtosis. Mean and extremes of a DateTime variable (field type 11) are dates ("c"); a value that
// does not exist (no values, too few for skewness or kurtosis) is an empty cell.
std::vector<std::string> ExpStatsGeneralCells(const TExpStats& stats, const TExGroupStats& g, int i,
                                              const FormatSettings& fs);
std::string ExpStatsCovCell(const TExGroupStats& g, int i, int j, const FormatSettings& fs);
// "1.0" on the diagonal (with the settings' decimal separator), "N/A" for a pair without correlation.
std::string ExpStatsCorrCell(const TExGroupStats& g, int i, int j, const FormatSettings& fs);

// The worklog report. With SpecifyDecimals, standard deviations and covariances are written
// fixed with VarDecimals, skewness and kurtosis with SkewDecimals, correlations with
// CorrDecimals; otherwise in general format. Means and extremes are always general, 8 digits.
struct TExReportOptions {
    bool GeneralStatistics = true;
    bool VarCovar = true;
    bool Correlation = true;
    bool Analysis = true;
    bool KeepTogether = false;  // only when grouped: all sections of a group under its heading
    bool SpecifyDecimals = false;
    int SkewDecimals = 2;
    int VarDecimals = 2;
    int CorrDecimals = 4;
    double Alpha = 0.05;
    double Tolerance = 0.35;
    bool Significant = true;
};
std::vector<std::string> ExpStatsReportLines(const TExpStats& stats, const TExReportOptions& options,
                                             const FormatSettings& fs);

}  // namespace korb
