#include "charts/ChartPls.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/ChartPlsStats.h"
#include "charts/ChartPls_Draw.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/RtlMath.h"

namespace korb {

using namespace kchart;

// ---------------------------------------------------------------- drawing helpers

namespace chartpls {

void setPen(QPainter& p, TColor color, int width, PenStyle style) {
    p.setPen(toQPen(Pen{color, width, style, true}));
}

std::optional<int> vertPixel(const Series& s, double v) {
    const Axis* a = s.vertAxisPtr();
    return a ? a->toPixel(v) : std::nullopt;
}

std::optional<int> horizPixel(const Series& s, double v) {
    const Axis* a = s.horizAxisPtr();
    return a ? a->toPixel(v) : std::nullopt;
}

std::optional<QPoint> screenPoint(const Series& s, double x, double y) {
    const auto px = horizPixel(s, x), py = vertPixel(s, y);
    if (!px || !py) return std::nullopt;
    return QPoint(*px, *py);
}

void referenceLine(DrawContext& dc, const Series& s, double v) {
    const auto y = vertPixel(s, v);
    if (!y) return;
    const QRect& r = dc.plot;
    // Only strictly inside the plot: a line on its border would read as part of the frame.
    if (*y < r.top() + 1 || *y > r.bottom() - 1) return;
    dc.line(QPointF(r.left() + 1, *y), QPointF(r.right() - 1, *y), dc.frontDepth(s));
}

}  // namespace chartpls

using namespace chartpls;

namespace {

// Zone bars of the X-bar series: zone i from the pixel of mean + (i - 2) sigma (top) to that of
// mean + (i - 3) sigma (bottom), Round(count / N * Q) pixels wide from the plot's left edge, Q a
// quarter of the plot. No bars without values or without a positive deviation.
void drawZoneBars(DrawContext& dc, const Series& s, double mean, double sd, const std::array<int, 6>& counts) {
    const int n = s.count();
    if (n <= 0 || !(sd > 0)) return;
    QPainter& p = dc.painter;
    p.save();
    p.setBrush(toQColor(clSilver));
    p.setPen(Qt::NoPen);
    const QRect& r = dc.plot;
    const int q = (r.right() - r.left()) / 4;
    for (int i = 0; i < 6; ++i) {
        const int c = counts[size_t(i)];
        if (c <= 0) continue;
        const auto top = vertPixel(s, mean + (i - 2) * sd), bottom = vertPixel(s, mean + (i - 3) * sd);
        if (!top || !bottom) continue;
        const int w = clampToInt(roundHalfEven(double(c) / n * q), 0, kPixelLimit);
        if (w <= 0) continue;
        // From the band's top pixel down to (not including) its bottom one, as filled rectangles go.
        const QPoint from(r.left(), std::min(*top, *bottom)), to(r.left() + w - 1, std::max(*top, *bottom) - 1);
        dc.rectangle(QRect(from, to), dc.backDepth(s));
    }
    p.restore();
}

std::array<int, 6> readCounts(PropertyReader& r, const QString& key, const std::array<int, 6>& def) {
    if (!r.has(key)) return def;
    const std::vector<uint32_t> v = r.uint32s(key);
    if (v.size() != 6) throw EReadError(kInvalidChartStream);
    std::array<int, 6> out{};
    for (size_t i = 0; i < 6; ++i) {
        if (v[i] > uint32_t(INT32_MAX)) throw EReadError(kInvalidChartStream);
        out[i] = int(v[i]);
    }
    return out;
}

std::vector<uint32_t> countsToWrite(const std::array<int, 6>& c) {
    return std::vector<uint32_t>(c.begin(), c.end());
}

template <class T>
const T* sameClass(const Series& source) {
    return dynamic_cast<const T*>(&source);
}

}  // namespace

// ---------------------------------------------------------------- TXBarSeries

void TXBarSeries::drawBeforeValues(DrawContext& dc) {
    drawZoneBars(dc, *this, MeanValue, StdDevValue, BarCounts());
    LineSeries::drawBeforeValues(dc);
}

void TXBarSeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TXBarSeries>(source)) {
        MeanValue = s->MeanValue;
        StdDevValue = s->StdDevValue;
        BarCount0 = s->BarCount0;
        BarCount1 = s->BarCount1;
        BarCount2 = s->BarCount2;
        BarCount3 = s->BarCount3;
        BarCount4 = s->BarCount4;
        BarCount5 = s->BarCount5;
    }
}

