// Pixel checks on QImage renders: what the screens rely on (lines kept inside the plot, axis
// ranges from the exact data extremes, stacked panels, logarithmic and date-time axes).
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/DateTime.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

class TestRender : public QObject {
    Q_OBJECT
private slots:
    void autoRangeIsExactDataExtremes();
    void lineClippedToPlot_data();
    void lineClippedToPlot();
    void stackedPanelsKeepSeriesInTheirBand();
    void logarithmicAxisSpacesPowersEvenly();
    void dateTimeAxisLabelsMonthStarts();
    void axisLabelCallbackAndTextLabels();
    void barsStandOnOriginWithMarks();
    void nullPointBreaksLine();
    void stairsRunLevelThenUpright();
    void afterValuesHookRunsOverPoints();
    void thumbnailIs24Bit();
    void perPointHooksOfProgramSeries();
    void crowdedBarsDrawnAsTheirExtremes_data();
    void crowdedBarsDrawnAsTheirExtremes();
    void pointersOnOnePixelShowTheLastColour_data();
    void pointersOnOnePixelShowTheLastColour();
};

void TestRender::autoRangeIsExactDataExtremes() {
    Chart c;
    auto* s = c.add<LineSeries>();
    s->addXY(2, -3.5);
    s->addXY(7, 12.25);
    s->addXY(4, 1);
    s->addNullXY(100, 1000);  // nulls take no part in the range
    c.adjustAxisRanges();
    QCOMPARE(c.bottomAxis().minimum, 2.0);
    QCOMPARE(c.bottomAxis().maximum, 7.0);
    QCOMPARE(c.leftAxis().minimum, -3.5);
    QCOMPARE(c.leftAxis().maximum, 12.25);

    // The extremes sit on the plot's edges (no pointer, so no pixel margin).
    layoutChart(c, QRect(0, 0, 600, 400));
    const QRect plot = c.chartRect();
    QCOMPARE(*c.bottomAxis().toPixel(2), plot.left());
    QCOMPARE(*c.bottomAxis().toPixel(7), plot.right());
    QCOMPARE(*c.leftAxis().toPixel(12.25), plot.top());
    QCOMPARE(*c.leftAxis().toPixel(-3.5), plot.bottom());
    // "Automatic, then fixed": the range stays when data grow.
    c.leftAxis().setAutomatic(false);
    s->addXY(8, 50);
    c.adjustAxisRanges();
    QCOMPARE(c.leftAxis().maximum, 12.25);
    QCOMPARE(c.bottomAxis().maximum, 8.0);
}

void TestRender::lineClippedToPlot_data() {
    QTest::addColumn<bool>("clip");
    QTest::addColumn<int>("penWidth");
    QTest::newRow("clipped thin line stays inside") << true << 1;
    QTest::newRow("clipped thick line stays inside") << true << 5;
    QTest::newRow("unclipped line leaves the plot") << false << 1;
}

void TestRender::lineClippedToPlot() {
    QFETCH(bool, clip);
    QFETCH(int, penWidth);
    Chart c;
    c.legend.visible = false;
    c.color = clWhite;
    c.clipPoints = clip;
    c.leftAxis().setMinMax(0, 10);
    c.bottomAxis().setMinMax(0, 10);
    auto* s = c.add<LineSeries>();
    s->color = clRed;
    s->linePen.width = penWidth;
    // Far outside the fixed range, and far enough to overflow an int if converted unchecked.
    s->addXY(-5, 5);
    s->addXY(5, 1e300);
    s->addXY(15, -40);
    s->addXY(5, 5);
    const QImage img = renderToImage(c, QSize(400, 300));
    const QRect plot = c.chartRect();
    const int outside = countPixels(img, QColor(Qt::red), plot, /*inside=*/false);
    const int inside = countPixels(img, QColor(Qt::red), plot, /*inside=*/true);
    QVERIFY(inside > 50);
    if (clip) QCOMPARE(outside, 0);
    else QVERIFY(outside > 0);
}

