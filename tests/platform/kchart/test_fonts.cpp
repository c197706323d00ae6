// Fonts between the stored record, the chart library and a font chooser: every field survives
// the way there and back, names keep their Windows-1252 letters, and a chooser's answer in points
// or in pixels comes back in points with the colour kept.
#include <QFont>
#include <QtTest>

#include "platform/kchart/Fonts.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

Q_DECLARE_METATYPE(korb::TFontSpec)

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void storedFontsRoundTrip_data() {
        QTest::addColumn<TFontSpec>("spec");
        QTest::addColumn<QString>("name");
        QTest::newRow("default") << TFontSpec() << QStringLiteral("DejaVu Sans");
        QTest::newRow("accented name, bold, system colour")
            << TFontSpec{"Caf\xE9 Sans", 10, static_cast<int32_t>(0xFF00000F), true} << QStringLiteral("Caf\u00E9 Sans");
        QTest::newRow("italic, underline") << TFontSpec{"Arial", 12, 0x0000FF, false, true, true, false}
                                           << QStringLiteral("Arial");
        QTest::newRow("strike-out, large") << TFontSpec{"Courier New", 72, 0x800000, false, false, false, true}
                                           << QStringLiteral("Courier New");
    }
    void storedFontsRoundTrip() {
        QFETCH(TFontSpec, spec);
        QFETCH(QString, name);
        const Font chart = toChartFont(spec);
        QCOMPARE(chart.name, name);
        QCOMPARE(chart.size, spec.Size);
        QCOMPARE(chart.color, spec.Color);
        QCOMPARE(chart.strikeOut, spec.StrikeOut);
        QVERIFY(toFontSpec(chart) == spec);
        // The chooser opens on the same font in points.
        const QFont q = toPointFont(chart);
        QCOMPARE(q.family(), name);
        QCOMPARE(q.pointSize(), spec.Size);
        QCOMPARE(q.pixelSize(), -1);
        QCOMPARE(q.bold(), spec.Bold);
        QCOMPARE(q.italic(), spec.Italic);
        QCOMPARE(q.underline(), spec.Underline);
        QCOMPARE(q.strikeOut(), spec.StrikeOut);
    }

    void chosenFontComesBackInPoints_data() {
        QTest::addColumn<QFont>("chosen");
        QTest::addColumn<int>("size");
        QFont points(QStringLiteral("DejaVu Serif"));
        points.setPointSize(14);
        points.setBold(true);
        points.setStrikeOut(true);
        QTest::newRow("points") << points << 14;
        QFont pixels(QStringLiteral("DejaVu Serif"));
        pixels.setPixelSize(16);  // 12 points at 96 per inch
        pixels.setItalic(true);
        pixels.setUnderline(true);
        QTest::newRow("pixels") << pixels << 12;
        QFont tiny(QStringLiteral("DejaVu Serif"));
        tiny.setPixelSize(1);  // never below one point
        QTest::newRow("one pixel") << tiny << 1;
    }
    void chosenFontComesBackInPoints() {
        QFETCH(QFont, chosen);
        QFETCH(int, size);
        Font f = toChartFont(TFontSpec{"Arial", 9, 0x00FF00});
        takeChosenFont(f, chosen);
        QCOMPARE(f.name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(f.size, size);
        QCOMPARE(f.color, TColor(0x00FF00));  // the chooser has no say on the colour
        QCOMPARE(f.bold, chosen.bold());
        QCOMPARE(f.italic, chosen.italic());
        QCOMPARE(f.underline, chosen.underline());
        QCOMPARE(f.strikeOut, chosen.strikeOut());
    }
};

static RegisterTest<TestFonts> registered;
#include "test_fonts.moc"
