// The nearest-point tool under QTest mouse events on an offscreen chart widget: the 24/25-pixel
// rule, ties between series, nulls, Ctrl, Shift and plain clicks, the hint window's text,
// placement and links, rectangle selection, series leaving the chart, and the stream.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "charts/ChartPls.h"
#include "charts/test_charts_util.h"
#include "charts/uPointHint.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"

using namespace korb;
using namespace korb::kchart;

namespace {

// A chart widget with fixed axes 0..100 and the tool; points added by the test.
struct Fixture {
    QWidget window;
    ChartWidget* w;
    TSelectNearestTool* tool;
    PointSeries* a;
    PointSeries* b;

    Fixture() {
        window.resize(640, 480);
        w = new ChartWidget(&window);
        w->setGeometry(20, 20, 600, 440);
        Chart& c = w->chart();
        c.legend.visible = false;
        c.leftAxis().setMinMax(0, 100);
        c.bottomAxis().setMinMax(0, 100);
        a = c.add<PointSeries>();
        b = c.add<PointSeries>();
        tool = static_cast<TSelectNearestTool*>(c.addTool(std::make_unique<TSelectNearestTool>()));
        tool->SeriesList = {a, b};
        window.show();
        w->grab();  // lays the chart out
    }
    QPoint at(double x, double y) const {
        return QPoint(*w->chart().bottomAxis().toPixel(x), *w->chart().leftAxis().toPixel(y));
    }
    // A real mouse-move event (QTest::mouseMove leaves out a move to where the cursor already is).
    void moveTo(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        moveTo(p);
        QTest::mousePress(w, button, mods, p);
        QTest::mouseRelease(w, button, mods, p);
    }
};

}  // namespace

class TestSelNearTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterChartPlsClasses(); }
    void defaults();
    void nearestWithin24Pixels();
    void earlierSeriesKeepsTies();
    void nullsAreNeverNearest();
    void plainCtrlAndShiftClicks();
    void emptyClickClearsSelection();
    void clickReportsThroughSeriesClicked();
    void hintTextPlacementAndLinks();
    void selectInRect();
    void markerStylesOnTheOverlay();
    void removedSeriesLeavesTheTool();
    void textToHtmlLines_data();
    void textToHtmlLines();
    void streamKeepsPublishedProperties();
};

void TestSelNearTool::defaults() {
    TSelectNearestTool t;
    QCOMPARE(t.active, true);
    QCOMPARE(t.Brush.style, BrushStyle::Clear);
    QCOMPARE(t.DrawLine(), true);
    QCOMPARE(t.FullRepaint, true);
    QCOMPARE(t.Pen.color, TColor(clWhite));
    QCOMPARE(t.Pen.style, PenStyle::Dot);
    QCOMPARE(t.Size(), 20);
    QCOMPARE(t.SelectedSize(), 10);
    QCOMPARE(t.Style(), TNearestToolStyle::hsCircle);
    QCOMPARE(t.NearestIndex, -1);
    QVERIFY(!t.Series);
    QVERIFY(!t.Info);
    QCOMPARE(t.SelectedIndex(), -1);
    QVERIFY(!t.SelectedSeries());
    QCOMPARE(t.SelectedIndexAt(0), -1);
    QVERIFY(!t.SelectedSeriesAt(-1));
    QCOMPARE(TSelectNearestTool::description(), QString("Zel Select Nearest Point"));
    Chart c;
    QVERIFY(!FindSelectNearestTool(c));
    c.addTool(std::make_unique<TSelectNearestTool>());
    auto* second = c.addTool(std::make_unique<TSelectNearestTool>());
    QVERIFY(FindSelectNearestTool(c) && FindSelectNearestTool(c) != second);
}

void TestSelNearTool::nearestWithin24Pixels() {
    Fixture f;
    f.a->addXY(50, 50);
    const QPoint p = f.at(50, 50);
    int changes = 0;
    f.tool->OnChange = [&](TSelectNearestTool&) { ++changes; };
    f.moveTo(p + QPoint(24, 0));
    QCOMPARE(f.tool->NearestIndex, 0);
    QCOMPARE(f.tool->Series, f.a);
    QCOMPARE(f.tool->LastMousePos, p + QPoint(24, 0));
    f.moveTo(p + QPoint(15, 20));  // exactly 25
    QCOMPARE(f.tool->NearestIndex, -1);
    QVERIFY(!f.tool->Series);
    f.moveTo(p + QPoint(17, 17));  // 24.04 rounds to 24
    QCOMPARE(f.tool->NearestIndex, 0);
    QCOMPARE(changes, 3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.w, &leave);  // the mouse leaves the chart
    QCOMPARE(f.tool->NearestIndex, -1);
}

