/*
 * Exercises TSpinGraph, the widget around TSpinData, through Qt Test: toolbar button layout, arrow
 * keys and drags that turn the view, ButtonAction, and the OverPoint signal on hover. It also
 * covers painted crosses read back from grab(), Assign, the setup dialog writing back only on
 * request, printing to PDF, and a plot kept on a document worklog page. fillCloud puts four points
 * at the origin and on the unit axes. Several tests project them with the widget's own rectangle
 * to find their on-screen positions.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <numbers>

#include "charts/ClrCmBox.h"
#include "charts/SpinDlg.h"
#include "charts/SpinGraph.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"
#include "ShotDir.h"
#include "Patience.h"

using namespace korb;

namespace {
// A move with no button held, delivered straight to the plot.
void hover(QWidget& w, QPoint at) {
    // The event is sent synchronously with sendEvent, so the widget need not be shown and the
    // handler has run by the time the call returns.
    QMouseEvent e(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void fillCloud(TSpinGraph& g) {
    g.BeginUpdate();
    g.AddPoint(0, 0, 0, 0x0000FF, 3, 1, "origin");
    g.AddPoint(1, 0, 0, 0x00FF00, 1, 2, "x");
    g.AddPoint(0, 1, 0, 0xFF0000, 1, 3, "y");
    g.AddPoint(0, 0, 1, 0x000000, 1, 4, "z");
    g.EndUpdate();
}
}  // namespace

class TestSpinGraph : public QObject {
    Q_OBJECT
private slots:
    void buttonsFollowTheWidth() {
        TSpinGraph g;
        // A new graph is 50 by 50.
        QCOMPARE(g.size(), QSize(50, 50));
        g.resize(300, 200);
        // At width 300, three buttons sit at the right, 21 pixels apart with the last starting at
        // 278. Three more sit at the left, starting at x = 2. All of them are 2 pixels from the
        // top.
        const int lefts[] = {236, 257, 278, 2, 23, 44};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(g.Buttons()[size_t(i)].Bounds.left(), lefts[i]);
            QCOMPARE(g.Buttons()[size_t(i)].Bounds.top(), 2);
        }
    }

    void arrowKeysAndDragsRotate() {
        TSpinGraph g;
        g.resize(400, 300);
        fillCloud(g);
        (void)g.grab();  // painted once, so rotation repaints
        QVERIFY(g.Painted());
        // Right turns about Y by pi / 32, and Left turns back.
        QTest::keyClick(&g, Qt::Key_Right);
        QCOMPARE(g.Data().ViewMatrix, RotationY(std::numbers::pi / 32));
        QTest::keyClick(&g, Qt::Key_Left);
        for (int i = 0; i < 16; ++i) QVERIFY(std::abs(g.Data().ViewMatrix[size_t(i)] - Identity4()[size_t(i)]) < 1e-15);

        // The view is reset so that the drag's turn can be compared exactly.
        g.Data().ViewMatrix = Identity4();
        QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&g, QPoint(200, 175));  // a quarter of the width and of the height
        QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(200, 175));
        // A quarter of either dimension is expected to turn by pi / 4, and the result combines
        // both turns.
        const TMatrix4 expected =
            Multiply4(RotationX(std::numbers::pi / 4), RotationY(std::numbers::pi / 4));
        for (int i = 0; i < 16; ++i) QVERIFY(std::abs(g.Data().ViewMatrix[size_t(i)] - expected[size_t(i)]) < 1e-12);
    }

    void frontViewButtonResetsAndSurvivesTheStream() {
        TSpinGraph g;
        g.resize(300, 200);
        fillCloud(g);
        g.Data().RotateX(0.7);
        // Button 4 sets the view to a quarter turn about X and button 3 sets it back to identity,
        // whatever the view was before.
        g.ButtonAction(4);
        QCOMPARE(g.Data().ViewMatrix, RotationX(std::numbers::pi / 2));
        g.ButtonAction(3);
        QCOMPARE(g.Data().ViewMatrix, Identity4());
        g.ButtonAction(5);
        MemoryStream s;
        g.SaveToStream(s);
        TSpinGraph h;
        // Rewinds so the load starts at the first byte written.
        s.setPosition(0);
        h.LoadFromStream(s);
        QCOMPARE(h.Data().ViewMatrix, g.Data().ViewMatrix);
        QCOMPARE(h.Data().Count(), 4);
        // Buttons 0 and 1 set Standardized and AxisVisible.
        g.ButtonAction(0);
        QVERIFY(g.Data().Standardized);
        g.ButtonAction(1);
        QVERIFY(g.Data().AxisVisible);
    }

    void hoverReportsTheFirstPointStrictlyWithinProximity() {
        TSpinGraph g;
        g.resize(200, 200);
        fillCloud(g);
        QSignalSpy spy(&g, &TSpinGraph::OverPoint);
        (void)g.grab();
        // The rectangle matches the widget, so these are the on-screen positions.
        const auto pos = g.Data().Project(0, 0, 200, 200);
        // One pixel right and up from point 1 is within the default proximity of 2, so OverPoint
        // reports index 1.
        hover(g, QPoint(pos[1].first + 1, pos[1].second - 1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        hover(g, QPoint(pos[1].first + 2, pos[1].second));  // 2 is not < 2
        QCOMPARE(spy.count(), 1);
        // Button 3 highlights while hovered.
        hover(g, QPoint(5, 5));
        QVERIFY(g.Buttons()[3].Highlighted);
        // The button's timer runs while it is highlighted.
        QVERIFY(g.Buttons()[3].Timer->isActive());
        hover(g, QPoint(150, 150));
        QVERIFY(!g.Buttons()[3].Highlighted);
    }

    void crossesAndLabelsOnScreen() {
        TSpinGraph g;
        g.resize(240, 200);
        fillCloud(g);
        g.Data().Title.Text = {"Three columns"};
        g.Data().AxisVisible = true;
        g.Data().AxisX.Caption = "X";
        g.Data().Labels.Visible = true;
        // Tells the graph that its data was edited directly through Data().
        g.Changed();
        // grab() paints the widget into a pixmap without showing it.
        const QImage img = g.grab().toImage();
        test::saveShot(img, "spin3d_plot.png");
        const auto pos = g.Data().Project(0, 0, 240, 200);
        // Size 3: a plus sign five pixels wide, red; the z point (one black pixel) covers its
        // centre in the front view.
        const auto [x, y] = pos[0];
        QCOMPARE(pos[3], pos[0]);
        for (int v : {-2, -1, 1, 2}) {
            // Colour 0x0000FF is drawn as pure red, so the low byte holds red.
            QCOMPARE(img.pixelColor(x + v, y), QColor(Qt::red));
            QCOMPARE(img.pixelColor(x, y + v), QColor(Qt::red));
        }
        // The arms end two pixels out and the diagonals stay clear.
        QVERIFY(img.pixelColor(x - 3, y) != QColor(Qt::red));
        QVERIFY(img.pixelColor(x + 1, y + 1) != QColor(Qt::red));
    }

    void assignWantsASpinGraph() {
        TSpinGraph a, b;
        fillCloud(a);
        QObject other;
        try {
            // Any object that is not a TSpinGraph is refused with an Exception.
            a.Assign(&other);
            QFAIL("no exception");
        } catch (const Exception& e) {
            QCOMPARE(QString::fromStdString(e.message()), QStringLiteral("TSpinGraph expected"));
        }
        // Assign adds a's points to b each time rather than replacing them, so b ends with 4 + 4 =
        // 8.
        a.Assign(&b);
        a.Assign(&b);
        QCOMPARE(b.Data().Count(), 8);  // appended twice
    }

    void setupDialogWritesOnOkOnly() {
        TSpinGraph g;
        fillCloud(g);
        g.Data().Title.Text = {"Before"};
        {
            // Scoped so the rejected dialog is gone before the data is checked.
            TfrmSpinSetupDlg dlg(&g);
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Spin Graph Setup"));
            QCOMPARE(dlg.findChild<QPlainTextEdit*>("memoTitle")->toPlainText(), QStringLiteral("Before"));
            dlg.findChild<QPlainTextEdit*>("memoTitle")->setPlainText("After");
            // Rejecting leaves the title as it was.
            dlg.reject();
        }
        QCOMPARE(g.Data().Title.Text, std::vector<std::string>{"Before"});
        TfrmSpinSetupDlg dlg(&g);
        dlg.findChild<QPlainTextEdit*>("memoTitle")->setPlainText("Line 1\nLine 2");
        dlg.findChild<QComboBox*>("cboxTitleLoc")->setCurrentIndex(1);
        dlg.findChild<QComboBox*>("cboxTitleAlign")->setCurrentIndex(2);
        dlg.findChild<QLineEdit*>("edYTitle")->setText("Height");
        dlg.findChild<TColorComboBox*>("ccboxBackground")->setDefaultColor(0x00FFFF);
        dlg.findChild<QCheckBox*>("cboxStandardPoints")->setChecked(true);
        dlg.findChild<QComboBox*>("cmboxLabelLocation")->setCurrentIndex(3);
        // writeBack copies the controls into the graph without running the dialog. Location index
        // 1 gives tlBottom, alignment index 2 gives taRightJustify and label location index 3
        // gives tlRight.
        dlg.writeBack();
        const TSpinData& d = g.Data();
        QCOMPARE(d.Title.Text, (std::vector<std::string>{"Line 1", "Line 2"}));
        QCOMPARE(d.Title.Location, tlBottom);
        QCOMPARE(d.Title.Alignment, taRightJustify);
        QCOMPARE(d.AxisY.Caption, std::string("Height"));
        QCOMPARE(d.BackColor, 0x00FFFF);
        QVERIFY(d.Standardized);
        QCOMPARE(d.Labels.Location, tlRight);
        // Point 1 has x = 1, and standardisation is expected to move it away from 1, which shows
        // that writeBack prepared the data again.
        QVERIFY(d.PreparedX()[1] != 1.0);  // prepared again, standardised
    }

    void printsToPdfWithTheTitle() {
        // The PDF text is read with pdftotext, so the test is skipped where that tool is not
        // installed.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext missing");
        QTemporaryDir dir;
        TSpinGraph g;
        fillCloud(g);
        g.Data().Title.Text = {"Spin of three columns"};
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("plot.pdf"));
        g.Print(printer, printer.pageLayout().paintRectPixels(printer.resolution()));
        // The printer's document name is the plot title.
        QCOMPARE(printer.docName(), QStringLiteral("Spin of three columns"));
        QProcess p;
        // An output file of "-" sends the extracted text to standard output.
        p.start("pdftotext", {dir.filePath("plot.pdf"), "-"});
        QVERIFY(p.waitForFinished(korb::test::kPatienceMs));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("Spin of three columns"));
    }

    void worklogPageKeepsThePlot() {
        // Three columns of the data file fixture in a spin plot on a worklog page; the file
        // saved and read again gives the same plot bytes and the same picture.
        QTemporaryDir dir;
        const std::string path = dir.filePath("spin.kbf").toStdString();
        TKorbDocument doc;
        // A data file fixture with Time, Weight, Length and Batch columns.
        doc.LoadFromFile(KORB_TEST_DATA "/charts/chartgui.kbf");
        TSpinGraph g;
        g.resize(500, 400);
        g.BeginUpdate();
        int tag = 0;
        TStatDataSet& ds = doc.DataSet;
        // Adds one point per record, with tags numbered from 1 and labels taken from Batch.
        for (ds.First(); !ds.Eof(); ds.Next())
            g.AddPoint(ds.FieldByName("Time").AsFloat(), ds.FieldByName("Weight").AsFloat(),
                       ds.FieldByName("Length").AsFloat(), 0x0000C0, 2, ++tag, ds.FieldByName("Batch").AsString());
        g.EndUpdate();
        QVERIFY(tag > 3);
        g.Data().Title.Text = {"Time, Weight and Length"};
        g.Data().RotateY(0.4);
        g.Data().RotateX(-0.3);
        MemoryStream plot;
        g.SaveToStream(plot);
        // The plot's bytes become the stream of a new worklog page.
        doc.Worklog.push_back(TWorklog("Spin plot", {"<p>page</p>"}, std::nullopt, plot.bytes()));
        doc.SaveAs(path, 1);
        doc.SaveToFile(path);

        TKorbDocument back;
        back.LoadFromFile(path);
        QCOMPARE(int(back.Worklog.size()), 1);
        QVERIFY(back.Worklog[0].PlotStream.has_value());
        // The page keeps the plot bytes unchanged through the file.
        QVERIFY(*back.Worklog[0].PlotStream == plot.bytes());
        TSpinGraph again;
        again.resize(500, 400);
        SpanStream in(back.Worklog[0].PlotStream->data(), back.Worklog[0].PlotStream->size());
        again.LoadFromStream(in);
        MemoryStream rewritten;
        again.SaveToStream(rewritten);
        // Loading and saving again gives the same bytes.
        QVERIFY(rewritten.bytes() == plot.bytes());
        // At the same size, both graphs paint identical images.
        QCOMPARE(again.grab().toImage(), g.grab().toImage());
    }
};

QTEST_MAIN(TestSpinGraph)
#include "tst_spingraph.moc"
