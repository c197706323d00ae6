// The arithmetic of the charts-and-graphs screen, apart from any widget: histogram interval
// counts and bins, box-and-whisker statistics with their outlier classes, the order of group
// labels, the series data of the observation and XY charts with their regression statistics,
// standardizing, and the layout of the observation matrix's thumbnails. The screen turns these
// into chart-library series; everything here is tested against frozen R and model tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/uMatrix.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

inline constexpr int32_t kMaxHistogramIntervals = 20;
// The pointer styles that tell series apart, by series number modulo 7.
inline constexpr int32_t kPointerStyleCount = 7;
// Points of groups take palette colour min(group index, 15).
inline constexpr int32_t kLastGroupColor = 15;

// ---------------------------------------------------------------- histogram

// The interval count E: `intervals` when it is above 0, else Round(3.3 * log10(rows / groups)) + 1
// (halves to even; groups below 1 count as 1); at most 20 and at least 1.
int32_t HistogramIntervalCount(int32_t intervals, int64_t rows, int64_t groups);

// The bin width (Max - Min) / E, in extended precision so that no range of doubles overflows.
long double HistogramWidth(double minValue, double maxValue, int32_t intervals);

// The bin of v: Trunc((v - Min) / Width) limited to 0 .. E - 1, computed in extended precision
// and clamped before it becomes an integer. Width 0, a width that is not finite and a ratio that
// is not a number all give bin 0.
int32_t HistogramBin(double v, double minValue, long double width, int32_t intervals);

// One histogram series: the statistics the series draws its curve from and one point per bin.
struct THistogramSeriesData {
    std::string Title;
    int32_t Variable = 0;  // the variable's column in the data matrix
    double Mean = 0, StdDev = 0, MinValue = 0, MaxValue = 0, RangeValue = 0, CountValue = 0;
    std::vector<double> X;         // (k + 0.5) * Width + Min
    std::vector<double> Counts;    // per bin
    std::vector<std::string> Labels;  // X in the general format with 6 significant digits
};

struct THistogramData {
    int32_t Intervals = 0;
    std::vector<THistogramSeriesData> Series;
};

// The histogram chart of the data matrix's columns (every row complete). With groups (groupIndex
// one row per data row, labels in first-seen order) each variable gets one series per label, binned
// on the variable's overall range. Width 0 gives series without points. `progress` receives the
// fraction done within the current column, whenever its whole percent changes.
THistogramData BuildHistogramData(const TZelMatrix& data, const std::vector<std::string>& names,
                                  const TZelMatrix* groupIndex,
                                  const std::vector<std::string>* labels, int32_t intervals,
                                  const FormatSettings& fs,
                                  const std::function<void(double)>& progress = {});

// The diagonal histogram of the XY chart matrix: column `col` of a matrix that keeps missing
// values; E from every row, only present values binned; one point per bin, also when Width is 0.
THistogramSeriesData BuildMatrixHistogram(const TZelMatrix& data, const TZelMatrix& stats,
                                          int32_t col, const std::string& name);

// ---------------------------------------------------------------- box and whiskers

struct TBoxStats {
    int64_t Count = 0;
    double Mean = 0;
    double Median = 0;
    double Q1 = 0, Q3 = 0, IQR = 0;
    double LowerInner = 0, UpperInner = 0, LowerOuter = 0, UpperOuter = 0;  // from the median
    double LowWhisker = 0, HighWhisker = 0;
};

// The box of a set of values; missing ones (blank or NaN) are left out first. Nothing for fewer
// than 2 values. Positions on the values sorted ascending r[0..n-1]: the median, Q3 at
// Round(0.75n + 0.5) and Q1 at Round(0.25n + 0.5) (1-based, halves to even), fences at 1.5 and
// 3 IQR from the median, and the whiskers found by the scans upward from max(n div 2 - 1, 0)
// against the upper outer fence and downward from n div 2 against the lower one. Found by
// selection, not by sorting; the values are reordered.
std::optional<TBoxStats> ComputeBoxStats(std::vector<double>& values);

enum class TOutlierClass : uint8_t { None, Outlier, Extreme };

// Extreme at or beyond an outer fence, Outlier at or beyond an inner one. A box whose IQR is 0
// has every fence on the median: there only values strictly beyond a fence are classed, so the
// values equal to the median stay unclassed.
TOutlierClass ClassifyOutlier(double v, const TBoxStats& box);

// The order of group labels: as integers (each label read as an integer, 0 when it is not one),
// or as text without regard to case. Ties keep their first-seen order.
int CompareGroupLabelsNumeric(const std::string& a, const std::string& b);
std::vector<int32_t> SortedLabelOrder(const std::vector<std::string>& labels, bool numeric);

