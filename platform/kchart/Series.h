// The base of every chart series: value lists (X, Y and any named extra lists), point labels,
// per-point colours and null points, the axes it is drawn against, its marks, and the drawing
// hooks that program series override to add their own furniture at known depths:
//
//   drawBeforeValues  -> under the series' own points (zone bars)
//   drawValues        -> the points themselves; per point drawValue / BarSeries::drawBar
//   drawAfterValues   -> over them (limits, callouts, masks)
//
// An override does its drawing and then calls the base, which fires the matching callback.
#pragma once

#include <QCborMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kchart/LabelList.h"
#include "platform/kchart/Types.h"

class QPainter;

namespace korb::kchart {

class Axis;
class Chart;
class DrawContext;
class PropertyReader;
class PropertyWriter;
template <class Obj>
struct Property;

struct ValueList {
    QString name;
    std::vector<double> values;
    bool dateTime = false;
    // Value that Series::addXY appends to an extra list (the "current add slot"); a series that
    // owns extra lists fills these before it adds the point.
    double tempValue = 0;
};

enum class HorizAxisChoice : uint8_t { Top, Bottom, Both };
enum class VertAxisChoice : uint8_t { Left, Right, Both, Custom };

struct Marks {
    bool visible = false;
    bool transparent = false;
    bool clip = false;
    TColor backColor = clInfoBk;
    Font font;
    Pen frame{clBlack, 1, PenStyle::Solid, true};
    Pen arrow{clWhite, 1, PenStyle::Solid, true};
    int arrowLength = 8;
    bool operator==(const Marks&) const = default;
};

class Series {
public:
    Series();
    virtual ~Series();
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;

    // The name the series class is registered and streamed under.
    virtual QString className() const = 0;

    Chart* chart() const { return chart_; }

    QString name;   // component name, e.g. "TChartPlusXBarSeriesMean"
    QString title;  // shown in the legend
    TColor color = clDefault;  // clDefault: a palette colour is picked when added to a chart
    bool active = true;
    bool showInLegend = true;
    // Its point labels may name the positions of a text-labelled axis; off for a series of
    // scattered points (outliers) drawn over the series that names the axis.
    bool axisLabels = true;
    Marks marks;
    QString valueFormat = QStringLiteral("#,##0.###");
    HorizAxisChoice horizAxis = HorizAxisChoice::Bottom;
    VertAxisChoice vertAxis = VertAxisChoice::Left;
    // Draw against a custom vertical axis of the chart (or back to the left axis with nullptr).
    void setCustomVertAxis(Axis* axis);
    Axis* customVertAxis() const { return customVertAxis_; }

    // ---- values
    int count() const { return int(y_.values.size()); }
    // Y only: X becomes the index of the new point (0, 1, 2, ...).
    int add(double y, const QString& label = {}, TColor pointColor = clDefault);
    int addXY(double x, double y, const QString& label = {}, TColor pointColor = clDefault);
    // Room for `count` more X and Y values, mapped ahead, for a caller about to add many.
    void reserve(int count);
    // A null point keeps its place (and breaks a line) but is never drawn or found.
    int addNullXY(double x, double y, const QString& label = {});
    void deleteValue(int index);
    void clear();

    double xValue(int i) const { return x_.values[size_t(i)]; }
    double yValue(int i) const { return y_.values[size_t(i)]; }
    QString label(int i) const { return labels_.at(size_t(i)); }
    // Labels are packed (see LabelList): setting one moves those after it, so give labels
    // when adding points where there are many.
    void setLabel(int i, const QString& text);
    bool hasLabels() const;
    qsizetype labelBytes() const { return labels_.utf8().size(); }
    // The packed labels themselves (for writers that stream them without copying).
    const LabelList& labelList() const { return labels_; }
    // The colour a point is drawn in: its own, or the series colour.
    TColor valueColor(int i) const;
    TColor ownValueColor(int i) const { return colors_.empty() ? clDefault : colors_[size_t(i)]; }
    void setValueColor(int i, TColor c);
    bool isNull(int i) const { return !nulls_.empty() && nulls_[size_t(i)]; }
    void setNull(int i, bool null = true);

    ValueList& xValues() { return x_; }
    ValueList& yValues() { return y_; }
    const ValueList& xValues() const { return x_; }
    const ValueList& yValues() const { return y_; }
    // X, Y, then the extra lists in the order they were created.
    std::vector<ValueList*> valueLists();
    std::vector<const ValueList*> valueLists() const;

