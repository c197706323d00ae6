// The program's own chart series: the furniture of control charts (zone histograms, sigma zones,
// centre lines, control and specification limits, run brackets, the CUSUM V-mask, EWMA limit
// curves, the T-squared limit and callout boxes) and three statistical series (box and whiskers,
// a histogram with its normal curve, a scatter with its least-squares line). The screens fill the
// values and set the statistics; the series only draw, through the chart library's hooks and the
// depth-aware calls of DrawContext, so the 3-D view draws them at their depths.
//
// Every field below streams under its own name, public ones too, so a worklog copy of a chart is
// the same chart.
#pragma once

#include <QByteArray>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/StandardSeries.h"

namespace korb {

// ---------------------------------------------------------------- control-chart series

// Six-zone histogram of the observations in the left quarter of the plot, under the line.
class TXBarSeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TXBarSeries"); }

    double MeanValue = 0;
    double StdDevValue = 0;
    // Observations in zones 0 to 5 (filled by the screen).
    int BarCount0 = 0, BarCount1 = 0, BarCount2 = 0, BarCount3 = 0, BarCount4 = 0, BarCount5 = 0;
    std::array<int, 6> BarCounts() const { return {BarCount0, BarCount1, BarCount2, BarCount3, BarCount4, BarCount5}; }

    void drawBeforeValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// Shewhart X-bar chart: zone histogram, sigma zones, specification lines, centre line, control
// limits and the brackets of a highlighted run.
class TShewhartXBarSeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TShewhartXBarSeries"); }

    double MeanValue = 0;
    double StdDevValue = 0;
    bool ShowZones = false;
    bool ShowSpecs = false;
    bool ShowZoneHistogram() const { return showZoneHistogram_; }
    // Stores the flag; when on, counts the series' values into ZoneCounts. Repaints.
    void setShowZoneHistogram(bool on);
    int StartingPoint = -1;
    int EndingPoint = -1;
    double UCL = 0, LCL = 0, USL = 0, LSL = 0;
    std::array<int, 6> ZoneCounts{};

    void drawBeforeValues(kchart::DrawContext& dc) override;
    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;

private:
    static const kchart::PropertyTable<TShewhartXBarSeries>& streamProperties();
    bool showZoneHistogram_ = false;
};

// Range or standard-deviation chart: centre line and two control limits.
class TShewhartRSSeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TShewhartRSSeries"); }

    double CenterValue = 0;
    double UpperLimit = 0;
    double LowerLimit = 0;

    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// CUSUM chart: the V-mask at the last point.
class TCUMSUMSeries : public kchart::PointSeries {
public:
    QString className() const override { return QStringLiteral("TCUMSUMSeries"); }

    double MeanValue = 0;
    double StdDevValue = 0;
    double MeanDiff = 0;      // the shift to detect, in data units
    double SubgroupSize = 0;  // a whole number
    double AlphaLevel = 0;
    double BetaLevel = 0;

    // The V-mask in axis values: apex and the two arm ends. False when there is none (fewer
    // than two values, no subgroup size, equal first and last X or Y, a non-finite result).
    struct VMask {
        double apexX, apexY, armX, upperY, lowerY;
    };
    bool vMask(VMask& out) const;

    void drawAfterValues(kchart::DrawContext& dc) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// EWMA chart: upper and lower limit curves.
class TEWMASeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TEWMASeries"); }

    double MeanValue = 0;
    double StdDevValue = 0;
    double CoeffValue = 0;  // the weight lambda, 0 < lambda <= 1

    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// Hotelling T-squared chart: dotted control limit, callout boxes at highlighted points.
class TTSquareSeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TTSquareSeries"); }

    double ControlLimit = 0;  // 0: none
    TColor ControlLimitColor = clRed;
    bool HighlightCircle = true;
    std::vector<int> HighlightedPoints;  // value indexes

    // Empties HighlightedPoints, then adds index when it is 0 or more.
    void HighlightPoint(int index);
    // The first highlighted index, -1 when there is none.
    int HighlightedPoint() const { return HighlightedPoints.empty() ? -1 : HighlightedPoints.front(); }

    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// Unsquared T chart: red zero line, a callout box at one selected point.
class TUnsquaredSeries : public kchart::LineSeries {
public:
    QString className() const override { return QStringLiteral("TUnsquaredSeries"); }