namespace {

const kchart::PropertyTable<TXBarSeries>& xBarProperties() {
    static const kchart::PropertyTable<TXBarSeries> table{
        kchart::prop::value<TXBarSeries>("MeanValue", [](auto& s) -> auto& { return s.MeanValue; }),
        kchart::prop::value<TXBarSeries>("StdDevValue", [](auto& s) -> auto& { return s.StdDevValue; }),
        kchart::prop::integer<TXBarSeries>("BarCount0", [](auto& s) -> auto& { return s.BarCount0; }, 0, INT32_MAX),
        kchart::prop::integer<TXBarSeries>("BarCount1", [](auto& s) -> auto& { return s.BarCount1; }, 0, INT32_MAX),
        kchart::prop::integer<TXBarSeries>("BarCount2", [](auto& s) -> auto& { return s.BarCount2; }, 0, INT32_MAX),
        kchart::prop::integer<TXBarSeries>("BarCount3", [](auto& s) -> auto& { return s.BarCount3; }, 0, INT32_MAX),
        kchart::prop::integer<TXBarSeries>("BarCount4", [](auto& s) -> auto& { return s.BarCount4; }, 0, INT32_MAX),
        kchart::prop::integer<TXBarSeries>("BarCount5", [](auto& s) -> auto& { return s.BarCount5; }, 0, INT32_MAX),
    };
    return table;
}

}  // namespace

void TXBarSeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(xBarProperties(), *this, w);
}

void TXBarSeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(xBarProperties(), r, *this);
}

// ---------------------------------------------------------------- TShewhartXBarSeries

void TShewhartXBarSeries::setShowZoneHistogram(bool on) {
    showZoneHistogram_ = on;
    if (on) ZoneCounts = CountZones(yValues().values, MeanValue, StdDevValue);
    if (chart()) chart()->invalidate();
}

void TShewhartXBarSeries::drawBeforeValues(DrawContext& dc) {
    if (showZoneHistogram_) drawZoneBars(dc, *this, MeanValue, StdDevValue, ZoneCounts);
    LineSeries::drawBeforeValues(dc);
}

void TShewhartXBarSeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    p.setBrush(Qt::NoBrush);
    const double sd = StdDevValue;
    if (ShowZones && sd >= 0) {
        setPen(p, clGreen, 1, PenStyle::Dot);
        referenceLine(dc, *this, MeanValue - sd);
        referenceLine(dc, *this, MeanValue + sd);
        setPen(p, clYellow, 1, PenStyle::Dot);
        referenceLine(dc, *this, MeanValue - 2 * sd);
        referenceLine(dc, *this, MeanValue + 2 * sd);
    }
    if (ShowSpecs) {
        // A missing limit is held as 1.7e308.
        setPen(p, clBlack, 1, PenStyle::Solid);
        if (USL < 1.7e307) referenceLine(dc, *this, USL);
        if (LSL < 1.7e307) referenceLine(dc, *this, LSL);
    }
    setPen(p, clBlue, 1, PenStyle::Solid);
    referenceLine(dc, *this, MeanValue);
    setPen(p, clRed, 1, PenStyle::Solid);
    referenceLine(dc, *this, LCL);
    referenceLine(dc, *this, UCL);
    if (StartingPoint >= 0 && EndingPoint >= 0 && StartingPoint < count() && EndingPoint < count()) {
        // The brackets of the run that the runs-rules analysis highlights.
        setPen(p, clBlack, 3, PenStyle::Solid);
        const QRect& r = dc.plot;
        const double x0 = calcXPos(StartingPoint), x1 = calcXPos(EndingPoint);
        if (!std::isnan(x0)) {
            const int x = roundToPixel(x0) - 2;
            dc.line(QPointF(x + 0.5, r.top() + 1), QPointF(x + 0.5, r.bottom() - 1), dc.frontDepth(*this));
        }
        if (!std::isnan(x1)) {
            const int x = roundToPixel(x1) + 2;
            dc.line(QPointF(x + 0.5, r.top() + 1), QPointF(x + 0.5, r.bottom() - 1), dc.frontDepth(*this));
        }
    }
    p.restore();
    LineSeries::drawAfterValues(dc);
}

void TShewhartXBarSeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TShewhartXBarSeries>(source)) {
        MeanValue = s->MeanValue;
        StdDevValue = s->StdDevValue;
        ShowZones = s->ShowZones;
        ShowSpecs = s->ShowSpecs;
        StartingPoint = s->StartingPoint;
        EndingPoint = s->EndingPoint;
        UCL = s->UCL;
        LCL = s->LCL;
        USL = s->USL;
        LSL = s->LSL;
    }
}

const kchart::PropertyTable<TShewhartXBarSeries>& TShewhartXBarSeries::streamProperties() {
    static const kchart::PropertyTable<TShewhartXBarSeries> table{
        kchart::prop::value<TShewhartXBarSeries>("MeanValue", [](auto& s) -> auto& { return s.MeanValue; }),
        kchart::prop::value<TShewhartXBarSeries>("StdDevValue", [](auto& s) -> auto& { return s.StdDevValue; }),
        kchart::prop::value<TShewhartXBarSeries>("ShowZones", [](auto& s) -> auto& { return s.ShowZones; }),
        kchart::prop::value<TShewhartXBarSeries>("ShowSpecs", [](auto& s) -> auto& { return s.ShowSpecs; }),
        // The stored counts are what the chart showed: no recount through the setter.
        kchart::prop::value<TShewhartXBarSeries>("ShowZoneHistogram", [](auto& s) -> auto& { return s.showZoneHistogram_; }),
        kchart::prop::integer<TShewhartXBarSeries>("StartingPoint", [](auto& s) -> auto& { return s.StartingPoint; }, -1, INT32_MAX),
        kchart::prop::integer<TShewhartXBarSeries>("EndingPoint", [](auto& s) -> auto& { return s.EndingPoint; }, -1, INT32_MAX),
        kchart::prop::value<TShewhartXBarSeries>("UCL", [](auto& s) -> auto& { return s.UCL; }),
        kchart::prop::value<TShewhartXBarSeries>("LCL", [](auto& s) -> auto& { return s.LCL; }),
        kchart::prop::value<TShewhartXBarSeries>("USL", [](auto& s) -> auto& { return s.USL; }),
        kchart::prop::value<TShewhartXBarSeries>("LSL", [](auto& s) -> auto& { return s.LSL; }),
        kchart::prop::custom<TShewhartXBarSeries>(
            "ZoneCounts",
            [](PropertyWriter& w, const QString& k, const TShewhartXBarSeries& s) { w.putUInt32s(k, countsToWrite(s.ZoneCounts)); },
            [](PropertyReader& r, const QString& k, TShewhartXBarSeries& s) { s.ZoneCounts = readCounts(r, k, s.ZoneCounts); }),
    };
    return table;
}

void TShewhartXBarSeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(streamProperties(), *this, w);
}

void TShewhartXBarSeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(streamProperties(), r, *this);
}

// ---------------------------------------------------------------- TShewhartRSSeries

void TShewhartRSSeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    p.setBrush(Qt::NoBrush);
    QPen pen = p.pen();
    pen.setColor(toQColor(clBlue));
    p.setPen(pen);
    referenceLine(dc, *this, CenterValue);
    pen.setColor(toQColor(clRed));
    p.setPen(pen);
    referenceLine(dc, *this, LowerLimit);
    referenceLine(dc, *this, UpperLimit);
    p.restore();
    LineSeries::drawAfterValues(dc);
}

void TShewhartRSSeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TShewhartRSSeries>(source)) {
        CenterValue = s->CenterValue;
        UpperLimit = s->UpperLimit;
        LowerLimit = s->LowerLimit;
    }
}

namespace {

const kchart::PropertyTable<TShewhartRSSeries>& rangeProperties() {
    static const kchart::PropertyTable<TShewhartRSSeries> table{
        kchart::prop::value<TShewhartRSSeries>("CenterValue", [](auto& s) -> auto& { return s.CenterValue; }),
        kchart::prop::value<TShewhartRSSeries>("UpperLimit", [](auto& s) -> auto& { return s.UpperLimit; }),
        kchart::prop::value<TShewhartRSSeries>("LowerLimit", [](auto& s) -> auto& { return s.LowerLimit; }),
    };
    return table;
}

}  // namespace

void TShewhartRSSeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(rangeProperties(), *this, w);
}

void TShewhartRSSeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(rangeProperties(), r, *this);
}

// ---------------------------------------------------------------- TCUMSUMSeries

bool TCUMSUMSeries::vMask(VMask& m) const {
    const int n = count();
    if (!(SubgroupSize > 0) || n < 2) return false;
    const double x0 = xValue(0), xn = xValue(n - 1), y0 = yValue(0), yn = yValue(n - 1);
    // The slope and the arm length divide by these.
    if (xn == x0 || yn == y0) return false;
    const double s = StdDevValue / std::sqrt(SubgroupSize);
    const double delta = MeanDiff / s;
    // Lead distance of the mask; negative for the usual levels (alpha + beta < 1).
    const double d = (-2 / (delta * delta)) * std::log((1 - BetaLevel) / AlphaLevel);
    const double slope = 2 * (yn - y0) / (xn - x0);
    const double k = std::tan(std::atan(MeanDiff / slope));
    const double c = k * (xn - x0);
    m = VMask{xn + d, yn, x0, yn + c, yn - c};
    return std::isfinite(m.apexX) && std::isfinite(m.apexY) && std::isfinite(m.upperY) && std::isfinite(m.lowerY);
}

void TCUMSUMSeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    dc.clipToPlot();
    VMask m;
    if (vMask(m)) {
        const auto apex = screenPoint(*this, m.apexX, m.apexY);
        const auto up = screenPoint(*this, m.armX, m.upperY);
        const auto low = screenPoint(*this, m.armX, m.lowerY);
        if (apex && up && low) {
            const int z = dc.frontDepth(*this);
            setPen(p, clBlack, 1, PenStyle::Solid);
            p.setBrush(toQColor(clBlack));
            dc.ellipse(QRect(QPoint(apex->x() - 2, apex->y() - 2), QPoint(apex->x() + 1, apex->y() + 1)), z);
            setPen(p, clBlack, 2, PenStyle::Solid);
            dc.line(*apex, *up, z);
            dc.line(*apex, *low, z);
        }
    }
    dc.removeClip();
    p.restore();
    PointSeries::drawAfterValues(dc);
}

namespace {

const kchart::PropertyTable<TCUMSUMSeries>& cusumProperties() {
    static const kchart::PropertyTable<TCUMSUMSeries> table{
        kchart::prop::value<TCUMSUMSeries>("MeanValue", [](auto& s) -> auto& { return s.MeanValue; }),
        kchart::prop::value<TCUMSUMSeries>("StdDevValue", [](auto& s) -> auto& { return s.StdDevValue; }),
        kchart::prop::value<TCUMSUMSeries>("MeanDiff", [](auto& s) -> auto& { return s.MeanDiff; }),
        kchart::prop::value<TCUMSUMSeries>("SubgroupSize", [](auto& s) -> auto& { return s.SubgroupSize; }),
        kchart::prop::value<TCUMSUMSeries>("AlphaLevel", [](auto& s) -> auto& { return s.AlphaLevel; }),
        kchart::prop::value<TCUMSUMSeries>("BetaLevel", [](auto& s) -> auto& { return s.BetaLevel; }),
    };
    return table;
}

}  // namespace

