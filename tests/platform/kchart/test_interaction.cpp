// Hit tests and the chart widget's mouse pipeline: nearest points by the rounded-pixel rule,
// tools first with cancel, zoom by rectangle and its undo, panning, clicks on series.
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <random>

#include "platform/kchart/ChartTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

namespace {

// A tool that records what reached it and cancels presses when told to.
class RecordingTool : public ChartTool {
public:
    QString className() const override { return QStringLiteral("RecordingTool"); }
    bool cancelPresses = false;
    int presses = 0;
    void drawOverlay(QPainter& p) override { p.fillRect(QRect(0, 0, 10, 10), Qt::magenta); }
    void mousePressed(ChartWidget& w, const ChartMouseEvent&) override {
        ++presses;
        if (cancelPresses) w.cancelMouse();
    }
};

ChartMouseEvent press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { return {p, b, b, Qt::NoModifier}; }
ChartMouseEvent move(QPoint p, Qt::MouseButtons held) { return {p, Qt::NoButton, held, Qt::NoModifier}; }
ChartMouseEvent release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { return {p, b, Qt::NoButton, Qt::NoModifier}; }

}  // namespace

class TestInteraction : public QObject {
    Q_OBJECT
private slots:
    void nearestPointRules();
    void nearestPointSearchMatchesFullScan();
    void toolCancelsChartHandling();
    void zoomRectangleAndUndo();
    void rightDragPans();
    void seriesOutsideTheListIsRefused();
};

void TestInteraction::nearestPointRules() {
    Chart c;
    auto* a = c.add<PointSeries>();
    auto* b = c.add<PointSeries>();
    c.leftAxis().setMinMax(0, 100);
    c.bottomAxis().setMinMax(0, 100);
    layoutChart(c, QRect(0, 0, 500, 500));
    const auto at = [&](double x, double y) { return QPoint(*c.bottomAxis().toPixel(x), *c.leftAxis().toPixel(y)); };
    a->addXY(50, 50);
    a->addNullXY(50, 50);  // never the nearest
    b->addXY(50, 50);      // same place, later series
    a->addXY(-10, 50);     // outside the plot: skipped
    for (Series* s : {static_cast<Series*>(a), static_cast<Series*>(b)}) s->calcFirstLastVisible();
    const QPoint p0 = at(50, 50);

    struct Case { const char* name; QPoint mouse; int expectA; int expectDist; };
    const Case cases[] = {
        {"exact hit", p0, 0, 0},
        {"24 pixels right", p0 + QPoint(24, 0), 0, 24},
        {"rounded distance (3,4) is 5", p0 + QPoint(3, 4), 0, 5},
        {"rounded distance (1,1) is 1", p0 + QPoint(1, 1), 0, 1},
    };
    for (const Case& k : cases) {
        int best = 10000;
        QCOMPARE(a->nearestPoint(k.mouse, best), k.expectA);
        QVERIFY2(best == k.expectDist, k.name);
        // The later series ties and so does not take over.
        QCOMPARE(b->nearestPoint(k.mouse, best), -1);
    }
    // Ties inside one series keep the earlier point.
    Chart t;
    auto* s = t.add<PointSeries>();
    t.leftAxis().setMinMax(0, 10);
    t.bottomAxis().setMinMax(0, 10);
    s->addXY(4, 5);
    s->addXY(6, 5);
    layoutChart(t, QRect(0, 0, 400, 400));
    const int midX = (*t.bottomAxis().toPixel(4) + *t.bottomAxis().toPixel(6)) / 2;
    int best = 10000;
    QCOMPARE(s->nearestPoint(QPoint(midX, *t.leftAxis().toPixel(5)), best), 0);
}

void TestInteraction::nearestPointSearchMatchesFullScan() {
    // The search from the mouse's column must give what a scan of every point gives.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 100);
    Chart c;
    auto* sorted = c.add<PointSeries>();
    auto* shuffled = c.add<PointSeries>();
    std::vector<double> xs(3000);
    for (double& x : xs) x = std::floor(u(rng));  // many equal X, many equal distances
    std::sort(xs.begin(), xs.end());
    for (double x : xs) sorted->addXY(x, std::floor(u(rng)));
    for (int i = 0; i < 3000; ++i) shuffled->addXY(sorted->xValue(2999 - i), sorted->yValue(2999 - i));
    layoutChart(c, QRect(0, 0, 600, 400));
    for (int k = 0; k < 200; ++k) {
        const QPoint m(int(u(rng) * 6), int(u(rng) * 4));
        int bestSorted = 10000, bestFull = 10000;
        const int i = sorted->nearestPoint(m, bestSorted);
        // Brute force with the same rule.
        int j = -1;
        for (int n = 0; n < sorted->count(); ++n) {
            const QPointF q = sorted->pointPosition(n);
            const QRect plot = c.chartRect();
            if (q.x() < plot.left() || q.x() > plot.right() || q.y() < plot.top() || q.y() > plot.bottom()) continue;
            const double dx = m.x() - std::nearbyint(q.x()), dy = m.y() - std::nearbyint(q.y());
            const int d = int(std::nearbyint(std::sqrt(dx * dx + dy * dy)));
            if (d < bestFull) {
                bestFull = d;
                j = n;
            }
        }
        QCOMPARE(bestSorted, bestFull);
        QCOMPARE(i, j);
        int bestShuffled = 10000;
        QVERIFY(shuffled->nearestPoint(m, bestShuffled) >= 0);
        QCOMPARE(bestShuffled, bestFull);
    }
}

