#include "platform/kchart/Renderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartTool.h"
#include "platform/kchart/Helpers.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/RtlMath.h"

namespace korb::kchart {

// ---------------------------------------------------------------- Qt conversions

QColor toQColor(TColor c, const QColor& fallback) { return colorToQColor(c, fallback); }

QPen toQPen(const Pen& pen, TColor fallbackColor) {
    if (!pen.visible) return QPen(Qt::NoPen);
    const TColor c = pen.color == clDefault ? fallbackColor : pen.color;
    QPen q(toQColor(c), std::max(pen.width, 0));
    switch (pen.style) {
    case PenStyle::Solid: q.setStyle(Qt::SolidLine); break;
    case PenStyle::Dash: q.setStyle(Qt::DashLine); break;
    case PenStyle::Dot: q.setStyle(Qt::DotLine); break;
    case PenStyle::DashDot: q.setStyle(Qt::DashDotLine); break;
    case PenStyle::DashDotDot: q.setStyle(Qt::DashDotDotLine); break;
    }
    // Lines end where they are told to: a thick divider must not poke past the plot.
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    return q;
}

QBrush toQBrush(const Brush& brush, TColor fallbackColor) {
    const TColor c = brush.color == clDefault ? fallbackColor : brush.color;
    if (brush.style == BrushStyle::Clear || c == clNone) return QBrush(Qt::NoBrush);
    Qt::BrushStyle s = Qt::SolidPattern;
    switch (brush.style) {
    case BrushStyle::Horizontal: s = Qt::HorPattern; break;
    case BrushStyle::Vertical: s = Qt::VerPattern; break;
    case BrushStyle::FDiagonal: s = Qt::FDiagPattern; break;
    case BrushStyle::BDiagonal: s = Qt::BDiagPattern; break;
    case BrushStyle::Cross: s = Qt::CrossPattern; break;
    case BrushStyle::DiagCross: s = Qt::DiagCrossPattern; break;
    default: break;
    }
    return QBrush(toQColor(c), s);
}

QFont toQFont(const Font& f) {
    QFont q(f.name);
    // Points at 96 pixels per inch: the chart's own pixel unit on every device.
    q.setPixelSize(std::max(1, clampToInt(std::nearbyint(f.size * 96.0 / 72.0), 1, 1000)));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikeOut);
    return q;
}

// ---------------------------------------------------------------- DrawContext

DrawContext::DrawContext(QPainter& p, Chart& c, const QRect& b, const QRect& pl)
    : painter(p), chart(c), bounds(b), plot(pl), projection_(c.view, pl) {}

bool DrawContext::view3D() const { return chart.view.view3D; }

int DrawContext::frontDepth(const Series& s) const {
    if (!projection_.active()) return 0;
    return seriesDepthBand(chart, s, projection_.depth()).first;
}

int DrawContext::backDepth(const Series& s) const {
    if (!projection_.active()) return 0;
    return seriesDepthBand(chart, s, projection_.depth()).second;
}

int DrawContext::middleDepth(const Series& s) const { return (frontDepth(s) + backDepth(s)) / 2; }

void DrawContext::clipToPlot() {
    if (projection_.active()) return;  // projected drawing leaves the plot rectangle
    painter.setClipRect(plot);
}

void DrawContext::removeClip() { painter.setClipping(false); }

std::optional<QRect> DrawContext::pointerClip(int reach) {
    if (seriesClip.isNull()) return std::nullopt;
    painter.setClipRect(seriesClip.adjusted(-reach, -reach, reach, reach));
    return seriesClip;
}

namespace {

// Points projected at depth z; a point that cannot be projected ends the piece it is in, so a
// polyline breaks there and a closed shape is left out.
std::vector<QPolygonF> projectPieces(const Projection3D& proj, const QPolygonF& points, int z) {
    std::vector<QPolygonF> pieces(1);
    for (const QPointF& pt : points) {
        QPointF out;
        if (proj.project(pt.x(), pt.y(), z, out)) {
            pieces.back() << out;
        } else if (!pieces.back().isEmpty()) {
            pieces.emplace_back();
        }
    }
    return pieces;
}

bool projectClosed(const Projection3D& proj, const QPolygonF& points, int z, QPolygonF& out) {
    const std::vector<QPolygonF> pieces = projectPieces(proj, points, z);
    if (pieces.size() != 1 || pieces[0].size() != points.size()) return false;
    out = pieces[0];
    return true;
}

QPolygonF corners(const QRect& r) {
    return QPolygonF(QRectF(r.left(), r.top(), r.width(), r.height())).mid(0, 4);
}

}  // namespace

void DrawContext::line(const QPointF& a, const QPointF& b, int z) {
    if (!projection_.active()) {
        painter.drawLine(a, b);
        return;
    }
    QPointF pa, pb;
    if (projection_.project(a.x(), a.y(), z, pa) && projection_.project(b.x(), b.y(), z, pb))
        painter.drawLine(pa, pb);
}

void DrawContext::polyline(const QPolygonF& points, int z) {
    if (!projection_.active()) {
        painter.drawPolyline(points);
        return;
    }
    for (const QPolygonF& piece : projectPieces(projection_, points, z))
        if (piece.size() > 1) painter.drawPolyline(piece);
}

void DrawContext::rectangle(const QRect& r, int z) {
    if (r.isEmpty()) return;
    if (projection_.active()) {
        polygon(corners(r), z);
        return;
    }
    if (painter.brush().style() != Qt::NoBrush) painter.fillRect(r, painter.brush());
    if (painter.pen().style() != Qt::NoPen) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel pen around the rectangle's outer pixels, wider pens grow inwards.
        const double h = painter.pen().widthF() / 2;
        painter.drawRect(QRectF(r).adjusted(h, h, -h, -h));
        painter.restore();
    }
}

void DrawContext::ellipse(const QRect& r, int z) {
    if (r.isEmpty()) return;
    const QRectF e(r.left(), r.top(), r.width() - 1, r.height() - 1);
    if (!projection_.active()) {
        painter.drawEllipse(e);
        return;
    }
    QPolygonF outline;
    constexpr int kSteps = 36;
    for (int i = 0; i < kSteps; ++i) {
        const double t = 2 * M_PI * i / kSteps;
        outline << QPointF(e.center().x() + e.width() / 2 * std::cos(t),
                           e.center().y() + e.height() / 2 * std::sin(t));
    }
    polygon(outline, z);
}

void DrawContext::polygon(const QPolygonF& points, int z) {
    if (!projection_.active()) {
        painter.drawPolygon(points);
        return;
    }
    QPolygonF out;
    if (projectClosed(projection_, points, z, out)) painter.drawPolygon(out);
}

void DrawContext::text(const QPointF& origin, const QString& t, int z, double angle) {
    QPointF at = origin;
    if (projection_.active() && !projection_.project(origin.x(), origin.y(), z, at)) return;
    const QFontMetricsF fm(painter.font(), painter.device());
    if (angle == 0) {
        painter.drawText(QPointF(at.x(), at.y() + fm.ascent()), t);
        return;
    }
    painter.save();
    painter.translate(at);
    painter.rotate(-angle);
    painter.drawText(QPointF(0, fm.ascent()), t);
    painter.restore();
}