    // Extremes over the non-null points (NaN when there are none); series with extra lists
    // widen them (a box reaches from its low whisker to its high one).
    virtual double minXValue() const;
    virtual double maxXValue() const;
    virtual double minYValue() const;
    virtual double maxYValue() const;

    // ---- geometry of the last layout
    Axis* horizAxisPtr() const;
    Axis* vertAxisPtr() const;
    // Screen position of value index i (pixels, unclamped, NaN when it has none).
    virtual double calcXPos(int i) const;
    virtual double calcYPos(int i) const;
    double calcXPosValue(double x) const;
    double calcYPosValue(double y) const;
    // Where point i stands for hit tests and hints: its X and Y pixels (a bar's middle); in a
    // 3-D chart projected at the series' front depth.
    virtual QPointF pointPosition(int i) const { return projectedAtFront(QPointF(calcXPos(i), calcYPos(i))); }
    // The nearest point to p within the visible range, skipping nulls and points outside the
    // plot: distance = Round(sqrt(dx^2 + dy^2)) in whole pixels; a point replaces the best only
    // when strictly closer, so ties keep the earlier point. Returns its index (or -1) and lowers
    // bestDistance.
    int nearestPoint(QPoint p, int& bestDistance) const;
    // The index of the point under p, or -1; the lowest index wins.
    virtual int clicked(QPoint p) const;
    // Pixels the series needs beyond its first and last values (half bars, pointer sizes).
    virtual void calcHorizMargins(int& left, int& right) const;
    virtual void calcVertMargins(int& top, int& bottom) const;
    // First and last value index inside the horizontal range of the last layout.
    int firstVisibleIndex() const { return firstVisible_; }
    int lastVisibleIndex() const { return lastVisible_; }
    void calcFirstLastVisible();

    // ---- drawing
    std::function<void(Series&, DrawContext&)> onBeforeDrawValues;
    std::function<void(Series&, DrawContext&)> onAfterDrawValues;
    virtual void drawBeforeValues(DrawContext& dc);
    virtual void drawValues(DrawContext& dc) = 0;
    virtual void drawAfterValues(DrawContext& dc);
    virtual void drawMarks(DrawContext& dc);
    virtual void drawLegendSymbol(QPainter& p, const QRect& r) const;
    // The legend lines of the series: one (its title and symbol) unless the series lists more,
    // as a contour series lists its levels.
    virtual int legendItemCount() const { return 1; }
    virtual QString legendItemText(int) const { return title; }
    virtual void drawLegendItemSymbol(QPainter& p, const QRect& r, int) const { drawLegendSymbol(p, r); }
    // The text of a point's mark: its label, else its Y value in the series' format.
    virtual QString markText(int i) const;
    // Where point i's mark arrow starts (pixels): the point itself, the top of a bar.
    virtual QPointF markAnchor(int i) const;
    QString formatValue(double v) const;

    // ---- copying and streaming
    // Copies the settings and values of `source` (the chart library's Assign): subclasses call
    // the base first and then copy their own fields when the source is of their class.
    virtual void assign(const Series& source);
    virtual void saveProperties(PropertyWriter& w) const;
    virtual void loadProperties(PropertyReader& r);
    // Properties a stream held that this program did not read; written back unchanged.
    QCborMap unreadProperties;

    // Called by the chart.
    void attach(Chart* chart) { chart_ = chart; }
    void forgetAxis(const Axis* axis);

protected:
    // A flat (2-D) position as the 3-D view draws it at the series' front depth: unchanged in a
    // 2-D chart, NaN when the projection clips it.
    QPointF projectedAtFront(const QPointF& flat) const;
    // A named value list that grows with the series (for series with more than X and Y).
    ValueList& addValueList(const QString& name);
    void changed();

private:
    friend class Chart;
    void appendPoint(double x, double y, const QString& label, TColor c, bool null);
    // The stream properties every series has, before its value lists.
    static const std::vector<Property<Series>>& streamProperties();

    Chart* chart_ = nullptr;
    Axis* customVertAxis_ = nullptr;
    ValueList x_{QStringLiteral("X"), {}, false, 0};
    ValueList y_{QStringLiteral("Y"), {}, false, 0};
    std::vector<std::unique_ptr<ValueList>> extra_;
    LabelList labels_;              // empty while no point has a label
    std::vector<TColor> colors_;    // empty while every point has the series colour
    std::vector<uint8_t> nulls_;    // empty while no point is null
    bool xSorted_ = true;           // X ascending: the visible range is found by bisection
    int firstVisible_ = -1;
    int lastVisible_ = -1;
};

}  // namespace korb::kchart
