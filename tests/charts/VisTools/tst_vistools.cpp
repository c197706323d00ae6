#include <QApplication>
#include <QImage>
#include <QTest>

#include "charts/VisTools.h"
#include "Patience.h"

using namespace korb;

namespace {

// A gradient that believes it paints on a palette display.
class PaletteGradient : public TGradient {
public:
    using TGradient::TGradient;
protected:
    int displayDepth() const override { return 8; }
};

}  // namespace

class TestVisTools : public QObject {
    Q_OBJECT

private slots:
    void bandsFollowTheStepRules_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("minIncrement");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::newRow("black to blue, 255 wide, default floor") << int(gtHorizontal) << 255 << 20 << clBlack << clBlue << 4 << 64 << 4;
        QTest::newRow("black to blue, 255 wide, floor 1") << int(gtHorizontal) << 255 << 20 << clBlack << clBlue << 1 << 255 << 1;
        QTest::newRow("equal colours: one band") << int(gtHorizontal) << 300 << 20 << clRed << clRed << 4 << 1 << 300;
        QTest::newRow("vertical runs down the height") << int(gtVertical) << 10 << 100 << clBlack << clWhite << 4 << 25 << 4;
        QTest::newRow("wide: width div steps") << int(gtHorizontal) << 1000 << 5 << clBlack << rgbToColor(0, 100, 0) << 4 << 100 << 10;
        QTest::newRow("floor 0 counts as 1") << int(gtHorizontal) << 50 << 5 << clBlack << clBlue << 0 << 50 << 1;
        QTest::newRow("negative floor counts as 1") << int(gtHorizontal) << 50 << 5 << clBlack << clBlue << -3 << 50 << 1;
        // R = Round(sqrt(100^2/4 + 100^2/4)) = Round(70.71) = 71; 71 div 255 = 0 -> floor 4.
        QTest::newRow("conical rings") << int(gtConical) << 100 << 100 << clBlack << clBlue << 4 << 18 << 4;
        QTest::newRow("conical, equal colours") << int(gtConical) << 100 << 100 << clBlue << clBlue << 4 << 1 << 71;
        QTest::newRow("no area, no bands") << int(gtHorizontal) << 0 << 10 << clBlack << clBlue << 4 << 0 << 0;
    }
    void bandsFollowTheStepRules() {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, minIncrement);
        QFETCH(int, count);
        QFETCH(int, step);
        const auto bands = gradientBands(TGradientType(type), width, height, start, end, minIncrement);
        QCOMPARE(int(bands.size()), count);
        if (count) QCOMPARE(bands.front().size, step);
    }

    void bandColoursRoundHalfToEven() {
        // Band at x = 4 of 255: t = 4/255, blue = Round(4) = 4; at 252: 252.
        const auto bands = gradientBands(gtHorizontal, 255, 1, clBlack, clBlue, 4);
        QCOMPARE(bands[1].color, rgbToColor(0, 0, 4));
        QCOMPARE(bands.back().pos, 252);
        QCOMPARE(bands.back().color, rgbToColor(0, 0, 252));
        // 0 -> 5 at t = 0.5 is 2.5, which rounds to 2; 0 -> 7 gives 3.5 -> 4.
        QCOMPARE(gradientColor(clBlack, rgbToColor(5, 7, 0), 0.5), rgbToColor(2, 4, 0));
        // Rings run from the start colour at the rim towards the end colour at the centre.
        const auto rings = gradientBands(gtConical, 100, 100, clBlack, clBlue, 4);
        QCOMPARE(rings.front().pos, 71);
        QCOMPARE(rings.front().color, clBlack);
        QCOMPARE(rings.back().pos, 3);
        QCOMPARE(rings.back().color, rgbToColor(0, 0, 244));  // Round(255 - 3/71*255) = Round(244.2)
    }

    void paintingShowsBandsBevelsAndCaption() {
        TGradient g;
        g.resize(255, 24);
        g.setMinIncrement(1);
        QImage img = g.paintImage();
        QCOMPARE(img.pixelColor(0, 12), QColor(0, 0, 0));
        QCOMPARE(img.pixelColor(128, 12), QColor(0, 0, 128));
        QCOMPARE(img.pixelColor(254, 12), QColor(0, 0, 254));

        g.setBevelOuter(bvRaised);
        img = g.paintImage();
        QCOMPARE(img.pixelColor(10, 0).rgb(), colorToQColor(clBtnHighlight).rgb());
        QCOMPARE(img.pixelColor(10, 23).rgb(), colorToQColor(clBtnShadow).rgb());
        QCOMPARE(img.pixelColor(10, 1), QColor(0, 0, 10));  // one-pixel bevel only

        g.setBevelOuter(bvNone);
        g.setColorStart(clWhite);
        g.setColorEnd(clWhite);
        QPalette pal = g.palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        g.setPalette(pal);
        g.setCaption(QStringLiteral("Caption\tcentred"));
        img = g.paintImage();
        int darkLeft = -1, darkRight = -1, darkTop = 100, darkBottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).lightness() < 128) {
                    if (darkLeft < 0 || x < darkLeft) darkLeft = x;
                    darkRight = std::max(darkRight, x);
                    darkTop = std::min(darkTop, y);
                    darkBottom = std::max(darkBottom, y);
                }
        QVERIFY(darkLeft > 0);
        QVERIFY(std::abs(darkLeft - (254 - darkRight)) <= 2);  // centred across
        QVERIFY(darkTop > 0 && darkBottom < 23);                // one line, inside the strip
        g.setAlignment(Qt::AlignLeft);
        img = g.paintImage();
        bool inkAtLeft = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 12; ++x) inkAtLeft |= img.pixelColor(x, y).lightness() < 128;
        QVERIFY(inkAtLeft);
    }

    void eightBitDisplaysPaintFlat() {
        PaletteGradient g;
        g.resize(100, 10);
        g.setColorStart(clRed);
        g.setColorEnd(clBlue);
        const QImage img = g.paintImage();
        QCOMPARE(img.pixelColor(99, 5), QColor(255, 0, 0));
        QCOMPARE(g.colorEnd(), clRed);  // the property keeps the start colour
    }

    void conicalRimHasTheStartColour() {
        TGradient g;
        g.resize(100, 100);
        g.setGradientType(gtConical);
        g.setColorStart(clBlack);
        g.setColorEnd(clWhite);
        const QImage img = g.paintImage();
        QVERIFY(img.pixelColor(0, 0).lightness() < 20);
        QVERIFY(img.pixelColor(50, 50).lightness() > 230);
    }

    void settersRepaintOnlyOnChange() {
        TGradient g;
        g.resize(50, 10);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g, korb::test::kPatienceMs));
        QCoreApplication::processEvents();
        int paints = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*n;
                return false;
            }
        } counter(&paints);
        g.installEventFilter(&counter);
        g.setColorStart(clBlack);  // unchanged
        QCoreApplication::processEvents();
        QCOMPARE(paints, 0);
        g.setColorStart(clRed);
        KORB_TRY_VERIFY(paints > 0);
    }
};

QTEST_MAIN(TestVisTools)
#include "tst_vistools.moc"
