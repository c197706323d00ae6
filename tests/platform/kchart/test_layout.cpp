// What the layout owes the reader: pointers at the ends of an automatic range drawn whole, marks
// kept out of the title, and axis labels that never sit on top of each other. The axis ranges
// stay the data's own throughout.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/DateTime.h"
#include "MarkerCheck.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

namespace {

// Pixels of `color` in the square of half-side `half` around (x, y).
int pixelsAround(const QImage& img, const QColor& color, int x, int y, int half) {
    return countPixels(img, color, QRect(x - half, y - half, 2 * half + 1, 2 * half + 1), true);
}

// A white chart without legend, so colours can be counted.
void makePlain(Chart& c) {
    c.legend.visible = false;
    c.color = clWhite;
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void pointersWholeAtTheAxisEnds_data();
    void pointersWholeAtTheAxisEnds();
    void pointerOutsideAFixedRangeLeftOut();
    void marksStayInsideThePlot();
    void axisLabelsNeverOverlap_data();
    void axisLabelsNeverOverlap();
    void pointLabelsNeverCrowd_data();
    void pointLabelsNeverCrowd();
    void longSeriesMakesFewLabelTexts();
};

void TestLayout::pointersWholeAtTheAxisEnds_data() {
    QTest::addColumn<bool>("panels");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("inflate");
    QTest::newRow("one plot") << false << 4 << true;
    QTest::newRow("one plot, large pointers") << false << 9 << true;
    QTest::newRow("one plot, no margins asked") << false << 4 << false;
    QTest::newRow("stacked panels") << true << 4 << true;
    QTest::newRow("stacked panels, no margins asked") << true << 6 << false;
}

// Each series has its extremes at the ends of its automatic range; every pointer shows as many
// pixels as the one in the middle of the plot. Where the axes leave room for the pointers, those
// at the ends stand clear of the frame, and of a divider as wide as the widest panel border drawn
// where the panels meet.
void TestLayout::pointersWholeAtTheAxisEnds() {
    QFETCH(bool, panels);
    QFETCH(int, size);
    QFETCH(bool, inflate);
    Chart c;
    makePlain(c);
    std::vector<PointSeries*> series;
    const TColor colors[] = {clRed, clBlue};
    for (int k = 0; k < (panels ? 2 : 1); ++k) {
        auto* s = c.add<PointSeries>();
        s->color = colors[k];
        s->pointer.style = PointerStyle::Circle;
        s->pointer.horizSize = s->pointer.vertSize = size;
        s->pointer.inflateMargins = inflate;
        s->addXY(0, 40);    // lowest, at the left end
        s->addXY(10, 100);  // highest
        s->addXY(20, 70);   // the middle: nothing near it
        s->addXY(30, 40);   // lowest again, inside
        s->addXY(40, 100);  // highest, at the right end
        series.push_back(s);
    }
    if (panels) {
        c.leftAxis().visible = false;
        Axis* upper = c.addCustomAxis();
        upper->endPosition = 50;
        Axis* lower = c.addCustomAxis();
        lower->startPosition = 50;
        series[0]->setCustomVertAxis(upper);
        series[1]->setCustomVertAxis(lower);
        if (inflate)
            c.onAfterDraw = [&c, upper](DrawContext& dc) {
                const int y = panelBand(c, *upper).bottom();
                dc.painter.fillRect(QRect(dc.plot.left(), y - kPanelBorder / 2, dc.plot.width(), kPanelBorder), Qt::black);
            };
    }
    const QImage img = renderToImage(c, QSize(500, 400));
    for (PointSeries* s : series) {
        const Axis& v = *s->vertAxisPtr();
        QCOMPARE(v.minimum, 40.0);
        QCOMPARE(v.maximum, 100.0);
        QCOMPARE(c.bottomAxis().minimum, 0.0);
        QCOMPARE(c.bottomAxis().maximum, 40.0);
        const QColor color = toQColor(s->color);
        const int half = size + 3;
        const auto at = [&](int i) {
            return pixelsAround(img, color, int(std::lround(s->calcXPos(i))), int(std::lround(s->calcYPos(i))), half);
        };
        const int whole = at(2);
        QVERIFY(whole > 2 * size * size);
        for (int i : {0, 1, 3, 4}) QVERIFY2(at(i) == whole, qPrintable(QStringLiteral("point %1: %2 of %3 pixels").arg(i).arg(at(i)).arg(whole)));
        if (!inflate) continue;
        for (int i : {0, 1, 3, 4}) {
            const QPoint centre(roundToPixel(s->calcXPos(i)), roundToPixel(s->calcYPos(i)));
            const test::MarkerPixels m = test::checkMarker(img, s->pointer, centre, s->color, test::pixelsOf(img, Qt::black));
            QVERIFY2(m.missing == 0 && m.crowded == 0,
                     qPrintable(QStringLiteral("point %1: %2 pixels missing, %3 of a line close by").arg(i).arg(m.missing).arg(m.crowded)));
        }
    }
}

// A point beyond a fixed range stays out of the axes' space; its neighbour on the range's end is
// still whole, and the line between them stops at the plot.
void TestLayout::pointerOutsideAFixedRangeLeftOut() {
    Chart c;
    makePlain(c);
    auto* s = c.add<LineSeries>();
    s->color = clRed;
    s->pointer.visible = true;
    s->pointer.inflateMargins = false;
    s->addXY(0, 5);
    s->addXY(5, 10);   // on the top of the range
    s->addXY(10, 10.2);  // just above it
    c.leftAxis().setMinMax(0, 10);
    c.bottomAxis().setMinMax(0, 10);
    const QImage img = renderToImage(c, QSize(400, 300));
    const QRect plot = c.chartRect();
    const QColor red(Qt::red);
    QCOMPARE(*c.leftAxis().toPixel(10), plot.top());
    const int x5 = *c.bottomAxis().toPixel(5), x10 = *c.bottomAxis().toPixel(10);
    QVERIFY(countPixels(img, red, QRect(x5 - 6, 0, 13, plot.top()), true) > 0);  // its top above the plot
    QCOMPARE(countPixels(img, red, QRect(x10 - 6, 0, 13, plot.top()), true), 0);  // the other left out
}

// Value marks above bars: the tallest bar's mark lies inside the plot, below the title, while the
// axis still ends at the tallest value.
void TestLayout::marksStayInsideThePlot() {
    Chart c;
    makePlain(c);
    c.title.lines = QStringList{QStringLiteral("Pareto Analysis of Decomposed Components")};
    c.title.font.color = clBlue;
    auto* s = c.add<BarSeries>();
    s->color = clGreen;
    s->marks.backColor = clYellow;
    const double values[] = {41.5, 30.25, 12, 9.5, 3};
    for (double v : values) s->add(v);
    for (const QSize size : {QSize(500, 350), QSize(300, 180)}) {
        const QImage img = renderToImage(c, size);
        const QRect plot = c.chartRect();
        QCOMPARE(c.leftAxis().maximum, 41.5);
        QCOMPARE(*c.leftAxis().toPixel(41.5), c.leftAxis().startPos());
        const QColor yellow(Qt::yellow);
        QVERIFY(countPixels(img, yellow, plot, true) > 5 * 20);
        QCOMPARE(countPixels(img, yellow, plot, false), 0);
        // The title's text sits above the plot and the marks.
        int titleBottom = -1;
        for (int y = 0; y < img.height(); ++y)
            if (countPixels(img, QColor(Qt::blue), QRect(0, y, img.width(), 1), true) > 0) titleBottom = y;
        QVERIFY(titleBottom >= 0);
        QVERIFY(titleBottom < plot.top());
    }
}

void TestLayout::axisLabelsNeverOverlap_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("increment");
    QTest::addColumn<bool>("dateTime");
    // End labels narrower than those between them.
    QTest::newRow("0 to 1") << true << 0.0 << 1.0 << 400 << 0.0 << false;
    QTest::newRow("-1 to 1") << true << -1.0 << 1.0 << 600 << 0.0 << false;
    QTest::newRow("0 to 0.01") << true << 0.0 << 0.01 << 500 << 0.0 << false;
    QTest::newRow("9 to 11") << true << 9.0 << 11.0 << 300 << 0.0 << false;
    QTest::newRow("thousands") << true << 0.0 << 12000.0 << 300 << 0.0 << false;
    QTest::newRow("wide ends, short axis") << true << -1000000.0 << 1000000.0 << 120 << 0.0 << false;
    // Narrow axes and narrow ranges.
    QTest::newRow("axis of 30 pixels") << true << 0.0 << 100.0 << 30 << 0.0 << false;
    QTest::newRow("axis of 8 pixels") << true << 0.0 << 10.0 << 8 << 0.0 << false;
    QTest::newRow("narrow range, wide numbers") << true << 1234567.0 << 1234567.5 << 200 << 0.0 << false;
    QTest::newRow("subgroups by whole numbers") << true << 1.0 << 500.0 << 250 << 1.0 << false;
    QTest::newRow("one subgroup") << true << 1.0 << 1.0 << 300 << 1.0 << false;
    QTest::newRow("hours of a day") << true << 45000.0 << 45000.5 << 150 << 0.0 << true;
    QTest::newRow("years") << true << 30000.0 << 45000.0 << 200 << 0.0 << true;
    // Vertical axes: the label height decides.
    QTest::newRow("vertical 0 to 1") << false << 0.0 << 1.0 << 300 << 0.0 << false;
    QTest::newRow("vertical, 12 pixels") << false << 0.0 << 50.0 << 12 << 0.0 << false;
}

