// A chart tool: an object on the chart that sees the mouse before the chart does (and may cancel
// the chart's own handling), and draws over the chart. Program tools (the nearest-point tool)
// derive from it and register with the chart stream like series.
#pragma once

#include <QCborMap>
#include <QPoint>
#include <QString>
#include <Qt>

class QPainter;

namespace korb::kchart {

class Chart;
class ChartWidget;
class DrawContext;
class PropertyReader;
class PropertyWriter;
class Series;

struct ChartMouseEvent {
    QPoint pos;
    Qt::MouseButton button = Qt::NoButton;   // the button that changed (none on a move)
    Qt::MouseButtons buttons = Qt::NoButton; // buttons held
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class ChartTool {
public:
    ChartTool() = default;
    virtual ~ChartTool() = default;
    ChartTool(const ChartTool&) = delete;
    ChartTool& operator=(const ChartTool&) = delete;

    virtual QString className() const = 0;
    Chart* chart() const { return chart_; }
    bool active = true;

    // Mouse events reach active tools first, in tool order. A tool that handles a press itself
    // calls ChartWidget::cancelMouse() so the chart neither zooms, pans nor reports clicks.
    virtual void mousePressed(ChartWidget&, const ChartMouseEvent&) {}
    virtual void mouseMoved(ChartWidget&, const ChartMouseEvent&) {}
    virtual void mouseReleased(ChartWidget&, const ChartMouseEvent&) {}
    virtual void mouseLeft(ChartWidget&) {}
    // Part of the chart's picture (printed and exported), after the series.
    virtual void afterDraw(DrawContext&) {}
    // Over the widget's cached picture only (markers, rubber bands): cheap to redraw.
    virtual void drawOverlay(QPainter&) {}
    // A series is leaving the chart (removed, taken or cleared): forget every pointer to it.
    virtual void seriesRemoved(const Series*) {}

    virtual void saveProperties(PropertyWriter& w) const;
    virtual void loadProperties(PropertyReader& r);
    QCborMap unreadProperties;  // kept from a stream, written back unchanged

    void attach(Chart* chart) { chart_ = chart; }

private:
    Chart* chart_ = nullptr;
};

}  // namespace korb::kchart
