// The spin plot's hot paths: projecting a million points, preparing them (three medians and
// the standardisation), the stream of 100,000 labelled points, and one rotation step of a
// 100,000-point plot drawn at 800 x 600 offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <numbers>
#include <random>

#include "charts/SpinGraph.h"
#include "platform/rtl/Stream.h"

namespace {

// The plot is a widget: it needs a QApplication, offscreen.
void ensureWidgetsApp() {
    static int argc = 1;
    static char name[] = "bench_spin_graph";
    static char* argv[] = {name, nullptr};
    static const bool env = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    (void)env;
}

korb::TSpinData cloud(int n, bool labelled, uint32_t seed = 42) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g(0, 1);
    korb::TSpinData d;
    d.BeginUpdate();
    for (int i = 0; i < n; ++i)
        d.AddPoint(g(rng), 2 * g(rng) + 5, g(rng) - 3, 0x0000FF, 2, i + 1,
                   labelled ? "Obs " + std::to_string(i + 1) : std::string());
    d.EndUpdate();
    return d;
}

void BM_SpinProject1M(benchmark::State& st) {
    korb::TSpinData d = cloud(1'000'000, false);
    d.RotateX(0.3);
    d.RotateY(0.5);
    for (auto _ : st) benchmark::DoNotOptimize(d.Project(0, 0, 800, 600));
    if (d.Project(0, 0, 800, 600).size() != 1'000'000) st.SkipWithError("lost points");
}
BENCHMARK(BM_SpinProject1M)->Unit(benchmark::kMillisecond);

void BM_SpinPrepare1MStandardized(benchmark::State& st) {
    korb::TSpinData d = cloud(1'000'000, false);
    d.Standardized = true;
    for (auto _ : st) d.Prepare();
    if (!(d.Extent() > 1)) st.SkipWithError("bad extent");
}
BENCHMARK(BM_SpinPrepare1MStandardized)->Unit(benchmark::kMillisecond);

void BM_SpinStreamWriteRead100kLabelled(benchmark::State& st) {
    const korb::TSpinData d = cloud(100'000, true);
    korb::TSpinData back;
    for (auto _ : st) {
        korb::MemoryStream s;
        d.SaveToStream(s);
        s.setPosition(0);
        back.LoadFromStream(s);
    }
    if (back.Count() != 100'000) st.SkipWithError("lost points");
}
BENCHMARK(BM_SpinStreamWriteRead100kLabelled)->Unit(benchmark::kMillisecond);

void BM_SpinRotationStep100k(benchmark::State& st) {
    ensureWidgetsApp();
    korb::TSpinGraph g;
    g.resize(800, 600);
    g.Data() = cloud(100'000, false);
    g.Data().AxisVisible = true;
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        g.Data().RotateY(std::numbers::pi / 32);
        img.fill(Qt::white);
        QPainter p(&img);
        g.Draw(p, img.rect(), false);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_SpinRotationStep100k)->Unit(benchmark::kMillisecond);

}  // namespace
