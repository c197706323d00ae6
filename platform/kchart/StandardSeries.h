// The standard series: lines with pointers, points, and bars. Program series (control-chart
// furniture, boxes, histograms, regression overlays) derive from these.
#pragma once

#include "platform/kchart/Series.h"

namespace korb::kchart {

// Pointer shapes in the order the properties dialog lists them after "(none)".
enum class PointerStyle : uint8_t {
    Rectangle, Circle, Triangle, DownTriangle, Cross, DiagCross, Star, Diamond, SmallDot
};

struct Pointer {
    bool visible = true;
    PointerStyle style = PointerStyle::Rectangle;
    int horizSize = 4;  // half-width in pixels
    int vertSize = 4;   // half-height in pixels
    Pen pen{clBlack, 1, PenStyle::Solid, true};
    bool inflateMargins = true;  // the axes leave room for a pointer at the first and last value
    bool dark3D = true;
    bool operator==(const Pointer&) const = default;
};

// Draw one pointer centred on (x, y) with the painter's current brush colour `fill`.
void drawPointerShape(QPainter& p, const Pointer& ptr, double x, double y, TColor fill);

// A series of points joined by a line and/or marked by pointers.
class CustomSeries : public Series {
public:
    Pointer pointer;
    Pen linePen{clDefault, 1, PenStyle::Solid, true};  // clDefault: the series colour
    bool drawLine = true;
    bool colorEachLine = false;  // each segment in the colour of the point it ends at
    // Stairs: from each point the line runs level to the next point's X, then up or down to it.
    bool stairs = false;

    void drawValues(DrawContext& dc) override;
    // Per-point hook: draws point i's pointer at its screen position (x, y). A subclass that
    // overrides it sets ownPointDrawing, which turns off stamping pre-drawn pointers.
    virtual void drawValue(DrawContext& dc, int i, double x, double y);
    int clicked(QPoint p) const override;
    void calcHorizMargins(int& left, int& right) const override;
    void calcVertMargins(int& top, int& bottom) const override;
    void drawLegendSymbol(QPainter& p, const QRect& r) const override;
    void assign(const Series& source) override;
    void saveProperties(PropertyWriter& w) const override;
    void loadProperties(PropertyReader& r) override;

protected:
    bool ownPointDrawing = false;
    void drawLines(DrawContext& dc);
    void drawPointers(DrawContext& dc);
    void drawValues3D(DrawContext& dc);
};

class LineSeries : public CustomSeries {
public:
    LineSeries() { pointer.visible = false; }
    QString className() const override { return QStringLiteral("LineSeries"); }
};

class PointSeries : public CustomSeries {
public:
    PointSeries() { drawLine = false; }
    QString className() const override { return QStringLiteral("PointSeries"); }
};

enum class BarStyle : uint8_t { Arrow, Cylinder, Ellipse, InvPyramid, Pyramid, Rectangle };
// None: bars of several series stand over each other at the same X; Side: side by side.
enum class MultiBar : uint8_t { None, Side };

class BarSeries : public Series {
public:
    BarSeries() { marks.visible = true; }
    QString className() const override { return QStringLiteral("BarSeries"); }

    BarStyle barStyle = BarStyle::Rectangle;
    Brush barBrush{clDefault, BrushStyle::Solid};  // clDefault: the point's colour
    Pen barPen{clBlack, 1, PenStyle::Solid, true};
    int barWidthPercent = 70;
    int offsetPercent = 0;
    bool sideMargins = true;
    bool dark3D = true;  // in 3-D, the cube's sides darker than its face
    MultiBar multiBar = MultiBar::Side;
    double yOrigin = 0;
    bool useYOrigin = true;

    // Bar width in pixels at the last layout.
    int barWidth() const;
    // The left edge of bar i (its X position), as the value's X pixel minus half the width.
    double calcXPos(int i) const override;
    void drawValues(DrawContext& dc) override;
    // Per-bar hook: draws bar i between the pixels left and right (right exclusive). A subclass
    // that overrides it sets ownBarDrawing, which has every bar drawn through it.
    virtual void drawBar(DrawContext& dc, int i, int left, int right);
    int clicked(QPoint p) const override;
    void calcHorizMargins(int& left, int& right) const override;
    double minYValue() const override;
    double maxYValue() const override;
    QPointF pointPosition(int i) const override;
    QPointF markAnchor(int i) const override;
    void drawLegendSymbol(QPainter& p, const QRect& r) const override;
    void assign(const Series& source) override;
    void saveProperties(PropertyWriter& w) const override;
    void loadProperties(PropertyReader& r) override;

    // The pixel of the bar's foot (its origin) on the vertical axis.
    double originPos() const;

protected:
    bool ownBarDrawing = false;

private:
    // Position among the chart's side-by-side bar series, and their number.
    void sideSlot(int& index, int& count) const;
    // From a value's X pixel to its bar's left edge, at the last layout.
    double leftEdgeShift() const;
    // Whether bars that share their pixel columns can be drawn as the outermost of them alone
    // with the picture unchanged (see drawValues).
    bool barsMerge(const DrawContext& dc, int width) const;
};

}  // namespace korb::kchart