    int SelectedIndex = 0;  // -1: no point

    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// The callout box of point i: where it goes and what it says. Above and to the right of the
// point, mirrored to the left when it would pass the chart's right edge, moved below when it
// would rise above the top of the left axis.
struct CalloutBox {
    QRect box;
    QString text;
};
CalloutBox calloutBox(const kchart::Series& s, int i, const QFontMetrics& fm, int chartWidth);
// The callout's text: the point's mark text with a "%s" in it replaced by the point's value in
// the series' format (nothing else in the label is interpreted), cut to 255 characters.
QString calloutText(const kchart::Series& s, int i);

// ---------------------------------------------------------------- statistical series

// Box and whiskers: one bar per box; the Y value (the mean) is a thin line across the box.
class TBoxWiskersSeries : public kchart::BarSeries {
public:
    TBoxWiskersSeries();
    QString className() const override { return QStringLiteral("TBoxWiskersSeries"); }

    kchart::ValueList& MedianValues() { return *median_; }
    kchart::ValueList& HiValues() { return *hi_; }
    kchart::ValueList& LowValues() { return *low_; }
    kchart::ValueList& BoxTopValues() { return *boxTop_; }
    kchart::ValueList& BoxBottomValues() { return *boxBottom_; }
    const kchart::ValueList& MedianValues() const { return *median_; }
    const kchart::ValueList& HiValues() const { return *hi_; }
    const kchart::ValueList& LowValues() const { return *low_; }
    const kchart::ValueList& BoxTopValues() const { return *boxTop_; }
    const kchart::ValueList& BoxBottomValues() const { return *boxBottom_; }
    // Assigning a list replaces its content (one value per box).
    void setMedianValues(const std::vector<double>& v) { setList(*median_, v); }
    void setHiValues(const std::vector<double>& v) { setList(*hi_, v); }
    void setLowValues(const std::vector<double>& v) { setList(*low_, v); }
    void setBoxTopValues(const std::vector<double>& v) { setList(*boxTop_, v); }
    void setBoxBottomValues(const std::vector<double>& v) { setList(*boxBottom_, v); }

    // Adds one box; returns its value index.
    int AddBox(double value, double median, double hi, double low, double boxTop, double boxBottom,
               const QString& label = {}, TColor color = clDefault);

    double minYValue() const override;
    double maxYValue() const override;
    // The median circle's radius for a bar width: width div 8 within 1..4.
    static int medianRadius(int barWidth);
    void drawBar(kchart::DrawContext& dc, int i, int left, int right) override;

private:
    void setList(kchart::ValueList& list, const std::vector<double>& v);
    kchart::ValueList* median_;
    kchart::ValueList* hi_;
    kchart::ValueList* low_;
    kchart::ValueList* boxTop_;
    kchart::ValueList* boxBottom_;
};

// Histogram bars (the bin counts) with the fitted normal curve.
class TZelHistogramSeries : public kchart::BarSeries {
public:
    QString className() const override { return QStringLiteral("TZelHistogramSeries"); }

    double Mean = 0;
    double StdDev = 0;
    double MinValue = 0;    // left end of the curve
    double MaxValue = 0;    // right end
    double RangeValue = 0;  // the bin width
    double CountValue = 0;  // the number of observations

    void drawAfterValues(kchart::DrawContext& dc) override;
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// Scatter with its least-squares line, the equation and the R-squared text.
class TRegressSeries : public kchart::PointSeries {
public:
    QString className() const override { return QStringLiteral("TRegressSeries"); }

    double CovXY = 0;  // covariance and variances share one divisor
    double VarX = 0;
    double VarY = 0;
    double MeanX = 0;
    double MeanY = 0;
    bool HideStatOverlay = false;
    bool ShowEquation = false;

    // The line's angle on screen in degrees for the last layout (rising: positive); 400 when
    // it cannot be computed, which suppresses the texts.
    double lineAngle() const;
    // "<title> = <b> * <bottom axis title> + <a>  " and the R-squared text.
    QString equationText() const;
    QString rSquaredText() const;

    void drawAfterValues(kchart::DrawContext& dc) override;
    // Copies VarY and ShowEquation only through the stream, not through assign.
    void assign(const kchart::Series& source) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;
};

// ---------------------------------------------------------------- registration

// A gallery entry: class, description (Windows-1252 bytes), page and number of variants.
struct TGallerySeries {
    QString className;
    QByteArray description;
    QString page;
    int variants;
};

// Registers the ten series classes and the nearest-point tool with the chart stream's registry,
// in the gallery's order. Runs once; later calls do nothing.
void RegisterChartPlsClasses();
// The gallery entries registered so far, in order.
const std::vector<TGallerySeries>& ChartPlsGallery();

}  // namespace korb
