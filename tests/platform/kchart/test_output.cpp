// Pictures, the clipboard and printing: files are written whole and read back, a failure names
// the file.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/kchart/Chart.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/StandardSeries.h"
#include "platform/rtl/Errors.h"
#include "platform/ui/QtText.h"
#include "test_kchart_util.h"

using namespace korb;
using namespace korb::kchart;

// Qt Test runs each private slot as one test; a slot ending in _data supplies the rows that the
// slot of the same name without the suffix reads through QFETCH.
class TestOutput : public QObject {
    Q_OBJECT
private slots:
    void picturesReadBack_data();
    void picturesReadBack();
    void unwritableFileRaises();
    void pictureTargetFollowsTheName_data();
    void pictureTargetFollowsTheName();
    void clipboardGetsBitmapAndSvg();
    void printsToPdf();

private:
    // The title text "Export" is what the SVG check searches for, and the red line of 50 points
    // (values 0 to 2401) is what the raster checks count pixels of.
    static void fill(Chart& c) {
        c.title.lines = {QStringLiteral("Export")};
        auto* s = c.add<LineSeries>();
        s->color = clRed;
        for (int i = 0; i < 50; ++i) s->add(i * i);
    }
};

// The format goes into the table as an int and is cast back with PictureFormat(format) in the
// test.
void TestOutput::picturesReadBack_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("png") << int(PictureFormat::Png) << QStringLiteral("chart.png");
    QTest::newRow("bmp") << int(PictureFormat::Bmp) << QStringLiteral("chart.bmp");
    QTest::newRow("svg") << int(PictureFormat::Svg) << QStringLiteral("chart.svg");
}

void TestOutput::picturesReadBack() {
    QFETCH(int, format);
    QFETCH(QString, file);
    // The temporary folder and everything written into it are removed when the function returns,
    // including the early return after the SVG check.
    QTemporaryDir dir;
    Chart c;
    fill(c);
    const QString path = dir.filePath(file);
    saveChartPicture(c, path, PictureFormat(format), QSize(320, 240));
    // SVG is XML text, so instead of decoding it the test checks for the svg tag and for the title
    // written into it.
    if (PictureFormat(format) == PictureFormat::Svg) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray svg = f.readAll();
        QVERIFY(svg.contains("<svg"));
        QVERIFY(svg.contains("Export"));
        return;
    }
    // For PNG and BMP, reading the file back must give exactly the size that was asked for, and
    // more than 20 red pixels prove that the series was drawn.
    const QImage img(path);
    QCOMPARE(img.size(), QSize(320, 240));
    QVERIFY(countPixels(img, QColor(Qt::red), img.rect(), true) > 20);
}

// A picture that cannot be written, or not encoded, is refused with a message that gives its
// path as the user wrote it, accents and all (the program's messages are Windows-1252).
void TestOutput::unwritableFileRaises() {
    Chart c;
    fill(c);
    QTemporaryDir dir;
    // Creating the accented folder means the JPEG case can only fail in the encoder; the PNG case
    // fails because its parent folder does not exist.
    QVERIFY(QDir(dir.path()).mkdir(QString::fromUtf8("Pr\u00fcfung")));
    const struct {
        QString path;
        PictureFormat format;
        QSize size;
    } cases[] = {
        {QString::fromUtf8("/nonexistent-folder/Pr\u00fcfung/chart.png"), PictureFormat::Png, QSize(100, 100)},
        // Wider than a JPEG may be (65,500 pixels): the encoder refuses it.
        {dir.filePath(QString::fromUtf8("Pr\u00fcfung/wide.jpg")), PictureFormat::Jpeg, QSize(70000, 2)},
    };
    // Each case must throw EFCreateError; if the save returns normally, QFAIL ends the test, and
    // an exception of any other type escapes the catch.
    for (const auto& k : cases) {
        try {
            saveChartPicture(c, k.path, k.format, k.size);
            QFAIL("no error");
        } catch (const EFCreateError& e) {
            // The message is decoded from Windows-1252 before comparing, so the ü in the path must
            // survive the round trip; on failure, e.what() is printed.
            QVERIFY2(fromCp1252(e.message()).startsWith("Cannot create file \"" + k.path + "\". "), e.what());
        }
    }
}

