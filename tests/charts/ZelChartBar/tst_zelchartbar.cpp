// The chart toolbar over an offscreen chart widget, driven by QTest mouse events.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "charts/ZelChartBar.h"
#include "charts/uGrpProp.h"
#include "charts/uGrpProp/ChartFixture.h"
#include "charts/uSelNearTool.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/ScriptedPrompter.h"

using namespace korb;
using namespace korb::kchart;

namespace {

struct Bench {
    QWidget window;
    TChartBar* bar;
    ChartWidget* chart;
    int forwardedDowns = 0;

    Bench() {
        window.resize(420, 350);
        bar = new TChartBar(&window);
        bar->setGeometry(0, 0, 420, 29);
        chart = new ChartWidget(&window);
        chart->setGeometry(10, 30, 400, 300);
        test::fillChartFromFixture(chart->chart());
        bar->setPanel(chart);
        bar->OnChartMouseDown = [this](TCustomChartBar&, const ChartMouseEvent&) { ++forwardedDowns; };
        window.show();
        chart->grab();  // lays the chart out
    }
    View3D& view() { return chart->chart().view; }
    void mode(const char* name) { bar->button(QString::fromLatin1(name))->click(); }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    }
    TSelectNearestTool* addTool() {
        auto* t = static_cast<TSelectNearestTool*>(chart->chart().addTool(std::make_unique<TSelectNearestTool>()));
        t->SeriesList = {chart->chart().series(0), chart->chart().series(1)};
        return t;
    }
};

}  // namespace

class TestZelChartBar : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> script;

