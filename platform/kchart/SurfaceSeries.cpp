#include "platform/kchart/SurfaceSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/kchart/ChartStream.h"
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
    // Sparse: a grid of many distinct X and Z but few points must not allocate their product.
    std::map<std::pair<size_t, size_t>, int> at;  // (z slot, x slot) -> last point there
    auto slot = [](const std::vector<double>& g, double v) {
        return size_t(std::lower_bound(g.begin(), g.end(), v) - g.begin());
    };
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) continue;
        at[{slot(gz, zs[i]), slot(gx, xs[i])}] = int(i);
    }
    auto find = [&](size_t zi, size_t xi) {
        const auto it = at.find({zi, xi});
        return it == at.end() ? -1 : it->second;
    };
    std::vector<std::array<int, 4>> out;
    for (const auto& [key, first] : at) {
        const auto [zi, xi] = key;
        const std::array<int, 4> c{first, find(zi, xi + 1), find(zi + 1, xi + 1), find(zi + 1, xi)};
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

void SurfaceSeries::drawValues(DrawContext& dc) {
    const std::vector<std::array<int, 4>> grid = cells();
    if (grid.empty()) return;
    const auto& ys = yValues().values;
    const auto& zs = z_->values;
    double ylo = INFINITY, yhi = -INFINITY, zlo = INFINITY, zhi = -INFINITY;
    for (const auto& c : grid)
        for (int k : c) {
            ylo = std::min(ylo, ys[size_t(k)]);
            yhi = std::max(yhi, ys[size_t(k)]);
            zlo = std::min(zlo, zs[size_t(k)]);
            zhi = std::max(zhi, zs[size_t(k)]);
        }
    const int front = dc.frontDepth(*this), back = dc.backDepth(*this);
    auto depthOf = [&](double z) {
        return zhi > zlo ? front + (z - zlo) / (zhi - zlo) * (back - front) : double(front);
    };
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

void SurfaceSeries::saveProperties(PropertyWriter& w) const {
    Series::saveProperties(w);
    w.putColor("startColor", startColor);
    w.putColor("endColor", endColor);
    w.put("wireFrame", wireFrame);
    w.put("dotFrame", dotFrame);
    w.put("surfacePen", pen);
}

void SurfaceSeries::loadProperties(PropertyReader& r) {
    Series::loadProperties(r);
    startColor = r.color("startColor", startColor);
    endColor = r.color("endColor", endColor);
    wireFrame = r.boolean("wireFrame", wireFrame);
    dotFrame = r.boolean("dotFrame", dotFrame);
    pen = r.pen("surfacePen", pen);
}

}  // namespace korb::kchart