void TestRender::stackedPanelsKeepSeriesInTheirBand() {
    Chart c;
    c.legend.visible = false;
    c.color = clWhite;
    c.leftAxis().visible = false;
    Axis* upper = c.addCustomAxis();
    upper->startPosition = 0;
    upper->endPosition = 50;
    Axis* lower = c.addCustomAxis();
    lower->startPosition = 50;
    lower->endPosition = 100;
    auto* a = c.add<LineSeries>();
    a->color = clRed;
    a->setCustomVertAxis(upper);
    auto* b = c.add<LineSeries>();
    b->color = clBlue;
    b->setCustomVertAxis(lower);
    for (int i = 0; i < 20; ++i) {
        a->add(i % 2 ? 100 : -100);
        b->add(i % 3 ? 1 : 0);
    }
    const QImage img = renderToImage(c, QSize(500, 400));
    const QRect plot = c.chartRect();
    // The panels meet half way down on a row both share; their axes keep clear of it.
    const int mid = panelBand(c, *upper).bottom();
    QVERIFY(std::abs(mid - (plot.top() + plot.height() / 2)) <= 1);
    QCOMPARE(panelBand(c, *lower).top(), mid);
    QVERIFY(upper->endPos() < mid && lower->startPos() > mid);
    QCOMPARE(countPixels(img, QColor(Qt::red), QRect(plot.left(), mid + 1, plot.width(), plot.bottom() - mid), true), 0);
    QCOMPARE(countPixels(img, QColor(Qt::blue), QRect(plot.left(), plot.top(), plot.width(), mid - plot.top()), true), 0);
    QVERIFY(countPixels(img, QColor(Qt::red), plot, true) > 0);
    QVERIFY(countPixels(img, QColor(Qt::blue), plot, true) > 0);

    // Moving the divider moves the bands (the univariate screen drags it to 70 %).
    upper->endPosition = lower->startPosition = 70;
    layoutChart(c, QRect(0, 0, 500, 400));
    QVERIFY(std::abs(panelBand(c, *upper).bottom() - (plot.top() + 0.7 * (plot.height() - 1))) <= 1);
}

void TestRender::logarithmicAxisSpacesPowersEvenly() {
    Chart c;
    auto* s = c.add<PointSeries>();
    s->pointer.visible = false;
    s->addXY(1, 1);
    s->addXY(2, 1000);
    c.leftAxis().logarithmic = true;
    layoutChart(c, QRect(0, 0, 400, 400));
    const double p1 = c.leftAxis().calcPosValue(1), p10 = c.leftAxis().calcPosValue(10);
    const double p100 = c.leftAxis().calcPosValue(100), p1000 = c.leftAxis().calcPosValue(1000);
    QVERIFY(std::abs((p1 - p10) - (p10 - p100)) < 1e-9);
    QVERIFY(std::abs((p100 - p1000) - (p1 - p10)) < 1e-9);
    QVERIFY(!c.leftAxis().toPixel(0).has_value());   // no position for 0 or negatives
    QVERIFY(!c.leftAxis().toPixel(-5).has_value());
    std::vector<double> values;
    for (const AxisLabel& l : axisLabels(c, c.leftAxis())) values.push_back(l.value);
    QCOMPARE(values, (std::vector<double>{1, 10, 100, 1000}));
}

void TestRender::dateTimeAxisLabelsMonthStarts() {
    Chart c;
    auto* s = c.add<LineSeries>();
    s->xValues().dateTime = true;
    // 2024-01-10 to 2024-12-20 on a narrow axis: labels land on first days of months.
    s->addXY(*TryEncodeDate(2024, 1, 10), 1);
    s->addXY(*TryEncodeDate(2024, 12, 20), 2);
    c.bottomAxis().dateTimeFormat = QStringLiteral("yyyy-mm-dd");
    layoutChart(c, QRect(0, 0, 500, 300));
    const auto labels = axisLabels(c, c.bottomAxis());
    QVERIFY(labels.size() >= 2);
    for (const AxisLabel& l : labels) QVERIFY2(l.text.endsWith(QLatin1String("-01")), qPrintable(l.text));
    QVERIFY(labels.front().value >= *TryEncodeDate(2024, 1, 10));
}

