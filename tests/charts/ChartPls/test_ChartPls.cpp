// The chart series of unit ChartPls on offscreen renders: zone bars and counts, reference lines,
// run brackets, the V-mask, callouts, box medians, the normal curve and the regression texts;
// assign and the chart stream; registration.
#include <QImage>
#include <QPainter>
#include <QCborArray>
#include <QCborMap>
#include <QtTest>

#include <cmath>

#include "charts/ChartPls.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/Renderer.h"
#include "platform/rtl/Errors.h"
#include "charts/test_charts_util.h"

using namespace korb;
using namespace korb::kchart;

namespace {

constexpr QSize kSize(600, 400);

// A plain chart: no legend, cream panel and plot, fixed axes, pinned font.
void plainChart(Chart& c, double xmin, double xmax, double ymin, double ymax) {
    c.legend.visible = false;
    c.color = clCream;
    c.backWall.brush = Brush{clCream, BrushStyle::Solid};
    c.leftAxis().gridPen.visible = false;
    c.bottomAxis().gridPen.visible = false;
    c.bottomAxis().setMinMax(xmin, xmax);
    c.leftAxis().setMinMax(ymin, ymax);
}

QImage render(Chart& c) { return renderToImage(c, kSize, QImage::Format_RGB32, Qt::white); }

int pixelY(const Chart& c, double v) { return *c.leftAxis().toPixel(v); }
int pixelX(const Chart& c, double v) { return *c.bottomAxis().toPixel(v); }

// Pixels of `color` in row y between x0 and x1 inclusive.
int rowCount(const QImage& img, int y, int x0, int x1, const QColor& color) {
    int n = 0;
    for (int x = std::max(x0, 0); x <= std::min(x1, img.width() - 1); ++x)
        if (img.pixelColor(x, y) == color) ++n;
    return n;
}

// Text is antialiased: pixels darker than mid-grey.
int darkPixels(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.valid(x, y) && qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

int colorCount(const QImage& img, const QColor& color) {
    return countPixels(img, color, QRect(0, 0, img.width(), img.height()), true);
}

const QColor kSilver(192, 192, 192), kGreen(0, 128, 0), kYellow(255, 255, 0), kBlue(0, 0, 255),
    kRed(255, 0, 0), kBlack(0, 0, 0), kWhite(255, 255, 255);

QByteArray roundTrip(const Chart& c, Chart& into) {
    const QByteArray first = writeChartStream(c);
    readChartStream(first, into);
    return first;
}

}  // namespace

class TestChartPls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterChartPlsClasses(); }
    void registrationOrderAndTexts();
    void zoneCountsAndBarWidths();
    void noZoneBarsWithoutValuesOrDeviation();
    void zoneAndReferenceLines();
    void runBrackets();
    void rangeChartLines();
    void cusumVMask();
    void ewmaCurvesFlatForLambdaOne();
    void calloutPlacement();
    void calloutTextIsNeverAPattern();
    void noCalloutOrEllipseIn3D();
    void unsquaredZeroLineAndCallout();
    void boxListsRangeAndMedianRadius();
    void histogramCurve();
    void regressionTexts();
    void assignCopiesTheListedFields();
    void streamRoundTripPerClass();
    void streamRefusesBadFields_data();
    void streamRefusesBadFields();
};

void TestChartPls::registrationOrderAndTexts() {
    RegisterChartPlsClasses();  // a second call changes nothing
    const auto& g = ChartPlsGallery();
    const QStringList classes = {"TBoxWiskersSeries", "TTSquareSeries",      "TZelHistogramSeries", "TRegressSeries",
                                 "TXBarSeries",       "TShewhartXBarSeries", "TShewhartRSSeries",   "TCUMSUMSeries",
                                 "TEWMASeries",       "TUnsquaredSeries"};
    const QList<QByteArray> descriptions = {"Box and Wiskers", "T Square",  "HistogramEx", "Regression",
                                            "X Bar",           "Shewhart X Bar", "Shewhard RS", "CumSum",
                                            "EWMA",            "Unsquared T\xB2"};
    QCOMPARE(int(g.size()), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(g[size_t(i)].className, classes[i]);
        QCOMPARE(g[size_t(i)].description, descriptions[i]);
        QCOMPARE(g[size_t(i)].page, QString(i == 0 ? "Standard" : "Stats"));
        QCOMPARE(g[size_t(i)].variants, i == 0 ? 2 : 1);
        auto s = createSeries(classes[i]);
        QVERIFY(s);
        QCOMPARE(s->className(), classes[i]);
    }
    QCOMPARE(uint8_t(g.back().description.back()), uint8_t(0xB2));
    QVERIFY(createTool("TSelectNearestTool"));
}