void TestInteraction::toolCancelsChartHandling() {
    ChartWidget w;
    w.resize(400, 300);
    auto* s = w.chart().add<PointSeries>();
    s->addXY(0, 0);
    s->addXY(10, 10);
    auto* tool = static_cast<RecordingTool*>(w.chart().addTool(std::make_unique<RecordingTool>()));
    w.grab();  // lays the chart out as shown
    const QPoint onPoint(*w.chart().bottomAxis().toPixel(10), *w.chart().leftAxis().toPixel(10));
    QSignalSpy clicked(&w, &ChartWidget::seriesClicked);
    QSignalSpy pressed(&w, &ChartWidget::mousePressed);

    tool->cancelPresses = true;
    w.handlePress(press(onPoint));
    w.handleRelease(release(onPoint));
    QCOMPARE(tool->presses, 1);
    QCOMPARE(pressed.count(), 0);
    // Tools draw over the cached chart.
    QCOMPARE(w.grab().toImage().pixelColor(2, 2), QColor(Qt::magenta));
    QVERIFY(w.cachedImage().pixelColor(2, 2) != QColor(Qt::magenta));
    QCOMPARE(clicked.count(), 0);

    tool->cancelPresses = false;
    w.handlePress(press(onPoint));
    w.handleRelease(release(onPoint));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(1).toInt(), 1);

    // A handler of mousePressed may cancel too (the chart toolbar does, outside Normal mode).
    connect(&w, &ChartWidget::mousePressed, &w, [&w] { w.cancelMouse(); });
    w.handlePress(press(onPoint));
    QCOMPARE(clicked.count(), 1);
}

void TestInteraction::zoomRectangleAndUndo() {
    ChartWidget w;
    w.resize(500, 400);
    auto* s = w.chart().add<LineSeries>();
    for (int i = 0; i <= 100; ++i) s->addXY(i, i);
    w.grab();
    Axis& x = w.chart().bottomAxis();
    QSignalSpy zoomed(&w, &ChartWidget::zoomed);
    QSignalSpy undone(&w, &ChartWidget::zoomUndone);
    const QPoint from(*x.toPixel(20), *w.chart().leftAxis().toPixel(80));
    const QPoint to(*x.toPixel(60), *w.chart().leftAxis().toPixel(30));
    w.handlePress(press(from));
    w.handleMove(move(to, Qt::LeftButton));
    w.handleRelease(release(to));
    QCOMPARE(zoomed.count(), 1);
    QVERIFY(std::abs(x.minimum - 20) < 0.5 && std::abs(x.maximum - 60) < 0.5);
    QVERIFY(!x.automatic());
    // A drag smaller than the minimum does nothing.
    w.grab();
    w.handlePress(press(from));
    w.handleRelease(release(from + QPoint(5, 5)));
    QCOMPARE(zoomed.count(), 1);
    // Dragging up and to the left undoes the zoom: the axis is automatic again.
    w.handlePress(press(to));
    w.handleRelease(release(from));
    QCOMPARE(undone.count(), 1);
    QVERIFY(x.automatic());
    w.grab();
    QCOMPARE(x.minimum, 0.0);
    QCOMPARE(x.maximum, 100.0);
}

void TestInteraction::rightDragPans() {
    ChartWidget w;
    w.resize(500, 400);
    w.chart().panning = PanningMode::Horizontal;
    auto* s = w.chart().add<LineSeries>();
    for (int i = 0; i <= 100; ++i) s->addXY(i, i);
    w.grab();
    Axis& x = w.chart().bottomAxis();
    const double perPixel = 100.0 / x.length();
    QSignalSpy scrolled(&w, &ChartWidget::scrolled);
    const QPoint p(250, 200);
    w.handlePress(press(p, Qt::RightButton));
    w.handleMove(move(p + QPoint(50, 30), Qt::RightButton));
    w.handleRelease(release(p + QPoint(50, 30), Qt::RightButton));
    QVERIFY(scrolled.count() >= 1);
    // Dragging right brings smaller values in; the vertical axis does not move.
    QVERIFY(std::abs(x.minimum - (-50 * perPixel)) < 1e-6);
    QVERIFY(w.chart().leftAxis().automatic());
}

// A series asked for by an index outside the list is refused, not read from past its end (a chart
// that a command has just emptied has no series 0).
void TestInteraction::seriesOutsideTheListIsRefused() {
    Chart c;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.series(0));
    Series* added = c.add<LineSeries>();
    QCOMPARE(c.series(0), added);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.series(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.series(-1));
    c.clearSeries();
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.series(0));
}

static RegisterTest<TestInteraction> registered;
#include "test_interaction.moc"