void DrawContext::cube(const QRect& face, int zFront, int zBack, bool darkSides) {
    if (!projection_.active() || zBack == zFront) {
        rectangle(face, zFront);
        return;
    }
    if (face.isEmpty()) return;
    // Six faces drawn farthest first, so nearer faces cover them; sides darker when asked.
    const QPolygonF c = corners(face);
    struct Face { QPolygonF pts; int zs[4]; bool side; };
    auto quad = [&](int i, int j, int zi, int zj) {
        return Face{QPolygonF({c[i], c[j], c[j], c[i]}), {zi, zi, zj, zj}, true};
    };
    Face faces[6] = {
        {c, {zBack, zBack, zBack, zBack}, false},
        quad(0, 1, zFront, zBack), quad(1, 2, zFront, zBack),
        quad(2, 3, zFront, zBack), quad(3, 0, zFront, zBack),
        {c, {zFront, zFront, zFront, zFront}, false},
    };
    std::vector<std::pair<double, int>> order;
    std::vector<QPolygonF> projected(6);
    for (int f = 0; f < 6; ++f) {
        double depthSum = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            const QPointF& p = faces[f].pts[k];
            QPointF out;
            ok = ok && projection_.project(p.x(), p.y(), faces[f].zs[k], out);
            projected[size_t(f)] << out;
            depthSum += projection_.viewDepth(p.x(), p.y(), faces[f].zs[k]);
        }
        if (ok) order.push_back({-depthSum, f});
    }
    std::stable_sort(order.begin(), order.end());
    const QBrush brush = painter.brush();
    for (const auto& [negDepth, f] : order) {
        (void)negDepth;
        painter.save();
        if (faces[f].side && darkSides && brush.style() != Qt::NoBrush) {
            QBrush dark = brush;
            dark.setColor(brush.color().darker(130));
            painter.setBrush(dark);
        }
        painter.drawPolygon(projected[size_t(f)]);
        painter.restore();
    }
}

// ---------------------------------------------------------------- text helpers

namespace {

QFontMetricsF metrics(const QFont& f, QPainter* p) {
    return p && p->device() ? QFontMetricsF(f, p->device()) : QFontMetricsF(f);
}

// Draws text centred in `box` turned by `angle` degrees (counter-clockwise, as labels read).
void drawTextInBox(QPainter& p, const QRectF& box, const QString& text, int angle,
                   int flags = Qt::AlignCenter) {
    if (angle % 360 == 0) {
        p.drawText(box, flags | Qt::TextDontClip, text);
        return;
    }
    p.save();
    p.translate(box.center());
    p.rotate(-angle);
    const bool turned = (angle % 180) != 0;
    const double w = turned ? box.height() : box.width();
    const double h = turned ? box.width() : box.height();
    p.drawText(QRectF(-w / 2, -h / 2, w, h), flags | Qt::TextDontClip, text);
    p.restore();
}

// The extent of a text across an axis (perpendicular to it) and along it.
QSizeF turnedSize(const QFontMetricsF& fm, const QString& text, int angle) {
    QSizeF s(fm.horizontalAdvance(text), fm.height());
    if (text.contains(QLatin1Char('\n'))) s = fm.boundingRect(QRectF(), Qt::AlignLeft, text).size();
    return (angle % 180) != 0 ? QSizeF(s.height(), s.width()) : s;
}

// A box of size s outside an axis line at `pos`, `depth` pixels away on the side `out` points
// to, centred at `along` on the axis.
QRectF boxBeside(bool horizontal, int pos, int out, double depth, QSizeF s, double along) {
    if (horizontal) {
        const double y0 = out > 0 ? pos + depth : pos - depth - s.height();
        return QRectF(along - s.width() / 2, y0, s.width(), s.height());
    }
    const double x0 = out > 0 ? pos + depth : pos - depth - s.width();
    return QRectF(x0, along - s.height() / 2, s.width(), s.height());
}

}  // namespace

QStringList wrapText(const QString& text, const QFont& font, int width, QPainter* painter) {
    const QFontMetricsF fm = metrics(font, painter);
    if (width <= 0 || fm.horizontalAdvance(text) <= width) return {text};
    QStringList out;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString tryLine = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(tryLine) > width) {
            out.push_back(line);
            line = word;
        } else {
            line = tryLine;
        }
    }
    out.push_back(line);
    return out;
}

// ---------------------------------------------------------------- labels

QString axisLabelText(const Chart& chart, const Axis& axis, double value) {
    if (chart.axisIsDateTime(axis)) {
        QString fmt = axis.dateTimeFormat;
        if (fmt.isEmpty()) {
            const double span = std::fabs(axis.maximum - axis.minimum);
            if (span < 1.0 / 1440) fmt = QStringLiteral("hh:nn:ss");
            else if (span <= 1) fmt = QStringLiteral("hh:nn");
            else fmt = QString::fromStdString(chart.formatSettings.shortDateFormat);
        }
        return formatDateTimeQ(fmt, value, chart.formatSettings);
    }
    return formatFloatQ(axis.valueFormat, value, chart.formatSettings);
}

namespace {

AxisLabelStyle effectiveStyle(const Chart& chart, const Axis& axis, const Series** textSeries) {
    *textSeries = nullptr;
    const auto list = chart.seriesOfAxis(axis);
    const Series* first = nullptr;
    for (const Series* s : list)
        if (s->axisLabels) {
            first = s;
            break;
        }
    if (axis.labelStyle == AxisLabelStyle::Text) {
        *textSeries = first;
        return first ? AxisLabelStyle::Text : AxisLabelStyle::Value;
    }
    if (axis.labelStyle == AxisLabelStyle::Auto) {
        // Point labels name X positions; a vertical axis shows values.
        if (axis.horizontal() && first && first->hasLabels()) {
            *textSeries = first;
            return AxisLabelStyle::Text;
        }
        return AxisLabelStyle::Value;
    }
    return axis.labelStyle;
}

std::vector<double> dateTimeLabelValues(const Axis& axis, double maxLabels) {
    const double lo = axis.minimum, hi = axis.maximum;
    const double raw = std::max((hi - lo) / std::max(maxLabels, 1.0), axis.increment);
    double step = 0;
    for (double s : dateTimeSteps())
        if (s >= raw * (1 - 1e-9)) {
            step = s;
            break;
        }
    if (step == 0) step = std::ceil(raw / 365.25) * 365.25;
    if (step < 28) return axisLabelValues(lo, hi, step);
    // Calendar months: labels on the first day of every k-th month.
    const int months = std::max(1, clampToInt(std::nearbyint(step / 30.4375), 1, 12 * 10000));
    std::vector<double> out;
    if (!(lo >= kMinDateTime && hi <= kMaxDateTime)) return axisLabelValues(lo, hi, step);
    const DateParts d = DecodeDate(lo);
    int year = d.year, month = d.month;
    // Align to a multiple of k months from January.
    int idx = (year * 12 + (month - 1));
    idx = ((idx + months - 1) / months) * months;
    for (int guard = 0; guard < 2000; ++guard, idx += months) {
        year = idx / 12;
        month = idx % 12 + 1;
        if (year > 9999) break;
        const auto t = TryEncodeDate(year, month, 1);
        if (!t) break;
        if (*t < lo) continue;
        if (*t > hi) break;
        out.push_back(*t);
    }
    return out;
}

}  // namespace