void TestSelNearTool::earlierSeriesKeepsTies() {
    Fixture f;
    f.a->addXY(50, 50);
    f.b->addXY(50, 50);
    f.b->addXY(52, 50);
    f.moveTo(f.at(50, 50) + QPoint(2, 2));
    QCOMPARE(f.tool->Series, f.a);  // equal distance: the earlier series
    f.moveTo(f.at(52, 50));
    QCOMPARE(f.tool->Series, f.b);  // strictly closer: the later one
    QCOMPARE(f.tool->NearestIndex, 1);
}

void TestSelNearTool::nullsAreNeverNearest() {
    Fixture f;
    f.a->addNullXY(50, 50);
    f.a->addXY(52, 50);
    f.moveTo(f.at(50, 50));
    QCOMPARE(f.tool->NearestIndex, 1);
    f.a->addXY(-5, 50);  // outside the plot
    f.w->grab();
    f.moveTo(f.at(0, 50));
    QVERIFY(f.tool->NearestIndex != 2);
}

void TestSelNearTool::plainCtrlAndShiftClicks() {
    Fixture f;
    for (int i = 0; i < 10; ++i) f.a->addXY(10 + 8 * i, 50, QString("P%1").arg(i));
    f.b->addXY(30, 20, "B0");
    int changes = 0;
    f.tool->OnSelectionChange = [&](TSelectNearestTool&) { ++changes; };

    f.click(f.at(26, 50));  // point 2
    QCOMPARE(f.tool->SelectedCount(), 1);
    QCOMPARE(f.tool->SelectedIndex(), 2);
    QVERIFY(f.tool->PointHint() && f.tool->PointHint()->isVisible());

    f.click(f.at(42, 50), Qt::ControlModifier);  // adds point 4: two selected hide the hint
    QCOMPARE(f.tool->SelectedCount(), 2);
    QVERIFY(f.tool->IsSelected(4));
    QVERIFY(!f.tool->PointHint()->isVisible());
    f.click(f.at(26, 50), Qt::ControlModifier);  // removes point 2
    QCOMPARE(f.tool->SelectedCount(), 1);
    QCOMPARE(f.tool->SelectedIndex(), 4);

    f.click(f.at(66, 50), Qt::ShiftModifier);  // run 4..7
    QCOMPARE(f.tool->SelectedCount(), 4);
    for (int k = 0; k < 4; ++k) QCOMPARE(f.tool->SelectedIndexAt(k), 4 + k);
    f.click(f.at(10, 50), Qt::ShiftModifier);  // below the first selected: empty
    QCOMPARE(f.tool->SelectedCount(), 0);

    f.click(f.at(42, 50));
    f.click(f.at(30, 20), Qt::ShiftModifier);  // another series: a plain click
    QCOMPARE(f.tool->SelectedCount(), 1);
    QCOMPARE(f.tool->SelectedSeries(), f.b);
    QVERIFY(f.tool->PointHint()->isVisible());

    f.click(f.at(42, 50), Qt::NoModifier, Qt::RightButton);  // other button: selection stays
    QCOMPARE(f.tool->SelectedSeries(), f.b);
    QCOMPARE(changes, 8);
}

void TestSelNearTool::emptyClickClearsSelection() {
    Fixture f;
    f.a->addXY(50, 50);
    f.click(f.at(50, 50));
    QCOMPARE(f.tool->SelectedCount(), 1);
    int changes = 0;
    f.tool->OnSelectionChange = [&](TSelectNearestTool&) { ++changes; };
    f.click(f.at(10, 90));
    QCOMPARE(f.tool->SelectedCount(), 0);
    QCOMPARE(changes, 1);
    QVERIFY(!f.tool->PointHint()->isVisible());
    f.click(f.at(10, 90), Qt::NoModifier, Qt::RightButton);  // other buttons: nothing
    QCOMPARE(changes, 1);
}