void TestChartPls::zoneCountsAndBarWidths() {
    Chart c;
    plainChart(c, 0, 9, 0, 20);
    auto* s = c.add<TShewhartXBarSeries>();
    s->color = clNavy;
    s->MeanValue = 10;
    s->StdDevValue = 2;
    // at -2 sigma is zone 1, just below zone 0, below -3 sigma zone 0, +5 sigma zone 5
    for (double y : {6.0, 5.999, 3.0, 20.0, 10.0, 10.5, 11.0, 9.0, 12.5, 8.5}) s->add(y);
    s->setShowZoneHistogram(true);
    QCOMPARE(s->ZoneCounts, (std::array<int, 6>{2, 1, 2, 3, 1, 1}));

    c.leftAxis().setMinMax(2, 18);  // zones from 4 to 16 are all inside
    s->linePen.visible = false;
    const QImage img = render(c);
    const QRect plot = c.chartRect();
    const int q = (plot.right() - plot.left()) / 4;
    for (int zone = 0; zone < 6; ++zone) {
        const double mid = 10 + (zone - 2.5) * 2;
        const int expected = int(std::nearbyint(double(s->ZoneCounts[size_t(zone)]) / 10 * q));
        QCOMPARE(rowCount(img, pixelY(c, mid), plot.left(), plot.right(), kSilver), expected);
    }
}

void TestChartPls::noZoneBarsWithoutValuesOrDeviation() {
    Chart c;
    plainChart(c, 0, 9, 0, 20);
    auto* x = c.add<TXBarSeries>();
    x->MeanValue = 10;
    x->StdDevValue = 2;
    x->BarCount2 = 5;  // counts without values: nothing divides by zero
    QCOMPARE(colorCount(render(c), kSilver), 0);
    x->add(10);
    QVERIFY(colorCount(render(c), kSilver) > 0);
    x->StdDevValue = 0;
    QCOMPARE(colorCount(render(c), kSilver), 0);

    auto* s = c.add<TShewhartXBarSeries>();
    s->add(1);
    s->add(2);
    s->MeanValue = 1;
    s->StdDevValue = 0;  // no zone has a width: nothing counted
    s->setShowZoneHistogram(true);
    QCOMPARE(s->ZoneCounts, (std::array<int, 6>{}));
}

void TestChartPls::zoneAndReferenceLines() {
    Chart c;
    plainChart(c, 0, 9, 0, 20);
    auto* s = c.add<TShewhartXBarSeries>();
    s->linePen.visible = false;
    for (int i = 0; i < 10; ++i) s->add(10);
    s->MeanValue = 10;
    s->ShowZones = true;
    s->ShowSpecs = true;
    s->UCL = 16;
    s->LCL = 4;
    s->USL = 1.7e308;  // missing: no line
    s->LSL = 2;
    s->StdDevValue = 2;
    QImage img = render(c);
    const QRect plot = c.chartRect();
    const int inner = plot.width() - 3;  // from Left + 1 up to Right - 1, which a line leaves out
    QCOMPARE(rowCount(img, pixelY(c, 10), plot.left(), plot.right(), kBlue), inner);
    QCOMPARE(rowCount(img, pixelY(c, 16), plot.left(), plot.right(), kRed), inner);
    QCOMPARE(rowCount(img, pixelY(c, 4), plot.left(), plot.right(), kRed), inner);
    QCOMPARE(rowCount(img, pixelY(c, 2), plot.left() + 1, plot.right() - 1, kBlack), inner);  // inside the frame
    QVERIFY(rowCount(img, pixelY(c, 12), plot.left(), plot.right(), kGreen) > inner / 3);  // dotted
    QVERIFY(rowCount(img, pixelY(c, 14), plot.left(), plot.right(), kYellow) > inner / 3);
    QCOMPARE(img.pixelColor(plot.left(), pixelY(c, 10)), QColor(0, 0, 0));  // not on the frame

    // A limit outside the axis range, or on the plot's border row, is not drawn.
    s->UCL = 20;
    s->LCL = 25;
    img = render(c);
    QCOMPARE(colorCount(img, kRed), 0);

    // Deviation 0: all four zone lines on the centre line (under it); -1: none.
    s->StdDevValue = 0;
    s->UCL = s->LCL = 30;
    s->ShowSpecs = false;
    img = render(c);
    QCOMPARE(colorCount(img, kGreen) + colorCount(img, kYellow), 0);  // covered by the centre line
    s->linePen.visible = false;
    c.leftAxis().setMinMax(0, 20);
    s->MeanValue = 50;  // centre off the chart: the zone lines show where they would lie
    s->StdDevValue = -1;
    QCOMPARE(colorCount(render(c), kGreen), 0);
}