namespace {
std::vector<AxisLabel> axisLabelsOneLine(const Chart& chart, const Axis& axis, QPainter* painter);
}

std::vector<AxisLabel> axisLabels(const Chart& chart, const Axis& axis, QPainter* painter) {
    std::vector<AxisLabel> out = axisLabelsOneLine(chart, axis, painter);
    // Multi-line labels: one word per line, so long group names fit under narrow bars.
    if (axis.labelsMultiLine)
        for (AxisLabel& l : out) l.text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    return out;
}

namespace {
std::vector<AxisLabel> axisLabelsOneLine(const Chart& chart, const Axis& axis, QPainter* painter) {
    std::vector<AxisLabel> out;
    if (!axis.labelsVisible) return out;
    const Series* textSeries = nullptr;
    const AxisLabelStyle style = effectiveStyle(chart, axis, &textSeries);
    if (style == AxisLabelStyle::None) return out;
    const double lo = std::min(axis.minimum, axis.maximum), hi = std::max(axis.minimum, axis.maximum);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return out;

    // Room per label along the axis, with the separation the axis asks for, the same on every
    // axis: neighbouring labels are half their extents together, and that separation, apart.
    const QFontMetricsF fm = metrics(toQFont(axis.labelsFont), painter);
    const double separation = 1 + std::max(axis.labelsSeparation, 0) / 100.0;
    const auto extent = [&](const QString& t) {
        const QSizeF s = turnedSize(fm, t, axis.labelsAngle);
        return axis.horizontal() ? s.width() : s.height();
    };
    const auto roomFor = [&](double along) { return std::max(along * separation, 4.0); };

    if (style == AxisLabelStyle::Text && textSeries) {
        const auto& vals = axis.horizontal() ? textSeries->xValues().values : textSeries->yValues().values;
        // A label that would crowd the last one shown is left out. Most of a long series lies
        // closer to that label than half its own extent: those are passed over before their
        // texts are made, so the axis costs as many labels as it can show.
        double lastPixel = std::numeric_limits<double>::quiet_NaN(), lastExtent = 0;
        const auto crowds = [&](double px, double e) {
            return axis.length() > 0 && std::fabs(px - lastPixel) < roomFor((e + lastExtent) / 2);
        };
        // Points in ascending order (bars, observations) lie ever farther from the last label:
        // past a crowded point, the first one clear of the last label by this point's extent is
        // found by bisection, and the points past the range end the labels.
        const int n = textSeries->count();
        bool ascending = true;
        for (int i = 1; i < n && ascending; ++i) ascending = vals[size_t(i - 1)] <= vals[size_t(i)];
        const auto firstClear = [&](int from, double e) {
            return int(std::partition_point(vals.begin() + from, vals.begin() + n,
                                            [&](double w) { return crowds(axis.calcPosValue(w), e); }) -
                       vals.begin());
        };
        for (int i = 0; i < n; ++i) {
            const double v = vals[size_t(i)];
            if (ascending && v > hi) break;
            if (!(v >= lo && v <= hi)) continue;
            const double px = axis.calcPosValue(v);
            if (crowds(px, 0)) {
                if (ascending) i = firstClear(i, 0) - 1;
                continue;
            }
            if (textSeries->label(i).isEmpty() && !chart.onGetAxisLabel) continue;
            QString t = textSeries->label(i);
            if (chart.onGetAxisLabel) chart.onGetAxisLabel(axis, textSeries, i, t);
            if (t.isEmpty()) continue;
            // Measured as shown: one word a line when the axis breaks its labels.
            const double e = extent(axis.labelsMultiLine ? QString(t).replace(QLatin1Char(' '), QLatin1Char('\n')) : t);
            if (crowds(px, e)) {
                if (ascending) i = firstClear(i, e) - 1;
                continue;
            }
            out.push_back({v, t, textSeries, i});
            lastPixel = px;
            lastExtent = e;
        }
        return out;
    }

    const double length = std::max(std::abs(axis.length()), 1);
    const auto labelled = [&](const std::vector<double>& values) {
        std::vector<AxisLabel> list;
        for (double v : values) {
            if (!axis.labelsOnAxis && (v == lo || v == hi)) continue;
            QString t = axisLabelText(chart, axis, v);
            if (chart.onGetAxisLabel) chart.onGetAxisLabel(axis, nullptr, -1, t);
            list.push_back({v, t, nullptr, -1});
        }
        return list;
    };
    if (axis.logarithmic && axis.logBase > 1 && lo > 0) {
        std::vector<double> values;
        const double lb = std::log(axis.logBase);
        const double k0 = std::ceil(std::log(lo) / lb - 1e-9), k1 = std::floor(std::log(hi) / lb + 1e-9);
        const double maxLabels = std::max(1.0, length / (fm.height() * 1.5));
        const double every = std::max(1.0, std::ceil((k1 - k0 + 1) / maxLabels));
        for (double k = k0; k <= k1 && values.size() < 2000; k += every) values.push_back(std::pow(axis.logBase, k));
        return labelled(values);
    }
    // The end labels give the first guess of the step; the labels of that step are then
    // measured, and while the widest of them does not fit, the axis takes fewer labels.
    const auto labelsFor = [&](double maxLabels) {
        if (chart.axisIsDateTime(axis)) return labelled(dateTimeLabelValues(axis, maxLabels));
        return labelled(axisLabelValues(lo, hi, niceAxisStep(hi - lo, int(std::min(maxLabels, 1e6)), axis.increment)));
    };
    double maxLabels = std::max(1.0, std::floor(length / roomFor(std::max(extent(axisLabelText(chart, axis, lo)),
                                                                             extent(axisLabelText(chart, axis, hi))))));
    for (int attempt = 0; attempt < 64; ++attempt) {
        out = labelsFor(maxLabels);
        // Neighbouring texts (an empty one takes no room) must be a label's room apart.
        double widest = 0;
        bool fits = true;
        const AxisLabel* prev = nullptr;
        double prevExtent = 0;
        for (const AxisLabel& l : out) {
            if (l.text.isEmpty()) continue;
            const double e = extent(l.text);
            widest = std::max(widest, e);
            if (prev && std::fabs(axis.calcPosValue(l.value) - axis.calcPosValue(prev->value)) <
                            roomFor((e + prevExtent) / 2))
                fits = false;
            prev = &l;
            prevExtent = e;
        }
        if (fits || axis.length() == 0) return out;
        if (maxLabels <= 1) break;
        maxLabels = std::min(maxLabels - 1, std::max(1.0, std::floor(length / roomFor(widest))));
    }
    // Not even two labels fit: the first one that shows alone.
    const auto shown = std::find_if(out.begin(), out.end(), [](const AxisLabel& l) { return !l.text.isEmpty(); });
    if (shown == out.end()) return {};
    return {*shown};
}

}  // namespace

// ---------------------------------------------------------------- layout

namespace {

constexpr int kGap = 2;

class Renderer {
public:
    Renderer(Chart& chart, QPainter* painter, const QRect& rect) : c(chart), p(painter), bounds(rect) {}