// The labels of a value axis, as laid out on a chart whose axis has the given length: no two
// neighbours closer than half their extents along the axis, the first label kept.
void TestLayout::axisLabelsNeverOverlap() {
    QFETCH(bool, horizontal);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, length);
    QFETCH(double, increment);
    QFETCH(bool, dateTime);
    Chart c;
    makePlain(c);
    auto* s = c.add<LineSeries>();
    s->addXY(minimum, minimum);
    s->addXY(maximum, maximum);
    Axis& a = horizontal ? c.bottomAxis() : c.leftAxis();
    a.increment = increment;
    a.dateTime = dateTime;
    // A chart whose axis has the length asked for: the first layout tells how much of the
    // chart's size the axis gets.
    QSize size(300, 300);
    for (int pass = 0; pass < 3; ++pass) {
        renderToImage(c, size);
        (horizontal ? size.rwidth() : size.rheight()) += length - a.length();
    }
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    render(p, c, QRect(QPoint(0, 0), size));
    QCOMPARE(a.minimum, minimum);
    QCOMPARE(a.maximum, maximum);
    QVERIFY2(std::abs(a.length() - length) <= 4, qPrintable(QString::number(a.length())));
    const std::vector<AxisLabel> labels = axisLabels(c, a, &p);
    QVERIFY(!labels.empty());
    const QFontMetricsF fm(toQFont(a.labelsFont), &img);
    for (size_t k = 1; k < labels.size(); ++k) {
        const auto extent = [&](const QString& t) { return horizontal ? fm.horizontalAdvance(t) : fm.height(); };
        const double gap = std::fabs(a.calcPosValue(labels[k].value) - a.calcPosValue(labels[k - 1].value));
        const double need = (extent(labels[k].text) + extent(labels[k - 1].text)) / 2;
        QVERIFY2(gap >= need, qPrintable(QStringLiteral("'%1' and '%2': %3 pixels apart, %4 needed")
                                             .arg(labels[k - 1].text, labels[k].text)
                                             .arg(gap)
                                             .arg(need)));
    }
    // Distinct values show distinct texts.
    for (size_t k = 1; k < labels.size(); ++k) QVERIFY(labels[k].text != labels[k - 1].text);
    p.end();
}