void TestChartPls::runBrackets() {
    Chart c;
    plainChart(c, 0, 12, 0, 20);
    auto* s = c.add<TShewhartXBarSeries>();
    s->linePen.visible = false;
    for (int i = 0; i <= 12; ++i) s->add(1);
    s->MeanValue = s->UCL = s->LCL = 100;  // no reference line inside
    s->StartingPoint = 4;
    s->EndingPoint = 9;
    const QImage img = render(c);
    const QRect plot = c.chartRect();
    const int mid = (plot.top() + plot.bottom()) / 2;
    const int left = pixelX(c, 4) - 2, right = pixelX(c, 9) + 2;
    // Two verticals 3 pixels wide, centred 2 pixels outside the run, Top + 1 to Bottom - 1.
    QCOMPARE(rowCount(img, mid, plot.left() + 1, plot.right() - 1, kBlack), 6);
    for (int x : {left - 1, left, left + 1, right - 1, right, right + 1}) QCOMPARE(img.pixelColor(x, mid), kBlack);
    QCOMPARE(img.pixelColor(left, plot.top() + 1), kBlack);
    QCOMPARE(img.pixelColor(left, plot.bottom() - 2), kBlack);
    s->EndingPoint = -1;
    QCOMPARE(rowCount(render(c), mid, plot.left() + 1, plot.right() - 1, kBlack), 0);
}

void TestChartPls::rangeChartLines() {
    Chart c;
    plainChart(c, 0, 9, 0, 10);
    auto* s = c.add<TShewhartRSSeries>();
    s->linePen.visible = false;
    for (int i = 0; i < 10; ++i) s->add(1);
    s->CenterValue = 5;
    s->UpperLimit = 8;
    s->LowerLimit = 2;
    const QImage img = render(c);
    const QRect plot = c.chartRect();
    QCOMPARE(rowCount(img, pixelY(c, 5), plot.left(), plot.right(), kBlue), plot.width() - 2);
    QCOMPARE(rowCount(img, pixelY(c, 8), plot.left(), plot.right(), kRed), plot.width() - 2);
    QCOMPARE(rowCount(img, pixelY(c, 2), plot.left(), plot.right(), kRed), plot.width() - 2);
}

void TestChartPls::cusumVMask() {
    TCUMSUMSeries s;
    s.StdDevValue = 1;
    s.SubgroupSize = 4;
    s.MeanDiff = 1;
    s.AlphaLevel = 0.05;
    s.BetaLevel = 0.1;
    TCUMSUMSeries::VMask m{};
    s.add(0);
    QVERIFY(!s.vMask(m));  // one value
    s.add(0);
    QVERIFY(!s.vMask(m));  // equal first and last sums
    for (double y : {0.5, 1.5, 3.0}) s.add(y);
    QVERIFY(s.vMask(m));
    // d = -2 / delta^2 * ln(0.9 / 0.05) with delta = 1 / (1 / 2) = 2: the apex lies left of the last point.
    QCOMPARE(m.apexX, 4 - 0.5 * std::log(18.0));
    QCOMPARE(m.apexY, 3.0);
    QVERIFY(m.upperY > m.apexY && m.lowerY < m.apexY);
    s.SubgroupSize = 0;
    QVERIFY(!s.vMask(m));
    s.SubgroupSize = 4;
    s.AlphaLevel = 0;  // ln(inf): no mask rather than a line to infinity
    QVERIFY(!s.vMask(m));

    Chart c;
    plainChart(c, 0, 4, -2, 5);
    auto* cs = c.add<TCUMSUMSeries>();
    cs->pointer.visible = false;
    for (double y : {0.0, 0.5, 1.5, 2.0, 3.0}) cs->add(y);
    cs->StdDevValue = 1;
    cs->SubgroupSize = 4;
    cs->MeanDiff = 1;
    cs->AlphaLevel = 0.05;
    cs->BetaLevel = 0.1;
    const QImage img = render(c);
    QVERIFY(cs->vMask(m));
    QCOMPARE(img.pixelColor(pixelX(c, m.apexX), pixelY(c, 3)), kBlack);
    // Clipped to the plot: the upper arm (to 5.67) stops at its top.
    const QRect plot = c.chartRect();
    QVERIFY(m.upperY > 5);
    QVERIFY(img.pixelColor(plot.left() + 2, plot.top() + 1) == kBlack || img.pixelColor(plot.left() + 3, plot.top() + 1) == kBlack ||
            countPixels(img, kBlack, QRect(plot.left(), plot.top(), plot.width() / 2, 3), true) > 0);
    QCOMPARE(countPixels(img, kBlack, QRect(plot.left() + 2, 0, plot.width() - 4, plot.top() - 1), true), 0);
}

