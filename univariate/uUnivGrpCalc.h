// The computing half of the univariate SPC screen, without Qt: subgroups and their statistics,
// the estimates of the process standard deviation, control limits, zone lines, subtitles and point
// colours of the six control charts (X-bar and R, X-bar and S, individuals, moving average and
// moving range, EWMA, CUMSUM). The screen turns a TUnivChart into chart-library series; every value
// they show is decided here, so it is tested here.
//
// Values travel as doubles; any value of 1.7e307 or more (or NaN) is a blank (IsBlankValue).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/uMatrix.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/FormatSettings.h"

namespace korb {

// Colours as TColor integers ($00BBGGRR). kUnivSeriesColor marks a point drawn in its series'
// colour.
using TUnivColor = int32_t;
inline constexpr TUnivColor kUnivBlack = 0x000000;
inline constexpr TUnivColor kUnivRed = 0x0000FF;
inline constexpr TUnivColor kUnivGreen = 0x008000;
inline constexpr TUnivColor kUnivYellow = 0x00FFFF;
inline constexpr TUnivColor kUnivSeriesColor = 0x20000000;

// The status text of a chart that cannot be computed from the values at hand.
inline constexpr const char* kNotEnoughObservations = "ERROR: Not enough observations.";

class ENotEnoughObservations : public Exception {
public:
    ENotEnoughObservations() : Exception(kNotEnoughObservations) {}
};

// ---- factor tables ------------------------------------------------------------------------

// The control-chart factors as the program prints them (two or three decimals; d2(2) is 1.13).
// Scripts/oracles/univariate_oracle.R derives them from their definitions and the tests hold
// this table within 0.006 of those.
struct TShewhartFactors {
    double A2, B3, B4, d2, D3, D4;
};
inline constexpr int32_t kFactorMinSize = 2;
inline constexpr int32_t kFactorMaxSize = 25;
inline bool HasShewhartFactors(double n) { return n >= kFactorMinSize && n <= kFactorMaxSize; }
// The factors of size n; "Invalid subgroup size" (EInvalidIndex) outside 2 to 25.
const TShewhartFactors& ShewhartFactors(int32_t n);

// ---- subgroup statistics ------------------------------------------------------------------

// Columns of the subgroup table, one row per subgroup.
enum TSubgroupColumn : int32_t {
    sgcCount = 0,   // n_i, present values
    sgcMean = 1,    // x̄_i (0 when n_i = 0)
    sgcRange = 2,   // R_i = largest - smallest (0 when n_i <= 1)
    sgcStdDev = 3,  // s_i (0 when n_i < 2)
    sgcSigma = 4,   // σ_i, standard deviation of the subgroup mean (0 when it has none)
};
inline constexpr int32_t kSubgroupColumns = 5;

struct TSubgroupStats {
    TZelMatrix Table;          // c x 5
    double RBar = 0;           // mean range over the k subgroups used for the limits
    double XBarBar = 0;        // mean of their means
    double TotalCount = 0;     // Σ n_i over all subgroups
    double PooledStdDev = 0;   // s_p over the same k subgroups
    int32_t History = 0;       // h: subgroups the limits may come from
    int32_t Used = 0;          // k: those among the first h that hold values

    int32_t Count() const { return Table.Rows(); }
    double Get(int32_t row, TSubgroupColumn col) const { return Table.GetValue(row, col); }
};

// Grouping by a variable: row j of `values` belongs to subgroup groupIndex[j] (0-based, below
// groupCount; rows outside that range and blank values take no part). history <= 0: every
// subgroup counts for the limits, else the first min(history, c).
TSubgroupStats ComputeSubgroupStats(std::span<const double> values, std::span<const int32_t> groupIndex,
                                    int32_t groupCount, int32_t history);

// Fixed size m: `recordValues` are the variable's values of the visible records in their current
// order, blanks included; subgroup i holds records i*m to i*m+m-1, and the records after the last
// whole subgroup are not used. A blank counts among the m records but not in n_i.
TSubgroupStats ComputeSubgroupStatsFixed(std::span<const double> recordValues, int32_t subgroupSize,
                                         int32_t history);

// ---- charts -------------------------------------------------------------------------------

// A variable parameter at or above 1.7e307 is not set.
inline bool ParamIsSet(double v) { return v < kBlankThreshold; }
inline constexpr double kParamUnset = 1.7e308;

struct TUnivParams {
    double Mean = kParamUnset, StdDev = kParamUnset;
    double LowerSpec = kParamUnset, UpperSpec = kParamUnset;
};

enum class TUnivChartType { XBarR, XBarS, Individuals, MAMR, EWMA, CUMSUM };

// Everything a chart needs besides the values: the screen's boxes, the data window's options
// and the variable's parameters.
struct TUnivSetup {
    std::string Variable;
    int32_t SubgroupSize = 2;     // m (also the moving window of MA/MR)
    int32_t History = 0;          // <= 0: "# Groups for History" not ticked
    bool ShowZones = true;
    bool ShowSpecs = true;
    bool HighlightPts = true;
    double WeightFactor = 0.25;   // λ of the EWMA chart
    double PercentMeanDiff = 25;
    double AlphaLevel = 0.01;
    double BetaLevel = 0.1;
    TUnivColor SeriesColor = 0xFF0000;  // palette colour 0
    TUnivParams Params;
    // fmt(v): the value format of the vertical axis the series is bound to.
    std::string ValueFormat = "#,##0.###";
    // The run's separators, as the chart's axes use them.
    FormatSettings Settings = RunFormatSettings();
    // Called with the fraction done while long fills run (EWMA, CUMSUM); may be empty.
    std::function<void(double)> Progress;

