// Principal components: the matrix to decompose (correlation or covariance, from data or from a
// stored baseline), what the eigen decomposition says about the dimensionality of the variable
// space, component scores and their control limits, and the texts of the eigen grid and report.
// The decomposition itself is TZelMatrix::Eigen, whose order and signs are the program's own.
#pragma once

#include "core/StatData.h"
#include "core/uMatrix.h"
#include "multivariate/uMvSPC.h"
#include "platform/rtl/FormatSettings.h"

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace korb {

enum TEigenSource : int32_t { esCorrelation = 0, esCovariance = 1 };

// Means and covariances (denominator n - 1) of a matrix without blanks, as the data-matrix
// builders deliver it. Sums run in blocks of rows in double, the blocks added in extended
// precision.
struct TColumnMoments {
    std::vector<double> Means;
    TZelMatrix Covariance;  // infinite where a spread is beyond 1e154
    // Covariance(i, j) over 2^(Scale[i] + Scale[j]), finite for any finite spread; Scale is 0 for
    // ordinary spreads, where the two matrices are the same.
    std::vector<int> Scale;
    TZelMatrix ScaledCovariance;
};
TColumnMoments CompleteColumnMoments(const TZelMatrix& data);

// The p x p matrix to decompose. From data, raises (korb::Exception, the error box's text):
// "Not enough data to calculate Eigenvalues." when n < p, and "Eigenvalues cannot be computed
// due to a zero variance (a, b)." naming every variable whose variance is below 1e-30. The
// correlation matrix is finite for any finite spread; the covariance matrix of variables whose
// variance is beyond doubles is refused in words, naming them.
TZelMatrix ComponentMatrixFromData(const TZelMatrix& data, const TStringList& names, int32_t eigenSource);

// From a baseline's covariance, each name found among its matching names ignoring case:
// "Unlinked variable in history file." when one is missing; zero variances raise the same
// text as the data path.
TZelMatrix ComponentMatrixFromBaseline(const TMvBaseline& baseline, const TStringList& names,
                                       int32_t eigenSource);

// Index of the baseline variable whose matching name equals name ignoring case, or -1.
int32_t BaselineVariableIndex(const TMvBaseline& baseline, const std::string& name);

// Eigenvalues are row 0 of the decomposition (p + 1) x p.
struct TDimensionCounts {
    int32_t AboveOne = 0;   // leading eigenvalues of at least 1
    int32_t Explain80 = 0;  // 1-based position where the running percentage first reaches 80
    int32_t Explain90 = 0;
};
TDimensionCounts DimensionCounts(const TZelMatrix& eigen);

// Percentage of the total of component k (0-based): |lambda_k| / T * 100, T the signed sum.
double ComponentPercent(const TZelMatrix& eigen, int32_t k);

struct TSingularityRow {
    int32_t Component = 0;  // 0-based
    std::string Level;      // "True", "Strong" or "Moderate"
    double Ratio = 0;       // lambda / T
};
// From the last component towards the first, while lambda / T is at most 0.001.
std::vector<TSingularityRow> SingularityRows(const TZelMatrix& eigen);

// n x p scores: for the correlation source each column standardised with its own mean and
// standard deviation first, for the covariance source the raw values (not centred); column k
// is the data times eigenvector k. A constant column under the correlation source raises
// "Cannot standardize a column whose variance is 0". Once `stop` is requested, leaves within a
// block of rows by WorkStopped (platform/rtl/Stop.h).
TZelMatrix ComponentScores(const TZelMatrix& data, const TZelMatrix& eigen, int32_t eigenSource,
                           std::stop_token stop = {});

// The upper control limit constant of the scores,
//   c = F(alpha; p, n - p) * (n + 1) * p * (n - 1) / (n * (n - p)),
// none when n <= p (F has no denominator degrees of freedom there).
std::optional<double> ComponentLimitConstant(double alpha, int32_t n, int32_t p);

// "PCA k (UCL=...)" with the limit in fixed (8, 2); 0.00 without a limit.
std::string ComponentSeriesTitle(int32_t component, double limit, const FormatSettings& fs);

// The confidence ellipse of the 3-D plot: lambdas of the plotted components (x, y and, for three,
// z), the limit constant and the means of the plotted coordinates. 101 steps per curve, counted
// with an integer so that the end point is always reached: two points a step, one curve in two
// dimensions and three in three (kEllipsePointsMax).
inline constexpr int kEllipsePointsMax = 3 * 2 * 101;
std::vector<std::array<double, 3>> EllipsePoints(double lambdaX, double lambdaY,
                                                 std::optional<double> lambdaZ, double c,
                                                 const std::array<double, 3>& means);

// The eigen grid as texts: p + 1 rows (headings, then one per component) of p + 4 columns.
std::vector<std::vector<std::string>> EigenGridTexts(const TZelMatrix& eigen, const TStringList& names,
                                                     const FormatSettings& fs);

// The check-list item of component k (1-based): "PCA %d (%.2f)".
std::string ComponentListText(int32_t component, double eigenvalue, const FormatSettings& fs);

// The report's body lines (between HtmlHeader and HtmlFooter, both left out so that a worklog
// page can be built from them whatever the styles are); names escaped.
std::vector<std::string> EigenReportBody(const TZelMatrix& eigen, const TStringList& names,
                                         const FormatSettings& fs);
// HtmlHeader, the body, HtmlFooter: the report page the screen shows.
std::vector<std::string> WriteEigenReport(const TZelMatrix& eigen, const TStringList& names,
                                          const FormatSettings& fs);

// The status of a click on row `row` of the eigen grid's texts: "Max/Min Ratio: " + the first
// component's eigenvalue divided by this row's in fixed (10, 2) + ", Loaded on variable: " + the
// heading of the row's largest absolute loading (the first of equals). Empty when either
// eigenvalue cell is empty or a cell does not convert (the heading row, for one).
std::string EigenRowStatus(const std::vector<std::vector<std::string>>& grid, size_t row,
                           const FormatSettings& fs);

// The colour slot of a point's group: its index rounded and kept within 0..kGroupColorSlots - 1.
inline constexpr int32_t kGroupColorSlots = 17;
int32_t GroupColorSlot(double groupIndex);

// The PCA chart's point hint (HTML): the series, the value text and the record label, the group
// when the chart has a colour variable (nullopt: none), then the watch-list HTML as it comes.
std::string ComponentPointHint(const std::string& seriesTitle, const std::string& valueText,
                               const std::string& label, const std::optional<std::string>& group,
                               const std::string& watchListHtml);
// The contribution chart's hint: the variable (the bar's label), the value text, the component.
std::string ContributionHint(const std::string& label, const std::string& valueText,
                             const std::string& seriesTitle);

// The export table of the scores: fields "Obs" (Integer) and "PCA1".."PCAp" (Float), all with 0
// decimals and no record-number column; one posted record per row, "Obs" the rounded record
// number. `ds` must be closed and without fields; it is left open on its first record.
// `progress`, when given, hears the share of rows posted every 1,024 rows; `stop` is looked at
// right after it, and once requested the fill leaves by WorkStopped (platform/rtl/Stop.h) with
// the table incomplete and its controls enabled.
void FillScoreDataSet(TStatDataSet& ds, const TZelMatrix& scores, const TZelMatrix& recordNumbers,
                      const std::function<void(double done)>& progress = {}, const std::stop_token& stop = {});

}  // namespace korb