void TestChartPls::ewmaCurvesFlatForLambdaOne() {
    Chart c;
    plainChart(c, 0, 9, 0, 20);
    auto* s = c.add<TEWMASeries>();
    s->linePen.visible = false;
    for (int i = 0; i < 10; ++i) s->add(10);
    s->MeanValue = 10;
    s->StdDevValue = 2;
    s->CoeffValue = 1;
    const QImage img = render(c);
    const int span = pixelX(c, 9) - pixelX(c, 0);
    QVERIFY(rowCount(img, pixelY(c, 16), 0, kSize.width(), kRed) > span / 3);
    QVERIFY(rowCount(img, pixelY(c, 4), 0, kSize.width(), kRed) > span / 3);
    QCOMPARE(rowCount(img, pixelY(c, 15), 0, kSize.width(), kRed), 0);
}

void TestChartPls::calloutPlacement() {
    Chart c;
    plainChart(c, 0, 10, 0, 10);
    auto* s = c.add<TTSquareSeries>();
    s->addXY(5, 5, "point in the middle");
    s->addXY(9.9, 5, "near the right border");
    s->addXY(5, 9.9, "near the top");
    layoutChart(c, QRect(QPoint(0, 0), kSize));
    const QFontMetrics fm(toQFont(s->marks.font));
    const int h = fm.height();
    const auto box = [&](int i) { return calloutBox(*s, i, fm, kSize.width()); };
    const int x0 = pixelX(c, 5), y0 = pixelY(c, 5);
    const int w0 = fm.horizontalAdvance("point in the middle");
    QCOMPARE(box(0).box, QRect(QPoint(x0 + 15, y0 - h - 12), QPoint(x0 + w0 + 28, y0 - 9)));
    const int x1 = pixelX(c, 9.9);
    const int w1 = fm.horizontalAdvance("near the right border");
    QCOMPARE(box(1).box.left(), x1 - w1 - 29);  // mirrored to the left
    QCOMPARE(box(1).box.right(), x1 - 16);
    const int y2 = pixelY(c, 9.9);
    QCOMPARE(box(2).box.top(), y2 + 8);  // moved below the point
    QCOMPARE(box(2).box.bottom(), y2 + h + 11);

    // Drawn: white box, black frame and text, and the 3-pixel highlight ellipse.
    s->linePen.visible = false;
    s->HighlightPoint(0);
    const QImage img = render(c);
    const QRect b = box(0).box;
    QCOMPARE(img.pixelColor(b.left(), b.center().y()), kBlack);
    QCOMPARE(img.pixelColor(b.left() + 3, b.center().y()), kWhite);
    QVERIFY(darkPixels(img, b.adjusted(4, 2, -4, -2)) > 10);  // the text
    QCOMPARE(img.pixelColor(x0 + 14, y0), kBlack);                          // ellipse's right end
    s->HighlightCircle = false;
    QVERIFY(img.pixelColor(x0 + 14, y0) != render(c).pixelColor(x0 + 14, y0));
}

void TestChartPls::calloutTextIsNeverAPattern() {
    Chart c;
    auto* s = c.add<TTSquareSeries>();
    s->valueFormat = "0.00";
    s->addXY(1, 12.5, "Obs 7: %s");
    s->addXY(2, 3, "100%d %n %%");
    s->addXY(3, 4, QString(300, QLatin1Char('x')));
    s->addXY(4, 5.25);
    QCOMPARE(calloutText(*s, 0), QString("Obs 7: 12.50"));
    QCOMPARE(calloutText(*s, 1), QString("100%d %n %%"));
    QCOMPARE(calloutText(*s, 2).size(), 255);
    QCOMPARE(calloutText(*s, 3), QString("5.25"));  // no label: the value
}