    void layout();
    void draw();

private:
    struct TextPlace {
        const TextBlock* block;
        QStringList lines;
        QRect rect;
    };

    bool axisDrawn(const Axis& a) const;
    int axisSpace(const Axis& a);
    void placeAxes(const QRect& plot);
    QRect layoutLegend(QRect& inner);
    void placeText(const TextBlock& b, QRect& inner, bool top);

    void drawBackground();
    void draw3DWalls(const Projection3D& box);
    void draw3DGrid(const Projection3D& box);
    void draw3DAxis(const Axis& a, const Projection3D& box);
    bool depthAxisShown() const { return c.view.view3D && c.depthAxis().visible; }
    int depthAxisSpace();
    void drawText(const TextPlace& t);
    void drawLegend();
    void drawGrid(const Axis& a);
    void drawAxis(const Axis& a);

    // The legend's item grid, as laid out (drawn the same way).
    struct LegendGrid {
        QFont font;
        int symbolW = 0;
        int itemW = 0;
        int itemH = 0;
        int perRow = 1;
    };

    Chart& c;
    QPainter* p;
    QRect bounds;
    QRect plot;
    QRect legendRect;
    struct LegendItem {
        Series* series;
        int item;  // the series' legend line
    };
    std::vector<LegendItem> legendItems;
    LegendGrid legendGrid;
    std::vector<TextPlace> texts;
    bool anySeries = false;
};

bool Renderer::axisDrawn(const Axis& a) const {
    if (!a.visible || a.kind() == AxisKind::Depth) return false;
    if (a.kind() == AxisKind::Custom) return true;
    if (!c.seriesOfAxis(a).empty()) return true;
    // An empty chart still shows its left and bottom axes.
    return !anySeries && (a.kind() == AxisKind::Left || a.kind() == AxisKind::Bottom);
}

// Pixels an axis needs outside the plot: ticks, labels and title.
int Renderer::axisSpace(const Axis& a) {
    if (!axisDrawn(a)) return 0;
    double space = a.ticks.pen.visible ? a.ticks.length : 0;
    const QFontMetricsF fm = metrics(toQFont(a.labelsFont), p);
    double labels = 0;
    for (const AxisLabel& l : axisLabels(c, a, p)) {
        const QSizeF s = turnedSize(fm, l.text, a.labelsAngle);
        labels = std::max(labels, a.horizontal() ? s.height() : s.width());
    }
    if (labels > 0) space += labels + kGap;
    if (!a.title.isEmpty()) {
        const QFontMetricsF tf = metrics(toQFont(a.titleFont), p);
        const QSizeF s = turnedSize(tf, a.title, a.titleAngle);
        space += (a.horizontal() ? s.height() : s.width()) + kGap;
    }
    return clampToInt(std::ceil(space) + kGap, 0, 1 << 16);
}

// The rows of the plot that a custom vertical axis covers, from its start and end percent.
QRect bandOf(const QRect& pl, const Axis& a) {
    const double h = pl.height() - 1;
    const int s = roundToPixel(pl.top() + h * a.startPosition / 100);
    const int e = roundToPixel(pl.top() + h * a.endPosition / 100);
    return QRect(pl.left(), std::min(s, e), pl.width(), std::abs(e - s) + 1);
}

void Renderer::placeAxes(const QRect& pl) {
    c.setLayout(bounds, pl);
    const int right = pl.left() + pl.width() - 1, bottom = pl.top() + pl.height() - 1;
    for (Axis* a : c.axes()) {
        if (a->horizontal()) {
            a->setGeometry(pl.left(), right, a->kind() == AxisKind::Top ? pl.top() : bottom);
        } else if (a->kind() == AxisKind::Custom) {
            const QRect band = bandOf(pl, *a);
            const int off = roundToPixel((pl.width() - 1) * a->positionPercent / 100);
            a->setGeometry(band.top(), band.bottom(), a->otherSide ? right - off : pl.left() + off);
        } else {
            a->setGeometry(pl.top(), bottom, a->kind() == AxisKind::Right ? right : pl.left());
        }
    }
    // Room for half bars, pointers and marks at the ends, in pixels: the ranges stay the data's
    // own. A mark stands above its point, so the highest one needs its rise below the top.
    for (Axis* a : c.axes()) {
        int lo = 0, hi = 0;
        for (const Series* s : c.seriesOfAxis(*a)) {
            int m0 = 0, m1 = 0;
            if (a->horizontal()) s->calcHorizMargins(m0, m1);
            else s->calcVertMargins(m0, m1);
            if (a->vertical() && s->active && s->marks.visible && s->count() > 0) {
                const QFont f = toQFont(s->marks.font);
                m0 = std::max(m0, markRise(s->marks, p && p->device() ? QFontMetrics(f, p->device()) : QFontMetrics(f)));
            }
            lo = std::max(lo, m0);
            hi = std::max(hi, m1);
        }
        // Where two panels meet, the program may draw a line on the border between them (up to
        // kPanelBorder pixels wide): the points keep clear of it as of the frame.
        if (a->kind() == AxisKind::Custom) {
            const QRect band = bandOf(pl, *a);
            if (band.top() > pl.top()) lo += kPanelBorder / 2;
            if (band.bottom() < pl.bottom()) hi += kPanelBorder / 2;
        }
        if (lo + hi >= a->length()) continue;  // too small to give anything away
        a->setGeometry(a->startPos() + lo, a->endPos() - hi, a->posAxis());
    }
    // The depth axis runs from the front of the 3-D box to its back; its length is what the
    // labels get on screen (the orthogonal view draws the depth at 45 degrees).
    const int depth = Projection3D::boxDepth(c.view, pl);
    c.depthAxis().setGeometry(0, c.view.orthogonal ? roundToPixel(Projection3D::orthogonalShift(depth)) : depth, 0);
}

// Pixels right of the plot that the depth axis' labels and title need (it runs along the
// box's right bottom edge, labels outside it).
int Renderer::depthAxisSpace() {
    if (!depthAxisShown()) return 0;
    const Axis& a = c.depthAxis();
    double space = a.ticks.pen.visible ? a.ticks.length : 0;
    const QFontMetricsF fm = metrics(toQFont(a.labelsFont), p);
    double labels = 0;
    for (const AxisLabel& l : axisLabels(c, a, p)) labels = std::max(labels, turnedSize(fm, l.text, a.labelsAngle).width());
    if (labels > 0) space += labels + kGap;
    if (!a.title.isEmpty())
        space += turnedSize(metrics(toQFont(a.titleFont), p), a.title, a.titleAngle).width() + kGap;
    return clampToInt(std::ceil(space) + kGap, 0, 1 << 16);
}

void Renderer::placeText(const TextBlock& b, QRect& inner, bool top) {
    if (!b.visible || b.isEmpty()) return;
    const QFont f = toQFont(b.font);
    QStringList lines;
    for (const QString& l : b.lines) lines += wrapText(l, f, inner.width(), p);
    const QFontMetricsF fm = metrics(f, p);
    const int h = clampToInt(std::ceil(lines.size() * fm.lineSpacing()), 0, 1 << 16) + kGap;
    QRect r(inner.left(), top ? inner.top() : inner.bottom() - h + 1, inner.width(), h);
    if (top) inner.setTop(inner.top() + h + kGap);
    else inner.setBottom(inner.bottom() - h - kGap);
    texts.push_back({&b, lines, r});
}

QRect Renderer::layoutLegend(QRect& inner) {
    legendItems.clear();
    if (!c.legend.visible) return {};
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series* s = c.series(i);
        if (!s->active || !s->showInLegend) continue;
        const int lines = std::clamp(s->legendItemCount(), 0, 1000);
        for (int k = 0; k < lines; ++k) legendItems.push_back({s, k});
    }
    if (c.legend.inverted) std::reverse(legendItems.begin(), legendItems.end());
    if (legendItems.empty()) return {};
    LegendGrid& g = legendGrid;
    g.font = toQFont(c.legend.font);
    const QFontMetricsF fm = metrics(g.font, p);
    double textW = 0;
    for (const LegendItem& it : legendItems)
        textW = std::max(textW, fm.horizontalAdvance(it.series->legendItemText(it.item)));
    g.symbolW = std::max(12, clampToInt(textW * c.legend.colorWidth / 100, 0, 1000));
    g.itemH = clampToInt(std::ceil(fm.height()), 1, 1000) + 2;
    g.itemW = g.symbolW + 4 + clampToInt(std::ceil(textW), 0, 1 << 16) + 8;
    const int n = int(legendItems.size());
    const bool vertical = c.legend.position == LegendPosition::Left || c.legend.position == LegendPosition::Right;
    const int w = vertical ? g.itemW + 4 : std::min(inner.width(), g.itemW * n + 4);
    g.perRow = vertical ? 1 : std::max(1, (w - 4) / g.itemW);
    const int rows = vertical ? n : (n + g.perRow - 1) / g.perRow;
    const int h = rows * g.itemH + 4;
    const int gapX = std::max(6, inner.width() * c.legend.horizMargin / 100);
    const int gapY = std::max(6, inner.height() * c.legend.vertMargin / 100);
    QRect r;
    switch (c.legend.position) {
    case LegendPosition::Right:
        r = QRect(inner.right() - w + 1, inner.top(), w, h);
        if (c.legend.resizeChart) inner.setRight(inner.right() - w - gapX);
        break;
    case LegendPosition::Left:
        r = QRect(inner.left(), inner.top(), w, h);
        if (c.legend.resizeChart) inner.setLeft(inner.left() + w + gapX);
        break;
    case LegendPosition::Top:
        r = QRect(inner.left() + (inner.width() - w) / 2, inner.top(), w, h);
        if (c.legend.resizeChart) inner.setTop(inner.top() + h + gapY);
        break;
    case LegendPosition::Bottom:
        r = QRect(inner.left() + (inner.width() - w) / 2, inner.bottom() - h + 1, w, h);
        if (c.legend.resizeChart) inner.setBottom(inner.bottom() - h - gapY);
        break;
    }
    return r;
}

