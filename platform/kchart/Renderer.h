// Drawing a chart on any QPaintDevice: a widget, a QImage (thumbnails), a printer, a PDF writer
// or an SVG generator. Layout works in chart pixels of 1/96 inch; fonts are sized in those
// pixels too, so a printed chart is the screen chart scaled.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

#include "platform/kchart/Projection3D.h"
#include "platform/kchart/Types.h"

class QPainter;

namespace korb::kchart {

class Axis;
class Chart;
class Series;

QColor toQColor(TColor c, const QColor& fallback = Qt::black);
QPen toQPen(const Pen& pen, TColor fallbackColor = clBlack);
QBrush toQBrush(const Brush& brush, TColor fallbackColor = clWhite);
QFont toQFont(const Font& font);

// What a series' drawing hooks get: the painter, the chart and the rectangles of this layout,
// and the depths at which a series draws (all 0 in a 2-D chart).
class DrawContext {
public:
    DrawContext(QPainter& painter, Chart& chart, const QRect& bounds, const QRect& plot);

    QPainter& painter;
    Chart& chart;
    const QRect bounds;  // the whole chart
    const QRect plot;    // the plot rectangle (inside the axes)

    bool view3D() const;
    // In 3-D each visible series has its own band of the box's depth, the first in front;
    // all 0 in a 2-D chart.
    int frontDepth(const Series&) const;
    int middleDepth(const Series&) const;
    int backDepth(const Series&) const;
    // The 3-D view's projection for this layout (inactive in a 2-D chart).
    const Projection3D& projection() const { return projection_; }

    // Clip drawing to the plot rectangle, and remove that clip again.
    void clipToPlot();
    void removeClip();

    // While the chart clips a series' values: the rectangle they are clipped to (the plot, or the
    // band of the series' panel); null otherwise. Lines and areas stop at its edge, but a pointer
    // whose centre lies inside it is drawn whole (see pointerClip).
    QRect seriesClip;
    // For drawing pointers that reach `reach` pixels from their centres: sets the painter's clip
    // to seriesClip grown by the reach and gives the rectangle of pixels a pointer's centre must
    // lie in to be drawn (the series' clip; nothing to test when the series is not clipped).
    std::optional<QRect> pointerClip(int reach);

    // Drawing at a depth z (pixels behind the front of the chart's 3-D box: a series'
    // frontDepth, middleDepth or backDepth) with the painter's pen, brush and font. In a 2-D
    // chart z plays no part and each call is the painter's own; the 3-D view projects them.
    void line(const QPointF& a, const QPointF& b, int z);
    void polyline(const QPolygonF& points, int z);
    // r filled with the brush and outlined with the pen, both within r's pixels.
    void rectangle(const QRect& r, int z);
    // The ellipse inside r (r's right and bottom edges excluded, as for rectangles).
    void ellipse(const QRect& r, int z);
    void polygon(const QPolygonF& points, int z);
    // Text whose top-left corner is at `origin` in the painter's font, turned counter-clockwise
    // by `angle` degrees about that corner.
    void text(const QPointF& origin, const QString& text, int z, double angle = 0);
    // A box from its front face at zFront to zBack; darkSides shades the sides that show. In
    // 2-D it is its front face.
    void cube(const QRect& face, int zFront, int zBack, bool darkSides);

private:
    Projection3D projection_;
};

// Lays out and draws the whole chart into `rect`. The layout's geometry is left in the chart's
// axes (and Chart::chartRect) for hit tests and tools.
void render(QPainter& painter, Chart& chart, const QRect& rect);

// Lays the chart out into `rect` without drawing (geometry for tests and hit tests).
void layoutChart(Chart& chart, const QRect& rect);

// The rows of the plot that a panel (a custom vertical axis) covers at the last layout, from its
// start and end percent: where two panels meet, the row of their border belongs to both. The
// axis' own pixel range lies inside it, short of its ends by the room its points need.
QRect panelBand(const Chart& chart, const Axis& axis);

// Widest line a program may draw on the border where two panels meet (the divider of a two-panel
// control chart); the panels' points keep clear of it.
constexpr int kPanelBorder = 4;

// The chart drawn into a new image of the given size on `background` (white for thumbnails).
// RGB888 is 24 bits per pixel.
QImage renderToImage(Chart& chart, QSize size, QImage::Format format = QImage::Format_RGB32,
                     const QColor& background = Qt::white);

struct AxisLabel {
    double value;
    QString text;
    const Series* series = nullptr;  // the point a text label names
    int valueIndex = -1;
};

// The labels an axis shows at its current range and geometry: values at a step chosen so the
// labels fit (honouring the axis increment), powers of the base on a logarithmic axis, calendar
// steps for date-times, or point labels. The label callback of the chart has been applied.
std::vector<AxisLabel> axisLabels(const Chart& chart, const Axis& axis, QPainter* painter = nullptr);

// A value as an axis shows it (date-time or number format of the axis).
QString axisLabelText(const Chart& chart, const Axis& axis, double value);

// Breaks `text` into lines no wider than `width` pixels in the font (at blanks; a word longer
// than the width stays whole).
QStringList wrapText(const QString& text, const QFont& font, int width, QPainter* painter = nullptr);

}  // namespace korb::kchart
