#include "platform/kchart/SurfaceSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/PropertyTable.h"
#include "platform/kchart/Renderer.h"

namespace korb::kchart {

SurfaceSeries::SurfaceSeries() : z_(&addValueList(QStringLiteral("Z"))) {}

int SurfaceSeries::addXYZ(double x, double y, double z, TColor pointColor) {
    z_->tempValue = z;
    return addXY(x, y, {}, pointColor);
}

std::vector<std::array<int, 4>> SurfaceSeries::cells() const {
    const auto& xs = xValues().values;
    const auto& ys = yValues().values;
    const auto& zs = z_->values;
    const size_t n = std::min({xs.size(), ys.size(), zs.size()});
    std::vector<double> gx, gz;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) continue;
        gx.push_back(xs[i]);
        gz.push_back(zs[i]);
    }
    auto distinct = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    distinct(gx);
    distinct(gz);
    auto slot = [](const std::vector<double>& g, double v) {
        return size_t(std::lower_bound(g.begin(), g.end(), v) - g.begin());
    };
    // (z slot, x slot, point) sorted by slot; a repeated grid point keeps its last point.
    struct At {
        size_t zi, xi;
        int point;
    };
    std::vector<At> at;
    at.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) continue;
        at.push_back({slot(gz, zs[i]), slot(gx, xs[i]), int(i)});
    }
    std::stable_sort(at.begin(), at.end(), [](const At& a, const At& b) {
        return a.zi != b.zi ? a.zi < b.zi : a.xi < b.xi;
    });
    std::vector<At> last;
    last.reserve(at.size());
    for (const At& a : at) {
        if (!last.empty() && last.back().zi == a.zi && last.back().xi == a.xi) last.back() = a;
        else last.push_back(a);
    }
    // A dense table when the grid is not much larger than the points; sparse grids (many
    // distinct X and Z, few points) are searched instead of allocating their product.
    const size_t nx = gx.size(), nz = gz.size();
    const bool dense = nz > 0 && nx <= (16 * last.size() + 1024) / nz;
    std::vector<int> table(dense ? nx * nz : 0, -1);
    for (const At& a : last)
        if (dense) table[a.zi * nx + a.xi] = a.point;
    auto find = [&](size_t zi, size_t xi) {
        if (zi >= nz || xi >= nx) return -1;
        if (dense) return table[zi * nx + xi];
        const auto it = std::lower_bound(last.begin(), last.end(), At{zi, xi, 0}, [](const At& a, const At& b) {
            return a.zi != b.zi ? a.zi < b.zi : a.xi < b.xi;
        });
        return it != last.end() && it->zi == zi && it->xi == xi ? it->point : -1;
    };
    std::vector<std::array<int, 4>> out;
    for (const At& a : last) {
        const std::array<int, 4> c{a.point, find(a.zi, a.xi + 1), find(a.zi + 1, a.xi + 1), find(a.zi + 1, a.xi)};
        bool whole = true;
        for (int k : c) whole = whole && k >= 0 && std::isfinite(ys[size_t(k)]) && !isNull(k);
        if (whole) out.push_back(c);
    }
    return out;
}

namespace {
TColor blend(TColor a, TColor b, double t) {
    auto part = [&](int shift) {
        const double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
        return int(std::nearbyint(va + t * (vb - va))) & 0xFF;
    };
    return TColor(part(0) | part(8) << 8 | part(16) << 16);
}
}  // namespace

SurfaceSeries::DepthScale SurfaceSeries::depthScale(std::pair<int, int> band) const {
    DepthScale d{INFINITY, -INFINITY, double(band.first), double(band.second)};
    // On a chart Z follows its depth axis, so the surfaces of one chart share the box and the
    // axis labels stand at their Z values; alone, the series' own Z range.
    if (const Chart* c = chart()) {
        const Axis& a = c->depthAxis();
        if (std::isfinite(a.minimum) && std::isfinite(a.maximum) && a.maximum > a.minimum) {
            d.zlo = a.minimum;
            d.zhi = a.maximum;
            if (a.inverted) std::swap(d.front, d.back);
            return d;
        }
    }
    for (double z : z_->values)
        if (std::isfinite(z)) d.zlo = std::min(d.zlo, z), d.zhi = std::max(d.zhi, z);
    return d;
}

QPointF SurfaceSeries::pointPosition(int i) const {
    const QPointF flat(calcXPos(i), calcYPos(i));
    const Chart* c = chart();
    if (!c || !c->view.view3D || i < 0 || size_t(i) >= z_->values.size()) return flat;
    const Projection3D proj(c->view, c->chartRect());
    const DepthScale depthOf = depthScale({0, proj.depth()});
    QPointF out;
    if (!proj.project(flat.x(), flat.y(), depthOf(z_->values[size_t(i)]), out))
        return {qQNaN(), qQNaN()};
    return out;
}