void Renderer::layout() {
    anySeries = false;
    for (int i = 0; i < c.seriesCount(); ++i) anySeries = anySeries || c.series(i)->active;
    texts.clear();

    QRect inner = bounds;
    if (c.border.visible) inner.adjust(c.border.width, c.border.width, -c.border.width, -c.border.width);
    const auto pct = [](int total, int percent) { return int(std::lround(double(total) * std::clamp(percent, 0, 90) / 100.0)); };
    inner.adjust(pct(bounds.width(), c.marginLeft), pct(bounds.height(), c.marginTop),
                 -pct(bounds.width(), c.marginRight), -pct(bounds.height(), c.marginBottom));
    placeText(c.title, inner, true);
    placeText(c.subTitle, inner, true);
    placeText(c.subFooter, inner, false);
    placeText(c.footer, inner, false);
    legendRect = layoutLegend(inner);

    c.adjustAxisRanges();
    // Label sizes depend on the axis lengths and the lengths on the label sizes: settle twice.
    QRect pl = inner;
    for (int pass = 0; pass < 2; ++pass) {
        placeAxes(pl);
        int left = 0, right = 0, top = 0, bottom = 0;
        for (Axis* a : c.axes()) {
            const int s = axisSpace(*a);
            if (a->horizontal()) (a->kind() == AxisKind::Top ? top : bottom) = std::max(a->kind() == AxisKind::Top ? top : bottom, s);
            else if (a->onLeftSide()) left = std::max(left, s);
            else right = std::max(right, s);
        }
        right = std::max(right, depthAxisSpace());
        pl = inner.adjusted(left, top, -right, -bottom);
        if (pl.width() < 2) pl.setWidth(2);
        if (pl.height() < 2) pl.setHeight(2);
    }
    if (c.view.view3D && c.view.orthogonal) {
        // The orthogonal view draws the back of the box up and to the right: the plot gives
        // that much room, so the whole box stays inside (depth follows the plot; settle twice).
        // With k the shift per pixel of the smaller side M: shift = k (M - shift).
        const double k = Projection3D::orthogonalShift(std::clamp(c.view.depthPercent, 0, 1000)) / 100;
        const double m = std::min(pl.width(), pl.height());
        int shift = clampToInt(std::ceil(k * m / (1 + k)), 0, 1 << 16);
        const QRect outer = pl;
        for (int pass = 0; pass < 3; ++pass) {  // whole pixels: grow until the box fits
            pl = outer.adjusted(0, shift, -shift, 0);
            if (pl.width() < 2) pl.setWidth(2);
            if (pl.height() < 2) pl.setHeight(2);
            const int need = clampToInt(std::ceil(Projection3D::orthogonalShift(Projection3D::boxDepth(c.view, pl))), 0, 1 << 16);
            if (need <= shift) break;
            shift = need;
        }
    }
    plot = pl;
    placeAxes(plot);
    for (int i = 0; i < c.seriesCount(); ++i) c.series(i)->calcFirstLastVisible();
}

// ---------------------------------------------------------------- drawing

void Renderer::drawBackground() {
    QPainter& P = *p;
    if (c.gradient.visible) {
        const QColor a = toQColor(c.gradient.startColor), b = toQColor(c.gradient.endColor);
        const QRectF r = bounds;
        QGradient* g = nullptr;
        QLinearGradient lin;
        QRadialGradient rad(r.center(), std::max(r.width(), r.height()) / 2);
        switch (c.gradient.direction) {
        case GradientDirection::TopBottom: lin = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
        case GradientDirection::BottomTop: lin = QLinearGradient(r.bottomLeft(), r.topLeft()); break;
        case GradientDirection::LeftRight: lin = QLinearGradient(r.topLeft(), r.topRight()); break;
        case GradientDirection::RightLeft: lin = QLinearGradient(r.topRight(), r.topLeft()); break;
        case GradientDirection::FromTopLeft: lin = QLinearGradient(r.topLeft(), r.bottomRight()); break;
        case GradientDirection::FromBottomLeft: lin = QLinearGradient(r.bottomLeft(), r.topRight()); break;
        case GradientDirection::FromCenter: g = &rad; break;
        }
        if (!g) g = &lin;
        g->setColorAt(0, a);
        g->setColorAt(1, b);
        P.fillRect(bounds, QBrush(*g));
    } else if (c.color != clNone) {
        P.fillRect(bounds, toQColor(c.color, Qt::white));
    }
    if (!c.backImage.encoded.isEmpty() && !c.backImage.inside) {
        const QImage img = QImage::fromData(c.backImage.encoded);
        if (!img.isNull()) {
            switch (c.backImage.mode) {
            case BackImageMode::Stretch: P.drawImage(QRectF(bounds), img); break;
            case BackImageMode::Tile: P.drawTiledPixmap(bounds, QPixmap::fromImage(img)); break;
            case BackImageMode::Center:
                P.drawImage(bounds.center() - QPoint(img.width() / 2, img.height() / 2), img);
                break;
            }
        }
    }
    if (c.border.visible) {
        P.setPen(toQPen(c.border));
        P.setBrush(Qt::NoBrush);
        const double h = c.border.width / 2.0;
        P.drawRect(QRectF(bounds).adjusted(h, h, -h, -h));
    }
}

