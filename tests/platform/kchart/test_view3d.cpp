// The 3-D view: the projection's fixed points, clipping at the eye, the series' depth bands and
// the depth-aware drawing calls going through the projection.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <climits>
#include <set>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Projection3D.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/kchart/SurfaceSeries.h"
#include "test_kchart_util.h"
#include "ShotDir.h"

using namespace korb;
using namespace korb::kchart;

namespace {
View3D view(bool orthogonal, int depthPercent, int rotation = 360, int elevation = 360,
            int perspective = 0) {
    View3D v;
    v.view3D = true;
    v.orthogonal = orthogonal;
    v.depthPercent = depthPercent;
    v.rotation = rotation;
    v.elevation = elevation;
    v.perspective = perspective;
    return v;
}
}  // namespace

class TestView3D : public QObject {
    Q_OBJECT
private slots:
    void flatViewsLandOnTwoDPixels_data() {
        QTest::addColumn<bool>("orthogonal");
        QTest::addColumn<int>("perspective");
        QTest::newRow("orthogonal") << true << 0;
        QTest::newRow("unturned with perspective") << false << 50;
    }
    void flatViewsLandOnTwoDPixels() {
        QFETCH(bool, orthogonal);
        QFETCH(int, perspective);
        const Projection3D p(view(orthogonal, 0, 360, 360, perspective), QRect(40, 30, 400, 300));
        QVERIFY(p.active());
        for (QPointF pt : {QPointF(40, 30), QPointF(123.5, 250), QPointF(439, 329)}) {
            QPointF out;
            QVERIFY(p.project(pt.x(), pt.y(), 0, out));
            QVERIFY(std::abs(out.x() - pt.x()) < 1e-9 && std::abs(out.y() - pt.y()) < 1e-9);
        }
    }