void SurfaceSeries::drawValues(DrawContext& dc) {
    const std::vector<std::array<int, 4>> grid = cells();
    if (grid.empty()) return;
    const auto& ys = yValues().values;
    const auto& zs = z_->values;
    double ylo = INFINITY, yhi = -INFINITY;
    for (const auto& c : grid)
        for (int k : c) {
            ylo = std::min(ylo, ys[size_t(k)]);
            yhi = std::max(yhi, ys[size_t(k)]);
        }
    const DepthScale depthOf = depthScale({0, dc.projection().depth()});
    // Back to front: the farthest cell first, by the depth of its centre.
    struct Cell { double depth; size_t index; };
    std::vector<Cell> order;
    order.reserve(grid.size());
    for (size_t i = 0; i < grid.size(); ++i) {
        double x = 0, y = 0, z = 0;
        for (int k : grid[i]) {
            x += calcXPos(k);
            y += calcYPos(k);
            z += depthOf(zs[size_t(k)]);
        }
        order.push_back({dc.projection().viewDepth(x / 4, y / 4, z / 4), i});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Cell& a, const Cell& b) { return a.depth > b.depth; });
    QPainter& p = dc.painter;
    QPen outline = toQPen(pen, clBlack);
    if (dotFrame) outline.setStyle(Qt::DotLine);
    p.setPen(pen.visible || wireFrame ? outline : QPen(Qt::NoPen));
    for (const Cell& cell : order) {
        const auto& c = grid[cell.index];
        // The four corners drawn at their own depths: projected one by one.
        QPolygonF shape;
        bool ok = true;
        for (int k : c) {
            QPointF out;
            ok = ok && dc.projection().project(calcXPos(k), calcYPos(k), depthOf(zs[size_t(k)]), out);
            shape << out;
        }
        if (!ok) continue;
        if (wireFrame) {
            p.setBrush(Qt::NoBrush);
        } else {
            const double mean = (ys[size_t(c[0])] + ys[size_t(c[1])] + ys[size_t(c[2])] +
                                 ys[size_t(c[3])]) / 4;
            const double t = yhi > ylo ? (mean - ylo) / (yhi - ylo) : 0;
            p.setBrush(toQColor(blend(startColor, endColor, t)));
        }
        p.drawPolygon(shape);
    }
}

void SurfaceSeries::assign(const Series& source) {
    Series::assign(source);
    if (const auto* s = dynamic_cast<const SurfaceSeries*>(&source)) {
        startColor = s->startColor;
        endColor = s->endColor;
        wireFrame = s->wireFrame;
        dotFrame = s->dotFrame;
        pen = s->pen;
    }
}

namespace {

const PropertyTable<SurfaceSeries>& surfaceSeriesProperties() {
    static const PropertyTable<SurfaceSeries> table{
        prop::color<SurfaceSeries>("startColor", [](auto& s) -> auto& { return s.startColor; }),
        prop::color<SurfaceSeries>("endColor", [](auto& s) -> auto& { return s.endColor; }),
        prop::value<SurfaceSeries>("wireFrame", [](auto& s) -> auto& { return s.wireFrame; }),
        prop::value<SurfaceSeries>("dotFrame", [](auto& s) -> auto& { return s.dotFrame; }),
        prop::value<SurfaceSeries>("surfacePen", [](auto& s) -> auto& { return s.pen; }),
    };
    return table;
}

const PropertyTable<ContourSeries>& contourSeriesProperties() {
    static const PropertyTable<ContourSeries> table{
        prop::integer<ContourSeries>("levelCount", [](auto& s) -> auto& { return s.levelCount; }, 0, 1000),
        prop::enumeration<ContourSeries>("contourColorMode", [](auto& s) -> auto& { return s.colorMode; },
                                         ContourColorMode::Palette),
    };
    return table;
}

}  // namespace

void SurfaceSeries::saveProperties(PropertyWriter& w) const {
    Series::saveProperties(w);
    writeProperties(surfaceSeriesProperties(), *this, w);
}

void SurfaceSeries::loadProperties(PropertyReader& r) {
    Series::loadProperties(r);
    readProperties(surfaceSeriesProperties(), r, *this);
}

// ---------------------------------------------------------------- contours

int contourCellSegments(double x0, double z0, double x1, double z1, double y00, double y10, double y11,
                        double y01, double level, ContourSegment out[2]) {
    struct Corner { double x, z, y; };
    const Corner c[4] = {{x0, z0, y00}, {x1, z0, y10}, {x1, z1, y11}, {x0, z1, y01}};
    double hx[4], hz[4];
    int hits = 0;
    for (int e = 0; e < 4; ++e) {
        const Corner& a = c[e];
        const Corner& b = c[(e + 1) % 4];
        if ((a.y < level) == (b.y < level)) continue;
        const double t = (level - a.y) / (b.y - a.y);
        hx[hits] = a.x + t * (b.x - a.x);
        hz[hits] = a.z + t * (b.z - a.z);
        ++hits;
    }
    for (int i = 0; i + 1 < hits; i += 2) out[i / 2] = {hx[i], hz[i], hx[i + 1], hz[i + 1]};
    return hits / 2;
}