void TestChartPls::noCalloutOrEllipseIn3D() {
    Chart c;
    plainChart(c, 0, 10, 0, 10);
    auto* s = c.add<TTSquareSeries>();
    s->linePen.visible = false;
    for (int i = 0; i <= 10; ++i) s->addXY(i, 5, QString::number(i));
    s->HighlightPoint(5);
    s->ControlLimit = 8;
    QVERIFY(colorCount(render(c), kWhite) > 100);
    c.view.view3D = true;
    const QImage img = render(c);
    QCOMPARE(colorCount(img, kWhite), 0);
    QVERIFY(rowCount(img, pixelY(c, 8), 0, kSize.width(), kRed) > 10);  // the limit still is
}

void TestChartPls::unsquaredZeroLineAndCallout() {
    Chart c;
    plainChart(c, 0, 10, -5, 5);
    auto* s = c.add<TUnsquaredSeries>();
    s->linePen.visible = false;
    for (int i = 0; i <= 10; ++i) s->addXY(i, 2, QString::number(i));
    QCOMPARE(s->SelectedIndex, 0);
    s->SelectedIndex = -1;
    QImage img = render(c);
    QCOMPARE(colorCount(img, kWhite), 0);
    const QRect plot = c.chartRect();
    const int y0 = pixelY(c, 0);
    QCOMPARE(rowCount(img, y0, plot.left(), plot.right(), kRed), plot.width() - 3);
    s->SelectedIndex = 5;
    img = render(c);
    const QFontMetrics fm(toQFont(s->marks.font));
    const CalloutBox box = calloutBox(*s, 5, fm, kSize.width());
    QCOMPARE(img.pixelColor(box.box.left() + 2, box.box.top() + 2), kWhite);
    // The text is centred: dark pixels on both sides of the box's middle column.
    const QRect inside = box.box.adjusted(1, 1, -1, -1);
    const int leftHalf = darkPixels(img, QRect(inside.left(), inside.top(), inside.width() / 2, inside.height()));
    const int rightHalf = darkPixels(img, QRect(inside.center().x(), inside.top(), inside.width() / 2, inside.height()));
    QVERIFY(leftHalf > 5 && rightHalf > 5);
}

void TestChartPls::boxListsRangeAndMedianRadius() {
    TBoxWiskersSeries b;
    QCOMPARE(b.marks.visible, false);
    QStringList names;
    for (const ValueList* l : b.valueLists()) names << l->name;
    QCOMPARE(names, (QStringList{"X", "Y", "Median", "Hi", "Low", "BoxTop", "BoxBottom"}));
    QCOMPARE(b.AddBox(100, 102, 130, 40, 108, 88, "A"), 0);
    QCOMPARE(b.AddBox(90, 91, 140, 45, 100, 80, "B"), 1);
    QCOMPARE(b.HiValues().values, (std::vector<double>{130, 140}));
    QCOMPARE(b.minYValue(), 40.0);
    QCOMPARE(b.maxYValue(), 140.0);
    b.setMedianValues({1, 2});
    QCOMPARE(b.MedianValues().values, (std::vector<double>{1, 2}));
    for (auto [width, radius] : {std::pair{7, 1}, {8, 1}, {16, 2}, {31, 3}, {100, 4}, {1, 1}})
        QCOMPARE(TBoxWiskersSeries::medianRadius(width), radius);

    // On screen: a thin box and a wide one, the median circle measured in the median's row.
    for (int boxes : {40, 2}) {
        Chart c;
        plainChart(c, -1, boxes, 0, 200);
        auto* s = c.add<TBoxWiskersSeries>();
        s->color = clSilver;
        s->barWidthPercent = 50;  // boxes apart: 7 pixels wide for 40, 134 for 2
        for (int i = 0; i < boxes; ++i) s->AddBox(100, 150, 190, 10, 170, 30);
        const QImage img = render(c);
        const int bw = s->barWidth();
        const int r = TBoxWiskersSeries::medianRadius(bw);
        QCOMPARE(r, boxes == 40 ? 1 : 4);
        const int x0 = roundToPixel(s->calcXPos(0)), xm = (2 * x0 + bw) / 2;
        const int ym = pixelY(c, 150);
        int left = xm, right = xm;
        for (int x = std::max(x0 + 1, xm - 10); x <= std::min(x0 + bw - 2, xm + 10); ++x)
            for (int y = ym - 5; y <= ym + 5; ++y)
                if (img.pixelColor(x, y) == kBlack) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(right - left + 1 >= 2 * r - 1 && right - left + 1 <= 2 * r + 1,
                 qPrintable(QString("width %1, circle %2..%3").arg(bw).arg(left).arg(right)));
        QCOMPARE(img.pixelColor(xm, pixelY(c, 100)), kBlack);    // the mean line
        QCOMPARE(img.pixelColor(xm, pixelY(c, 180)), kBlack);    // upper whisker
        QCOMPARE(img.pixelColor(x0 + 1, pixelY(c, 190)), kBlack);  // hi cap
        QCOMPARE(img.pixelColor(x0 + 2, pixelY(c, 120)), kSilver);  // the box
    }
}