void Renderer::drawText(const TextPlace& t) {
    QPainter& P = *p;
    const TextBlock& b = *t.block;
    const QFont f = toQFont(b.font);
    const QFontMetricsF fm = metrics(f, p);
    double textW = 0;
    for (const QString& l : t.lines) textW = std::max(textW, fm.horizontalAdvance(l));
    QRectF frame = t.rect;
    if (b.adjustFrame) {
        const double w = std::min(textW + 8, double(t.rect.width()));
        double x = t.rect.left() + (t.rect.width() - w) / 2;
        if (b.alignment == TextAlignment::Left) x = t.rect.left();
        if (b.alignment == TextAlignment::Right) x = t.rect.right() - w;
        frame = QRectF(x, t.rect.top(), w, t.rect.height());
    }
    if (b.backColor != clNone) P.fillRect(frame, toQColor(b.backColor));
    if (b.frame.visible) {
        P.setPen(toQPen(b.frame));
        P.setBrush(Qt::NoBrush);
        P.drawRect(frame);
    }
    P.setFont(f);
    P.setPen(toQColor(b.font.color));
    const int align = b.alignment == TextAlignment::Left ? Qt::AlignLeft
                    : b.alignment == TextAlignment::Right ? Qt::AlignRight : Qt::AlignHCenter;
    double y = t.rect.top() + 1;
    for (const QString& l : t.lines) {
        P.drawText(QRectF(t.rect.left() + 4, y, t.rect.width() - 8, fm.lineSpacing()), align | Qt::AlignTop, l);
        y += fm.lineSpacing();
    }
}

void Renderer::drawLegend() {
    if (legendItems.empty() || legendRect.isEmpty()) return;
    QPainter& P = *p;
    const Legend& L = c.legend;
    if (L.shadowSize > 0 && L.shadowColor != clNone)
        P.fillRect(legendRect.translated(L.shadowSize, L.shadowSize), toQColor(L.shadowColor));
    if (L.color != clNone) P.fillRect(legendRect, toQColor(L.color));
    if (L.frame.visible) {
        P.setPen(toQPen(L.frame));
        P.setBrush(Qt::NoBrush);
        P.drawRect(legendRect);
    }
    const LegendGrid& g = legendGrid;
    const int symbolW = g.symbolW, itemW = g.itemW, itemH = g.itemH, perRow = g.perRow;
    P.setFont(g.font);
    for (size_t k = 0; k < legendItems.size(); ++k) {
        const int col = int(k) % perRow, row = int(k) / perRow;
        const int x = legendRect.left() + 4 + col * itemW, y = legendRect.top() + 2 + row * itemH;
        const QRect sym(x, y + 2, symbolW, itemH - 4);
        legendItems[k].series->drawLegendItemSymbol(P, sym, legendItems[k].item);
        P.setPen(toQColor(L.font.color));
        P.drawText(QRectF(x + symbolW + 4, y, itemW - symbolW - 4, itemH), Qt::AlignLeft | Qt::AlignVCenter,
                   legendItems[k].series->legendItemText(legendItems[k].item));
    }
}

void Renderer::drawGrid(const Axis& a) {
    if (!axisDrawn(a) || !a.gridPen.visible) return;
    QPainter& P = *p;
    P.setPen(toQPen(a.gridPen));
    for (const AxisLabel& l : axisLabels(c, a, p)) {
        const auto px = a.toPixel(l.value);
        if (!px) continue;
        if (a.horizontal()) {
            if (*px <= plot.left() || *px >= plot.right()) continue;
            P.drawLine(QPointF(*px + 0.5, plot.top()), QPointF(*px + 0.5, plot.bottom() + 1));
        } else {
            if (*px <= plot.top() || *px >= plot.bottom() || *px < a.startPos() || *px > a.endPos()) continue;
            P.drawLine(QPointF(plot.left(), *px + 0.5), QPointF(plot.right() + 1, *px + 0.5));
        }
    }
}