void TCUMSUMSeries::saveProperties(PropertyWriter& w) const {
    PointSeries::saveProperties(w);
    writeProperties(cusumProperties(), *this, w);
}

void TCUMSUMSeries::loadProperties(PropertyReader& r) {
    PointSeries::loadProperties(r);
    readProperties(cusumProperties(), r, *this);
}

// ---------------------------------------------------------------- TEWMASeries

void TEWMASeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    p.setBrush(Qt::NoBrush);
    const int n = count();
    const int z = dc.frontDepth(*this);
    for (const bool upper : {true, false}) {
        setPen(p, clRed, 1, PenStyle::Dot);
        QPolygonF curve;
        const auto flush = [&] {
            if (curve.size() > 1) dc.polyline(curve, z);
            curve.clear();
        };
        for (int i = 0; i < n; ++i) {
            const auto pt = screenPoint(*this, xValue(i), EWMALimit(MeanValue, StdDevValue, CoeffValue, i, upper));
            if (!pt) {
                flush();
                continue;
            }
            curve.push_back(*pt);
        }
        flush();
    }
    p.restore();
    LineSeries::drawAfterValues(dc);
}

void TEWMASeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TEWMASeries>(source)) {
        MeanValue = s->MeanValue;
        StdDevValue = s->StdDevValue;
        CoeffValue = s->CoeffValue;
    }
}

namespace {

const kchart::PropertyTable<TEWMASeries>& ewmaProperties() {
    static const kchart::PropertyTable<TEWMASeries> table{
        kchart::prop::value<TEWMASeries>("MeanValue", [](auto& s) -> auto& { return s.MeanValue; }),
        kchart::prop::value<TEWMASeries>("StdDevValue", [](auto& s) -> auto& { return s.StdDevValue; }),
        kchart::prop::value<TEWMASeries>("CoeffValue", [](auto& s) -> auto& { return s.CoeffValue; }),
    };
    return table;
}

}  // namespace

void TEWMASeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(ewmaProperties(), *this, w);
}

void TEWMASeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(ewmaProperties(), r, *this);
}

// ---------------------------------------------------------------- callout boxes

QString calloutText(const Series& s, int i) {
    QString t = s.markText(i);
    // The label is text from the data, never a format pattern: only a "%s" takes the value.
    const qsizetype at = t.indexOf(QStringLiteral("%s"));
    if (at >= 0) t.replace(at, 2, s.formatValue(s.yValue(i)));
    return t.left(255);
}

CalloutBox calloutBox(const Series& s, int i, const QFontMetrics& fm, int chartWidth) {
    CalloutBox out;
    out.text = calloutText(s, i);
    const int x = roundToPixel(s.calcXPos(i)), y = roundToPixel(s.calcYPos(i));
    const int w = fm.horizontalAdvance(out.text), h = fm.height();
    int left = x + 15, top = y - h - 12, right = x + w + 29, bottom = y - 8;
    if (right > chartWidth) {
        left = x - w - 29;
        right = x - 15;
    }
    const Axis* leftAxis = s.chart() ? &s.chart()->leftAxis() : nullptr;
    const auto axisTop = leftAxis ? leftAxis->toPixel(leftAxis->maximum) : std::nullopt;
    if (axisTop && top < *axisTop) {
        top = y + 8;
        bottom = y + h + 12;
    }
    out.box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return out;
}

