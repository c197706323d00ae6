#include "platform/kchart/StandardSeries.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/kchart/Axis.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/Helpers.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/RtlMath.h"

namespace korb::kchart {

// ---------------------------------------------------------------- pointers

void drawPointerShape(QPainter& p, const Pointer& ptr, double x, double y, TColor fill) {
    const double hs = ptr.horizSize, vs = ptr.vertSize;
    const QColor fillColor = toQColor(fill);
    p.setPen(ptr.pen.visible ? toQPen(ptr.pen) : QPen(Qt::NoPen));
    p.setBrush(fillColor);
    switch (ptr.style) {
    case PointerStyle::Rectangle: p.drawRect(QRectF(x - hs, y - vs, 2 * hs, 2 * vs)); break;
    case PointerStyle::Circle: p.drawEllipse(QPointF(x, y), hs, vs); break;
    case PointerStyle::Triangle:
        p.drawPolygon(QPolygonF({{x - hs, y + vs}, {x + hs, y + vs}, {x, y - vs}}));
        break;
    case PointerStyle::DownTriangle:
        p.drawPolygon(QPolygonF({{x - hs, y - vs}, {x + hs, y - vs}, {x, y + vs}}));
        break;
    case PointerStyle::Diamond:
        p.drawPolygon(QPolygonF({{x, y - vs}, {x + hs, y}, {x, y + vs}, {x - hs, y}}));
        break;
    case PointerStyle::SmallDot:
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(x - 1, y - 1, 2, 2));
        break;
    case PointerStyle::Cross:
    case PointerStyle::DiagCross:
    case PointerStyle::Star: {
        // Line shapes draw in the point's colour.
        QPen pen = ptr.pen.visible ? toQPen(ptr.pen) : QPen(fillColor);
        pen.setColor(fillColor);
        p.setPen(pen);
        if (ptr.style != PointerStyle::DiagCross) {
            p.drawLine(QPointF(x - hs, y), QPointF(x + hs, y));
            p.drawLine(QPointF(x, y - vs), QPointF(x, y + vs));
        }
        if (ptr.style != PointerStyle::Cross) {
            p.drawLine(QPointF(x - hs, y - vs), QPointF(x + hs, y + vs));
            p.drawLine(QPointF(x - hs, y + vs), QPointF(x + hs, y - vs));
        }
        break;
    }
    }
}

// ---------------------------------------------------------------- line and point series

namespace {

// Painting to pixels without scaling: pointers can be stamped from a pre-drawn image.
bool isPlainRaster(const QPainter& p) {
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
           p.transform().type() <= QTransform::TxTranslate;
}

// Appends a polyline point, skipping repeats.
void push(QPolygonF& poly, const QPointF& pt) {
    if (poly.isEmpty() || poly.back() != pt) poly.push_back(pt);
}

// Reduces a run of points that fall into one pixel column to its first, lowest, highest and
// last point (in their order): a 1-pixel line through them covers the same pixels.
class ColumnDecimator {
public:
    explicit ColumnDecimator(QPolygonF& out) : out_(out) {}
    void add(const QPointF& pt) {
        const double col = std::floor(pt.x());
        if (n_ > 0 && col != col_) flush();
        if (n_ == 0) {
            col_ = col;
            first_ = lo_ = hi_ = last_ = pt;
            loIdx_ = hiIdx_ = 0;
        } else {
            if (pt.y() < lo_.y()) { lo_ = pt; loIdx_ = n_; }
            if (pt.y() > hi_.y()) { hi_ = pt; hiIdx_ = n_; }
            last_ = pt;
        }
        ++n_;
    }
    void flush() {
        if (n_ == 0) return;
        push(out_, first_);
        if (loIdx_ <= hiIdx_) { push(out_, lo_); push(out_, hi_); }
        else { push(out_, hi_); push(out_, lo_); }
        push(out_, last_);
        n_ = 0;
    }

private:
    QPolygonF& out_;
    double col_ = 0;
    QPointF first_, lo_, hi_, last_;
    int loIdx_ = 0, hiIdx_ = 0, n_ = 0;
};

// Joins clipped segments into polylines: a segment that starts where the last one ended carries
// the line on, any other starts a new one.
class PolylineJoiner {
public:
    explicit PolylineJoiner(QPainter& p) : p_(p) {}
    void add(const QPointF& a, const QPointF& b) {
        if (run_.isEmpty() || run_.back() != a) {
            flush();
            run_.push_back(a);
        }
        run_.push_back(b);
    }
    // Draws the line so far.
    void flush() {
        if (run_.size() > 1) p_.drawPolyline(run_);
        run_.clear();
    }

private:
    QPainter& p_;
    QPolygonF run_;
};

}  // namespace

