// The statistical series of unit ChartPls: box and whiskers, histogram with normal curve,
// regression scatter with its least-squares line.
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "charts/ChartPls.h"
#include "charts/ChartPlsStats.h"
#include "charts/ChartPls_Draw.h"
#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace korb {

using namespace kchart;
using namespace chartpls;

// ---------------------------------------------------------------- TBoxWiskersSeries

TBoxWiskersSeries::TBoxWiskersSeries() {
    median_ = &addValueList(QStringLiteral("Median"));
    hi_ = &addValueList(QStringLiteral("Hi"));
    low_ = &addValueList(QStringLiteral("Low"));
    boxTop_ = &addValueList(QStringLiteral("BoxTop"));
    boxBottom_ = &addValueList(QStringLiteral("BoxBottom"));
    marks.visible = false;
    ownBarDrawing = true;  // every box has its own whiskers: none stands in for another
}

void TBoxWiskersSeries::setList(ValueList& list, const std::vector<double>& v) {
    // One value per box: a shorter list is padded, a longer one cut, so every list keeps the
    // series' count (the stream requires it).
    list.values = v;
    list.values.resize(size_t(count()), 0.0);
    changed();
}

int TBoxWiskersSeries::AddBox(double value, double median, double hi, double low, double boxTop, double boxBottom,
                              const QString& label, TColor color) {
    median_->tempValue = median;
    hi_->tempValue = hi;
    low_->tempValue = low;
    boxTop_->tempValue = boxTop;
    boxBottom_->tempValue = boxBottom;
    return add(value, label, color);
}

namespace {
template <class Pick>
double boxExtreme(const Series& s, std::initializer_list<const ValueList*> lists, Pick better) {
    double best = std::nan("");
    for (const ValueList* l : lists)
        for (int i = 0; i < s.count(); ++i) {
            const double v = l->values[size_t(i)];
            if (s.isNull(i) || !std::isfinite(v)) continue;
            if (std::isnan(best) || better(v, best)) best = v;
        }
    return best;
}
}  // namespace

double TBoxWiskersSeries::minYValue() const {
    return boxExtreme(*this, {&yValues(), boxBottom_, low_}, std::less<double>());
}

double TBoxWiskersSeries::maxYValue() const {
    return boxExtreme(*this, {&yValues(), boxTop_, hi_}, std::greater<double>());
}

int TBoxWiskersSeries::medianRadius(int barWidth) { return std::clamp(barWidth / 8, 1, 4); }

void TBoxWiskersSeries::drawBar(DrawContext& dc, int i, int left, int right) {
    (void)right;
    QPainter& p = dc.painter;
    const int x0 = left, x1 = x0 + barWidth(), xm = (x0 + x1) / 2;
    const auto yTop = vertPixel(*this, boxTop_->values[size_t(i)]);
    const auto yBottom = vertPixel(*this, boxBottom_->values[size_t(i)]);
    const auto yHi = vertPixel(*this, hi_->values[size_t(i)]);
    const auto yLow = vertPixel(*this, low_->values[size_t(i)]);
    const auto yValue = vertPixel(*this, this->yValue(i));
    const auto yMedian = vertPixel(*this, median_->values[size_t(i)]);
    if (!yTop || !yBottom || !yHi || !yLow) return;
    const int front = dc.frontDepth(*this), middle = dc.middleDepth(*this), back = dc.backDepth(*this);
    p.setPen(barPen.visible ? toQPen(barPen) : QPen(Qt::NoPen));
    const QPen saved = p.pen();
    p.setBrush(toQColor(color));  // the series colour: screens add boxes in the default colour
    dc.line(QPointF(xm, *yBottom), QPointF(xm, *yLow), middle);
    dc.line(QPointF(x0, *yLow), QPointF(x1, *yLow), middle);
    dc.cube(QRect(QPoint(x0, std::min(*yTop, *yBottom)), QPoint(x1 - 1, std::max(*yTop, *yBottom))), front, back, true);
    dc.line(QPointF(xm, *yTop), QPointF(xm, *yHi), middle);
    dc.line(QPointF(x0, *yHi), QPointF(x1, *yHi), middle);
    QPen thin = p.pen();
    thin.setWidth(1);
    p.setPen(thin);
    if (yValue) dc.line(QPointF(x0, *yValue), QPointF(x1, *yValue), front);
    if (yMedian) {
        p.setBrush(Qt::NoBrush);
        const int r = medianRadius(barWidth());
        dc.ellipse(QRect(QPoint(xm - r, *yMedian - r), QPoint(xm + r - 1, *yMedian + r - 1)), front);
    }
    p.setPen(saved);
}

// ---------------------------------------------------------------- TZelHistogramSeries