namespace {

// The point's x lies strictly inside the plot's width.
bool insidePlotWidth(const DrawContext& dc, const Series& s, int i) {
    const double x = s.calcXPos(i);
    if (std::isnan(x) || std::isnan(s.calcYPos(i))) return false;
    const int px = roundToPixel(x);
    return dc.plot.left() < px && px < dc.plot.right();
}

enum class CalloutStyle { TextAtCorner, TextCentred };

void drawCallout(DrawContext& dc, const Series& s, int i, CalloutStyle style) {
    QPainter& p = dc.painter;
    const QFontMetrics fm(p.font(), p.device());
    const CalloutBox c = calloutBox(s, i, fm, dc.bounds.width());
    const int z = dc.frontDepth(s);
    dc.rectangle(c.box, z);
    p.setPen(toQColor(clBlack));
    if (style == CalloutStyle::TextAtCorner) {
        dc.text(QPointF(c.box.left() + 7, c.box.top() + 2), c.text, z);
    } else {
        p.drawText(c.box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, c.text);
    }
}

void beginCallout(QPainter& p) {
    setPen(p, clBlack, 1, PenStyle::Solid);
    p.setBrush(toQColor(clWhite));
}

}  // namespace

// ---------------------------------------------------------------- TTSquareSeries

void TTSquareSeries::HighlightPoint(int index) {
    HighlightedPoints.clear();
    if (index >= 0) HighlightedPoints.push_back(index);
}

void TTSquareSeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    dc.clipToPlot();
    p.setBrush(Qt::NoBrush);
    setPen(p, ControlLimitColor, 1, PenStyle::Dot);
    if (ControlLimit > 0) {
        if (const auto y = vertPixel(*this, ControlLimit))
            dc.line(QPointF(dc.plot.left() + 1, *y), QPointF(dc.plot.right() - 1, *y), dc.frontDepth(*this));
    }
    dc.removeClip();  // callouts may reach past the plot
    if (!dc.view3D()) {
        p.setFont(toQFont(marks.font));
        for (const int i : HighlightedPoints) {
            if (i < 0 || i >= count()) continue;
            beginCallout(p);
            if (!insidePlotWidth(dc, *this, i)) continue;
            drawCallout(dc, *this, i, CalloutStyle::TextAtCorner);
            setPen(p, clBlack, 3, PenStyle::Solid);
            p.setBrush(Qt::NoBrush);
            if (HighlightCircle) {
                const int x = roundToPixel(calcXPos(i)), y = roundToPixel(calcYPos(i));
                dc.ellipse(QRect(QPoint(x - 15, y - 8), QPoint(x + 14, y + 7)), dc.frontDepth(*this));
            }
        }
    }
    p.restore();
    LineSeries::drawAfterValues(dc);
}

void TTSquareSeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TTSquareSeries>(source)) {
        HighlightPoint(s->HighlightedPoint());
        ControlLimit = s->ControlLimit;
        HighlightCircle = s->HighlightCircle;
    }
}

namespace {

const kchart::PropertyTable<TTSquareSeries>& tSquareProperties() {
    static const kchart::PropertyTable<TTSquareSeries> table{
        kchart::prop::value<TTSquareSeries>("ControlLimit", [](auto& s) -> auto& { return s.ControlLimit; }),
        kchart::prop::color<TTSquareSeries>("ControlLimitColor", [](auto& s) -> auto& { return s.ControlLimitColor; }),
        kchart::prop::value<TTSquareSeries>("HighlightCircle", [](auto& s) -> auto& { return s.HighlightCircle; }),
        kchart::prop::custom<TTSquareSeries>(
            "HighlightedPoints",
            [](PropertyWriter& w, const QString& k, const TTSquareSeries& s) {
                w.putUInt32s(k, std::vector<uint32_t>(s.HighlightedPoints.begin(), s.HighlightedPoints.end()));
            },
            [](PropertyReader& r, const QString& k, TTSquareSeries& s) {
                if (!r.has(k)) return;
                const std::vector<uint32_t> v = r.uint32s(k);
                s.HighlightedPoints.clear();
                s.HighlightedPoints.reserve(v.size());
                for (uint32_t i : v) {
                    if (i > uint32_t(INT32_MAX)) throw EReadError(kInvalidChartStream);
                    s.HighlightedPoints.push_back(int(i));
                }
            }),
    };
    return table;
}

}  // namespace

void TTSquareSeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(tSquareProperties(), *this, w);
}

void TTSquareSeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(tSquareProperties(), r, *this);
}

// ---------------------------------------------------------------- TUnsquaredSeries

void TUnsquaredSeries::drawAfterValues(DrawContext& dc) {
    QPainter& p = dc.painter;
    p.save();
    dc.clipToPlot();
    setPen(p, clRed, 2, PenStyle::Solid);
    if (const auto y = vertPixel(*this, 0))
        dc.line(QPointF(dc.plot.left() + 1, *y), QPointF(dc.plot.right() - 1, *y), dc.frontDepth(*this));
    dc.removeClip();
    const int i = SelectedIndex;
    if (i >= 0 && i < count() && !dc.view3D()) {
        p.setFont(toQFont(marks.font));
        beginCallout(p);
        if (insidePlotWidth(dc, *this, i)) {
            drawCallout(dc, *this, i, CalloutStyle::TextCentred);
            setPen(p, clBlack, 3, PenStyle::Solid);
            p.setBrush(Qt::NoBrush);
        }
    }
    p.restore();
    LineSeries::drawAfterValues(dc);
}

void TUnsquaredSeries::assign(const Series& source) {
    LineSeries::assign(source);
    if (auto* s = sameClass<TUnsquaredSeries>(source)) SelectedIndex = s->SelectedIndex;
}

namespace {

const kchart::PropertyTable<TUnsquaredSeries>& unsquaredProperties() {
    static const kchart::PropertyTable<TUnsquaredSeries> table{
        kchart::prop::integer<TUnsquaredSeries>("SelectedIndex", [](auto& s) -> auto& { return s.SelectedIndex; }, -1, INT32_MAX),
    };
    return table;
}

}  // namespace

void TUnsquaredSeries::saveProperties(PropertyWriter& w) const {
    LineSeries::saveProperties(w);
    writeProperties(unsquaredProperties(), *this, w);
}

void TUnsquaredSeries::loadProperties(PropertyReader& r) {
    LineSeries::loadProperties(r);
    readProperties(unsquaredProperties(), r, *this);
}

// ---------------------------------------------------------------- registration

namespace {

std::vector<TGallerySeries>& gallery() {
    static std::vector<TGallerySeries> g;
    return g;
}

template <class T>
void registerSeries(const char* description, const char* page, int variants) {
    const QString name = T().className();
    registerSeriesClass(name, [] { return std::make_unique<T>(); });
    gallery().push_back({name, QByteArray(description), QString::fromLatin1(page), variants});
}

}  // namespace

void RegisterChartPlsClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    registerSeries<TBoxWiskersSeries>("Box and Wiskers", "Standard", 2);
    registerSeries<TTSquareSeries>("T Square", "Stats", 1);
    registerSeries<TZelHistogramSeries>("HistogramEx", "Stats", 1);
    registerSeries<TRegressSeries>("Regression", "Stats", 1);
    registerSeries<TXBarSeries>("X Bar", "Stats", 1);
    registerSeries<TShewhartXBarSeries>("Shewhart X Bar", "Stats", 1);
    registerSeries<TShewhartRSSeries>("Shewhard RS", "Stats", 1);
    registerSeries<TCUMSUMSeries>("CumSum", "Stats", 1);
    registerSeries<TEWMASeries>("EWMA", "Stats", 1);
    registerSeries<TUnsquaredSeries>("Unsquared T\xB2", "Stats", 1);
    registerToolClass(QStringLiteral("TSelectNearestTool"), [] { return std::make_unique<TSelectNearestTool>(); });
}

const std::vector<TGallerySeries>& ChartPlsGallery() { return gallery(); }

}  // namespace korb
