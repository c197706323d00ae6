// The hidden-records list on a real X display with a window manager, where the grids have their
// real sizes: a process file imported from text through File > Open, records hidden from the data
// entry grid, then Data > Records > Show. Every column keeps its header, the record numbers stay
// in their frozen column without covering the dates or any other column, and the records chosen
// there come back.
#define QTEST_QPA_MOUSE_HANDLING
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

#include "X11Display.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "shell/gridmenu/GridSession.h"
#include "shell/uDataGrid.h"

using namespace korb;

namespace {

const QStringList kTitles = {"Date", "Lot", "Temp", "Pressure", "Flow", "Yield", "Purity"};

// A day per record from 1 Jan 2024 (ISO dates), lots of ten records, five measurements with eight
// decimals: wider together than the list at its first size.
QString writeProcessFile(const QString& path, int records) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return {};
    QTextStream out(&f);
    out << kTitles.join(',') << "\n";
    const QDate first(2024, 1, 1);
    for (int r = 0; r < records; ++r) {
        out << first.addDays(r).toString(Qt::ISODate) << ",L" << (100 + r / 10);
        for (int v = 0; v < 5; ++v) out << "," << QString::number(50.0 + 10 * v + 3.7 * std::sin(r * (v + 1.3)), 'f', 8);
        out << "\n";
    }
    return path;
}

// What is wrong with how a grid lies on screen ("" when nothing): the frozen record-number view
// must sit exactly over column 0 (same place, width, header height and rows) and every other
// column either start at its right edge or further right, or lie wholly out of sight to the left.
QString layoutFaults(TDataGrid* grid) {
    QStringList faults;
    QTableView* frozen = grid->frozenView();
    const QRect vp = grid->viewport()->geometry();
    const int w0 = grid->columnWidth(0);
    if (!frozen->isVisible()) faults << "no frozen column";
    if (frozen->geometry().left() != vp.left())
        faults << QString("frozen column at x %1, cells at %2").arg(frozen->geometry().left()).arg(vp.left());
    if (frozen->columnWidth(0) != w0 || frozen->viewport()->width() != w0)
        faults << QString("frozen width %1 (view %2), column %3").arg(frozen->columnWidth(0)).arg(frozen->viewport()->width()).arg(w0);
    if (frozen->horizontalHeader()->height() != grid->horizontalHeader()->height())
        faults << "header heights differ";
    for (int r = 0; r < std::min(5, grid->model()->rowCount()); ++r)
        if (frozen->rowViewportPosition(r) != grid->rowViewportPosition(r)) faults << QString("row %1 out of line").arg(r);
    const QHeaderView* header = grid->horizontalHeader();
    for (int c = 1; c < grid->model()->columnCount(); ++c) {
        const int x = header->sectionViewportPosition(c);
        if (x < w0 && x + header->sectionSize(c) > 0)
            faults << QString("column %1 (%2) under the record numbers: %3 px")
                          .arg(c).arg(grid->model()->headerData(c, Qt::Horizontal).toString()).arg(w0 - x);
        if (grid->columnViewportPosition(c) != x) faults << QString("column %1 apart from its header").arg(c);
    }
    return faults.join("; ");
}

QStringList headerTexts(QAbstractItemModel* model) {
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c) texts << model->headerData(c, Qt::Horizontal).toString();
    return texts;
}

}  // namespace

class HiddenRecordsTest : public QObject {
    Q_OBJECT
    test::MainWindowSession session;
    QTemporaryDir dir;

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() { QVERIFY(session.start({1200, 850})); }
    void cleanup() { session.stop(); }

    void hiddenRecordsKeepEveryColumnInSight() {
        const QString csv = writeProcessFile(dir.filePath("process.csv"), 300);
        QVERIFY(!csv.isEmpty());
        TfrmKorbForm* w = nullptr;
        QVERIFY(test::whileModal("frmImportData", [&] { w = session.openFromMenu(csv, 1); }, [](QWidget& d) {
            QTest::mouseClick(d.findChild<QPushButton*>("btnImport"), Qt::LeftButton);
        }));
        QVERIFY(w);
        QCOMPARE(w->sdsMain().FieldByName("Date").DataType(), ftDateTime);
        auto* grid = w->findChild<TDataGrid*>("cxgrdMain");
        X11_TRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->model()->rowCount(), 300);
        QCOMPARE(headerTexts(grid->model()), QStringList{"RecNo"} + kTitles);
        QString faults = layoutFaults(grid);
        QVERIFY2(faults.isEmpty(), qPrintable("data entry grid: " + faults));

        // Records 151 to 210 selected with the keyboard and hidden from Data > Records > Hide.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 0, 2));
        for (int i = 0; i < 150; ++i) QTest::keyClick(grid, Qt::Key_Down);
        for (int i = 0; i < 59; ++i) QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        session.main->Action("actZelDataHideRows")->trigger();
        QCOMPARE(session.prompts->messages().join('|'), QString("60 row(s) hidden"));
        QCOMPARE(grid->model()->rowCount(), 240);

        QVERIFY(test::whileModal("frmShowRecords", [&] { session.main->Action("actDataRecordsShow")->trigger(); },
                                 [&](QWidget& dlg) {
            auto* list = dlg.findChild<TDataGrid*>("cxgrdShowRecs");
            X11_TRY_VERIFY(list->isVisible() && list->viewport()->width() > 200);
            QCOMPARE(list->model()->rowCount(), 60);
            QCOMPARE(headerTexts(list->model()), QStringList{"RecNo"} + kTitles);
            QCOMPARE(list->model()->index(0, 0).data().toString(), QString("151"));
            QCOMPARE(list->model()->index(41, 0).data().toString(), QString("192"));
            QVERIFY2(list->horizontalScrollBar()->maximum() > 0, "the list should be wider than its view");
            QString faults = layoutFaults(list);
            QVERIFY2(faults.isEmpty(), qPrintable("on opening: " + faults));
            QCOMPARE(list->horizontalHeader()->sectionViewportPosition(1), list->columnWidth(0));

            // Through the columns with the keyboard and back: each current cell shows whole
            // beside the record numbers.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, test::cellCentre(list, 0, 1));
            QTest::keyClick(list, Qt::Key_End);
            const int last = list->model()->columnCount() - 1;
            QCOMPARE(list->currentIndex().column(), last);
            for (int c = last; c >= 1; --c) {
                const QRect cell = list->visualRect(list->currentIndex());
                QVERIFY2(cell.left() >= list->columnWidth(0) && cell.right() < list->viewport()->width(),
                         qPrintable(QString("column %1 at %2..%3").arg(c).arg(cell.left()).arg(cell.right())));
                if (c > 1) QTest::keyClick(list, Qt::Key_Left);
            }

            // Records 151 and 153 chosen by their numbers, then Show Records.
            QTableView* numbers = list->frozenView();
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, test::cellCentre(numbers, 0, 0));
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, Qt::ControlModifier, test::cellCentre(numbers, 2, 0));
            QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
            QTest::mouseClick(dlg.findChild<QPushButton*>("btnShowRecs"), Qt::LeftButton);
        }));
        QCOMPARE(grid->model()->rowCount(), 242);
        QStringList around;
        for (int r = 149; r < 153; ++r) around << grid->model()->index(r, 0).data().toString();
        QCOMPARE(around, QStringList({"150", "151", "153", "211"}));
    }
};

QTEST_MAIN(HiddenRecordsTest)
#include "HiddenRecords_test.moc"