struct TBoxEntry {
    std::string Name;              // the group label, or the variable's name
    std::optional<TBoxStats> Box;  // none below 2 values
};

struct TBoxOutlierPoint {
    double X = 0, Y = 0;
    std::string Label;
};

struct TBoxVariableData {
    std::string Name;
    std::vector<TBoxEntry> Entries;  // in label order
};

struct TBoxPlotData {
    std::vector<TBoxVariableData> Variables;
    std::vector<TBoxOutlierPoint> Extreme, Outliers;  // only when asked for
};

// The box-and-whisker chart of the data matrix's columns, one entry per group (sorted by label,
// numerically when numericLabels) or one per variable. With classifyOutliers each entry's
// values are classed against its own box at X = the variable's position; an entry without a box
// classes nothing.
TBoxPlotData BuildBoxPlotData(const TZelMatrix& data, const std::vector<std::string>& names,
                              const TZelMatrix* groupIndex, const std::vector<std::string>* labels,
                              bool numericLabels, bool classifyOutliers);

// ---------------------------------------------------------------- observation and XY charts

// The palette colour of a group index: min(index, 15); negative and not-a-number give 0.
int32_t GroupColorIndex(double groupIndex);

struct TObsSeriesData {
    std::string Title;
    int32_t Variable = 0;
    int32_t PointerStyle = 0;  // index into circle, rectangle, triangle, down triangle, cross,
                               // diagonal cross, star
    std::vector<double> X, Y;
    std::vector<int32_t> Records;      // the point labels
    std::vector<int8_t> ColorIndex;    // with groups only
};

// One series per charted variable (the first `variableCount` columns): X the date column (the
// last one) when hasDateColumn, else the 1-based row; Y the value.
std::vector<TObsSeriesData> BuildObservationSeries(const TZelMatrix& data, int32_t variableCount,
                                                   const std::vector<std::string>& names,
                                                   const TZelMatrix& recordNumbers,
                                                   const TZelMatrix* groupIndex, bool hasDateColumn);

struct TXYSeriesData {
    std::string Title;
    int32_t Variable = 0;
    int32_t PointerStyle = 0;
    bool Black = false;        // grouped without split: black series, points in group colours
    bool RightAxis = false;    // the last variable other than X
    double MeanX = 0, MeanY = 0, CovXY = 0, VarX = 0, VarY = 0;
    std::vector<double> X, Y;
    std::vector<int32_t> Records;
    std::vector<int8_t> ColorIndex;  // grouped without split only
};

struct TXYChartData {
    int32_t XIndex = 0;
    std::vector<TXYSeriesData> Series;
};

// The XY chart: X is the column named xName (the first column when empty or not found); one
// regression series per other variable, or with splitGroups and groups one per group label.
// Statistics from the whole matrix's column statistics, or from the group's two columns.
TXYChartData BuildXYChartData(const TZelMatrix& data, const std::vector<std::string>& names,
                              const std::string& xName, const TZelMatrix& recordNumbers,
                              const TZelMatrix* groupIndex, const std::vector<std::string>* labels,
                              bool splitGroups);

// Standardizes every column in place; false, with the matrix unchanged, when a column's
// variance is 0.
bool StandardizeColumns(TZelMatrix& data);
inline constexpr const char* kZeroVarianceText = "Unable to Standardize data due to zero variance.";

// ---------------------------------------------------------------- matrix views

struct TGridCell {
    int32_t Row = 0, Col = 0;
};

// Where the observation matrix puts its thumbnails: row 0 is the "Selected:" line; cells are
// S + 10 wide from row 1, column 0, and a row ends when the next thumbnail would pass the tab's
// width. Rows and Cols are the grid's size (at least 2 x 1); LastRowMergeFrom is the first empty
// column of a last row that is not full, -1 when it is full.
struct TThumbnailGrid {
    std::vector<TGridCell> Cells;
    int32_t Rows = 2, Cols = 1;
    int32_t LastRowMergeFrom = -1;
};
TThumbnailGrid LayoutThumbnails(int32_t count, int32_t thumbnailSize, int32_t tabWidth);

// The XY chart matrix's number of graphs: k * k for "(all variables)", else k.
int64_t XYMatrixGraphCount(int64_t variables, bool allVariables);
// True when the warning must be asked: the setting is on and there are more than 25 graphs.
bool NeedsExcessTimeWarning(int64_t graphs, bool warnSetting);
std::string ExcessTimeWarningText(int64_t graphs);

}  // namespace korb