void TestRender::axisLabelCallbackAndTextLabels() {
    Chart c;
    auto* s = c.add<BarSeries>();
    s->add(3, QStringLiteral("alpha"));
    s->add(5, QStringLiteral("beta"));
    s->add(4, QStringLiteral("gamma"));
    int calls = 0;
    c.onGetAxisLabel = [&](const Axis& axis, const Series* series, int index, QString& text) {
        ++calls;
        if (&axis == &c.bottomAxis() && series && index == 1) text = QStringLiteral("B!");
    };
    layoutChart(c, QRect(0, 0, 500, 300));
    const auto labels = axisLabels(c, c.bottomAxis());
    QCOMPARE(int(labels.size()), 3);  // Auto: the series has labels, so labels by text
    QCOMPARE(labels[0].text, QStringLiteral("alpha"));
    QCOMPARE(labels[1].text, QStringLiteral("B!"));
    QCOMPARE(labels[1].valueIndex, 1);
    c.bottomAxis().labelStyle = AxisLabelStyle::Value;
    const auto byValue = axisLabels(c, c.bottomAxis());
    QVERIFY(!byValue.empty());
    QCOMPARE(byValue.front().series, nullptr);
    QVERIFY(calls > 3);
    // Word-wrapped labels put each word on its own line.
    c.bottomAxis().labelStyle = AxisLabelStyle::Text;
    c.bottomAxis().labelsMultiLine = true;
    s->setLabel(0, QStringLiteral("two words"));
    QCOMPARE(axisLabels(c, c.bottomAxis()).front().text, QStringLiteral("two\nwords"));

    // A series of scattered points added first but left out as a label source: the bars still
    // name the axis.
    Chart d;
    auto* points = d.add<PointSeries>();
    points->addXY(1, 9, QStringLiteral("outlier"));
    points->axisLabels = false;
    auto* bars = d.add<BarSeries>();
    bars->add(3, QStringLiteral("alpha"));
    bars->add(5, QStringLiteral("beta"));
    layoutChart(d, QRect(0, 0, 500, 300));
    QStringList texts;
    for (const AxisLabel& l : axisLabels(d, d.bottomAxis())) texts << l.text;
    QCOMPARE(texts, (QStringList{"alpha", "beta"}));
}

void TestRender::barsStandOnOriginWithMarks() {
    Chart c;
    c.legend.visible = false;
    c.color = clWhite;
    auto* s = c.add<BarSeries>();
    s->color = clGreen;
    s->barWidthPercent = 100;
    s->marks.visible = false;
    s->add(10);
    s->add(20);
    const QImage img = renderToImage(c, QSize(400, 300));
    // The range includes the origin; bars fill from it up to their value.
    QCOMPARE(c.leftAxis().minimum, 0.0);
    const int x0 = int(s->calcXPos(0)) + s->barWidth() / 2;
    const int yTop = *c.leftAxis().toPixel(10), yFoot = *c.leftAxis().toPixel(0);
    QCOMPARE(img.pixelColor(x0, (yTop + yFoot) / 2), QColor(0, 128, 0));
    QVERIFY(img.pixelColor(x0, yTop - 5) != QColor(0, 128, 0));
    // 100 % bars of two points share the plot width between them.
    QVERIFY(std::abs(s->barWidth() - c.chartRect().width() / 2) <= 1);
    QCOMPARE(s->clicked(QPoint(x0, (yTop + yFoot) / 2)), 0);
}

void TestRender::nullPointBreaksLine() {
    Chart c;
    c.legend.visible = false;
    c.color = clWhite;
    auto* s = c.add<LineSeries>();
    s->color = clRed;
    s->addXY(0, 5);
    s->addXY(1, 5);
    s->addNullXY(2, 5);
    s->addXY(3, 5);
    s->addXY(4, 5);
    c.leftAxis().setMinMax(0, 10);
    const QImage img = renderToImage(c, QSize(400, 300));
    const int y = *c.leftAxis().toPixel(5);
    const int gap = *c.bottomAxis().toPixel(2);
    QVERIFY(img.pixelColor(*c.bottomAxis().toPixel(0.5), y) == QColor(Qt::red));
    QVERIFY(img.pixelColor(gap, y) != QColor(Qt::red));
    QVERIFY(img.pixelColor(*c.bottomAxis().toPixel(3.5), y) == QColor(Qt::red));
}

void TestRender::afterValuesHookRunsOverPoints() {
    Chart c;
    c.color = clWhite;
    c.legend.visible = false;
    auto* s = c.add<PointSeries>();
    s->add(1);
    s->add(2);
    std::vector<std::string> order;
    s->onBeforeDrawValues = [&](Series&, DrawContext&) { order.push_back("before"); };
    s->onAfterDrawValues = [&](Series&, DrawContext& dc) {
        order.push_back("after");
        // Hooks draw in plot pixels; the clip keeps them inside the plot.
        dc.painter.fillRect(dc.bounds, Qt::magenta);
    };
    c.onAfterDraw = [&](DrawContext&) { order.push_back("chart"); };
    const QImage img = renderToImage(c, QSize(300, 200));
    QCOMPARE(order, (std::vector<std::string>{"before", "after", "chart"}));
    QCOMPARE(countPixels(img, QColor(Qt::magenta), c.chartRect(), false), 0);
    QVERIFY(countPixels(img, QColor(Qt::magenta), c.chartRect(), true) > 1000);
}