std::vector<ContourSegment> contourCellSegments(double x0, double z0, double x1, double z1,
                                                double y00, double y10, double y11, double y01,
                                                double level) {
    ContourSegment segs[2];
    const int n = contourCellSegments(x0, z0, x1, z1, y00, y10, y11, y01, level, segs);
    return std::vector<ContourSegment>(segs, segs + n);
}

std::vector<double> ContourSeries::levels() const {
    double lo = INFINITY, hi = -INFINITY;
    for (double y : yValues().values)
        if (std::isfinite(y)) lo = std::min(lo, y), hi = std::max(hi, y);
    std::vector<double> out;
    if (!(hi >= lo) || levelCount <= 0) return out;
    const int n = std::min(levelCount, 1000);
    for (int i = 0; i < n; ++i) out.push_back(lo + (hi - lo) * (i + 0.5) / n);
    return out;
}

TColor ContourSeries::levelColor(int level) const {
    switch (colorMode) {
    case ContourColorMode::Series: return color;
    case ContourColorMode::Palette: return Chart::defaultSeriesColor(level);
    case ContourColorMode::Range:
    default: {
        const int n = std::max(1, std::min(levelCount, 1000) - 1);
        return blend(startColor, endColor, std::clamp(double(level) / n, 0.0, 1.0));
    }
    }
}

void ContourSeries::drawValues(DrawContext& dc) {
    const std::vector<std::array<int, 4>> grid = cells();
    if (grid.empty()) return;
    const auto& xs = xValues().values;
    const auto& ys = yValues().values;
    const auto& zs = zValues().values;
    const DepthScale depthOf = depthScale({0, dc.projection().depth()});
    QPainter& p = dc.painter;
    const std::vector<double> lv = levels();
    for (size_t l = 0; l < lv.size(); ++l) {
        QPen pen = toQPen(this->pen, clBlack);
        pen.setColor(toQColor(levelColor(int(l))));
        p.setPen(pen);
        const double yPixel = calcYPosValue(lv[l]);  // each level at its own height
        for (const auto& c : grid) {
            ContourSegment segs[2];
            const int n = contourCellSegments(
                xs[size_t(c[0])], zs[size_t(c[0])], xs[size_t(c[2])], zs[size_t(c[2])],
                ys[size_t(c[0])], ys[size_t(c[1])], ys[size_t(c[2])], ys[size_t(c[3])], lv[l], segs);
            for (int k = 0; k < n; ++k) {
                const ContourSegment& s = segs[k];
                QPointF a, b;
                if (dc.projection().project(calcXPosValue(s.x1), yPixel, depthOf(s.z1), a) &&
                    dc.projection().project(calcXPosValue(s.x2), yPixel, depthOf(s.z2), b))
                    p.drawLine(a, b);
            }
        }
    }
}

int ContourSeries::legendItemCount() const {
    const int n = int(levels().size());
    return n > 0 ? n : 1;
}

QString ContourSeries::legendItemText(int item) const {
    const std::vector<double> lv = levels();
    if (lv.empty()) return title;
    const double v = lv[lv.size() - 1 - size_t(std::clamp(item, 0, int(lv.size()) - 1))];
    const Chart* c = chart();
    const Axis* a = vertAxisPtr();
    return c && a ? axisLabelText(*c, *a, v) : QString::number(v, 'g', 6);
}

void ContourSeries::drawLegendItemSymbol(QPainter& p, const QRect& r, int item) const {
    const int n = int(levels().size());
    if (n == 0) {
        drawLegendSymbol(p, r);
        return;
    }
    p.save();
    QPen line = toQPen(pen, clBlack);
    line.setColor(toQColor(levelColor(n - 1 - std::clamp(item, 0, n - 1))));
    line.setWidth(std::max(2, pen.width));
    p.setPen(line);
    p.drawLine(QPointF(r.left(), r.center().y() + 0.5), QPointF(r.right(), r.center().y() + 0.5));
    p.restore();
}

void ContourSeries::assign(const Series& source) {
    SurfaceSeries::assign(source);
    if (const auto* s = dynamic_cast<const ContourSeries*>(&source)) {
        levelCount = s->levelCount;
        colorMode = s->colorMode;
    }
}

void ContourSeries::saveProperties(PropertyWriter& w) const {
    SurfaceSeries::saveProperties(w);
    writeProperties(contourSeriesProperties(), *this, w);
}

void ContourSeries::loadProperties(PropertyReader& r) {
    SurfaceSeries::loadProperties(r);
    readProperties(contourSeriesProperties(), r, *this);
}

}  // namespace korb::kchart