void CustomSeries::drawValues(DrawContext& dc) {
    if (dc.projection().active()) {
        drawValues3D(dc);
        return;
    }
    if (drawLine && linePen.visible) drawLines(dc);
    if (pointer.visible) drawPointers(dc);
}

// The 3-D view: the line and the pointers on the series' front plane, through the projection.
void CustomSeries::drawValues3D(DrawContext& dc) {
    QPainter& p = dc.painter;
    const int first = firstVisibleIndex(), last = lastVisibleIndex();
    if (first < 0) return;
    const int z = dc.frontDepth(*this);
    p.save();
    if (drawLine && linePen.visible) {
        QPen pen = toQPen(linePen, color);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPolygonF run;
        bool havePrev = false;
        QPointF prev;
        for (int i = first; i <= last; ++i) {
            const QPointF pt(calcXPos(i), calcYPos(i));
            if (isNull(i) || !std::isfinite(pt.x()) || !std::isfinite(pt.y())) {
                dc.polyline(run, z);
                run.clear();
                havePrev = false;
                continue;
            }
            if (colorEachLine) {
                if (havePrev) {
                    pen.setColor(toQColor(valueColor(i)));
                    p.setPen(pen);
                    if (stairs) {
                        dc.line(prev, QPointF(pt.x(), prev.y()), z);
                        dc.line(QPointF(pt.x(), prev.y()), pt, z);
                    } else {
                        dc.line(prev, pt, z);
                    }
                }
            } else {
                if (stairs && havePrev) run << QPointF(pt.x(), prev.y());
                run << pt;
            }
            prev = pt;
            havePrev = true;
        }
        dc.polyline(run, z);
    }
    if (pointer.visible) {
        for (int i = first; i <= last; ++i) {
            if (isNull(i)) continue;
            QPointF at;
            if (!dc.projection().project(calcXPos(i), calcYPos(i), z, at)) continue;
            if (ownPointDrawing) drawValue(dc, i, at.x(), at.y());
            else drawPointerShape(p, pointer, at.x(), at.y(), valueColor(i));
        }
    }
    p.restore();
}

void CustomSeries::drawLines(DrawContext& dc) {
    QPainter& p = dc.painter;
    const int first = firstVisibleIndex(), last = lastVisibleIndex();
    if (first < 0) return;
    // Coordinates are clipped in double to a frame around the chart before Qt sees them: a point
    // far off the axis range still gives a segment of the right slope.
    const QRectF frame = QRectF(dc.bounds).adjusted(-16, -16, 16, 16);
    const QPen basePen = toQPen(linePen, color);
    p.setBrush(Qt::NoBrush);
    PolylineJoiner line(p);

    if (colorEachLine || linePen.style != PenStyle::Solid) {
        // Segment by segment: colours change per point, and dash patterns must not restart.
        QPen pen = basePen;
        bool havePrev = false;
        QPointF prev;
        p.setPen(pen);
        for (int i = first; i <= last; ++i) {
            const QPointF pt(calcXPos(i), calcYPos(i));
            if (isNull(i) || std::isnan(pt.x()) || std::isnan(pt.y())) {
                line.flush();
                havePrev = false;
                continue;
            }
            if (havePrev) {
                if (colorEachLine) {
                    pen.setColor(toQColor(valueColor(i)));
                    p.setPen(pen);
                }
                const auto leg = [&](QPointF a, QPointF b) {
                    if (!clipSegment(a, b, frame)) return;
                    if (colorEachLine) p.drawLine(a, b);
                    else line.add(a, b);
                };
                if (stairs) {
                    leg(prev, QPointF(pt.x(), prev.y()));
                    leg(QPointF(pt.x(), prev.y()), pt);
                } else {
                    leg(prev, pt);
                }
            }
            prev = pt;
            havePrev = true;
        }
        line.flush();
        return;
    }

    p.setPen(basePen);
    QPolygonF decimated;
    decimated.reserve(4 * std::max(dc.bounds.width(), 16));
    ColumnDecimator dec(decimated);
    // Ends a stretch of points: clips what is left of it segment by segment and draws it.
    const auto drawDecimated = [&] {
        dec.flush();
        for (qsizetype k = 1; k < decimated.size(); ++k) {
            QPointF a = decimated[k - 1], b = decimated[k];
            if (clipSegment(a, b, frame)) line.add(a, b);
        }
        line.flush();
        decimated.clear();
    };
    bool havePrev = false;
    QPointF prev;
    for (int i = first; i <= last; ++i) {
        const QPointF pt(calcXPos(i), calcYPos(i));
        if (isNull(i) || std::isnan(pt.x()) || std::isnan(pt.y())) {
            drawDecimated();
            havePrev = false;
            continue;
        }
        if (stairs && havePrev) dec.add(QPointF(pt.x(), prev.y()));
        dec.add(pt);
        prev = pt;
        havePrev = true;
    }
    drawDecimated();
}