void TestRender::thumbnailIs24Bit() {
    Chart c;
    auto* s = c.add<LineSeries>();
    for (int i = 0; i < 1000; ++i) s->add(std::sin(i / 50.0));
    const QImage img = renderToImage(c, QSize(150, 150), QImage::Format_RGB888);
    QCOMPARE(img.size(), QSize(150, 150));
    QCOMPARE(img.depth(), 24);
}

namespace {
// Program series draw their own bars (boxes) and points (highlight rings) through the per-point
// hooks; they must get the bar's edges and every point's position.
class BoxLike : public BarSeries {
public:
    BoxLike() { ownBarDrawing = true; }
    QString className() const override { return QStringLiteral("BoxLike"); }
    std::vector<std::pair<int, int>> edges;
    void drawBar(DrawContext&, int i, int left, int right) override {
        edges.push_back({left, right});
        QCOMPARE(left, int(std::nearbyint(calcXPos(i))));
    }
};
class RingLike : public PointSeries {
public:
    RingLike() { ownPointDrawing = true; }
    QString className() const override { return QStringLiteral("RingLike"); }
    std::vector<int> drawn;
    void drawValue(DrawContext&, int i, double, double) override { drawn.push_back(i); }
};
}  // namespace

void TestRender::perPointHooksOfProgramSeries() {
    Chart c;
    auto* box = c.add<BoxLike>();
    box->add(5);
    box->add(7);
    box->addNullXY(2, 9);
    auto* ring = c.add<RingLike>();
    for (int i = 0; i < 5; ++i) ring->add(i);
    ring->setNull(2);
    renderToImage(c, QSize(400, 300));
    QCOMPARE(int(box->edges.size()), 2);  // nulls are not drawn
    for (const auto& [l, r] : box->edges) QCOMPARE(r - l, box->barWidth());
    QCOMPARE(ring->drawn, (std::vector<int>{0, 1, 3, 4}));
    // The nearest-point position of a bar is its middle (left edge plus half the width).
    QCOMPARE(box->pointPosition(0).x(), box->calcXPos(0) + box->barWidth() / 2);
}

namespace {
// Bars drawn through the stock hook, counted; `everyBar` has each of them drawn on its own.
class CountedBars : public BarSeries {
public:
    explicit CountedBars(bool everyBar) { ownBarDrawing = everyBar; }
    QString className() const override { return QStringLiteral("CountedBars"); }
    int drawn = 0;
    void drawBar(DrawContext& dc, int i, int left, int right) override {
        ++drawn;
        BarSeries::drawBar(dc, i, left, right);
    }
};
}  // namespace

void TestRender::crowdedBarsDrawnAsTheirExtremes_data() {
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("penWidth");  // 0: no outline
    QTest::addColumn<bool>("mixedSigns");
    QTest::addColumn<int>("colorRun");  // bars per colour; 0: the series colour throughout
    QTest::addColumn<bool>("merged");   // fewer bars drawn than there are
    QTest::newRow("outlined, one colour") << 6000 << 1 << false << 0 << true;
    QTest::newRow("outlined, both sides of the origin") << 6000 << 1 << true << 0 << true;
    QTest::newRow("outlined, colour per bar") << 6000 << 1 << true << 1 << true;
    QTest::newRow("thick outline") << 3000 << 2 << true << 0 << true;
    QTest::newRow("no outline, colours in runs") << 6000 << 0 << true << 37 << true;
    QTest::newRow("no outline, colour per bar") << 2000 << 0 << false << 1 << false;
    QTest::newRow("room for every bar") << 60 << 1 << true << 0 << false;
}