    std::string Fmt(double v) const;
};

enum class TUnivSeriesKind { Line, ShewhartXBar, ShewhartRS, EWMA, CUMSUM };

struct TUnivSeries {
    TUnivSeriesKind Kind = TUnivSeriesKind::Line;
    std::string Name;
    std::string Title;
    TUnivColor Color = kUnivBlack;
    bool CirclePointers = false;
    int32_t Panel = 0;                       // index into TUnivChart::Panels (0 when one panel)
    bool YOnly = false;                      // values added without X (X = 0, 1, 2, ...)
    std::vector<double> X, Y;
    std::vector<TUnivColor> PointColors;     // kUnivSeriesColor: the series' colour
    std::vector<std::string> Labels;         // point labels: none, or one per point when grouped

    // Statistics of the control-chart series (each kind reads its own).
    double MeanValue = 0, StdDevValue = 0, UCL = 0, LCL = 0;
    double USL = kParamUnset, LSL = kParamUnset;
    double CoeffValue = 0;                                   // EWMA λ
    double CenterValue = 0, UpperLimit = 0, LowerLimit = 0;  // range / std dev series
    bool ShowSpecs = false, ShowZones = false, ShowZoneHistogram = false;
    int32_t SubgroupSize = 0;                                // CUMSUM
    double AlphaLevel = 0, BetaLevel = 0, MeanDiff = 0;      // CUMSUM
    // A limit of each subgroup: its value holds from half a subgroup before its X to half a
    // subgroup after it, so a limit that changes with the subgroup size steps (StepPoints).
    bool Steps = false;

    // Inline: charts of a million points add them one by one.
    void Add(double x, double y, TUnivColor color = kUnivSeriesColor) {
        X.push_back(x);
        Y.push_back(y);
        PointColors.push_back(color);
    }
    void AddLabelled(double x, double y, TUnivColor color, std::string label);
    void Reserve(size_t n);
    int32_t Count() const { return static_cast<int32_t>(Y.size()); }
};

// A vertical axis range: automatic, or fixed to [Minimum, Maximum].
struct TUnivAxisRange {
    bool Fixed = false;
    double Minimum = 0, Maximum = 0;
    bool operator==(const TUnivAxisRange&) const = default;
};

// One panel: a custom vertical axis from Start to End percent of the plot height, or the left
// axis when the chart has a single panel.
struct TUnivPanel {
    double Start = 0, End = 100;
    TUnivAxisRange Range;
};

struct TUnivChart {
    TUnivChartType Type = TUnivChartType::XBarR;
    std::string Name;
    std::string Title;
    std::vector<std::string> SubTitle;
    std::vector<TUnivPanel> Panels;   // one entry for single-panel charts (the left axis)
    std::vector<TUnivSeries> Series;
    int32_t PointsPerPage = 0;
    int32_t RunsSeries = -1;          // the series the runs rules bracket, -1 when none
    // What the chart leaves out and why (limits of subgroups outside the factor table); the
    // screen shows it in the status bar. Empty when nothing is left out.
    std::string Note;
};

// The line of a stepped series: each value level from X - 0.5 to X + 0.5; neighbouring
// subgroups meet in a vertical step, and a break (a null point) separates subgroups that are not
// neighbours, so no limit is drawn where a subgroup has none.
struct TStepPoint {
    double X = 0, Y = 0;
    bool Null = false;
    bool operator==(const TStepPoint&) const = default;
};
std::vector<TStepPoint> StepPoints(const TUnivSeries& s);

inline constexpr const char* kRangeLimitsLeftOut =
    "No Range limits for subgroups of more than 25 values: the factor table ends at 25.";
inline constexpr const char* kStdDevLimitsLeftOut =
    "No Std Dev limits for subgroups of more than 25 values: the factor table ends at 25.";

// X-bar and R (useRange) or X-bar and S; `labels` are the group texts when grouping by a
// variable (nullptr otherwise).
TUnivChart BuildShewhartChart(const TSubgroupStats& stats, bool useRange,
                              const std::vector<std::string>* labels, const TUnivSetup& setup);

// Individuals chart of the values in record order; `table` receives its one-row-per-value table.
// ENotEnoughObservations when no standard deviation is stored and fewer than two values are in
// the history.
TUnivChart BuildIndividualsChart(std::span<const double> values, const TUnivSetup& setup,
                                 TSubgroupStats& table);

// Moving average and moving range charts; the window is setup.SubgroupSize (2 to 25).
TUnivChart BuildMAMRChart(std::span<const double> values, const TUnivSetup& setup);

// EWMA chart of subgroup means. ENotEnoughObservations with fewer than two subgroups in the history.
TUnivChart BuildEWMAChart(std::span<const double> values, const TUnivSetup& setup);

// CUMSUM chart of subgroup means.
TUnivChart BuildCUMSUMChart(std::span<const double> values, const TUnivSetup& setup);

// Axis fitting shared by Create Chart and the zoom handler. Individuals: the data range, widened
// by 1 % beyond a limit that falls outside it. EWMA: the data range widened to μ ± 3.2·σ·√(λ/(2-λ)).
TUnivAxisRange FitShewhartAxis(double dataMin, double dataMax, double lcl, double ucl);
TUnivAxisRange FitEwmaAxis(double dataMin, double dataMax, double mean, double stdDev, double lambda);
// The data range, widened to include lo and hi.
TUnivAxisRange FitAxisToLimits(double dataMin, double dataMax, double lo, double hi);

}  // namespace korb