void CustomSeries::drawValue(DrawContext& dc, int i, double x, double y) {
    drawPointerShape(dc.painter, pointer, x, y, valueColor(i));
}

namespace {
// The pointer number of the colours past the 254th, which the stamp grid does not tell apart.
constexpr uint8_t kUnnumbered = 255;
}  // namespace

void CustomSeries::drawPointers(DrawContext& dc) {
    QPainter& p = dc.painter;
    const int first = firstVisibleIndex(), last = lastVisibleIndex();
    if (first < 0) return;
    const QRect area = dc.bounds;
    const int reach = std::max(pointer.horizSize, pointer.vertSize) + pointer.pen.width + 2;
    const QRectF visible = QRectF(area).adjusted(-reach, -reach, reach, reach);
    // Where the series is clipped, a pointer centred inside the clip is drawn whole, and one
    // centred outside it is left out rather than cut.
    p.save();
    const std::optional<QRect> centres = dc.pointerClip(reach);
    const auto shown = [&](double x, double y) {
        if (!visible.contains(x, y)) return false;
        return !centres || centres->contains(roundToPixel(x), roundToPixel(y));
    };

    // A subclass that draws its own points gets a drawValue call per point; the stock pointer is
    // stamped from a pre-drawn image on pixel devices, once per pixel and colour.
    const bool stamp = isPlainRaster(p) && !ownPointDrawing && pointer.style != PointerStyle::SmallDot;
    if (!stamp) {
        for (int i = first; i <= last; ++i) {
            if (isNull(i)) continue;
            const double x = calcXPos(i), y = calcYPos(i);
            if (!shown(x, y)) continue;
            drawValue(dc, i, x, y);
        }
        p.restore();
        return;
    }

    const int half = reach;
    const int side = 2 * half + 1;
    // One pre-drawn pointer per colour, numbered from 1 in the order the colours come.
    struct Sprite {
        QImage image;
        uint8_t number = 0;
    };
    std::unordered_map<TColor, Sprite> sprites;
    TColor lastColor = clNone;
    const Sprite* lastSprite = nullptr;
    auto sprite = [&](TColor c) -> const Sprite& {
        if (lastSprite && c == lastColor) return *lastSprite;
        auto it = sprites.find(c);
        if (it == sprites.end()) {
            QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter sp(&img);
            sp.setRenderHints(p.renderHints());
            drawPointerShape(sp, pointer, half, half, c);
            sp.end();
            const uint8_t number = uint8_t(std::min<size_t>(sprites.size() + 1, kUnnumbered));
            it = sprites.emplace(c, Sprite{std::move(img), number}).first;
        }
        lastColor = c;
        lastSprite = &it->second;
        return it->second;
    };
    // The number of the last pointer stamped at each pixel of the chart (0: none yet): a point on
    // a pixel that already shows the same pointer changes nothing. A byte a pixel keeps the grid
    // small enough to stay in the cache; colours past the 254th are always stamped.
    const int w = area.width(), h = area.height();
    std::vector<uint8_t> stamped(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
    for (int i = first; i <= last; ++i) {
        if (isNull(i)) continue;
        const double xd = calcXPos(i), yd = calcYPos(i);
        if (!shown(xd, yd)) continue;
        const int x = roundToPixel(xd);
        const int y = roundToPixel(yd);
        const Sprite& s = sprite(valueColor(i));
        const int gx = x - area.left(), gy = y - area.top();
        if (gx >= 0 && gy >= 0 && gx < w && gy < h) {
            uint8_t& cell = stamped[size_t(gy) * size_t(w) + size_t(gx)];
            if (cell == s.number && s.number != kUnnumbered) continue;
            cell = s.number;
        }
        p.drawImage(QPoint(x - half, y - half), s.image);
    }
    p.restore();
}

int CustomSeries::clicked(QPoint pt) const {
    const int first = std::max(firstVisibleIndex(), 0);
    const int last = lastVisibleIndex() < 0 ? count() - 1 : lastVisibleIndex();
    QPointF prev;
    bool havePrev = false;
    for (int i = first; i <= last; ++i) {
        if (isNull(i)) {
            havePrev = false;
            continue;
        }
        const QPointF q(calcXPos(i), calcYPos(i));
        if (std::isnan(q.x()) || std::isnan(q.y())) {
            havePrev = false;
            continue;
        }
        if (pointer.visible && std::fabs(pt.x() - q.x()) <= pointer.horizSize &&
            std::fabs(pt.y() - q.y()) <= pointer.vertSize)
            return i;
        if (drawLine && linePen.visible && havePrev) {
            // Within 3 pixels of the segment ending at this point.
            const QPointF d = q - prev;
            const double len2 = d.x() * d.x() + d.y() * d.y();
            double t = len2 > 0 ? ((pt.x() - prev.x()) * d.x() + (pt.y() - prev.y()) * d.y()) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const QPointF c = prev + t * d;
            if (std::hypot(pt.x() - c.x(), pt.y() - c.y()) <= 3) return t < 0.5 ? i - 1 : i;
        }
        prev = q;
        havePrev = true;
    }
    return -1;
}

namespace {
// Pixels from a pointer's centre to the edge of the plot when the pointer sits at an end of the
// axis: its half-size and outline, and two clear pixels, so that it stands apart from the frame.
int pointerMargin(const Pointer& p, int halfSize) {
    if (!p.visible || !p.inflateMargins) return 0;
    return std::max(halfSize, 0) + (p.pen.visible ? p.pen.width / 2 : 0) + 3;
}
}  // namespace

void CustomSeries::calcHorizMargins(int& left, int& right) const { left = right = pointerMargin(pointer, pointer.horizSize); }

void CustomSeries::calcVertMargins(int& top, int& bottom) const { top = bottom = pointerMargin(pointer, pointer.vertSize); }

void CustomSeries::drawLegendSymbol(QPainter& p, const QRect& r) const {
    p.save();
    const double cy = r.center().y();
    if (drawLine && linePen.visible) {
        p.setPen(toQPen(linePen, color));
        p.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
    }
    if (pointer.visible) {
        Pointer small = pointer;
        small.horizSize = std::min(pointer.horizSize, std::max(r.height() / 2 - 1, 1));
        small.vertSize = std::min(pointer.vertSize, std::max(r.height() / 2 - 1, 1));
        drawPointerShape(p, small, r.center().x(), cy, color);
    }
    p.restore();
}

void CustomSeries::assign(const Series& source) {
    Series::assign(source);
    if (auto* s = dynamic_cast<const CustomSeries*>(&source)) {
        pointer = s->pointer;
        linePen = s->linePen;
        drawLine = s->drawLine;
        colorEachLine = s->colorEachLine;
        stairs = s->stairs;
    }
}

namespace {

const PropertyTable<CustomSeries>& customSeriesProperties() {
    static const PropertyTable<CustomSeries> table{
        prop::value<CustomSeries>("pointerVisible", [](auto& s) -> auto& { return s.pointer.visible; }),
        prop::enumeration<CustomSeries>("pointerStyle", [](auto& s) -> auto& { return s.pointer.style; },
                                        PointerStyle::SmallDot),
        prop::integer<CustomSeries>("pointerHorizSize", [](auto& s) -> auto& { return s.pointer.horizSize; }, 0, 1000),
        prop::integer<CustomSeries>("pointerVertSize", [](auto& s) -> auto& { return s.pointer.vertSize; }, 0, 1000),
        prop::value<CustomSeries>("pointerPen", [](auto& s) -> auto& { return s.pointer.pen; }),
        prop::value<CustomSeries>("pointerInflateMargins", [](auto& s) -> auto& { return s.pointer.inflateMargins; }),
        prop::value<CustomSeries>("pointerDark3D", [](auto& s) -> auto& { return s.pointer.dark3D; }),
        prop::value<CustomSeries>("linePen", [](auto& s) -> auto& { return s.linePen; }),
        prop::value<CustomSeries>("drawLine", [](auto& s) -> auto& { return s.drawLine; }),
        prop::value<CustomSeries>("colorEachLine", [](auto& s) -> auto& { return s.colorEachLine; }),
        // Written only when on, so charts without it stream exactly as before.
        prop::writtenOnlyWhen(prop::value<CustomSeries>("stairs", [](auto& s) -> auto& { return s.stairs; }),
                              [](const CustomSeries& s) { return s.stairs; }),
    };
    return table;
}

}  // namespace

void CustomSeries::saveProperties(PropertyWriter& w) const {
    Series::saveProperties(w);
    writeProperties(customSeriesProperties(), *this, w);
}

void CustomSeries::loadProperties(PropertyReader& r) {
    Series::loadProperties(r);
    readProperties(customSeriesProperties(), r, *this);
}

// ---------------------------------------------------------------- bars

void BarSeries::sideSlot(int& index, int& slotCount) const {
    index = 0;
    slotCount = 1;
    if (multiBar != MultiBar::Side || !chart()) return;
    slotCount = 0;
    for (int k = 0; k < chart()->seriesCount(); ++k) {
        auto* b = dynamic_cast<const BarSeries*>(chart()->series(k));
        if (!b || !b->active || b->multiBar != MultiBar::Side || b->horizAxis != horizAxis) continue;
        if (b == this) index = slotCount;
        ++slotCount;
    }
    slotCount = std::max(slotCount, 1);
}

int BarSeries::barWidth() const {
    if (!chart()) return 1;
    int index, slotCount;
    sideSlot(index, slotCount);
    int points = count();
    if (multiBar == MultiBar::Side) {
        for (int k = 0; k < chart()->seriesCount(); ++k)
            if (auto* b = dynamic_cast<const BarSeries*>(chart()->series(k)); b && b->active)
                points = std::max(points, b->count());
    }
    if (chart()->maxPointsPerPage > 0) points = chart()->maxPointsPerPage;
    points = std::max(points, 1);
    // The plot's full width shared by the points, then by the side-by-side series.
    const double w = double(chart()->chartRect().width()) / points * barWidthPercent / 100.0 / slotCount;
    return std::max(1, clampToInt(std::nearbyint(w), 1, 1 << 20));
}

double BarSeries::leftEdgeShift() const {
    int index, slotCount;
    sideSlot(index, slotCount);
    const double bw = barWidth();
    return -bw * slotCount / 2.0 + bw * index + bw * offsetPercent / 100.0;
}

double BarSeries::calcXPos(int i) const { return calcXPosValue(xValue(i)) + leftEdgeShift(); }

double BarSeries::originPos() const {
    const Axis* a = vertAxisPtr();
    if (!a) return 0;
    if (!useYOrigin) return a->inverted ? a->startPos() : a->endPos();
    const double p = a->calcPosValue(yOrigin);
    if (std::isnan(p)) return a->inverted ? a->startPos() : a->endPos();
    return std::clamp(p, double(a->startPos()), double(a->endPos()));
}

bool BarSeries::barsMerge(const DrawContext& dc, int width) const {
    if (ownBarDrawing || barStyle != BarStyle::Rectangle || dc.projection().active()) return false;
    if (dc.painter.renderHints().testFlag(QPainter::Antialiasing)) return false;
    // The outline of a bar no wider than a solid pen covers the whole bar: every bar shows in the
    // pen's colour. Without an outline each shows its fill, so only bars of one colour merge.
    return !barPen.visible || (barPen.style == PenStyle::Solid && barPen.width >= width);
}

void BarSeries::drawValues(DrawContext& dc) {
    const int first = firstVisibleIndex(), last = lastVisibleIndex();
    if (first < 0) return;
    const int bw = barWidth();
    const double shift = leftEdgeShift();
    dc.painter.save();
    if (!barsMerge(dc, bw)) {
        for (int i = first; i <= last; ++i) {
            if (isNull(i)) continue;
            const double x = calcXPosValue(xValue(i)) + shift;
            if (std::isnan(x) || std::isnan(calcYPos(i))) continue;
            const int left = roundToPixel(x);
            drawBar(dc, i, left, left + bw);
        }
        dc.painter.restore();
        return;
    }
    // More bars than pixel columns: a run of bars on the same columns (and, without an outline,
    // of one colour) stands on one origin, so together they cover what their tallest bar above
    // the origin and their deepest below it cover. Only those two are drawn, in the run's place.
    const double y0 = originPos();
    const bool byColor = !barPen.visible;
    int runLeft = 0;
    TColor runColor = clNone;
    int up = -1, down = -1;  // the run's outermost bars above (or on) and below the origin
    double upY = 0, downY = 0;
    const auto flush = [&] {
        if (up >= 0) drawBar(dc, up, runLeft, runLeft + bw);
        if (down >= 0) drawBar(dc, down, runLeft, runLeft + bw);
        up = down = -1;
    };
    for (int i = first; i <= last; ++i) {
        if (isNull(i)) continue;
        const double x = calcXPosValue(xValue(i)) + shift, y = calcYPos(i);
        if (std::isnan(x) || std::isnan(y)) continue;
        const int left = roundToPixel(x);
        const TColor color = byColor ? valueColor(i) : clNone;
        if ((up >= 0 || down >= 0) && (left != runLeft || color != runColor)) flush();
        runLeft = left;
        runColor = color;
        if (y <= y0) {
            if (up < 0 || y < upY) up = i, upY = y;
        } else if (down < 0 || y > downY) {
            down = i, downY = y;
        }
    }
    flush();
    dc.painter.restore();
}

void BarSeries::drawBar(DrawContext& dc, int i, int left, int right) {
    QPainter& p = dc.painter;
    const double y = std::clamp(calcYPos(i), -double(kPixelLimit), double(kPixelLimit));
    const double y0 = originPos();
    const QRectF r(QPointF(left, std::min(y, y0)), QPointF(right, std::max(y, y0)));
    Brush b = barBrush;
    if (b.color == clDefault) b.color = valueColor(i);
    p.setBrush(toQBrush(b));
    p.setPen(barPen.visible ? toQPen(barPen) : QPen(Qt::NoPen));
    if (dc.projection().active()) {
        // In 3-D a rectangular bar is a cube through the series' depth band; the other styles
        // keep their flat face on the front plane.
        const int zf = dc.frontDepth(*this), zb = dc.backDepth(*this);
        const QRect face = r.toAlignedRect();
        switch (barStyle) {
        case BarStyle::Ellipse: dc.ellipse(face, zf); break;
        case BarStyle::Pyramid:
            dc.polygon(QPolygonF({r.bottomLeft(), r.bottomRight(), QPointF(r.center().x(), r.top())}), zf);
            break;
        case BarStyle::InvPyramid:
            dc.polygon(QPolygonF({r.topLeft(), r.topRight(), QPointF(r.center().x(), r.bottom())}), zf);
            break;
        default: dc.cube(face, zf, zb, dark3D); break;
        }
        return;
    }
    switch (barStyle) {
    case BarStyle::Ellipse: p.drawEllipse(r); break;
    case BarStyle::Pyramid:
        p.drawPolygon(QPolygonF({r.bottomLeft(), r.bottomRight(), QPointF(r.center().x(), r.top())}));
        break;
    case BarStyle::InvPyramid:
        p.drawPolygon(QPolygonF({r.topLeft(), r.topRight(), QPointF(r.center().x(), r.bottom())}));
        break;
    default: p.drawRect(r); break;
    }
}

int BarSeries::clicked(QPoint pt) const {
    const int first = std::max(firstVisibleIndex(), 0);
    const int last = lastVisibleIndex() < 0 ? count() - 1 : lastVisibleIndex();
    const int bw = barWidth();
    const double y0 = originPos();
    for (int i = first; i <= last; ++i) {
        if (isNull(i)) continue;
        const double x = calcXPos(i), y = calcYPos(i);
        if (std::isnan(x) || std::isnan(y)) continue;
        if (pt.x() >= x && pt.x() < x + bw && pt.y() >= std::min(y, y0) && pt.y() <= std::max(y, y0))
            return i;
    }
    return -1;
}

void BarSeries::calcHorizMargins(int& left, int& right) const {
    left = right = 0;
    if (!sideMargins) return;
    int index, slotCount;
    sideSlot(index, slotCount);
    left = right = (barWidth() * slotCount + 1) / 2 + 1;
}

double BarSeries::minYValue() const {
    const double v = Series::minYValue();
    if (!useYOrigin || std::isnan(v)) return v;
    return std::min(v, yOrigin);
}

double BarSeries::maxYValue() const {
    const double v = Series::maxYValue();
    if (!useYOrigin || std::isnan(v)) return v;
    return std::max(v, yOrigin);
}

QPointF BarSeries::pointPosition(int i) const {
    return projectedAtFront(QPointF(calcXPos(i) + barWidth() / 2, calcYPos(i)));
}

QPointF BarSeries::markAnchor(int i) const {
    return projectedAtFront(QPointF(calcXPos(i) + barWidth() / 2, std::min(calcYPos(i), originPos())));
}

void BarSeries::drawLegendSymbol(QPainter& p, const QRect& r) const {
    p.save();
    Brush b = barBrush;
    if (b.color == clDefault) b.color = color;
    p.setBrush(toQBrush(b));
    p.setPen(barPen.visible ? toQPen(barPen) : QPen(Qt::NoPen));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

void BarSeries::assign(const Series& source) {
    Series::assign(source);
    if (auto* s = dynamic_cast<const BarSeries*>(&source)) {
        barStyle = s->barStyle;
        barBrush = s->barBrush;
        barPen = s->barPen;
        barWidthPercent = s->barWidthPercent;
        offsetPercent = s->offsetPercent;
        sideMargins = s->sideMargins;
        dark3D = s->dark3D;
        multiBar = s->multiBar;
        yOrigin = s->yOrigin;
        useYOrigin = s->useYOrigin;
    }
}

namespace {

const PropertyTable<BarSeries>& barSeriesProperties() {
    static const PropertyTable<BarSeries> table{
        prop::enumeration<BarSeries>("barStyle", [](auto& s) -> auto& { return s.barStyle; }, BarStyle::Rectangle),
        prop::value<BarSeries>("barBrush", [](auto& s) -> auto& { return s.barBrush; }),
        prop::value<BarSeries>("barPen", [](auto& s) -> auto& { return s.barPen; }),
        prop::integer<BarSeries>("barWidthPercent", [](auto& s) -> auto& { return s.barWidthPercent; }, 0, 100),
        prop::integer<BarSeries>("offsetPercent", [](auto& s) -> auto& { return s.offsetPercent; }, -100, 100),
        prop::value<BarSeries>("sideMargins", [](auto& s) -> auto& { return s.sideMargins; }),
        // Written only when off: older streams stay as they were.
        prop::writtenOnlyWhen(prop::value<BarSeries>("barDark3D", [](auto& s) -> auto& { return s.dark3D; }),
                              [](const BarSeries& s) { return !s.dark3D; }),
        prop::enumeration<BarSeries>("multiBar", [](auto& s) -> auto& { return s.multiBar; }, MultiBar::Side),
        prop::value<BarSeries>("yOrigin", [](auto& s) -> auto& { return s.yOrigin; }),
        prop::value<BarSeries>("useYOrigin", [](auto& s) -> auto& { return s.useYOrigin; }),
    };
    return table;
}

}  // namespace

void BarSeries::saveProperties(PropertyWriter& w) const {
    Series::saveProperties(w);
    writeProperties(barSeriesProperties(), *this, w);
}

void BarSeries::loadProperties(PropertyReader& r) {
    Series::loadProperties(r);
    readProperties(barSeriesProperties(), r, *this);
}

}  // namespace korb::kchart
