// The 3-D view's surface hot paths: a 90 x 90 surface drawn in perspective at 1200 x 800, the
// crossings of its 10 contour levels, and the contour series drawn. Side by side:
// bench/kchart_surface_contourpy.py times contourpy on the same grid.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/SurfaceSeries.h"

namespace {
namespace kchart = korb::kchart;

void ensureGuiApp() {
    static int argc = 1;
    static char name[] = "bench_kchart_surface";
    static char* argv[] = {name, nullptr};
    static const bool env = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)env;
}

// The same grid as the contourpy script: 90 x 90 points of a smooth hill with a saddle.
double height(int x, int z) {
    const double u = x / 89.0 * 6 - 3, v = z / 89.0 * 6 - 3;
    return std::sin(u) * std::cos(v) * 3 + u * v * 0.3 + std::exp(-(u * u + v * v));
}

template <class S>
S* fill(kchart::Chart& c) {
    auto* s = c.add<S>();
    for (int z = 0; z < 90; ++z)
        for (int x = 0; x < 90; ++x) s->addXYZ(x, height(x, z), z);
    c.view.view3D = true;
    c.view.orthogonal = false;
    c.view.depthPercent = 100;
    c.view.perspective = 40;
    c.view.zoom = 70;
    c.view.rotation = 330;
    c.view.elevation = 340;
    c.depthAxis().visible = true;
    return s;
}

// One frame of the chart at 1200 x 800 per iteration.
template <class S>
void drawFrames(benchmark::State& st) {
    ensureGuiApp();
    kchart::Chart c;
    fill<S>(c);
    QImage img(1200, 800, QImage::Format_RGB32);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        kchart::render(p, c, img.rect());
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_Surface90Perspective1200x800(benchmark::State& st) { drawFrames<kchart::SurfaceSeries>(st); }
BENCHMARK(BM_Surface90Perspective1200x800)->Unit(benchmark::kMillisecond);

void BM_Contour90TenLevelCrossings(benchmark::State& st) {
    kchart::Chart c;
    auto* s = fill<kchart::ContourSeries>(c);
    const auto& xs = s->xValues().values;
    const auto& ys = s->yValues().values;
    const auto& zs = s->zValues().values;
    size_t segments = 0;
    for (auto _ : st) {
        segments = 0;
        const auto cells = s->cells();
        for (double level : s->levels())
            for (const auto& k : cells) {
                kchart::ContourSegment segs[2];
                segments += size_t(kchart::contourCellSegments(xs[size_t(k[0])], zs[size_t(k[0])], xs[size_t(k[2])],
                                                               zs[size_t(k[2])], ys[size_t(k[0])], ys[size_t(k[1])],
                                                               ys[size_t(k[2])], ys[size_t(k[3])], level, segs));
            }
        benchmark::DoNotOptimize(segments);
    }
    if (segments == 0) st.SkipWithError("no crossings");
}
BENCHMARK(BM_Contour90TenLevelCrossings)->Unit(benchmark::kMillisecond);

void BM_Contour90Perspective1200x800(benchmark::State& st) { drawFrames<kchart::ContourSeries>(st); }
BENCHMARK(BM_Contour90Perspective1200x800)->Unit(benchmark::kMillisecond);

}  // namespace