void TestChartPls::histogramCurve() {
    // The blue pixels of the curve, and how many pixel columns they take.
    const auto curveOf = [](double sd, double minV, double maxV, bool inverted) {
        Chart c;
        plainChart(c, 0, 10, 0, 20);
        c.bottomAxis().inverted = inverted;
        auto* h = c.add<TZelHistogramSeries>();
        h->color = clSilver;
        for (int i = 0; i <= 10; ++i) h->addXY(i, 3);
        h->Mean = 5;
        h->StdDev = sd;
        h->MinValue = minV;
        h->MaxValue = maxV;
        h->RangeValue = 1;
        h->CountValue = 100;
        const QImage img = render(c);
        int columns = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (img.pixelColor(x, y) == kBlue) {
                    ++columns;
                    break;
                }
        return std::pair{colorCount(img, kBlue), columns};
    };
    const auto blueOf = [&](double sd, double minV, double maxV, bool inverted) {
        return curveOf(sd, minV, maxV, inverted).first;
    };
    QVERIFY(blueOf(2, 0, 10, false) > 100);
    QVERIFY(blueOf(2, 0, 10, true) > 100);  // a negative value step: still finite
    QCOMPARE(blueOf(0, 0, 10, false), 0);
    QCOMPARE(blueOf(2, 10, 10, false), 0);
    QCOMPARE(blueOf(2, 10, 0, false), 0);
    // A span far below one pixel returns, with the curve in one pixel column at most.
    QVERIFY(curveOf(2, 1e-300, 2e-300, false).second <= 1);
}

void TestChartPls::regressionTexts() {
    Chart c;
    plainChart(c, 0, 10, 0, 10);
    c.bottomAxis().title = "X";
    auto* r = c.add<TRegressSeries>();
    r->title = "Y";
    r->color = clBlue;
    r->pointer.visible = false;
    r->valueFormat = "0.00";
    r->CovXY = 2;
    r->VarX = 4;
    r->VarY = 1;
    r->MeanX = 4;
    r->MeanY = 3;
    QCOMPARE(r->equationText(), QString("Y = 0.5 * X + 1.00  "));
    QCOMPARE(r->rSquaredText(), QString::fromUtf8("R²=1.0000"));
    layoutChart(c, QRect(QPoint(0, 0), kSize));
    QVERIFY(r->lineAngle() > 0);
    r->ShowEquation = true;
    const int withR2 = colorCount(render(c), kBlack);
    r->VarY = 0;
    QCOMPARE(r->rSquaredText(), QString());
    const int withoutR2 = colorCount(render(c), kBlack);
    QVERIFY(withoutR2 > 0 && withoutR2 < withR2);  // the equation stays, the R-squared goes
    r->ShowEquation = false;
    const int noTexts = colorCount(render(c), kBlack);
    QVERIFY(noTexts < withoutR2);
    r->CovXY = 0;  // a horizontal line: angle 0
    layoutChart(c, QRect(QPoint(0, 0), kSize));
    QCOMPARE(r->lineAngle(), 0.0);
    QCOMPARE(rowCount(render(c), pixelY(c, 3), 0, kSize.width(), kBlue), c.chartRect().width() - 3);
    r->VarX = 0;
    QCOMPARE(r->lineAngle(), 400.0);
    QCOMPARE(colorCount(render(c), kBlue), 0);
}

