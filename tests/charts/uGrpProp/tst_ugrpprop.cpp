// "Customize Chart" on a chart from the data file fixture, with the scripted prompter.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "charts/ClrCmBox.h"
#include "charts/uGrpProp.h"
#include "charts/uGrpProp/ChartFixture.h"
#include "platform/kchart/ChartStream.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/rtl/Errors.h"
#include "platform/kchart/Renderer.h"
#include "platform/kchart/SurfaceSeries.h"
#include "platform/ui/ScriptedPrompter.h"
#include "Patience.h"

using namespace korb;
using namespace korb::kchart;

namespace {

// The fixture chart, laid out at 500 x 400 as a chart widget would show it.
struct FixtureChart {
    Chart chart;
    FixtureChart() {
        test::fillChartFromFixture(chart);
        layoutChart(chart, QRect(0, 0, 500, 400));
    }
};

// The stream bytes of a chart after a fresh layout (automatic axis ends come from the data).
QByteArray streamOf(Chart& c) {
    layoutChart(c, QRect(0, 0, 500, 400));
    return writeChartStream(c);
}

// The cells Python's csv module reads from a file (", " separated, as the program writes it).
QList<QStringList> pythonCells(const QString& path, const QString& delimiter) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,sys\n"
                             "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                             "    for row in csv.reader(f, delimiter=sys.argv[2], skipinitialspace=True):\n"
                             "        print('\\x1f'.join(row).replace('\\n', '\\\\n'))\n"),
              path, delimiter});
    py.waitForFinished(korb::test::kPatienceMs);
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        rows << line.split(QChar(0x1f));
    return rows;
}

}  // namespace

class TestUGrpProp : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> script;