    void projectionMatchesNumpy() {
        // Frozen by scripts/oracles/spin3d_projection.py: orthogonal, turned, perspective and
        // steep views of points of the box of a 500 x 360 plot; an empty screen position is a
        // point the eye clips.
        QFile f(QStringLiteral(KORB_TEST_DATA "/charts/spin3d/view3d_projection.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        f.readLine();
        int rows = 0;
        while (!f.atEnd()) {
            const QStringList c = QString::fromLatin1(f.readLine()).trimmed().split(',');
            QCOMPARE(c.size(), 15);
            View3D v = view(c[2] == "1", c[1].toInt(), c[3].toInt(), c[4].toInt(), c[5].toInt());
            v.zoom = c[6].toInt();
            v.horizOffset = c[7].toInt();
            v.vertOffset = c[8].toInt();
            const Projection3D p(v, QRect(40, 30, 500, 360));
            QCOMPARE(p.depth(), c[9].toInt());
            QPointF out;
            const bool ok = p.project(c[10].toDouble(), c[11].toDouble(), c[12].toDouble(), out);
            QCOMPARE(ok, !c[13].isEmpty());
            if (ok) {
                QVERIFY2(std::abs(out.x() - c[13].toDouble()) < 1e-7 && std::abs(out.y() - c[14].toDouble()) < 1e-7,
                         qPrintable(c[0]));
            }
            ++rows;
        }
        QCOMPARE(rows, 40);
    }

    void depthShearsAndZoomScales() {
        View3D v = view(true, 50);
        Projection3D p(v, QRect(0, 0, 200, 100));
        QCOMPARE(p.depth(), 50);
        QPointF out;
        QVERIFY(p.project(100, 50, 50, out));  // back of the box: up and to the right
        QVERIFY(std::abs(out.x() - (100 + 50 * M_SQRT1_2)) < 1e-9);
        QVERIFY(std::abs(out.y() - (50 - 50 * M_SQRT1_2)) < 1e-9);
        v.zoom = 70;
        v.horizOffset = 5;
        p = Projection3D(v, QRect(0, 0, 200, 100));
        QVERIFY(p.project(200, 50, 0, out));
        QVERIFY(std::abs(out.x() - (100 + 5 + 0.7 * 100)) < 1e-9);
    }

    void pointsAtOrBehindTheEyeAreClipped() {
        const QRect plot(0, 0, 300, 400);
        const Projection3D p(view(false, 100, 360, 360, 100), plot);
        // The eye stands the plot's diagonal (with depth) in front of the box's centre.
        const double eye = std::hypot(300.0, 400.0, 300.0) + 150;
        QPointF out;
        QVERIFY(p.project(150, 200, 150 - eye + 1, out));
        QVERIFY(!p.project(150, 200, 150 - eye, out));
        QVERIFY(!p.project(150, 200, 150 - eye - 500, out));
        QVERIFY(!p.project(qQNaN(), 0, 0, out));
        // Farther points draw closer to the centre.
        QPointF nearPt, farPt;
        QVERIFY(p.project(300, 200, 0, nearPt) && p.project(300, 200, 300, farPt));
        QVERIFY(farPt.x() < nearPt.x() && farPt.x() > 150);
    }

    void eachActiveSeriesHasItsDepthBand() {
        Chart c;
        auto* a = c.add<LineSeries>();
        auto* hidden = c.add<LineSeries>();
        auto* b = c.add<LineSeries>();
        hidden->active = false;
        QImage img(400, 300, QImage::Format_RGB32);
        QPainter painter(&img);
        {
            DrawContext flat(painter, c, img.rect(), QRect(0, 0, 400, 300));
            QCOMPARE(flat.backDepth(*b), 0);
        }
        c.view = view(true, 100);
        DrawContext ctx(painter, c, img.rect(), QRect(0, 0, 400, 300));
        QCOMPARE(ctx.projection().depth(), 300);
        QCOMPARE(ctx.frontDepth(*a), 0);
        QCOMPARE(ctx.backDepth(*a), 150);
        QCOMPARE(ctx.middleDepth(*a), 75);
        QCOMPARE(ctx.frontDepth(*b), 150);
        QCOMPARE(ctx.backDepth(*b), 300);
    }

    void depthAwareCallsAreProjected() {
        Chart c;
        c.view = view(true, 50);
        QImage img(300, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        DrawContext ctx(painter, c, img.rect(), QRect(0, 0, 200, 200));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // A 20-pixel square drawn at depth 100 lands 100 / sqrt(2) up and right.
        ctx.rectangle(QRect(50, 150, 20, 20), 100);
        painter.end();
        const int d = int(100 * M_SQRT1_2);
        QCOMPARE(img.pixelColor(60 + d, 160 - d), QColor(Qt::black));
        QCOMPARE(img.pixelColor(60, 160), QColor(Qt::white));
    }

    void surfaceCellsNeedFourFiniteCorners() {
        // A 4 x 3 grid given out of order, with one blank height and one missing point.
        SurfaceSeries s;
        for (int z = 0; z < 3; ++z)
            for (int x = 3; x >= 0; --x) {
                if (x == 3 && z == 2) continue;                      // a missing corner
                const double y = (x == 1 && z == 1) ? qQNaN() : x + z;  // a blank height
                s.addXYZ(x, y, z);
            }
        s.addXYZ(0, 42, 0);  // a repeated grid point: the last one counts
        const auto cells = s.cells();
        // Cells (x, z): 6 in all; those touching (1, 1) are (0,0), (1,0), (0,1), (1,1); (2,1)
        // touches the missing (3, 2). Only (2, 0) is whole.
        QCOMPARE(int(cells.size()), 1);
        const auto& c = cells[0];
        QCOMPARE(s.xValues().values[size_t(c[0])], 2.0);
        QCOMPARE(s.zValues().values[size_t(c[0])], 0.0);
        QCOMPARE(s.xValues().values[size_t(c[2])], 3.0);
        QCOMPARE(s.zValues().values[size_t(c[2])], 1.0);
    }

    void surfaceStreamsAndDrawsInPerspective() {
        Chart c;
        auto* s = c.add<SurfaceSeries>();
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x) s->addXYZ(x, std::sin(x) + z, z);
        s->startColor = clBlue;
        s->endColor = clYellow;
        s->dotFrame = true;
        c.view = view(false, 100, 30, 20, 30);
        const QByteArray bytes = writeChartStream(c);
        Chart back;
        readChartStream({reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())}, back);
        QCOMPARE(back.seriesCount(), 1);
        auto* r = dynamic_cast<SurfaceSeries*>(back.series(0));
        QVERIFY(r);
        QCOMPARE(r->zValues().values, s->zValues().values);
        QCOMPARE(r->endColor, clYellow);
        QVERIFY(r->dotFrame);
        QCOMPARE(writeChartStream(back), bytes);

        const QImage img = renderToImage(back, QSize(600, 400));
        test::saveShot(img, "spin3d_surface.png");
        int coloured = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const QColor px = img.pixelColor(x, y);
                if (px.blue() > 150 && px.red() < 100) ++coloured;  // the blue, low cells
            }
        QVERIFY(coloured > 50);
    }