void TestSelNearTool::clickReportsThroughSeriesClicked() {
    Fixture f;
    f.a->addXY(50, 50);
    f.a->addXY(70, 50);
    QSignalSpy clicked(f.w, &ChartWidget::seriesClicked);
    QSignalSpy zoomed(f.w, &ChartWidget::zoomed);
    f.click(f.at(70, 50) + QPoint(3, 3));
    QCOMPARE(clicked.count(), 1);  // once: the chart's own handling is cancelled
    QCOMPARE(clicked.at(0).at(0).value<Series*>(), static_cast<Series*>(f.a));
    QCOMPARE(clicked.at(0).at(1).toInt(), 1);
}

void TestSelNearTool::hintTextPlacementAndLinks() {
    Fixture f;
    f.a->addXY(80, 70, "<b>x & y</b>");  // a data label: shown as text
    f.a->addXY(20, 30, "left");
    f.click(f.at(80, 70));
    TfrmPointHint* hint = f.tool->PointHint();
    QCOMPARE(hint->html(), QString("&lt;b&gt;x &amp; y&lt;/b&gt;"));
    QCOMPARE(hint->parentWidget(), &f.window);
    QCOMPARE(hint->label()->objectName(), QString("lblHintText"));
    QCOMPARE(TfrmPointHint::caption(), QString("Point Information"));
    // Right of the middle: the right edge 2 * Size left of the point; upper half: below it.
    const QPoint g = f.w->mapTo(&f.window, f.at(80, 70));
    QCOMPARE(hint->geometry().right() + 1, g.x() - 40);
    QCOMPARE(hint->geometry().top(), g.y() + 40);
    f.tool->setSize(10);
    f.click(f.at(20, 30));
    const QPoint g2 = f.w->mapTo(&f.window, f.at(20, 30));
    QCOMPARE(hint->geometry().left(), g2.x() + 20);
    QCOMPARE(hint->geometry().bottom() + 1, g2.y() - 20);

    // OnGetText answers with HTML; CR LF pairs become line breaks; links reach OnAnchorClicked.
    f.tool->OnGetText = [](TSelectNearestTool&, QString& t) { t = "A\r\nB <a href=\"BYOBS:X1\">by obs</a>"; };
    QString anchor;
    TSelectNearestTool* sender = nullptr;
    f.tool->OnAnchorClicked = [&](TSelectNearestTool& s, const QString& a) {
        sender = &s;
        anchor = a;
    };
    f.click(f.at(80, 70));
    QCOMPARE(hint->html(), QString("A<br>B <a href=\"BYOBS:X1\">by obs</a>"));
    emit hint->label()->linkActivated("BYOBS:X1");
    QCOMPARE(anchor, QString("BYOBS:X1"));
    QCOMPARE(sender, f.tool);
    const QImage shot = f.window.grab().toImage();
    QVERIFY(!shot.isNull());

    HidePointHints();
    QVERIFY(!hint->isVisible());
}

void TestSelNearTool::selectInRect() {
    Fixture f;
    f.a->addXY(10, 10);
    f.a->addNullXY(20, 20);  // nulls count here
    f.a->addXY(80, 80);
    f.b->addXY(20, 10);
    f.click(f.at(80, 80));
    QVERIFY(f.tool->PointHint()->isVisible());
    int changes = 0;
    f.tool->OnSelectionChange = [&](TSelectNearestTool&) { ++changes; };
    f.tool->SelectInRect(QRect(f.at(20, 20), f.at(10, 10)));  // edges included, any corner order
    QCOMPARE(f.tool->SelectedCount(), 3);
    QCOMPARE(f.tool->SelectedSeriesAt(0), f.a);
    QCOMPARE(f.tool->SelectedIndexAt(1), 1);
    QCOMPARE(f.tool->SelectedSeriesAt(2), f.b);
    QVERIFY(!f.tool->PointHint()->isVisible());
    QCOMPARE(changes, 0);
    f.tool->AddSelection(f.a, 3);  // beyond the series: refused
    QCOMPARE(f.tool->SelectedCount(), 3);
    f.tool->ClearSelection();
    QCOMPARE(f.tool->SelectedCount(), 0);
}