private slots:
    void init() {
        script = std::make_shared<ScriptedPrompter>();
        setPrompter(script);
    }
    void cleanup() { setPrompter(nullptr); }

    void startPages_data() {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("titlesTab");
        QTest::newRow("0 General") << 0 << "General" << "Title";
        QTest::newRow("1 Title") << 1 << "Titles" << "Title";
        QTest::newRow("2 Sub-Title") << 2 << "Titles" << "Sub-Title";
        QTest::newRow("3 Legend") << 3 << "Legend" << "Title";
        QTest::newRow("4 Series") << 4 << "Series" << "Title";
        QTest::newRow("9 General") << 9 << "General" << "Title";
    }
    void startPages() {
        QFETCH(int, startPage);
        QFETCH(QString, page);
        QFETCH(QString, titlesTab);
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, startPage, &f.chart);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Customize Chart"));
        QCOMPARE(dlg.pctrlGraphOptions->tabText(dlg.pctrlGraphOptions->currentIndex()), page);
        QCOMPARE(dlg.pctrlTitles->tabText(dlg.pctrlTitles->currentIndex()), titlesTab);
        dlg.reject();
    }

    void controlsShowTheChart() {
        FixtureChart f;
        f.chart.marginLeft = 7;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QCOMPARE(dlg.spedMarginLeft->value(), 7);
        QCOMPARE(dlg.lbSeries->count(), 2);
        QCOMPARE(dlg.lbSeries->item(0)->text(), QString("Weight"));
        QCOMPARE(dlg.memoMainTitle->toPlainText(), QString("Fixture chart"));
        QCOMPARE(radioIndex(dlg.rgrpCurrAxis), 0);
        QCOMPARE(dlg.edAxisTitle->text(), QString("Measure"));
        // The line series shows Line and Point but not Bar.
        QVERIFY(dlg.pctrlSeries->isTabVisible(1));
        QVERIFY(!dlg.pctrlSeries->isTabVisible(3));
        QVERIFY(!dlg.pctrlSeries->isTabVisible(4));
        // Choice lists as the dialog lists them.
        QStringList pens;
        for (int i = 0; i < dlg.cmboxLineStyle->count(); ++i) pens << dlg.cmboxLineStyle->itemText(i);
        QCOMPARE(pens, QStringList({"(none)", "Solid", "Dashed", "Dotted", "Dash Dotted", "Dash Dot Dotted"}));
        QCOMPARE(dlg.cmboxPointStyle->itemText(9), QString("Small Dot"));
        QCOMPARE(dlg.cmboxBarStyle->itemText(3), QString("Inverted Pyramid"));
        dlg.reject();
    }

    // Preview applies; Cancel applies the initial snapshot again, so the chart's stream is as
    // before, byte for byte.
    void cancelAfterPreviewRestoresTheChart() {
        FixtureChart f;
        f.chart.series(1)->horizAxis = HorizAxisChoice::Both;  // "both" survives a restore
        const QByteArray before = streamOf(f.chart);
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        dlg.spedMarginLeft->setValue(20);
        dlg.memoMainTitle->setPlainText("Changed\nTwice");
        dlg.clrboxSeriesColor->setDefaultColor(clTeal);
        dlg.cboxAxisMin->setChecked(true);
        dlg.edAxisMin->setText("-5");
        dlg.cboxView3D->setChecked(true);
        dlg.cmboxLegendPosition->setCurrentIndex(2);
        dlg.lbSeries->setCurrentRow(1);
        dlg.bbtnSeriesMoveUp->click();
        dlg.Preview();
        QCOMPARE(f.chart.marginLeft, 20);
        QCOMPARE(f.chart.title.lines, QStringList({"Changed", "Twice"}));
        QCOMPARE(f.chart.series(0)->title, QString("Length"));  // moved up
        QCOMPARE(f.chart.series(1)->color, clTeal);
        QCOMPARE(f.chart.leftAxis().minimum, -5.0);
        QVERIFY(f.chart.view.view3D);
        QVERIFY(streamOf(f.chart) != before);
        dlg.reject();
        QCOMPARE(streamOf(f.chart), before);
    }

    void okAppliesTheWorkingSnapshot() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        dlg.lbSeries->setCurrentRow(0);
        dlg.bbtnSeriesMoveDown->click();
        dlg.cmboxLineStyle->setCurrentIndex(0);  // "(none)" hides the pen, keeps its style
        dlg.cboxLegendVisible->setChecked(false);
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.chart.series(1)->title, QString("Weight"));
        auto* weight = static_cast<LineSeries*>(f.chart.series(1));
        QVERIFY(!weight->linePen.visible);
        QCOMPARE(weight->linePen.style, PenStyle::Solid);
        QVERIFY(!f.chart.legend.visible);
        QVERIFY(script->requests().empty());
    }

    void surfaceAndContourTabsEditTheirSeries() {
        Chart c;
        auto* surface = c.add<SurfaceSeries>();
        auto* contour = c.add<ContourSeries>();
        for (auto* s : {static_cast<SurfaceSeries*>(surface), static_cast<SurfaceSeries*>(contour)})
            for (int z = 0; z < 3; ++z)
                for (int x = 0; x < 3; ++x) s->addXYZ(x, x * z, z);
        surface->title = QStringLiteral("Model Surface");
        contour->title = QStringLiteral("Model Contour");
        contour->startColor = clBlue;
        layoutChart(c, QRect(0, 0, 500, 400));
        TfrmChartProperties dlg(nullptr, 0, &c);
        dlg.show();
        dlg.lbSeries->setCurrentRow(0);
        QVERIFY(dlg.pctrlSeries->isTabVisible(4) && !dlg.pctrlSeries->isTabVisible(5));
        QVERIFY(!dlg.pctrlSeries->isTabVisible(1) && !dlg.pctrlSeries->isTabVisible(3));
        QCOMPARE(dlg.pctrlSeries->tabText(4), QString("Surface"));
        dlg.cboxWireframe->setChecked(true);
        dlg.cboxSurfaceDotFrame->setChecked(true);
        dlg.clrboxSurfaceEndColor->setDefaultColor(clGreen);
        dlg.lbSeries->setCurrentRow(1);
        QVERIFY(!dlg.pctrlSeries->isTabVisible(4) && dlg.pctrlSeries->isTabVisible(5));
        QCOMPARE(dlg.clrboxContourStartColor->SelectedColor(), clBlue);
        dlg.findChild<QGroupBox*>("rgrpContourColorMode")->findChildren<QRadioButton*>().at(2)->setChecked(true);
        dlg.accept();
        QVERIFY(surface->wireFrame && surface->dotFrame);
        QCOMPARE(surface->endColor, clGreen);
        QCOMPARE(contour->colorMode, ContourColorMode::Palette);
        QCOMPARE(contour->startColor, clBlue);
    }

    void errorsInApplyingKeepTheDialogOpen() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        f.chart.removeSeries(f.chart.series(1));  // gone while the dialog is open
        dlg.accept();
        QCOMPARE(script->messages(), QStringList{"Error in chart settings."});
        QVERIFY(dlg.isVisible());
        dlg.reject();  // restoring reports the missing series as the default handler would
        QCOMPARE(script->messages().last(), QString("Series not found."));
        QVERIFY(!dlg.isVisible());
    }

    void axisRangeEndsExactlyAsGiven_data() {
        QTest::addColumn<double>("curMin");
        QTest::addColumn<double>("curMax");
        QTest::addColumn<double>("newMin");
        QTest::addColumn<double>("newMax");
        QTest::newRow("below the current range: minimum first") << 30.0 << 40.0 << 10.0 << 20.0;
        QTest::newRow("above the current range: maximum first") << 0.0 << 5.0 << 10.0 << 20.0;
        QTest::newRow("overlapping") << 15.0 << 25.0 << 10.0 << 20.0;
        QTest::newRow("one value") << 0.0 << 1.0 << 3.0 << 3.0;
    }
    void axisRangeEndsExactlyAsGiven() {
        QFETCH(double, curMin);
        QFETCH(double, curMax);
        QFETCH(double, newMin);
        QFETCH(double, newMax);
        Chart c;
        c.leftAxis().setMinMax(curMin, curMax);
        TAxisData d;
        d.LoadFromAxis(c.leftAxis());
        d.minimum = newMin;
        d.maximum = newMax;
        d.ApplyToAxis(c.leftAxis(), c);
        QCOMPARE(c.leftAxis().minimum, newMin);
        QCOMPARE(c.leftAxis().maximum, newMax);
        // A reversed request is refused rather than left reversed.
        d.minimum = newMax + 1;
        QVERIFY_THROWS_EXCEPTION(Exception, d.ApplyToAxis(c.leftAxis(), c));
    }

    void logarithmicOnlyWherePossible() {
        FixtureChart f;
        TAxisData d;
        d.LoadFromAxis(f.chart.leftAxis());
        d.logarithmic = true;
        d.automaticMinimum = d.automaticMaximum = false;
        d.minimum = -1;
        d.maximum = 100;
        d.ApplyToAxis(f.chart.leftAxis(), f.chart);
        QVERIFY(!f.chart.leftAxis().logarithmic);  // a negative minimum stays linear
        d.minimum = 1;
        d.ApplyToAxis(f.chart.leftAxis(), f.chart);
        QVERIFY(f.chart.leftAxis().logarithmic);
        f.chart.bottomAxis().dateTime = true;
        TAxisData b;
        b.LoadFromAxis(f.chart.bottomAxis());
        b.logarithmic = true;
        b.ApplyToAxis(f.chart.bottomAxis(), f.chart);
        QVERIFY(!f.chart.bottomAxis().logarithmic);  // dates are never logarithmic
    }

    void axisValidationBeepsFocusesAndStays_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("log base 0") << "edLogBase" << "0";
        QTest::newRow("log base text") << "edLogBase" << "ten";
        QTest::newRow("minimum") << "edAxisMin" << "1..2";
        QTest::newRow("maximum") << "edAxisMax" << "";
        QTest::newRow("increment") << "edAxisIncrement" << "x";
    }
    void axisValidationBeepsFocusesAndStays() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, korb::test::kPatienceMs));
        dlg.cboxAxisMin->setChecked(true);
        dlg.cboxAxisMax->setChecked(true);
        dlg.cboxLogarithm->setChecked(true);
        auto* edit = dlg.findChild<QLineEdit*>(field);
        edit->setText(text);
        // Switching axis: refused, back on Left.
        dlg.findChild<QAbstractButton*>("rgrpCurrAxis3")->click();
        QCOMPARE(radioIndex(dlg.rgrpCurrAxis), 0);
        QCOMPARE(script->beeps(), 1);
        QCOMPARE(QApplication::focusWidget(), edit);
        // OK: refused, the dialog stays.
        dlg.accept();
        QVERIFY(dlg.isVisible());
        QCOMPARE(script->beeps(), 2);
        dlg.reject();
    }

    void switchingAxisStoresAndFills() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        dlg.cboxAxisMax->setChecked(true);
        dlg.edAxisMax->setText("99.5");
        dlg.findChild<QAbstractButton*>("rgrpCurrAxis3")->click();
        QCOMPARE(radioIndex(dlg.rgrpCurrAxis), 3);
        QCOMPARE(dlg.edAxisTitle->text(), QString("Time"));
        QCOMPARE(dlg.workingData().axes[0].maximum, 99.5);
        QVERIFY(!dlg.workingData().axes[0].automaticMaximum);
        dlg.findChild<QAbstractButton*>("rgrpCurrAxis0")->click();
        QVERIFY(dlg.cboxAxisMax->isChecked());
        QCOMPARE(dlg.edAxisMax->text(), QString("99.5"));
        dlg.reject();
    }

    void emptySeriesTitleKeepsTheFocus() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 4, &f.chart);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, korb::test::kPatienceMs));
        dlg.activateWindow();
        dlg.edSeriesTitle->setFocus();
        dlg.edSeriesTitle->setText("   ");
        dlg.cboxSeriesVisible->setFocus();
        QCOMPARE(script->messages(), QStringList{"Series Title cannot be empty."});
        KORB_TRY_COMPARE(QApplication::focusWidget(), dlg.edSeriesTitle);
        dlg.reject();
    }

    void wallThreeDNeedsASize() {
        FixtureChart f;
        f.chart.leftWall.size = 0;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QVERIFY(!dlg.walls[0].dark3D->isEnabled());
        dlg.walls[0].size->setValue(4);
        QVERIFY(dlg.walls[0].dark3D->isEnabled());
        QCOMPARE(dlg.walls[0].dark3D->text(), QString("3D Walls"));
        dlg.reject();
    }

    void threeDPageEnablesAndMovesOnlyTheSample() {
        FixtureChart f;
        f.chart.view.horizOffset = 25;
        f.chart.view.vertOffset = -15;
        f.chart.view.zoom = 120;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.resize(700, 520);
        dlg.show();
        const View3D& sample = dlg.sampleChart()->chart().view;
        const int w = dlg.sampleChart()->width(), h = dlg.sampleChart()->height();
        QCOMPARE(sample.horizOffset, qRound(25.0 * w / 500));
        QCOMPARE(sample.vertOffset, qRound(-15.0 * h / 400));
        QCOMPARE(sample.zoom, 120);
        QCOMPARE(dlg.sampleChart()->chart().series(0)->count(), 4);
        QVERIFY(!dlg.cboxOrthogonal->isEnabled());  // 2-D
        dlg.cboxView3D->setChecked(true);
        QVERIFY(dlg.cboxOrthogonal->isEnabled());
        QVERIFY(!dlg.trbarRotation->isEnabled());  // orthogonal
        dlg.cboxOrthogonal->setChecked(false);
        QVERIFY(dlg.trbarRotation->isEnabled());
        dlg.trbarRotation->setValue(30);
        QCOMPARE(sample.rotation, 30);
        const int before = sample.horizOffset;
        dlg.btnShiftRight->click();
        dlg.btnZoomIn->click();
        QCOMPARE(sample.horizOffset, before + 1);
        QCOMPARE(sample.zoom, 121);
        dlg.accept();
        QCOMPARE(f.chart.view.rotation, 30);
        QCOMPARE(f.chart.view.horizOffset, 25);  // the chart keeps its own offsets and zoom
        QCOMPARE(f.chart.view.zoom, 120);
    }

    void sampleOffsetsOfAChartNeverDrawnAreZero() {
        Chart never;  // no layout yet: no size to scale from
        never.view.horizOffset = 40;
        TfrmChartProperties dlg(nullptr, 0, &never);
        dlg.show();
        QCOMPARE(dlg.sampleChart()->chart().view.horizOffset, 0);
        dlg.reject();
    }

    // The two-series CSV as the fixture chart gives it, read back by Python's csv module.
    void valuesExportToCsvAndTab() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QTemporaryDir dir;
        setRadioIndex(dlg.rgrpExportWhat, 1);
        const QString csv = dir.filePath("values.csv");
        script->answerFile(csv);
        dlg.ExportToFile();
        QCOMPARE(script->requests().back().file.filter, QString("CSV files (*.csv)|*.csv"));
        QCOMPARE(script->requests().back().file.defaultExt, QString("csv"));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("Fixture chart\r\n"
                                 "\"Weight\", , , \"Length\", \r\n"
                                 "XLabel, \"Time\", \"Measure\", \"Time\", \"Measure\"\r\n"
                                 "A1, 1, 10.5, 1, 3.25\r\n"
                                 "A2, 2, 11, 2, 3.5\r\n"
                                 "\"B1, late\", 3, 9.75, 3, 2\r\n"));
        QVERIFY(bytes.endsWith("C2, 6, 13.5, 6, 5.5\r\n"));
        const QList<QStringList> rows = pythonCells(csv, ",");
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows[1], QStringList({"Weight", "", "", "Length", ""}));
        QCOMPARE(rows[2], QStringList({"XLabel", "Time", "Measure", "Time", "Measure"}));
        QCOMPARE(rows[5], QStringList({"B1, late", "3", "9.75", "3", "2"}));

        setRadioIndex(dlg.rgrpExportDataType, 1);
        const QString txt = dir.filePath("values");  // the dialog adds the extension
        script->answerFile(txt + ".txt");
        dlg.ExportToFile();
        QCOMPARE(script->requests().back().file.filter, QString("Text files (*.txt)|*.txt"));
        QCOMPARE(pythonCells(txt + ".txt", "\t")[3], QStringList({"A1", "1", "10.5", "1", "3.25"}));

        dlg.ExportToClipboard();
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("Fixture chart\r\n\"Weight\"\t\t\t\"Length\"\t\r\n"));
        dlg.reject();
    }

    void valuesOfAChartWithoutSeries() {
        Chart c;
        c.title.lines = {"Only", "Titles"};
        QCOMPARE(ChartValuesQText(c, ", ", "\r\n"), QString("Only\r\nTitles\r\n\r\n\r\n"));
    }

    void pictureExportReadsBack() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QTemporaryDir dir;
        script->answerFile(dir.filePath("chart.bmp"));
        dlg.ExportToFile();
        QCOMPARE(script->requests().back().file.filter, QString("Bitmap files (*.bmp)|*.bmp"));
        const QImage bmp(dir.filePath("chart.bmp"), "BMP");
        QCOMPARE(bmp.size(), QSize(500, 400));
        setRadioIndex(dlg.rgrpExportGraphicType, 1);
        script->answerFile(dir.filePath("chart.svg"));
        dlg.ExportToFile();
        QCOMPARE(script->requests().back().file.filter, QString("SVG files (*.svg)|*.svg"));
        QCOMPARE(script->requests().back().file.defaultExt, QString("svg"));
        QSvgRenderer svg(dir.filePath("chart.svg"));
        QVERIFY(svg.isValid());
        dlg.ExportToClipboard();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime->hasImage());
        QVERIFY(mime->hasFormat("image/svg+xml"));
        QVERIFY(script->messages().isEmpty());
        dlg.reject();
    }

    // A folder that cannot be written, whoever runs the test: its path runs through a file.
    void unwritableFolderGivesTheMessageAndNoFile() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QTemporaryDir dir;
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        for (int what : {0, 1}) {
            setRadioIndex(dlg.rgrpExportWhat, what);
            script->answerFile(dir.filePath("plain/out.file"));
            dlg.ExportToFile();
        }
        const QStringList shown = script->messages();
        QCOMPARE(shown.size(), 2);
        for (const QString& m : shown)
            QVERIFY2(m.startsWith("Unable to save file (Cannot create file ") && m.endsWith(")."), qPrintable(m));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"plain"});
        dlg.reject();
    }

    void backgroundImageIgnoresWhatItCannotRead() {
        FixtureChart f;
        TfrmChartProperties dlg(nullptr, 0, &f.chart);
        dlg.show();
        QTemporaryDir dir;
        QFile junk(dir.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("\x89PNG\r\n\x1a\nnot really");
        junk.close();
        script->answerFile(junk.fileName());
        dlg.btnSelectImage->click();
        QCOMPARE(script->requests().back().text, QString("Select Background Image"));
        QVERIFY(script->messages().isEmpty());
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(dir.filePath("red.png")));
        script->answerFile(dir.filePath("red.png"));
        dlg.btnSelectImage->click();
        dlg.accept();
        QVERIFY(!f.chart.backImage.encoded.isEmpty());
        QVERIFY(QImage::fromData(f.chart.backImage.encoded).pixelColor(1, 1) == QColor(Qt::red));
    }

    void fontButtonsGoThroughThePrompter() {
        FixtureChart f;
        const Font titleFont = f.chart.title.font;
        TfrmChartProperties dlg(nullptr, 3, &f.chart);
        dlg.show();
        QFont chosen("DejaVu Serif");
        chosen.setPointSize(14);
        chosen.setBold(true);
        script->answerFont(chosen);
        dlg.findChild<QPushButton*>("btnLegendFont")->click();
        script->answerCancel();
        dlg.findChild<QPushButton*>("btnTitleFont")->click();
        dlg.accept();
        QCOMPARE(f.chart.legend.font.name, QString("DejaVu Serif"));
        QCOMPARE(f.chart.legend.font.size, 14);
        QVERIFY(f.chart.legend.font.bold);
        QCOMPARE(f.chart.title.font, titleFont);  // cancelled: unchanged
    }
};

QTEST_MAIN(TestUGrpProp)
#include "tst_ugrpprop.moc"
