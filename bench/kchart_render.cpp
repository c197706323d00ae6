// Drawing a 100,000-point line series with pointers at 1200 x 800, offscreen, as the
// individuals chart of a large data set does on every repaint.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/kchart_common.h"
#include "platform/kchart/Renderer.h"

namespace {

void BM_RenderLine100kWithPointers(benchmark::State& st) {
    kchart_bench::ensureApp();
    korb::kchart::Chart chart;
    chart.title.lines = {QStringLiteral("Individuals Chart for X")};
    kchart_bench::addProcessLine(chart, 100'000);
    QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        QPainter p(&img);
        korb::kchart::render(p, chart, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    // The result is checked once: the series reached the plot.
    if (chart.chartRect().width() < 800) st.SkipWithError("plot too small");
}
BENCHMARK(BM_RenderLine100kWithPointers)->Unit(benchmark::kMillisecond);

// The floor the chart is measured against: the same points mapped to the same plot by hand, one
// polyline through each pixel column's first, lowest, highest and last point, and one pre-drawn
// marker stamped per pixel and colour. The chart's figure over this one is what its layout,
// axes, labels and bookkeeping add.
void BM_FloorDecimatedPolylineStampedMarkers(benchmark::State& st) {
    kchart_bench::ensureApp();
    korb::kchart::Chart chart;
    chart.title.lines = {QStringLiteral("Individuals Chart for X")};
    const korb::kchart::LineSeries* s = kchart_bench::addProcessLine(chart, 100'000);
    QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        korb::kchart::render(p, chart, img.rect());  // the plot rectangle the chart takes
    }
    const QRect plot = chart.chartRect();
    const std::vector<double>& xs = s->xValues().values;
    const std::vector<double>& ys = s->yValues().values;
    const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
    const auto [ylo, yhi] = std::minmax_element(ys.begin(), ys.end());
    const double sx = plot.width() / (*xhi - *xlo), sy = plot.height() / (*yhi - *ylo);
    const int half = 6, side = 2 * half + 1;
    QImage sprite[2];
    for (int k = 0; k < 2; ++k) {
        sprite[k] = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        sprite[k].fill(Qt::transparent);
        QPainter sp(&sprite[k]);
        sp.setBrush(k ? Qt::red : Qt::blue);
        sp.drawEllipse(QPointF(half, half), 4, 4);
    }
    for (auto _ : st) {
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::white);
        QPolygonF line;
        line.reserve(4 * plot.width() + 16);
        double col = -1;
        QPointF first, lo, hi, last;
        const auto flush = [&] {
            if (col < 0) return;
            line << first << (lo.y() < hi.y() ? lo : hi) << (lo.y() < hi.y() ? hi : lo) << last;
        };
        for (size_t i = 0; i < xs.size(); ++i) {
            const QPointF pt(plot.left() + (xs[i] - *xlo) * sx, plot.bottom() - (ys[i] - *ylo) * sy);
            const double c = std::floor(pt.x());
            if (c != col) {
                flush();
                col = c;
                first = lo = hi = pt;
            }
            if (pt.y() < lo.y()) lo = pt;
            if (pt.y() > hi.y()) hi = pt;
            last = pt;
        }
        flush();
        p.drawPolyline(line);
        std::vector<uint8_t> seen(size_t(plot.width() + 1) * size_t(plot.height() + 1), 0);
        for (size_t i = 0; i < xs.size(); ++i) {
            const int x = int(std::lround((xs[i] - *xlo) * sx)), y = int(std::lround((*yhi - ys[i]) * sy));
            const int k = i % 97 == 0 ? 1 : 0;
            uint8_t& cell = seen[size_t(y) * size_t(plot.width() + 1) + size_t(x)];
            if (cell & (1 << k)) continue;
            cell |= uint8_t(1 << k);
            p.drawImage(QPoint(plot.left() + x - half, plot.top() + y - half), sprite[k]);
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_FloorDecimatedPolylineStampedMarkers)->Unit(benchmark::kMillisecond);

}  // namespace