void Renderer::drawAxis(const Axis& a) {
    if (!axisDrawn(a)) return;
    QPainter& P = *p;
    const bool horiz = a.horizontal();
    // Outward: down for the bottom axis, up for the top, left for left-side vertical axes.
    const int out = horiz ? (a.kind() == AxisKind::Top ? -1 : 1) : (a.onLeftSide() ? -1 : 1);
    const int pos = a.posAxis();
    const int lineStart = horiz ? plot.left() : (a.kind() == AxisKind::Custom ? a.startPos() : plot.top());
    const int lineEnd = horiz ? plot.right() + 1 : (a.kind() == AxisKind::Custom ? a.endPos() + 1 : plot.bottom() + 1);
    if (a.axisPen.visible) {
        P.setPen(toQPen(a.axisPen));
        const double off = out * a.axisPen.width / 2.0;
        if (horiz) P.drawLine(QPointF(lineStart, pos + 0.5 + off), QPointF(lineEnd, pos + 0.5 + off));
        else P.drawLine(QPointF(pos + 0.5 + off, lineStart), QPointF(pos + 0.5 + off, lineEnd));
    }
    const std::vector<AxisLabel> labels = axisLabels(c, a, p);
    const int tick = a.ticks.pen.visible ? a.ticks.length : 0;
    // Minor ticks split each step between value labels evenly.
    if (a.minorTicks.pen.visible && a.minorTicks.length > 0 && a.minorTickCount > 0 && labels.size() > 1 &&
        !labels.front().series && !a.logarithmic) {
        P.setPen(toQPen(a.minorTicks.pen));
        for (size_t k = 1; k < labels.size(); ++k) {
            const double v0 = labels[k - 1].value, step = (labels[k].value - v0) / (a.minorTickCount + 1);
            for (int m = 1; m <= a.minorTickCount; ++m) {
                const auto px = a.toPixel(v0 + m * step);
                if (!px) continue;
                const double c0 = *px + 0.5;
                if (horiz) P.drawLine(QPointF(c0, pos + 0.5), QPointF(c0, pos + 0.5 + out * a.minorTicks.length));
                else P.drawLine(QPointF(pos + 0.5, c0), QPointF(pos + 0.5 + out * a.minorTicks.length, c0));
            }
        }
    }
    const QFont lf = toQFont(a.labelsFont);
    const QFontMetricsF fm = metrics(lf, p);
    P.setFont(lf);
    double labelDepth = 0;
    QRectF lastBox;
    for (const AxisLabel& l : labels) {
        const auto px = a.toPixel(l.value);
        if (!px) continue;
        if (horiz ? (*px < plot.left() - 1 || *px > plot.right() + 1) : (*px < a.startPos() - 1 || *px > a.endPos() + 1))
            continue;
        const double c0 = *px + 0.5;
        if (tick > 0) {
            P.setPen(toQPen(a.ticks.pen));
            if (horiz) P.drawLine(QPointF(c0, pos + 0.5), QPointF(c0, pos + 0.5 + out * tick));
            else P.drawLine(QPointF(pos + 0.5, c0), QPointF(pos + 0.5 + out * tick, c0));
        }
        if (a.ticksInner.pen.visible && a.ticksInner.length > 0) {
            P.setPen(toQPen(a.ticksInner.pen));
            if (horiz) P.drawLine(QPointF(c0, pos + 0.5), QPointF(c0, pos + 0.5 - out * a.ticksInner.length));
            else P.drawLine(QPointF(pos + 0.5, c0), QPointF(pos + 0.5 - out * a.ticksInner.length, c0));
        }
        const QSizeF s = turnedSize(fm, l.text, a.labelsAngle);
        const QRectF box = boxBeside(horiz, pos, out, tick + kGap, s, c0);
        // Text labels may crowd: a label that would overlap the last one drawn is left out.
        if (l.series && !lastBox.isNull() && box.intersects(lastBox)) continue;
        lastBox = box;
        P.setPen(toQColor(a.labelsFont.color));
        const int align = horiz || a.labelsAngle % 180 != 0 ? Qt::AlignCenter
                        : (out < 0 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        drawTextInBox(P, box, l.text, a.labelsAngle, align);
        labelDepth = std::max(labelDepth, horiz ? s.height() : s.width());
    }
    if (!a.title.isEmpty()) {
        const QFont tf = toQFont(a.titleFont);
        const QFontMetricsF tm = metrics(tf, p);
        const QSizeF s = turnedSize(tm, a.title, a.titleAngle);
        const double depth = tick + kGap + (labelDepth > 0 ? labelDepth + kGap : 0);
        const double mid = (a.startPos() + a.endPos()) / 2.0 + 0.5;
        const QRectF box = boxBeside(horiz, pos, out, depth, s, mid);
        P.setFont(tf);
        P.setPen(toQColor(a.titleFont.color));
        drawTextInBox(P, box, a.title, a.titleAngle);
    }
}

// The 3-D box's walls: the back wall at the box's depth, the left and bottom walls along the
// depth, in their pens and brushes; dark3D shades the side walls.
void Renderer::draw3DWalls(const Projection3D& box) {
    if (!c.view.view3DWalls) return;
    QPainter& P = *p;
    const double l = plot.left(), r = plot.right() + 1, t = plot.top(), b = plot.bottom() + 1;
    const double d = box.depth();
    struct Corner { double x, y, z; };
    auto wall = [&](const Wall& w, std::initializer_list<Corner> corners, bool side) {
        if (!w.visible) return;
        QPolygonF shape;
        for (const Corner& k : corners) {
            QPointF out;
            if (!box.project(k.x, k.y, k.z, out)) return;  // behind the eye: left out
            shape << out;
        }
        QBrush brush = toQBrush(w.brush);
        if (side && w.dark3D && brush.style() != Qt::NoBrush) brush.setColor(brush.color().darker(115));
        P.setBrush(brush);
        P.setPen(w.pen.visible ? toQPen(w.pen) : QPen(Qt::NoPen));
        P.drawPolygon(shape);
    };
    wall(c.backWall, {{l, t, d}, {r, t, d}, {r, b, d}, {l, b, d}}, false);
    wall(c.leftWall, {{l, t, 0}, {l, t, d}, {l, b, d}, {l, b, 0}}, true);
    wall(c.bottomWall, {{l, b, 0}, {r, b, 0}, {r, b, d}, {l, b, d}}, true);
    P.setBrush(Qt::NoBrush);
}

// The grid in 3-D: lines of the vertical axes across the back and left walls, of the
// horizontal axes across the back and bottom walls, of the depth axis across the bottom and left
// walls.
void Renderer::draw3DGrid(const Projection3D& box) {
    QPainter& P = *p;
    const double l = plot.left(), r = plot.right() + 1, t = plot.top(), b = plot.bottom() + 1;
    const double d = box.depth();
    auto line = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
        QPointF a, e;
        if (box.project(x0, y0, z0, a) && box.project(x1, y1, z1, e)) P.drawLine(a, e);
    };
    for (const Axis* a : c.axes()) {
        const bool depthAxis = a->kind() == AxisKind::Depth;
        if (depthAxis ? !depthAxisShown() : !axisDrawn(*a)) continue;
        if (!a->gridPen.visible) continue;
        P.setPen(toQPen(a->gridPen));
        for (const AxisLabel& lb : axisLabels(c, *a, p)) {
            if (depthAxis) {
                const double z = depthAxisPosition(c, lb.value, box.depth());
                if (z <= 0 || z >= d) continue;
                line(l, b, z, r, b, z);
                line(l, t, z, l, b, z);
                continue;
            }
            const double px = a->calcPosValue(lb.value);
            if (!std::isfinite(px)) continue;
            if (a->horizontal()) {
                if (px <= l || px >= r) continue;
                line(px + 0.5, t, d, px + 0.5, b, d);
                line(px + 0.5, b, 0, px + 0.5, b, d);
            } else {
                if (px <= t || px >= b || px < a->startPos() || px > a->endPos()) continue;
                line(l, px + 0.5, d, r, px + 0.5, d);
                line(l, px + 0.5, 0, l, px + 0.5, d);
            }
        }
    }
}