// Where bars crowd into the same pixel columns, the picture is the same as with every bar drawn,
// and far fewer bars are drawn: at most two per column where the columns hold runs of them.
void TestRender::crowdedBarsDrawnAsTheirExtremes() {
    QFETCH(int, bars);
    QFETCH(int, penWidth);
    QFETCH(bool, mixedSigns);
    QFETCH(int, colorRun);
    QFETCH(bool, merged);
    const TColor palette[] = {clRed, clBlue, clGreen, clYellow};
    QImage images[2];
    int drawn[2] = {0, 0};
    for (const bool everyBar : {true, false}) {
        Chart c;
        c.legend.visible = false;
        c.color = clWhite;
        auto* s = c.add<CountedBars>(everyBar);
        s->color = clTeal;
        s->marks.visible = false;
        s->barPen.visible = penWidth > 0;
        s->barPen.width = std::max(penWidth, 1);
        for (int i = 0; i < bars; ++i) {
            const double v = std::sin(i * 0.37) * 40 + std::cos(i * 0.011) * 55 + (mixedSigns ? 0 : 100);
            const TColor color = colorRun > 0 ? palette[(i / colorRun) % 4] : clDefault;
            if (i % 101 == 50) s->addNullXY(i, v);
            else s->addXY(i, v, QString(), color);
        }
        images[everyBar] = renderToImage(c, QSize(420, 300));
        drawn[everyBar] = s->drawn;
        if (!everyBar && merged) {
            QVERIFY(s->barWidth() <= std::max(penWidth, 1));
            QVERIFY2(s->drawn <= 2 * c.chartRect().width(), qPrintable(QString::number(s->drawn)));
        }
    }
    QVERIFY(drawn[true] > bars * 9 / 10);
    QCOMPARE(drawn[false] < drawn[true], merged);
    QCOMPARE(images[false].size(), images[true].size());
    int differ = 0;
    for (int y = 0; y < images[true].height(); ++y)
        for (int x = 0; x < images[true].width(); ++x) differ += images[false].pixel(x, y) != images[true].pixel(x, y);
    QCOMPARE(differ, 0);
}

namespace {
// A white chart without legend whose axes both run from 0 to 10.
void whiteTenByTen(Chart& c) {
    c.legend.visible = false;
    c.color = clWhite;
    c.leftAxis().setMinMax(0, 10);
    c.bottomAxis().setMinMax(0, 10);
}
}  // namespace

// Pointers that fall on one pixel are stamped once per colour in a row: the pixel shows the
// colour of the last point on it, however many colours came before (the stamp grid numbers only
// so many of them).
void TestRender::pointersOnOnePixelShowTheLastColour_data() {
    QTest::addColumn<int>("colours");  // distinct colours, one point each, on the same pixel
    QTest::addColumn<int>("again");    // then the colour with this number (1-based) once more
    QTest::newRow("the first again") << 2 << 1;
    QTest::newRow("the same twice") << 1 << 1;
    QTest::newRow("the second twice") << 2 << 2;
    QTest::newRow("a numbered one past the numbered") << 300 << 254;
    QTest::newRow("an early one past the numbered") << 300 << 3;
}
void TestRender::pointersOnOnePixelShowTheLastColour() {
    QFETCH(int, colours);
    QFETCH(int, again);
    const auto colourOf = [](int k) { return rgbToColor(k & 255, (k >> 8) * 100 + 50, 200); };  // distinct to 511
    Chart c;
    whiteTenByTen(c);
    auto* s = c.add<LineSeries>();
    s->drawLine = false;
    s->pointer.visible = true;
    s->pointer.style = PointerStyle::Rectangle;
    s->pointer.pen.visible = false;
    for (int k = 1; k <= colours; ++k) s->addXY(5, 5, QString(), colourOf(k));
    s->addXY(5, 5, QString(), colourOf(again));
    const QImage img = renderToImage(c, QSize(300, 200));
    const QPoint centre(*c.bottomAxis().toPixel(5), *c.leftAxis().toPixel(5));
    QCOMPARE(QColor(img.pixel(centre)), toQColor(colourOf(again)));
}

// A stairs line keeps each value level up to the next point's X and then rises: the corner below
// the second point is drawn and the diagonal's middle is not. Default off: the plain diagonal.
void TestRender::stairsRunLevelThenUpright() {
    for (const bool stairs : {false, true}) {
        Chart c;
        whiteTenByTen(c);
        auto* s = c.add<LineSeries>();
        s->color = clRed;
        s->stairs = stairs;
        s->addXY(0, 2);
        s->addXY(10, 8);
        const QImage img = renderToImage(c, QSize(400, 300));
        const auto redNear = [&](double x, double y) {
            const int px = *c.bottomAxis().toPixel(x), py = *c.leftAxis().toPixel(y);
            return countPixels(img, QColor(Qt::red), QRect(px - 2, py - 2, 5, 5), true) > 0;
        };
        QCOMPARE(redNear(5, 2), stairs);   // the level run
        QCOMPARE(redNear(10, 5), stairs);  // the upright at the second point
        QCOMPARE(redNear(5, 5), !stairs);  // the diagonal
    }
    LineSeries defaults;
    QVERIFY(!defaults.stairs);
}

static RegisterTest<TestRender> registered;
#include "test_render.moc"