void TestChartPls::assignCopiesTheListedFields() {
    TShewhartXBarSeries a, b;
    a.add(1);
    a.MeanValue = 1;
    a.StdDevValue = 2;
    a.ShowZones = a.ShowSpecs = true;
    a.StartingPoint = 3;
    a.EndingPoint = 4;
    a.UCL = 5;
    a.LCL = 6;
    a.USL = 7;
    a.LSL = 8;
    a.setShowZoneHistogram(true);
    b.assign(a);
    QCOMPARE(b.count(), 1);
    QCOMPARE(b.UCL, 5.0);
    QCOMPARE(b.LSL, 8.0);
    QCOMPARE(b.EndingPoint, 4);
    QCOMPARE(b.ShowZoneHistogram(), false);
    QCOMPARE(b.ZoneCounts, (std::array<int, 6>{}));

    TTSquareSeries t, u;
    t.HighlightedPoints = {4, 7};
    t.ControlLimit = 9;
    t.HighlightCircle = false;
    t.ControlLimitColor = clGreen;
    u.assign(t);
    QCOMPARE(u.HighlightedPoints, (std::vector<int>{4}));
    QCOMPARE(u.ControlLimit, 9.0);
    QCOMPARE(u.HighlightCircle, false);
    QCOMPARE(u.ControlLimitColor, TColor(clRed));
    t.HighlightPoint(-1);
    QCOMPARE(t.HighlightedPoint(), -1);

    TRegressSeries r, s;
    r.CovXY = 1;
    r.VarX = 2;
    r.VarY = 3;
    r.MeanX = 4;
    r.MeanY = 5;
    r.HideStatOverlay = true;
    r.ShowEquation = true;
    s.assign(r);
    QCOMPARE(s.MeanY, 5.0);
    QCOMPARE(s.HideStatOverlay, true);
    QCOMPARE(s.VarY, 0.0);
    QCOMPARE(s.ShowEquation, false);

    TShewhartRSSeries rs1, rs2;
    rs1.CenterValue = 1;
    rs1.UpperLimit = 2;
    rs1.LowerLimit = 0.5;
    rs2.assign(rs1);
    QCOMPARE(rs2.UpperLimit, 2.0);
    TUnsquaredSeries q1, q2;
    q1.SelectedIndex = -1;
    q2.assign(q1);
    QCOMPARE(q2.SelectedIndex, -1);
}

void TestChartPls::streamRoundTripPerClass() {
    Chart c;
    auto* x = c.add<TXBarSeries>();
    x->add(1.5);
    x->MeanValue = 1;
    x->StdDevValue = 0.5;
    x->BarCount4 = 7;
    auto* sx = c.add<TShewhartXBarSeries>();
    for (double v : {1.0, 2.0, 3.0}) sx->add(v);
    sx->MeanValue = 2;
    sx->StdDevValue = 1;
    sx->ShowZones = sx->ShowSpecs = true;
    sx->setShowZoneHistogram(true);
    sx->StartingPoint = 0;
    sx->EndingPoint = 2;
    sx->UCL = 5;
    sx->LCL = -1;
    sx->USL = 1.7e308;
    sx->LSL = -3;
    auto* rs = c.add<TShewhartRSSeries>();
    rs->add(0.3);
    rs->CenterValue = 0.25;
    rs->UpperLimit = 0.6;
    rs->LowerLimit = 0.01;
    auto* cu = c.add<TCUMSUMSeries>();
    cu->add(0.1);
    cu->MeanValue = 1;
    cu->StdDevValue = 2;
    cu->MeanDiff = 3;
    cu->SubgroupSize = 5;
    cu->AlphaLevel = 0.05;
    cu->BetaLevel = 0.1;
    auto* ew = c.add<TEWMASeries>();
    ew->add(2);
    ew->MeanValue = 2;
    ew->StdDevValue = 0.1;
    ew->CoeffValue = 0.2;
    auto* t2 = c.add<TTSquareSeries>();
    t2->addXY(0, 3, "Obs 1");
    t2->ControlLimit = 12.5;
    t2->ControlLimitColor = clFuchsia;
    t2->HighlightCircle = false;
    t2->HighlightedPoints = {0, 5, 2};
    auto* un = c.add<TUnsquaredSeries>();
    un->add(-1);
    un->SelectedIndex = -1;
    auto* bx = c.add<TBoxWiskersSeries>();
    bx->AddBox(100, 102, 130, 40, 108, 88, "G1");
    auto* hi = c.add<TZelHistogramSeries>();
    hi->add(4);
    hi->Mean = 1;
    hi->StdDev = 2;
    hi->MinValue = -3;
    hi->MaxValue = 5;
    hi->RangeValue = 0.5;
    hi->CountValue = 40;
    auto* re = c.add<TRegressSeries>();
    re->addXY(1, 2);
    re->CovXY = 1;
    re->VarX = 2;
    re->VarY = 3;
    re->MeanX = 4;
    re->MeanY = 5;
    re->ShowEquation = true;

    Chart d;
    const QByteArray first = roundTrip(c, d);
    QCOMPARE(writeChartStream(d), first);
    QCOMPARE(d.seriesCount(), 10);
    for (int i = 0; i < 10; ++i) QCOMPARE(d.series(i)->className(), c.series(i)->className());
    auto* sx2 = static_cast<TShewhartXBarSeries*>(d.series(1));
    QCOMPARE(sx2->ZoneCounts, sx->ZoneCounts);
    QCOMPARE(sx2->ShowZoneHistogram(), true);
    QCOMPARE(sx2->USL, 1.7e308);
    QCOMPARE(static_cast<TXBarSeries*>(d.series(0))->BarCount4, 7);
    QCOMPARE(static_cast<TShewhartRSSeries*>(d.series(2))->UpperLimit, 0.6);
    QCOMPARE(static_cast<TCUMSUMSeries*>(d.series(3))->BetaLevel, 0.1);
    QCOMPARE(static_cast<TEWMASeries*>(d.series(4))->CoeffValue, 0.2);
    auto* t22 = static_cast<TTSquareSeries*>(d.series(5));
    QCOMPARE(t22->HighlightedPoints, (std::vector<int>{0, 5, 2}));
    QCOMPARE(t22->ControlLimitColor, TColor(clFuchsia));
    QCOMPARE(t22->HighlightCircle, false);
    QCOMPARE(static_cast<TUnsquaredSeries*>(d.series(6))->SelectedIndex, -1);
    QCOMPARE(static_cast<TBoxWiskersSeries*>(d.series(7))->BoxBottomValues().values, (std::vector<double>{88}));
    QCOMPARE(static_cast<TZelHistogramSeries*>(d.series(8))->RangeValue, 0.5);
    auto* re2 = static_cast<TRegressSeries*>(d.series(9));
    QCOMPARE(re2->VarY, 3.0);
    QCOMPARE(re2->ShowEquation, true);
}