// An axis in 3-D: the left and custom axes on the box's front left edge, the bottom axis on its
// front bottom edge, the right and top axes on the back edges, the depth axis along the bottom
// right edge; labels and title outside, in fonts scaled by the zoom when zoomText is on.
void Renderer::draw3DAxis(const Axis& a, const Projection3D& box) {
    const bool depthAxis = a.kind() == AxisKind::Depth;
    if (depthAxis ? !depthAxisShown() : !axisDrawn(a)) return;
    QPainter& P = *p;
    const double l = plot.left(), r = plot.right() + 1, t = plot.top(), b = plot.bottom() + 1;
    const double d = box.depth();
    // The flat point of the axis at a pixel along it (z for the depth axis), and the screen
    // side its labels go to.
    std::function<bool(double, QPointF&)> at;
    QPointF out;
    double from = 0, to = 0;
    switch (a.kind()) {
    case AxisKind::Bottom: at = [&](double v, QPointF& q) { return box.project(v, b, 0, q); }; out = {0, 1}; break;
    case AxisKind::Top: at = [&](double v, QPointF& q) { return box.project(v, t, d, q); }; out = {0, -1}; break;
    case AxisKind::Right: at = [&](double v, QPointF& q) { return box.project(r, v, d, q); }; out = {1, 0}; break;
    case AxisKind::Depth: at = [&](double v, QPointF& q) { return box.project(r, b, v, q); }; out = {1, 0}; break;
    default: {
        const double x = a.posAxis() + (a.onLeftSide() ? 0.0 : 1.0);
        at = [&, x](double v, QPointF& q) { return box.project(x, v, 0, q); };
        out = {a.onLeftSide() ? -1.0 : 1.0, 0};
        break;
    }
    }
    if (depthAxis) {
        to = d;
    } else if (a.horizontal()) {
        from = l, to = r;
    } else {
        from = a.kind() == AxisKind::Custom ? a.startPos() : t;
        to = a.kind() == AxisKind::Custom ? a.endPos() + 1 : b;
    }
    const auto scaled = [&](Font f) {
        if (c.view.zoomText && c.view.zoom != 100) f.size = std::max(1, clampToInt(f.size * c.view.zoom / 100.0, 1, 1000));
        return toQFont(f);
    };
    QPointF p0, p1;
    if (a.axisPen.visible && at(from, p0) && at(to, p1)) {
        P.setPen(toQPen(a.axisPen));
        P.drawLine(p0, p1);
    }
    const bool acrossVertical = out.y() != 0;  // labels above or below the axis
    const int side = out.x() + out.y() > 0 ? 1 : -1;
    const int tick = a.ticks.pen.visible ? a.ticks.length : 0;
    const QFont lf = scaled(a.labelsFont);
    const QFontMetricsF fm = metrics(lf, p);
    P.setFont(lf);
    double labelDepth = 0;
    QRectF lastBox;
    for (const AxisLabel& lb : axisLabels(c, a, p)) {
        const double px = depthAxis ? depthAxisPosition(c, lb.value, box.depth()) : a.calcPosValue(lb.value);
        if (!std::isfinite(px) || px < std::min(from, to) - 1 || px > std::max(from, to) + 1) continue;
        QPointF q;
        if (!at(px, q)) continue;
        if (tick > 0) {
            P.setPen(toQPen(a.ticks.pen));
            P.drawLine(q, q + out * tick);
        }
        const QSizeF sz = turnedSize(fm, lb.text, a.labelsAngle);
        const QRectF lbox = boxBeside(acrossVertical, roundToPixel(acrossVertical ? q.y() : q.x()), side,
                                      tick + kGap, sz, acrossVertical ? q.x() : q.y());
        if (lb.series && !lastBox.isNull() && lbox.intersects(lastBox)) continue;
        lastBox = lbox;
        P.setPen(toQColor(a.labelsFont.color));
        const int align = acrossVertical || a.labelsAngle % 180 != 0 ? Qt::AlignCenter
                        : (side < 0 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        drawTextInBox(P, lbox, lb.text, a.labelsAngle, align);
        labelDepth = std::max(labelDepth, acrossVertical ? sz.height() : sz.width());
    }
    if (!a.title.isEmpty() && at(from, p0) && at(to, p1)) {
        const QFont tf = scaled(a.titleFont);
        const QSizeF sz = turnedSize(metrics(tf, p), a.title, a.titleAngle);
        const QPointF mid = (p0 + p1) / 2;
        const double depth = tick + kGap + (labelDepth > 0 ? labelDepth + kGap : 0);
        // Beyond the labels, measured from the outermost end of the axis line.
        const double pos = acrossVertical ? (side > 0 ? std::max(p0.y(), p1.y()) : std::min(p0.y(), p1.y()))
                                          : (side > 0 ? std::max(p0.x(), p1.x()) : std::min(p0.x(), p1.x()));
        const QRectF tbox = boxBeside(acrossVertical, roundToPixel(pos), side, depth, sz, acrossVertical ? mid.x() : mid.y());
        P.setFont(tf);
        P.setPen(toQColor(a.titleFont.color));
        drawTextInBox(P, tbox, a.title, a.titleAngle);
    }
}

void Renderer::draw() {
    QPainter& P = *p;
    P.save();
    drawBackground();
    for (const TextPlace& t : texts) drawText(t);

    // The plot area: back wall fill and picture, grid, axes, then the series over them.
    const Wall& bw = c.backWall;
    const Projection3D box(c.view, plot);
    if (box.active()) {
        draw3DWalls(box);
    } else if (bw.visible) {
        const QBrush b = toQBrush(bw.brush);
        if (b.style() != Qt::NoBrush) P.fillRect(plot, b);
    }
    if (!c.backImage.encoded.isEmpty() && c.backImage.inside) {
        const QImage img = QImage::fromData(c.backImage.encoded);
        if (!img.isNull()) P.drawImage(QRectF(plot), img);
    }
    const std::vector<Axis*> axes = c.axes();
    if (box.active()) {
        draw3DGrid(box);
        for (const Axis* a : axes) draw3DAxis(*a, box);
    } else {
        for (const Axis* a : axes) drawGrid(*a);
        if (bw.visible && bw.pen.visible) {
            P.setPen(toQPen(bw.pen));
            P.setBrush(Qt::NoBrush);
            P.drawRect(QRectF(plot).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        for (const Axis* a : axes) drawAxis(*a);
    }

    DrawContext dc(P, c, bounds, plot);
    if (c.onBeforeDrawSeries) c.onBeforeDrawSeries(dc);
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series* s = c.series(i);
        if (!s->active) continue;
        P.save();
        dc.seriesClip = QRect();
        if (c.clipPoints && !box.active()) {  // projected series leave the flat plot
            // A series on a panel axis stays in its panel: the band between its neighbours'
            // dividers, the pixel margins of its axis included.
            QRect clip = plot;
            if (const Axis* v = s->vertAxisPtr(); v && v->kind() == AxisKind::Custom)
                clip = plot.intersected(bandOf(plot, *v));
            P.setClipRect(clip);
            dc.seriesClip = clip;
        }
        s->drawBeforeValues(dc);
        s->drawValues(dc);
        s->drawAfterValues(dc);
        P.restore();
    }
    dc.seriesClip = QRect();
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series* s = c.series(i);
        if (!s->active || !s->marks.visible) continue;
        P.save();
        if (s->marks.clip) dc.clipToPlot();
        s->drawMarks(dc);
        P.restore();
    }
    drawLegend();
    for (int i = 0; i < c.toolCount(); ++i)
        if (c.tool(i)->active) c.tool(i)->afterDraw(dc);
    if (c.onAfterDraw) {
        P.save();
        c.onAfterDraw(dc);
        P.restore();
    }
    P.restore();
}

}  // namespace

QRect panelBand(const Chart& chart, const Axis& axis) { return bandOf(chart.chartRect(), axis); }

void render(QPainter& painter, Chart& chart, const QRect& rect) {
    Renderer r(chart, &painter, rect);
    r.layout();
    r.draw();
}

void layoutChart(Chart& chart, const QRect& rect) {
    Renderer r(chart, nullptr, rect);
    r.layout();
}

QImage renderToImage(Chart& chart, QSize size, QImage::Format format, const QColor& background) {
    QImage img(size.expandedTo(QSize(1, 1)), format);
    img.fill(background);
    QPainter p(&img);
    render(p, chart, QRect(QPoint(0, 0), img.size()));
    p.end();
    return img;
}

}  // namespace korb::kchart