private slots:
    void init() {
        script = std::make_shared<ScriptedPrompter>();
        setPrompter(script);
    }
    void cleanup() { setPrompter(nullptr); }

    void buttonsStandWhereAndAsTheyShould() {
        Bench b;
        const struct { const char* name; int left; const char* hint; } table[] = {
            {"Normal", 4, "Normal (2D Adjust)"}, {"SelZoom", 36, "Selection Zoom"}, {"SelUnZoom", 61, "Unzoom"},
            {"Select", 86, "Rectangular Select"}, {"Rotate", 111, "Rotate"}, {"Move", 136, "Move"},
            {"Zoom", 161, "3D Zoom"}, {"Depth", 186, "Depth"}, {"2D", 211, "2D"}, {"Edit", 236, "Edit"},
            {"Print", 261, "Print"}, {"Copy", 286, "Copy"}};
        for (const auto& row : table) {
            QToolButton* btn = b.bar->button(QString::fromLatin1(row.name));
            QVERIFY2(btn, row.name);
            QCOMPARE(btn->geometry(), QRect(row.left, 2, 25, 25));
            QCOMPARE(btn->toolTip(), QString::fromLatin1(row.hint));
            QVERIFY(btn->autoRaise());
            QVERIFY2(!btn->icon().isNull(), row.name);  // the glyph resource is there
        }
        QVERIFY(b.bar->button("Normal")->isChecked());
        QVERIFY(!b.bar->button("Print")->isEnabled());
        QVERIFY(b.bar->button("Edit")->isEnabled());
        QVERIFY(b.bar->button("2D")->isChecked());  // the chart is 2-D
        TChartBar unbound;
        QVERIFY(!unbound.button("Print")->isEnabled());
        QVERIFY(!unbound.button("Rotate")->isEnabled());
    }

    void rotateTurnsByTheDragAndWrapsOnce_data() {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("expected");
        QTest::newRow("40 px on 400 is 9 degrees") << 345 << 40 << 354;
        QTest::newRow("355 + 9 wraps to 4") << 355 << 40 << 4;
        QTest::newRow("5 - 9 wraps to 356") << 5 << -40 << 356;
    }
    void rotateTurnsByTheDragAndWrapsOnce() {
        QFETCH(int, rotation);
        QFETCH(int, dx);
        QFETCH(int, expected);
        Bench b;
        b.view().rotation = rotation;
        b.view().orthogonal = true;
        b.mode("Rotate");
        QCOMPARE(b.bar->StatusLabel()->text(), QString("Drag Chart to Rotate"));
        b.drag(QPoint(200, 150), QPoint(200 + dx, 150));
        QCOMPARE(b.view().rotation, expected);
        QVERIFY(b.view().view3D);
        QVERIFY(!b.view().orthogonal);
        QVERIFY(!b.bar->button("2D")->isChecked());  // follows the 3-D view
        QCOMPARE(b.bar->StatusLabel()->text(),
                 QString("Rotation: %1° Elevation: %2°").arg(expected).arg(b.view().elevation));
        QCOMPARE(b.forwardedDowns, 0);  // the screen hears nothing outside Normal mode
    }

    void zoomKeepsThePressPointAndStopsAtFive() {
        Bench b;
        b.mode("Zoom");
        const int plotHeight = b.chart->chart().chartRect().height();
        QTest::mousePress(b.chart, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(b.chart, QPoint(200, 100 - plotHeight / 2));  // + Round(5) each move
        QCOMPARE(b.view().zoom, 105);
        QTest::mouseMove(b.chart, QPoint(200, 100 - plotHeight / 2));
        QCOMPARE(b.view().zoom, 110);  // the reference point did not move
        QCOMPARE(b.bar->StatusLabel()->text(), QString("Zoom: 110 %"));
        for (int i = 0; i < 30; ++i) QTest::mouseMove(b.chart, QPoint(200, 100 + 2 * plotHeight));
        QCOMPARE(b.view().zoom, 5);
        QTest::mouseRelease(b.chart, Qt::LeftButton, {}, QPoint(200, 280));
        QVERIFY(!b.bar->dragging());
    }

    // A chart of no size (or a plot squeezed to nothing) turns, zooms and deepens nothing.
    void zeroSizesNeverDivide() {
        Bench b;
        b.chart->resize(0, 0);
        const View3D before = b.view();
        for (const char* m : {"Rotate", "Zoom", "Depth"}) {
            b.mode(m);
            b.chart->handlePress({QPoint(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier});
            b.chart->chart().setLayout(QRect(), QRect());  // a plot of no size
            b.chart->handleMove({QPoint(40, -30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier});
            b.chart->handleRelease({QPoint(40, -30), Qt::LeftButton, Qt::NoButton, Qt::NoModifier});
        }
        QCOMPARE(b.view().rotation, before.rotation);
        QCOMPARE(b.view().elevation, before.elevation);
        QCOMPARE(b.view().zoom, before.zoom);
        QCOMPARE(b.view().depthPercent, before.depthPercent);
    }

    void moveAndDepthFollowTheDrag() {
        Bench b;
        b.mode("Move");
        b.drag(QPoint(100, 100), QPoint(130, 90));
        QCOMPARE(b.view().horizOffset, 30);
        QCOMPARE(b.view().vertOffset, -10);
        QCOMPARE(b.bar->StatusLabel()->text(), QString("Horiz.Offset: 30 Vert.Offset: -10"));
        b.mode("Depth");
        b.chart->grab();  // the 3-D layout, which gives the box's depth room
        const QRect plot = b.chart->chart().chartRect();
        const int diagonal = qRound(std::hypot(plot.width(), plot.height()));
        b.drag(QPoint(50, 50), QPoint(50 + diagonal / 8, 50));  // 200 * (d/8) / d = 25 %
        QVERIFY(std::abs(b.view().depthPercent - 25) <= 1);
        QCOMPARE(b.bar->StatusLabel()->text(), QString("3D: %1 %").arg(b.view().depthPercent));
    }

    void normalModeForwardsAndLetsTheChartZoom() {
        Bench b;
        b.drag(QPoint(60, 60), QPoint(300, 200));
        QCOMPARE(b.forwardedDowns, 1);
        QVERIFY(b.chart->chart().zoomed());  // the chart's own left-drag zoom ran
        b.bar->button("SelUnZoom")->click();
        QVERIFY(!b.chart->chart().zoomed());
    }

    void reversedRectangleSelectsTheSamePoints() {
        Bench b;
        TSelectNearestTool* tool = b.addTool();
        const auto selection = [&] {
            std::vector<std::pair<Series*, int>> s;
            for (int i = 0; i < tool->SelectedCount(); ++i) s.emplace_back(tool->SelectedSeriesAt(i), tool->SelectedIndexAt(i));
            return s;
        };
        const QRect r(QPoint(40, 40), QPoint(260, 250));
        b.mode("Select");
        QCOMPARE(b.bar->StatusLabel()->text(), QString("Drag Mouse to Select Region"));
        QVERIFY(!tool->active);
        b.drag(r.topLeft(), r.bottomRight());
        const auto forward = selection();
        QVERIFY(forward.size() > 1);
        QVERIFY(b.bar->button("Normal")->isChecked());  // one rectangle, then Normal again
        QVERIFY(tool->active);
        b.mode("Select");
        b.drag(r.bottomRight(), r.topLeft());
        QCOMPARE(selection(), forward);
    }

    void rubberBandIsAnOverlayAndSelZoomZooms() {
        Bench b;
        int zooms = 0, unzooms = 0;
        QObject::connect(b.chart, &ChartWidget::zoomed, [&zooms] { ++zooms; });
        QObject::connect(b.chart, &ChartWidget::zoomUndone, [&unzooms] { ++unzooms; });
        b.mode("SelZoom");
        QTest::mousePress(b.chart, Qt::LeftButton, {}, QPoint(80, 80));
        b.chart->grab();
        const qint64 rendered = b.chart->cachedImage().cacheKey();
        QTest::mouseMove(b.chart, QPoint(250, 200));
        const QImage shown = b.chart->grab().toImage();
        QCOMPARE(b.chart->cachedImage().cacheKey(), rendered);  // the chart was not drawn again
        QCOMPARE(shown.pixelColor(80, 140), QColor(Qt::black));  // the band's left edge
        QTest::mouseRelease(b.chart, Qt::LeftButton, {}, QPoint(250, 200));
        QVERIFY(b.chart->chart().zoomed());
        QCOMPARE(zooms, 1);
        QVERIFY(b.bar->button("Normal")->isChecked());
        b.bar->button("SelUnZoom")->click();
        QVERIFY(!b.chart->chart().zoomed());
        QCOMPARE(unzooms, 1);
    }

    void selectWithoutAToolFallsBackToNormal() {
        Bench b;
        b.mode("Select");
        QVERIFY(!b.bar->button("Select")->isEnabled());
        QVERIFY(b.bar->button("Normal")->isChecked());
        b.addTool();  // a tool added after binding is found on the next move
        QTest::mouseMove(b.chart, QPoint(100, 100));
        QVERIFY(b.bar->button("Select")->isEnabled());
    }

    void labelValuesOffHidesTheLabel() {
        Bench b;
        b.bar->setLabelValues(false);
        QVERIFY(b.bar->StatusLabel()->isHidden());
        b.mode("Rotate");
        b.drag(QPoint(100, 100), QPoint(140, 100));
        QVERIFY(b.bar->StatusLabel()->isHidden());
        QVERIFY(b.bar->StatusLabel()->text().isEmpty());
    }

    void twoDButtonAndRebinding() {
        Bench b;
        b.bar->button("2D")->click();  // up: 3-D
        QVERIFY(b.view().view3D);
        b.bar->button("2D")->click();
        QVERIFY(!b.view().view3D);
        auto* other = new ChartWidget(&b.window);
        other->chart().view.view3D = true;
        b.bar->setPanel(other);
        QVERIFY(!b.bar->button("2D")->isChecked());
        QTest::mousePress(b.chart, Qt::LeftButton, {}, QPoint(50, 50));  // the old chart: not heard
        QCOMPARE(b.forwardedDowns, 0);
        delete other;
        QCOMPARE(b.bar->Panel(), nullptr);  // unbound when the chart goes
        b.bar->button("SelUnZoom")->click();  // ignored without a panel
    }

    void copyPutsTheChartOnTheClipboardAsABitmap() {
        Bench b;
        QGuiApplication::clipboard()->clear();
        b.bar->button("Copy")->click();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime->hasImage());
        QCOMPARE(qvariant_cast<QImage>(mime->imageData()).size(), b.chart->size());
        QVERIFY(!mime->hasFormat("image/svg+xml"));
    }

    void editOpensTheDialogOnGeneral() {
        Bench b;
        int page = -1;
        QTimer::singleShot(0, [&page] {
            auto* dlg = qobject_cast<TfrmChartProperties*>(QApplication::activeModalWidget());
            if (!dlg) return;
            page = dlg->pctrlGraphOptions->currentIndex();
            dlg->reject();
        });
        b.bar->button("Edit")->click();
        QCOMPARE(page, 0);
    }
};

QTEST_MAIN(TestZelChartBar)
#include "tst_zelchartbar.moc"