    void contourCrossingsOnCellEdges() {
        // Corners (0,0) y=0, (2,0) y=4, (2,2) y=4, (0,2) y=0: level 1 crosses the bottom edge at
        // x = 0.5 and the top edge at x = 0.5.
        auto segs = contourCellSegments(0, 0, 2, 2, 0, 4, 4, 0, 1);
        QCOMPARE(int(segs.size()), 1);
        QCOMPARE(segs[0].x1, 0.5);
        QCOMPARE(segs[0].z1, 0.0);
        QCOMPARE(segs[0].x2, 0.5);
        QCOMPARE(segs[0].z2, 2.0);
        // A level above every corner, and a saddle with two segments.
        QVERIFY(contourCellSegments(0, 0, 1, 1, 0, 1, 2, 1, 5).empty());
        QCOMPARE(int(contourCellSegments(0, 0, 1, 1, 0, 2, 0, 2, 1).size()), 2);
    }

    void contourCrossingsMatchContourpy() {
        // An irregular 7 x 6 grid with a saddle and a bump; crossings of the series' ten levels
        // frozen by scripts/oracles/spin3d_contour.py from contourpy's lines.
        auto rows = [](const char* name) {
            QFile f(QStringLiteral(KORB_TEST_DATA "/charts/spin3d/") + QLatin1String(name));
            std::vector<QStringList> out;
            if (!f.open(QIODevice::ReadOnly)) return out;
            f.readLine();
            while (!f.atEnd()) out.push_back(QString::fromLatin1(f.readLine()).trimmed().split(','));
            return out;
        };
        ContourSeries s;
        for (const QStringList& r : rows("contour_grid.csv")) s.addXYZ(r[0].toDouble(), r[2].toDouble(), r[1].toDouble());
        QCOMPARE(s.count(), 42);
        const std::vector<double> levels = s.levels();
        QCOMPARE(int(levels.size()), ContourSeries::kDefaultLevelCount);
        std::vector<std::set<std::pair<qint64, qint64>>> expected(levels.size()), got(levels.size());
        const auto key = [](double x, double z) { return std::pair{qRound64(x * 1e7), qRound64(z * 1e7)}; };
        for (const QStringList& r : rows("contour_crossings.csv"))
            expected[size_t(r[0].toInt())].insert(key(r[1].toDouble(), r[2].toDouble()));
        const auto& xs = s.xValues().values;
        const auto& ys = s.yValues().values;
        const auto& zs = s.zValues().values;
        for (size_t l = 0; l < levels.size(); ++l)
            for (const auto& c : s.cells())
                for (const ContourSegment& g : contourCellSegments(xs[size_t(c[0])], zs[size_t(c[0])], xs[size_t(c[2])],
                                                                   zs[size_t(c[2])], ys[size_t(c[0])], ys[size_t(c[1])],
                                                                   ys[size_t(c[2])], ys[size_t(c[3])], levels[l])) {
                    got[l].insert(key(g.x1, g.z1));
                    got[l].insert(key(g.x2, g.z2));
                }
        // Equal sets, each point within a unit of the 1e-7 grid the keys are rounded to.
        const auto within = [](const std::set<std::pair<qint64, qint64>>& a, std::pair<qint64, qint64> p) {
            for (auto it = a.lower_bound({p.first - 1, LLONG_MIN}); it != a.end() && it->first <= p.first + 1; ++it)
                if (std::abs(it->second - p.second) <= 1) return true;
            return false;
        };
        for (size_t l = 0; l < levels.size(); ++l) {
            QVERIFY(!expected[l].empty());
            QCOMPARE(got[l].size(), expected[l].size());
            for (const auto& p : expected[l]) QVERIFY2(within(got[l], p), qPrintable(QString("level %1").arg(l)));
        }
    }