// The name typed and the format chosen: the file written and its format.
void TestOutput::pictureTargetFollowsTheName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    const int png = int(PictureFormat::Png), bmp = int(PictureFormat::Bmp), svg = int(PictureFormat::Svg),
              jpeg = int(PictureFormat::Jpeg);
    // A known extension wins over the chosen format, ignoring case: "/t/chart.png" with bitmap
    // chosen stays as typed and becomes PNG.
    QTest::newRow("png over bitmap") << "/t/chart.png" << bmp << "/t/chart.png" << png;
    QTest::newRow("mixed case") << "/t/chart.Jpg" << svg << "/t/chart.Jpg" << jpeg;
    QTest::newRow("jpeg") << "/t/c.jpeg" << bmp << "/t/c.jpeg" << jpeg;
    QTest::newRow("svg over bitmap") << "/t/c.svg" << bmp << "/t/c.svg" << svg;
    QTest::newRow("bmp over svg") << "/t/c.BMP" << svg << "/t/c.BMP" << bmp;
    // With no known extension, the chosen format's extension is appended. A trailing dot is
    // dropped first, so "chart." gives "chart.bmp". Only the last path component counts, so
    // "pics.png/chart" still gets ".bmp".
    QTest::newRow("no extension") << "/t/chart" << bmp << "/t/chart.bmp" << bmp;
    QTest::newRow("no extension, svg") << "/t/chart" << svg << "/t/chart.svg" << svg;
    QTest::newRow("other extension") << "/t/chart.v2" << bmp << "/t/chart.v2.bmp" << bmp;
    QTest::newRow("dot in a folder only") << "/t/pics.png/chart" << bmp << "/t/pics.png/chart.bmp" << bmp;
    QTest::newRow("name is only an extension") << "/t/.png" << bmp << "/t/.png.bmp" << bmp;
    QTest::newRow("trailing dot") << "/t/chart." << bmp << "/t/chart.bmp" << bmp;
}

void TestOutput::pictureTargetFollowsTheName() {
    QFETCH(QString, typed);
    QFETCH(int, chosen);
    QFETCH(QString, path);
    QFETCH(int, format);
    // pictureTarget only works out the name and format and writes nothing, so the /t paths need
    // not exist.
    const PictureTarget t = pictureTarget(typed, PictureFormat(chosen));
    QCOMPARE(t.path, path);
    QCOMPARE(int(t.format), format);
}

void TestOutput::clipboardGetsBitmapAndSvg() {
    Chart c;
    fill(c);
    // The clipboard is read back after copying: it must hold a bitmap of exactly the requested
    // size and SVG data under the image/svg+xml MIME type.
    copyChartToClipboard(c, QSize(200, 150));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    QVERIFY(m);
    QVERIFY(m->hasImage());
    QCOMPARE(qvariant_cast<QImage>(m->imageData()).size(), QSize(200, 150));
    QVERIFY(m->data(QStringLiteral("image/svg+xml")).contains("<svg"));
}

void TestOutput::printsToPdf() {
    QTemporaryDir dir;
    Chart c;
    fill(c);
    // The PDF is judged only by its file header; the width check below shows that printing leaves
    // the chart's on-screen layout in place.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("chart.pdf")));
    printChart(c, printer, QSize(4, 3));
    QFile f(dir.filePath(QStringLiteral("chart.pdf")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("%PDF"));
    // Printing lays the chart out on the page; the screen layout comes back on the next paint.
    QVERIFY(c.chartRect().width() > 500);
}

// The static instance is built before main runs; the moc include below provides the Q_OBJECT code
// for a class that is declared in a .cpp file.
static RegisterTest<TestOutput> registered;
#include "test_output.moc"