void TestChartPls::streamRefusesBadFields_data() {
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QCborValue>("value");
    QTest::newRow("zone counts of five") << "TShewhartXBarSeries" << "ZoneCounts" << QCborValue(QByteArray(20, 0));
    QTest::newRow("negative zone count") << "TShewhartXBarSeries" << "ZoneCounts" << QCborValue(QByteArray(24, '\xff'));
    QTest::newRow("run start below -1") << "TShewhartXBarSeries" << "StartingPoint" << QCborValue(-2);
    QTest::newRow("mean as text") << "TEWMASeries" << "MeanValue" << QCborValue("1");
    QTest::newRow("bar count negative") << "TXBarSeries" << "BarCount3" << QCborValue(-1);
    QTest::newRow("highlight list cut short") << "TTSquareSeries" << "HighlightedPoints" << QCborValue(QByteArray(7, 0));
    QTest::newRow("highlight beyond int") << "TTSquareSeries" << "HighlightedPoints" << QCborValue(QByteArray(4, '\xff'));
    QTest::newRow("selected index below -1") << "TUnsquaredSeries" << "SelectedIndex" << QCborValue(-5);
    QTest::newRow("box list of another length") << "TBoxWiskersSeries" << "Median.values" << QCborValue(QByteArray(16, 0));
    QTest::newRow("flag as number") << "TRegressSeries" << "ShowEquation" << QCborValue(1);
}

void TestChartPls::streamRefusesBadFields() {
    QFETCH(QString, cls);
    QFETCH(QString, key);
    QFETCH(QCborValue, value);
    Chart c;
    auto s = createSeries(cls);
    s->add(1);
    c.addSeries(std::move(s));
    const QByteArray good = writeChartStream(c);
    QCborMap root = QCborValue::fromCbor(good.mid(6)).toMap();
    QCborArray series = root.value(QStringLiteral("series")).toArray();
    QCborMap m = series.at(0).toMap();
    m.insert(key, value);
    series[0] = m;
    root.insert(QStringLiteral("series"), series);
    const QByteArray bad = good.left(6) + root.toCborValue().toCbor();
    Chart d;
    d.title.lines = QStringList{"kept"};
    bool refused = false;
    try {
        readChartStream(bad, d);
    } catch (const EReadError& e) {
        refused = QString::fromStdString(e.what()) == kInvalidChartStream;
    }
    QVERIFY(refused);
    QCOMPARE(d.seriesCount(), 0);
    QCOMPARE(d.title.lines, QStringList{"kept"});
}

REGISTER_TEST(TestChartPls)
#include "test_ChartPls.moc"