void TestSelNearTool::markerStylesOnTheOverlay() {
    Fixture f;
    f.a->pointer.visible = false;
    f.a->addXY(50, 50);
    f.tool->AddSelection(f.a, 0);
    f.tool->setSelectedPen(Pen{clFuchsia, 1, PenStyle::Solid, true});
    const QRect around(f.at(50, 50) - QPoint(15, 15), QSize(31, 31));
    const auto outline = [&](TNearestToolStyle style) {
        f.tool->setStyle(style);
        const QImage img = f.w->grab().toImage();
        return countPixels(img, QColor(255, 0, 255), around, true);
    };
    const int none = outline(TNearestToolStyle::hsNone);
    const qint64 picture = f.w->cachedImage().cacheKey();
    const int circle = outline(TNearestToolStyle::hsCircle);
    const int square = outline(TNearestToolStyle::hsRectangle), diamond = outline(TNearestToolStyle::hsDiamond);
    QCOMPARE(none, 0);
    // Half-size 10: a square's outline is longest, then the circle's, then the diamond's.
    QVERIFY2(square > circle && circle > diamond && diamond > 30,
             qPrintable(QString("%1 %2 %3").arg(square).arg(circle).arg(diamond)));
    QCOMPARE(f.w->cachedImage().cacheKey(), picture);  // markers never re-render the chart
}

void TestSelNearTool::removedSeriesLeavesTheTool() {
    Fixture f;
    f.a->addXY(50, 50);
    f.b->addXY(60, 60);
    f.tool->AddSelection(f.a, 0);
    f.tool->AddSelection(f.b, 0);
    f.moveTo(f.at(50, 50));
    QCOMPARE(f.tool->Series, f.a);
    f.w->chart().removeSeries(f.a);
    QCOMPARE(f.tool->SeriesList, std::vector<Series*>{f.b});
    QCOMPARE(f.tool->SelectedCount(), 1);
    QCOMPARE(f.tool->SelectedSeries(), f.b);
    QVERIFY(!f.tool->Series);
    f.w->grab();  // markers of the rest still draw
    f.w->chart().clearSeries();
    QCOMPARE(f.tool->SelectedCount(), 0);
    QVERIFY(f.tool->SeriesList.empty());
}

void TestSelNearTool::textToHtmlLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("CR LF pair") << "A\r\nB" << "A<br>B";
    QTest::newRow("lone LF kept") << "A\nB" << "A\nB";
    QTest::newRow("lone CR kept") << "A\rB" << "A\rB";
    QTest::newRow("LF CR is no pair") << "A\n\rB" << "A\n\rB";
    QTest::newRow("two pairs and a trailing CR") << "\r\n\r\nx\r" << "<br><br>x\r";
}

void TestSelNearTool::textToHtmlLines() {
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(TextToHtmlLines(text), html);
}

void TestSelNearTool::streamKeepsPublishedProperties() {
    Chart c;
    auto* s0 = c.add<PointSeries>();
    auto* s1 = c.add<PointSeries>();
    s0->add(1);
    s1->add(2);
    auto* t = static_cast<TSelectNearestTool*>(c.addTool(std::make_unique<TSelectNearestTool>()));
    t->Brush = Brush{clYellow, BrushStyle::Solid};
    t->setDrawLine(false);
    t->FullRepaint = false;
    t->setSelectedPen(Pen{clRed, 2, PenStyle::Dash, true});
    t->setSize(12);
    t->setSelectedSize(6);
    t->setStyle(TNearestToolStyle::hsDiamond);
    t->Series = s1;
    t->active = false;
    const QByteArray first = writeChartStream(c);
    Chart d;
    readChartStream(first, d);
    QCOMPARE(writeChartStream(d), first);
    auto* u = FindSelectNearestTool(d);
    QVERIFY(u);
    QCOMPARE(u->Brush, t->Brush);
    QCOMPARE(u->DrawLine(), false);
    QCOMPARE(u->FullRepaint, false);
    QCOMPARE(u->SelectedPen, t->SelectedPen);
    QCOMPARE(u->Size(), 12);
    QCOMPARE(u->SelectedSize(), 6);
    QCOMPARE(u->Style(), TNearestToolStyle::hsDiamond);
    QCOMPARE(u->Series, d.series(1));
    QCOMPARE(u->active, false);
}

REGISTER_TEST(TestSelNearTool)
#include "test_uSelNearTool.moc"