    void contourLevelsStreamAndDraw() {
        Chart c;
        auto* s = c.add<ContourSeries>();
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x) s->addXYZ(x, x + z, z);
        QCOMPARE(s->levelCount, ContourSeries::kDefaultLevelCount);
        s->levelCount = 3;
        const std::vector<double> lv = s->levels();  // heights 0 .. 6
        QCOMPARE(lv, (std::vector<double>{1, 3, 5}));
        s->startColor = clBlue;
        s->endColor = clRed;
        QCOMPARE(s->levelColor(0), clBlue);
        QCOMPARE(s->levelColor(2), clRed);
        s->colorMode = ContourColorMode::Palette;
        QCOMPARE(s->levelColor(1), Chart::defaultSeriesColor(1));
        const QByteArray bytes = writeChartStream(c);
        Chart back;
        readChartStream({reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())}, back);
        auto* r = dynamic_cast<ContourSeries*>(back.series(0));
        QVERIFY(r);
        QCOMPARE(r->levelCount, 3);
        QCOMPARE(r->colorMode, ContourColorMode::Palette);
        c.view = view(true, 50);
        s->colorMode = ContourColorMode::Range;
        const QImage img = renderToImage(c, QSize(400, 300));
        test::saveShot(img, "spin3d_contour.png");
        // The legend lists the levels, highest first, each drawn in its own colour.
        QCOMPARE(s->legendItemCount(), 3);
        QCOMPARE(s->legendItemText(0), QStringLiteral("5"));
        QCOMPARE(s->legendItemText(2), QStringLiteral("1"));
        const QRect right(300, 0, 100, 300);
        QVERIFY(countPixels(img, QColor(Qt::red), right, true) > 0);
        QVERIFY(countPixels(img, QColor(Qt::blue), right, true) > 0);
    }

    void surfacePointsAreFoundWhereTheyAreDrawn() {
        // One cell in a turned perspective view: the projected point positions (what the
        // nearest-point tool and hints use) surround the drawn cell.
        Chart c;
        auto* s = c.add<SurfaceSeries>();
        s->addXYZ(0, 0, 0);
        s->addXYZ(1, 1, 0);
        s->addXYZ(1, 2, 1);
        s->addXYZ(0, 1, 1);
        s->startColor = s->endColor = clLime;
        s->pen.visible = false;
        c.view = view(false, 100, 40, 20, 40);
        const QImage img = renderToImage(c, QSize(500, 400));
        QPointF sum;
        for (int i = 0; i < 4; ++i) {
            const QPointF p = s->pointPosition(i);
            QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
            QVERIFY(p != QPointF(s->calcXPos(i), s->calcYPos(i)) || i == 0);
            sum += p;
        }
        const QPoint centre = (sum / 4).toPoint();
        QCOMPARE(img.pixelColor(centre), QColor(Qt::green));
        c.view.view3D = false;  // flat again: the 2-D pixel
        QCOMPARE(s->pointPosition(2), QPointF(s->calcXPos(2), s->calcYPos(2)));
    }

    void wallsDrawnAlongTheDepth() {
        Chart c;
        auto* s = c.add<LineSeries>();
        s->addXY(0, 0);
        s->addXY(1, 1);
        c.leftWall.brush = {clYellow, BrushStyle::Solid};
        c.leftWall.dark3D = false;
        c.view = view(true, 40);
        const QImage img = renderToImage(c, QSize(500, 400));
        test::saveShot(img, "spin3d_walls.png");
        const QRect plot = c.chartRect();
        // Halfway along the depth, just inside the left wall's sheared band.
        const int d = int(std::min(plot.width(), plot.height()) * 0.4 * M_SQRT1_2 / 2);
        QCOMPARE(img.pixelColor(plot.left() + d, plot.center().y() - d + 1), QColor(Qt::yellow));
        c.view.view3DWalls = false;
        const QImage bare = renderToImage(c, QSize(500, 400));
        QVERIFY(bare.pixelColor(plot.left() + d, plot.center().y() - d + 1) != QColor(Qt::yellow));
    }

    void boxAxesAndDepthLabelsInsideTheChart() {
        // A surface over Z 0..8 with its depth axis shown: the orthogonal box (back included)
        // stays inside the chart, the depth labels come through the label callback at their
        // depth, and the left axis runs along the box's front edge.
        Chart c;
        auto* s = c.add<SurfaceSeries>();
        for (int z = 0; z <= 8; ++z)
            for (int x = 0; x < 6; ++x) s->addXYZ(x, x * z, z);
        c.view = view(true, 100);
        c.depthAxis().visible = true;
        c.depthAxis().title = QStringLiteral("Depth");
        std::vector<double> depthLabels;
        c.onGetAxisLabel = [&](const Axis& a, const Series*, int, QString& text) {
            if (a.kind() != AxisKind::Depth) return;
            depthLabels.push_back(text.toDouble());
            text = QStringLiteral("d") + text;
        };
        const QImage img = renderToImage(c, QSize(600, 450));
        test::saveShot(img, "spin3d_axes.png");
        QCOMPARE(c.depthAxis().minimum, 0.0);
        QCOMPARE(c.depthAxis().maximum, 8.0);
        QVERIFY(!depthLabels.empty());
        const QRect plot = c.chartRect();
        const Projection3D box(c.view, plot);
        QPointF backTopRight;
        QVERIFY(box.project(plot.right() + 1, plot.top(), box.depth(), backTopRight));
        QVERIFY(QRectF(img.rect()).contains(backTopRight));
        // The last point (x 5, z 8) stands at the back: the depth axis' maximum.
        const QPointF last = s->pointPosition(s->count() - 1);
        QPointF expected;
        QVERIFY(box.project(s->calcXPos(s->count() - 1), s->calcYPos(s->count() - 1), box.depth(), expected));
        QVERIFY(std::hypot(last.x() - expected.x(), last.y() - expected.y()) < 1e-6);
        QCOMPARE(depthAxisPosition(c, 4, 200), 100.0);
        c.depthAxis().inverted = true;
        QCOMPARE(depthAxisPosition(c, 2, 200), 150.0);
        // The left axis line (black, 2 pixels) lies on the front left edge: at the plot's left.
        QCOMPARE(img.pixelColor(plot.left() - 1, plot.center().y()), QColor(Qt::black));
    }

    void barsAreCubesAndLinesStayOnTheirFrontPlane() {
        Chart c;
        auto* bars = c.add<BarSeries>();
        bars->addXY(0, 4);
        bars->addXY(1, 8);
        bars->barBrush = {clBlue, BrushStyle::Solid};
        bars->barPen.visible = false;
        auto* line = c.add<LineSeries>();
        line->addXY(0, 1);
        line->addXY(1, 2);
        c.view = view(true, 60);
        c.view.view3DWalls = false;
        const QImage img = renderToImage(c, QSize(500, 400));
        test::saveShot(img, "spin3d_bars.png");
        const QRect plot = c.chartRect();
        const Projection3D box(c.view, plot);
        const auto band = seriesDepthBand(c, *bars, box.depth());
        QCOMPARE(band.first, 0);
        // The bar's top face: its top edge pushed halfway back along the cube.
        const int left = roundToPixel(bars->calcXPos(1)), right = left + bars->barWidth();
        QPointF top;
        QVERIFY(box.project((left + right) / 2.0, bars->calcYPos(1) - 1, band.second / 2.0, top));
        const QColor topFace = img.pixelColor(top.toPoint());
        QVERIFY(topFace.blue() > 0 && topFace.blue() < 255 && topFace.red() == 0);  // a dark side
        QCOMPARE(img.pixelColor(QPoint((left + right) / 2, roundToPixel(bars->calcYPos(1)) + 5)), QColor(Qt::blue));
        // The line series draws in the second band; its point positions follow it.
        const auto lineBand = seriesDepthBand(c, *line, box.depth());
        QPointF front;
        QVERIFY(box.project(line->calcXPos(1), line->calcYPos(1), lineBand.first, front));
        QCOMPARE(line->pointPosition(1), front);
        bool green = false;  // the line's pixel, within a pixel of its projected point
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                green = green || img.pixelColor(front.toPoint() + QPoint(dx, dy)) == toQColor(line->color);
        QVERIFY(green);
    }

    void nearestPointOnATurnedSurface() {
        // What the nearest-point tool asks: in a turned perspective view the point found under
        // the mouse is the one drawn there, and a flat-pixel neighbour is not.
        Chart c;
        auto* s = c.add<SurfaceSeries>();
        for (int z = 0; z < 6; ++z)
            for (int x = 0; x < 6; ++x) s->addXYZ(x, std::cos(x) * z, z);
        c.view = view(false, 100, 35, 25, 40);
        c.view.zoom = 70;
        renderToImage(c, QSize(600, 450));
        for (int i : {0, 13, 35}) {
            const QPointF at = s->pointPosition(i);
            int best = 1 << 30;
            QCOMPARE(s->nearestPoint(at.toPoint(), best), i);
            QVERIFY(best <= 1);
        }
    }
};

static RegisterTest<TestView3D> registered;
#include "test_view3d.moc"
