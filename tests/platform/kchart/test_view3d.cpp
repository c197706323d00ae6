// The 3-D view: the projection's fixed points, clipping at the eye, the series' depth bands and
// the depth-aware drawing calls going through the projection.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "platform/kchart/Chart.h"
#include "platform/kchart/Projection3D.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/StandardSeries.h"
#include "test_kchart_util.h"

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
};

static RegisterTest<TestView3D> registered;
#include "test_view3d.moc"