void TZelHistogramSeries::drawAfterValues(DrawContext& dc) {
    const Axis* h = horizAxisPtr();
    if (StdDev > 0 && MinValue < MaxValue && h) {
        QPainter& p = dc.painter;
        p.save();
        dc.clipToPlot();
        const int k = HistogramCurveHeight(RangeValue, StdDev, CountValue);
        // One curve point per pixel column between the ends: the step never depends on a
        // value width that may be zero, negative or not a number.
        const double p0 = h->calcPosValue(MinValue), p1 = h->calcPosValue(MaxValue);
        const double span = std::fabs(p1 - p0);
        const int columns = std::isfinite(span) ? clampToInt(std::ceil(span), 1, 1 << 16) : 1;
        const double step = (MaxValue - MinValue) / columns;
        QPolygonF curve;
        for (int c = 0; c < columns; ++c) {
            const double x = MinValue + c * step;
            const double d = x - Mean;
            const double y = std::exp(-(d * d) / (2 * StdDev * StdDev)) * k;
            if (const auto pt = screenPoint(*this, x, y)) curve.push_back(*pt);
        }
        setPen(p, clBlue, 1, PenStyle::Solid);
        p.setBrush(Qt::NoBrush);
        if (curve.size() > 1) dc.polyline(curve, dc.frontDepth(*this));
        dc.removeClip();
        p.restore();
    }
    BarSeries::drawAfterValues(dc);
}

void TZelHistogramSeries::assign(const Series& source) {
    BarSeries::assign(source);
    if (auto* s = dynamic_cast<const TZelHistogramSeries*>(&source)) {
        Mean = s->Mean;
        StdDev = s->StdDev;
        MinValue = s->MinValue;
        MaxValue = s->MaxValue;
        RangeValue = s->RangeValue;
        CountValue = s->CountValue;
    }
}

namespace {

const kchart::PropertyTable<TZelHistogramSeries>& histogramProperties() {
    static const kchart::PropertyTable<TZelHistogramSeries> table{
        kchart::prop::value<TZelHistogramSeries>("Mean", [](auto& s) -> auto& { return s.Mean; }),
        kchart::prop::value<TZelHistogramSeries>("StdDev", [](auto& s) -> auto& { return s.StdDev; }),
        kchart::prop::value<TZelHistogramSeries>("MinValue", [](auto& s) -> auto& { return s.MinValue; }),
        kchart::prop::value<TZelHistogramSeries>("MaxValue", [](auto& s) -> auto& { return s.MaxValue; }),
        kchart::prop::value<TZelHistogramSeries>("RangeValue", [](auto& s) -> auto& { return s.RangeValue; }),
        kchart::prop::value<TZelHistogramSeries>("CountValue", [](auto& s) -> auto& { return s.CountValue; }),
    };
    return table;
}

}  // namespace

void TZelHistogramSeries::saveProperties(PropertyWriter& w) const {
    BarSeries::saveProperties(w);
    writeProperties(histogramProperties(), *this, w);
}

void TZelHistogramSeries::loadProperties(PropertyReader& r) {
    BarSeries::loadProperties(r);
    readProperties(histogramProperties(), r, *this);
}

// ---------------------------------------------------------------- TRegressSeries

namespace {
// Degrees per radian, as the angle is turned into degrees for the rotated texts.
constexpr double kDegrees = 57.29577951308232;
constexpr double kNoAngle = 400;
}  // namespace

double TRegressSeries::lineAngle() const {
    const Axis* h = horizAxisPtr();
    const Axis* v = vertAxisPtr();
    if (!h || !v || !(VarX > 0) || !chart()) return kNoAngle;
    const QRect plot = chart()->chartRect();
    const double b = CovXY / VarX, a = MeanY - b * MeanX;
    const double xL = h->calcPosPoint(plot.left() + 1), xR = h->calcPosPoint(plot.right() - 1);
    const auto pL = v->toPixel(b * xL + a), pR = v->toPixel(b * xR + a);
    if (!pL || !pR) return kNoAngle;
    const double theta = std::atan(double(*pR - *pL) / double(plot.left() - plot.right())) * kDegrees;
    return std::isfinite(theta) ? theta : kNoAngle;
}

QString TRegressSeries::equationText() const {
    const double b = VarX != 0 ? CovXY / VarX : 0, a = MeanY - b * MeanX;
    const FormatSettings fs = chart() ? chart()->formatSettings : FormatSettings::english();
    const QString axisTitle = chart() ? chart()->bottomAxis().title : QString();
    return title + QStringLiteral(" = ") + fromCp1252(FloatToStr(b, fs)) + QStringLiteral(" * ") + axisTitle +
           QStringLiteral(" + ") + formatValue(a) + QStringLiteral("  ");
}

QString TRegressSeries::rSquaredText() const {
    const FormatSettings fs = chart() ? chart()->formatSettings : FormatSettings::english();
    return fromCp1252(RSquaredText(CovXY, VarX, VarY, fs));
}

