// The nearest-point tool that every analysis chart carries. While the mouse moves over the chart
// it finds the point nearest to the pointer among its candidate series (SeriesList) and marks it;
// a left click selects that point (Ctrl toggles it in a multiple selection, Shift selects a run of
// points), shows the point-information window with a text the screen supplies as HTML, and
// reports the click through the chart widget's seriesClicked signal. The chart toolbar selects
// the points inside a dragged rectangle through SelectInRect.
//
// A point counts as near when it lies inside the plot, is not null, and is at most 24 pixels away
// (rounded Euclidean distance); between series a later one wins only when strictly closer.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kchart/ChartTool.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Series.h"
#include "platform/kchart/Types.h"

class QPainter;

namespace korb {

class TfrmPointHint;

enum class TNearestToolStyle : uint8_t { hsNone, hsCircle, hsRectangle, hsDiamond };

// What a screen keeps with the tool (its chart-information object); the tool owns and frees it.
class TToolInfo {
public:
    virtual ~TToolInfo() = default;
};

class TSelectNearestTool : public kchart::ChartTool {
public:
    TSelectNearestTool();
    ~TSelectNearestTool() override;

    QString className() const override { return QStringLiteral("TSelectNearestTool"); }
    // The tool's name in the chart editor.
    static QString description() { return QStringLiteral("Zel Select Nearest Point"); }

    // ---- published properties (streamed), in declaration order; `active` comes from ChartTool
    kchart::Brush Brush{clWhite, kchart::BrushStyle::Clear};  // fill of the markers
    bool DrawLine() const { return LinePen.visible; }          // the line from mouse to point
    void setDrawLine(bool on);
    bool FullRepaint = true;
    kchart::Pen LinePen;
    kchart::Pen SelectedPen;
    kchart::Pen Pen{clWhite, 1, kchart::PenStyle::Dot, true};
    // The series of the current nearest point (set by every mouse move); nullptr: none.
    kchart::Series* Series = nullptr;
    int Size() const { return size_; }  // half-size of the nearest-point marker; the hint window
    void setSize(int v);                // keeps 2 * Size pixels from the point
    int SelectedSize() const { return selectedSize_; }
    void setSelectedSize(int v);
    TNearestToolStyle Style() const { return style_; }
    void setStyle(TNearestToolStyle v);
    // Pen setters copy the pen (and repaint the markers).
    void setPen(const kchart::Pen& p);
    void setLinePen(const kchart::Pen& p);
    void setSelectedPen(const kchart::Pen& p);

    // ---- events (never streamed)
    std::function<void(TSelectNearestTool& sender)> OnChange;           // after every handled move
    std::function<void(TSelectNearestTool& sender, QString& text)> OnGetText;  // text is HTML
    std::function<void(TSelectNearestTool& sender, const QString& anchor)> OnAnchorClicked;
    std::function<void(TSelectNearestTool& sender)> OnSelectionChange;  // after every handled click

    // ---- public state
    // The candidate series, in the order the screen added them; only these are searched.
    std::vector<kchart::Series*> SeriesList;
    // The screen's chart-information object; owned, freed with the tool.
    std::unique_ptr<TToolInfo> Info;
    // The last mouse position seen on a move (chart widget pixels).
    QPoint LastMousePos;
    // The nearest value index of Series, -1 when there is none.
    int NearestIndex = -1;
    // The point-information window (created hidden on first use, owned by the tool).
    TfrmPointHint* PointHint() const;

    // ---- selection: entry k is one selected point (the same index may occur for two series)
    bool IsSelected(int index) const;  // index selected in any series
    int SelectedCount() const { return int(selIndexes_.size()); }
    int SelectedIndex() const;                 // the first, -1 when nothing is selected
    kchart::Series* SelectedSeries() const;    // the first, nullptr when nothing is selected
    int SelectedIndexAt(int i) const;          // -1 outside 0..SelectedCount()-1
    kchart::Series* SelectedSeriesAt(int i) const;  // nullptr outside 0..SelectedCount()-1
    void ClearSelection();                     // and repaint
    // Appends (index, series) when index is below the series' count; no repaint, no event.
    void AddSelection(kchart::Series* series, int index);
    // Hides the point-information window and selects every point of the candidate series inside
    // the rectangle between r's corners (chart pixels, edges included, the corners in either
    // order), null points too; no event.
    void SelectInRect(const QRect& r);

    // Where point i of a series stands for the tool (bar-adjusted, projected in 3-D).
    static QPointF PointPos(const kchart::Series& s, int i);

    // ---- ChartTool
    void mousePressed(kchart::ChartWidget& w, const kchart::ChartMouseEvent& e) override;
    void mouseMoved(kchart::ChartWidget& w, const kchart::ChartMouseEvent& e) override;
    void mouseLeft(kchart::ChartWidget& w) override;
    void drawOverlay(QPainter& p) override;
    void seriesRemoved(const kchart::Series* s) override;
    void saveProperties(kchart::PropertyWriter& w) const override;
    void loadProperties(kchart::PropertyReader& r) override;

private:
    static const kchart::PropertyTable<TSelectNearestTool>& streamProperties();
    void repaint();
    void showHint(kchart::ChartWidget& w);
    void hideHint();
    void drawMarker(QPainter& p, QPointF at, int half) const;

    int size_ = 20;
    int selectedSize_ = 10;
    TNearestToolStyle style_ = TNearestToolStyle::hsCircle;
    std::vector<int> selIndexes_;
    std::vector<kchart::Series*> selSeries_;
    QPointer<TfrmPointHint> hint_;
    QPointer<kchart::ChartWidget> widget_;  // the widget that last fed the tool a mouse event
    // The nearest series as a stream named it (its index), kept until the mouse moves again so
    // that a chart copied through the stream names the same series.
    int loadedSeriesIndex_ = -1;
};

// The first nearest-point tool of the chart, nullptr when it has none.
TSelectNearestTool* FindSelectNearestTool(const kchart::Chart& chart);

// Hides every open point-information window (when the user switches screens or windows).
// The program's look for the tool: a dotted black line of 1 pixel to the point, size 6,
// selected size 8 drawn with a solid black pen of 2 pixels.
void StyleNearestTool(TSelectNearestTool& tool);

void HidePointHints();

// Text with every carriage return + line feed pair turned into "<br>"; lone CR or LF stay.
QString TextToHtmlLines(const QString& text);

}  // namespace korb