void TestLayout::pointLabelsNeverCrowd_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("firstNumber");  // labels are record numbers from here; 0: group names
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("vertical");
    // Residuals by observation: two- and three-digit record numbers close together.
    QTest::newRow("records 1-150 on 600 pixels") << 150 << 1 << 600 << 0 << false << false;
    QTest::newRow("records 60-130 on 500 pixels") << 70 << 60 << 500 << 0 << false << false;
    QTest::newRow("records 100-400 on 900 pixels") << 300 << 100 << 900 << 0 << false << false;
    QTest::newRow("five-digit records on 400 pixels") << 500 << 10000 << 400 << 0 << false << false;
    QTest::newRow("a few records on a wide chart") << 6 << 1 << 800 << 0 << false << false;
    QTest::newRow("records on a narrow chart") << 40 << 1 << 150 << 0 << false << false;
    // Term labels turned upright, and group names under boxes.
    QTest::newRow("upright terms") << 2000 << 0 << 700 << 90 << false << false;
    QTest::newRow("group names") << 12 << 0 << 500 << 0 << false << false;
    QTest::newRow("group names a word a line") << 12 << 0 << 500 << 0 << true << false;
    QTest::newRow("names on a vertical axis") << 60 << 0 << 400 << 0 << false << true;
}

// The labels that points give an axis are spaced as the value labels are: no two of them, as
// drawn, come closer than the axis' separation allows, and the axis shows as many as fit.
void TestLayout::pointLabelsNeverCrowd() {
    QFETCH(int, points);
    QFETCH(int, firstNumber);
    QFETCH(int, width);
    QFETCH(int, angle);
    QFETCH(bool, multiLine);
    QFETCH(bool, vertical);
    Chart c;
    makePlain(c);
    auto* s = c.add<PointSeries>();
    for (int i = 0; i < points; ++i) {
        const QString label = firstNumber > 0 ? QString::number(firstNumber + i)
                              : angle ? QStringLiteral("T(%1.%2,%3)").arg(i % 16 + 1).arg(i / 16 % 16 + 1).arg(i % 7 + 2)
                                      : QStringLiteral("Line %1 shift %2").arg(i + 1).arg(QChar('A' + i % 3));
        if (vertical) s->addXY(std::sin(i * 0.3), i, label);
        else s->addXY(i, std::sin(i * 0.3), label);
    }
    Axis& a = vertical ? c.leftAxis() : c.bottomAxis();
    a.labelStyle = AxisLabelStyle::Text;
    a.labelsAngle = angle;
    a.labelsMultiLine = multiLine;
    const QSize size = vertical ? QSize(500, width) : QSize(width, 400);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    render(p, c, QRect(QPoint(0, 0), size));
    const std::vector<AxisLabel> labels = axisLabels(c, a, &p);
    p.end();
    QVERIFY(!labels.empty());
    QCOMPARE(labels.front().valueIndex, 0);  // the first point keeps its label
    const QFontMetricsF fm(toQFont(a.labelsFont), &img);
    const double keep = 1 + a.labelsSeparation / 100.0;
    // A label's rectangle as drawn, grown along the axis by its share of the separation.
    const auto box = [&](const AxisLabel& l) {
        QSizeF sz = fm.boundingRect(QRectF(), Qt::AlignLeft, l.text).size();
        if (angle % 180) sz.transpose();
        const double along = vertical ? sz.height() : sz.width(), across = vertical ? sz.width() : sz.height();
        const double grown = along * keep, at = a.calcPosValue(l.value);
        return vertical ? QRectF(0, at - grown / 2, across, grown) : QRectF(at - grown / 2, 0, grown, across);
    };
    double widest = 0;
    for (size_t k = 0; k < labels.size(); ++k) {
        const QRectF r = box(labels[k]);
        widest = std::max(widest, vertical ? r.height() : r.width());
        for (size_t j = 0; j < k; ++j)
            QVERIFY2(!r.intersects(box(labels[j])),
                     qPrintable(QStringLiteral("'%1' and '%2'").arg(labels[j].text, labels[k].text)));
    }
    // Not thinned further than the widest label asks: about one label per two of its widths.
    const double room = std::abs(a.length()) / widest;
    const double shown = std::min<double>(points, room);
    QVERIFY2(labels.size() >= std::min<double>(points, std::floor(shown / 2)),
             qPrintable(QStringLiteral("%1 labels for room of %2").arg(labels.size()).arg(room)));
}

// A bar per term of a large decomposition: the axis makes the texts of a few points around each
// label it shows, not of the hundreds of points that share a pixel column.
void TestLayout::longSeriesMakesFewLabelTexts() {
    Chart c;
    makePlain(c);
    auto* s = c.add<BarSeries>();
    for (int i = 0; i < 200000; ++i) s->add(1.0 / (i + 1), QStringLiteral("T(%1.%2)").arg(i % 16 + 1).arg(i % 7 + 1));
    c.bottomAxis().labelsAngle = 90;
    int texts = 0;
    c.onGetAxisLabel = [&](const Axis&, const Series*, int, QString&) { ++texts; };
    layoutChart(c, QRect(0, 0, 900, 500));
    texts = 0;
    const size_t shown = axisLabels(c, c.bottomAxis()).size();
    QVERIFY(shown > 20);
    QVERIFY2(texts <= 3 * int(shown), qPrintable(QStringLiteral("%1 texts for %2 labels").arg(texts).arg(shown)));
}

static RegisterTest<TestLayout> registerTestLayout;

#include "test_layout.moc"