void TRegressSeries::drawAfterValues(DrawContext& dc) {
    const Axis* h = horizAxisPtr();
    const Axis* v = vertAxisPtr();
    if (!HideStatOverlay && VarX > 0 && h && v) {
        QPainter& p = dc.painter;
        p.save();
        const QRect& plot = dc.plot;
        const int left = plot.left(), right = plot.right(), top = plot.top(), bottom = plot.bottom();
        const double b = CovXY / VarX, a = MeanY - b * MeanX;
        const double xL = h->calcPosPoint(left + 1), xR = h->calcPosPoint(right - 1);
        const double yL = b * xL + a, yR = b * xR + a;
        QFont font = toQFont(marks.font);
        font.setBold(true);
        p.setFont(font);
        const QFontMetrics fm(font, p.device());
        const QString e = equationText(), r = rSquaredText();
        const int wE = fm.horizontalAdvance(e), wR = fm.horizontalAdvance(r), th = fm.height();
        const double theta = lineAngle();
        double x1 = h->calcPosPoint(right - wE - th), y1 = b * x1 + a;
        double x2 = h->calcPosPoint(right - (wE - wR) / 2 - th), y2 = b * x2 + a;
        // Texts that would leave the plot slide back along the line.
        if (theta < 360 && theta != 0) {
            const double t = std::tan(theta / kDegrees);
            const auto py1 = v->toPixel(y1);
            const int edge = theta > 0 ? top + th : bottom - th;
            const int shiftE = clampToInt(roundHalfEven(t * wE), -kPixelLimit, kPixelLimit);
            const int shiftR = clampToInt(roundHalfEven(t * ((wE - wR) / 2)), -kPixelLimit, kPixelLimit);
            if (py1 && (theta > 0 ? *py1 < edge + shiftE : *py1 > edge + shiftE)) {
                y1 = v->calcPosPoint(edge + shiftE);
                x1 = (y1 - a) / b;
                y2 = v->calcPosPoint(edge + shiftR);
                x2 = (y2 - a) / b;
            }
        }
        p.setPen(toQPen(Pen{color, 1, PenStyle::Solid, true}));
        const auto pL = v->toPixel(yL), pR = v->toPixel(yR);
        if (pL && pR) dc.line(QPointF(left + 1, *pL), QPointF(right - 1, *pR), dc.frontDepth(*this));
        if (ShowEquation && theta < 360 && !dc.view3D()) {
            const auto e1 = screenPoint(*this, x1, y1), r2 = screenPoint(*this, x2, y2);
            p.setPen(toQColor(marks.font.color));
            if (e1) dc.text(QPointF(e1->x(), e1->y() - th - 5), e, dc.frontDepth(*this), theta);
            if (r2 && !r.isEmpty()) dc.text(QPointF(r2->x(), r2->y() + 5), r, dc.frontDepth(*this), theta);
        }
        p.restore();
    }
    PointSeries::drawAfterValues(dc);
}

void TRegressSeries::assign(const Series& source) {
    PointSeries::assign(source);
    auto* s = dynamic_cast<const TRegressSeries*>(&source);
    if (s && source.className().toUpper() == QStringLiteral("TREGRESSSERIES")) {
        CovXY = s->CovXY;
        VarX = s->VarX;
        MeanX = s->MeanX;
        MeanY = s->MeanY;
        HideStatOverlay = s->HideStatOverlay;
    }
}

namespace {

const kchart::PropertyTable<TRegressSeries>& regressProperties() {
    static const kchart::PropertyTable<TRegressSeries> table{
        kchart::prop::value<TRegressSeries>("CovXY", [](auto& s) -> auto& { return s.CovXY; }),
        kchart::prop::value<TRegressSeries>("VarX", [](auto& s) -> auto& { return s.VarX; }),
        kchart::prop::value<TRegressSeries>("VarY", [](auto& s) -> auto& { return s.VarY; }),
        kchart::prop::value<TRegressSeries>("MeanX", [](auto& s) -> auto& { return s.MeanX; }),
        kchart::prop::value<TRegressSeries>("MeanY", [](auto& s) -> auto& { return s.MeanY; }),
        kchart::prop::value<TRegressSeries>("HideStatOverlay", [](auto& s) -> auto& { return s.HideStatOverlay; }),
        kchart::prop::value<TRegressSeries>("ShowEquation", [](auto& s) -> auto& { return s.ShowEquation; }),
    };
    return table;
}

}  // namespace

void TRegressSeries::saveProperties(PropertyWriter& w) const {
    PointSeries::saveProperties(w);
    writeProperties(regressProperties(), *this, w);
}

void TRegressSeries::loadProperties(PropertyReader& r) {
    PointSeries::loadProperties(r);
    readProperties(regressProperties(), r, *this);
}

}  // namespace korb
