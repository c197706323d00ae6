// The import preview offscreen, and the main window's Open and Open Clipboard through it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "io/uImport.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "ShotDir.h"
#include "Patience.h"

using namespace korb;

namespace {

template <class F>
void whenImportShows(F drive) {
    QTimer::singleShot(0, [drive] {
        auto* d = qobject_cast<TfrmImportData*>(QApplication::activeModalWidget());
        QVERIFY(d);
        drive(*d);
    });
}

void click(QWidget& w, const char* name) {
    auto* b = w.findChild<QAbstractButton*>(name);
    QVERIFY2(b, name);
    b->click();
}

}  // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        RegisterShellScreens();
        InstallImportCommands();
        QVERIFY(dir_.isValid());
        csv_ = dir_.filePath("plant.csv");
        QFile f(csv_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Temp,Line,Note\r\n20.5,1,ok\r\n21.5,x,\"hot, dry\"\r\n19,3,M\xC3\xBCller\r\n");
    }
    void init() {
        script_ = std::make_shared<ScriptedPrompter>();
        setPrompter(script_);
    }
    void cleanup() { setPrompter(nullptr); }

    // Load, a refused cell with its exact text and a beep, repair, then OK.
    void validationSelectsTheCellAndBeeps() {
        TfrmImportData d;
        d.SetImportSource(csv_, 1, "Confirm File Contents", "Open file");
        QVERIFY(d.LoadSource());
        QCOMPARE(d.windowTitle(), QString("Confirm File Contents"));
        QCOMPARE(d.findChild<QPushButton*>("btnImport")->text(), QString("Open file"));
        QVERIFY(d.findChild<QCheckBox*>("hcbUseTitles")->isChecked());
        QVERIFY(!d.findChild<QPushButton*>("bbtnSetTitle")->isEnabled());
        auto* m = d.Model();
        QCOMPARE(m->data(m->index(1, 1), Qt::DisplayRole).toString(), QString("Float"));
        QCOMPARE(m->data(m->index(1, 2), Qt::DisplayRole).toString(), QString("Integer"));
        QCOMPARE(m->data(m->index(5, 3), Qt::DisplayRole).toString(), QString::fromUtf8("Müller"));
        QCOMPARE(m->data(m->index(4, 3), Qt::DisplayRole).toString(), QString("hot, dry"));

        click(d, "btnImport");
        // The fixed text, and on a line of its own the column's title, the data row and the cell.
        QCOMPARE(script_->messages(), QStringList{"Invalid Integer\nColumn \"Line\", row 2: \"x\""});
        QCOMPARE(script_->beeps(), 1);
        QCOMPARE(d.GridView()->currentIndex(), m->index(4, 2));
        QCOMPARE(d.result(), 0);

        // Edit Cell(s) through the input box, then the import goes through.
        script_->answerInput("2");
        d.EditCellValue();
        QCOMPARE(d.Grid().Cell(2, 4), std::string("2"));
        click(d, "btnImport");
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // A semicolon file where the list separator is the comma: the box is offered for ';',
    // ticked, and the file cut at it. An empty file is refused in words. A title typed over the
    // title line is the column's title at once.
    void semicolonBoxEmptyFileAndTypedTitle() {
        const QString semi = dir_.filePath("semi.csv");
        QFile f(semi);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Temp;Line\r\n20.5;1\r\n21.5;2\r\n");
        f.close();
        TfrmImportData d;
        d.SetImportSource(semi, 1, "c", "b");
        QVERIFY(d.LoadSource());
        auto* box = d.findChild<QCheckBox*>("hcbListSep");
        QVERIFY(box->isVisibleTo(&d));
        QVERIFY(box->isChecked());
        QCOMPARE(box->text(), QString("Semicolon"));
        QVERIFY(!d.findChild<QCheckBox*>("hcbComma")->isChecked());
        QCOMPARE(d.Grid().VariableCount(), 2);
        test::saveShot(d.grab(), "import_semicolons.png");
        auto* m = d.Model();
        QVERIFY(m->setData(m->index(2, 2), QString(" Lane "), Qt::EditRole));
        QCOMPARE(d.Grid().Cell(2, 0), std::string("Lane"));
        click(d, "btnImport");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(script_->messages().isEmpty());

        const QString empty = dir_.filePath("empty.csv");
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.write("\r\n\r\n");
        e.close();
        TfrmImportData none;
        none.SetImportSource(empty, 1, "c", "b");
        QVERIFY(!none.LoadSource());
        QCOMPARE(script_->messages(), QStringList{"Error loading the file ('" + empty + "' holds no data.)."});
    }

    void searchReplaceAndOverview() {
        TfrmImportData d;
        d.SetImportSource(csv_, 1, "c", "b");
        QVERIFY(d.LoadSource());
        d.findChild<QLineEdit*>("ledSearch")->setText("zzz");
        click(d, "btnFind");
        d.findChild<QLineEdit*>("ledSearch")->setText("1");
        d.findChild<QLineEdit*>("ledReplace")->setText("7");
        d.findChild<QCheckBox*>("hcbReplaceFromStart")->setChecked(true);
        click(d, "btnReplaceAll");
        click(d, "btnReplaceAll");  // the search text was emptied: nothing left to replace
        QCOMPARE(script_->messages(), (QStringList{"Text not found.", "3 occurrences replaced in the data.",
                                                   "No occurrences found in the data."}));
        d.findChild<QCheckBox*>("hcbDataNav")->click();
        auto* img = d.findChild<QLabel*>("imgDataNav");
        const QImage pic = img->pixmap().toImage();
        QCOMPARE(pic.size(), QSize(100, 100));
        QCOMPARE(QColor(pic.pixel(0, 0)), QColor(Qt::black));
        QCOMPARE(QColor(pic.pixel(2, 4)), QColor(255, 0, 0));  // 'x' in the Integer column
        QCOMPARE(QColor(pic.pixel(1, 3)), QColor(0, 128, 0));
        QCOMPARE(QColor(pic.pixel(50, 50)), QColor(Qt::white));
        d.imgDataNavClick(2, 4);
        QCOMPARE(d.GridView()->currentIndex(), d.Model()->index(4, 2));
        test::saveShot(d.grab(), "import_preview.png");
    }

    // The grid's popup: copy and paste through the clipboard, a type for the selected columns;
    // collapsing Data Navigation turns the overview off.
    void popupAndPanels() {
        TfrmImportData d;
        d.SetImportSource(csv_, 1, "c", "b");
        QVERIFY(d.LoadSource());
        auto* menu = d.findChild<QMenu*>("pmenuGridOptions");
        QVERIFY(menu);
        const auto action = [menu](const char* name) {
            for (QAction* a : menu->findChildren<QAction*>())
                if (a->objectName() == name) return a;
            return static_cast<QAction*>(nullptr);
        };
        auto* sel = d.GridView()->selectionModel();
        sel->select(QItemSelection(d.Model()->index(3, 1), d.Model()->index(3, 2)), QItemSelectionModel::ClearAndSelect);
        action("menuEditCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("20.5\t1"));
        sel->select(d.Model()->index(4, 1), QItemSelectionModel::ClearAndSelect);
        action("menuEditPaste")->trigger();
        QCOMPARE(d.Grid().Cell(1, 4), std::string("20.5"));
        QCOMPARE(d.Grid().Cell(2, 4), std::string("1"));  // the refused 'x' replaced
        sel->select(d.Model()->index(4, 2), QItemSelectionModel::ClearAndSelect);
        action("menuEditCut")->trigger();
        QCOMPARE(d.Grid().Cell(2, 4), std::string());
        QCOMPARE(menu->findChild<QMenu*>("menuColumnType")->actions().size(), 5);

        auto* nav = d.findChild<QGroupBox*>("advpDataNavigation");
        d.findChild<QCheckBox*>("hcbDataNav")->click();
        QVERIFY(!d.findChild<QLabel*>("imgDataNav")->pixmap().isNull());
        nav->setChecked(false);
        QVERIFY(!d.findChild<QCheckBox*>("hcbDataNav")->isChecked());
        QVERIFY(d.findChild<QLabel*>("imgDataNav")->pixmap().isNull());
        QVERIFY(!d.findChild<QCheckBox*>("hcbDataNav")->isVisibleTo(&d));
        nav->setChecked(true);
        d.reject();  // closing collapses the panel
        QVERIFY(!nav->isChecked());
    }

    // Ctrl+X, Ctrl+C, Ctrl+V and Delete over a selection do what the grid menu's Cut, Copy,
    // Paste and Clear do: one dialog gets the keys, another the menu items, over the same cells
    // selected with the mouse; every cell and the clipboard must come out the same.
    void editKeysActAsTheMenu_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("item");
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << "menuEditCut";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << "menuEditCopy";
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << "menuEditPaste";
        QTest::newRow("Delete") << int(Qt::Key_Delete) << "menuEditClear";
    }
    void editKeysActAsTheMenu() {
        QFETCH(int, key);
        QFETCH(QString, item);
        const QString pasted = "p1\tp2\r\np3\tp4";
        // The cells and the clipboard after the command, by the key or by the menu.
        const auto after = [&](bool byKey) {
            QApplication::clipboard()->setText(pasted);
            TfrmImportData d;
            d.SetImportSource(csv_, 1, "c", "b");
            if (!d.LoadSource()) return QStringList{"not loaded"};
            d.show();
            QApplication::setActiveWindow(&d);
            if (!QTest::qWaitForWindowActive(&d, korb::test::kPatienceMs)) return QStringList{"not active"};
            QTableView* grid = d.GridView();
            grid->setFocus();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(d.Model()->index(3, 1)).center());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              grid->visualRect(d.Model()->index(4, 2)).center());
            if (byKey) {
                QTest::keyClick(grid, Qt::Key(key), key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier);
            } else {
                auto* menu = d.findChild<QMenu*>("pmenuGridOptions");
                for (QAction* a : menu->actions())
                    if (a->objectName() == item) a->trigger();
            }
            QStringList cells{QApplication::clipboard()->text()};
            for (int r = 0; r < d.Grid().RowCount(); ++r)
                for (int c = 0; c < d.Grid().ColCount(); ++c) cells << QString::fromStdString(d.Grid().Cell(c, r));
            return cells;
        };
        const QStringList byMenu = after(false), byKey = after(true);
        QCOMPARE(byKey, byMenu);
        // The menu did its work (a command that changes nothing would pass the comparison).
        QStringList before{pasted};
        TImportGrid g;
        g.LoadTextFile(csv_.toStdString());
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c) before << QString::fromStdString(g.Cell(c, r));
        QVERIFY(byMenu != before);
    }

    // A type typed over the type row, or given by Edit Cell(s) there, sets the column's type as
    // the type menu does (kept by Reload Data); a text that names no type is refused in words
    // and the type stays.
    void typeRowTakesTypedTypes() {
        TfrmImportData d;
        d.SetImportSource(csv_, 1, "c", "b");
        QVERIFY(d.LoadSource());
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d, korb::test::kPatienceMs));
        QTableView* grid = d.GridView();
        auto* m = d.Model();
        const auto typeIn = [&](int col, const QString& text) {
            grid->setFocus();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(1, col)).center());
            QTest::keyClicks(grid, text.left(1));  // the first key opens the cell's editor
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor && editor != grid);
            QTest::keyClicks(editor, text.mid(1));
            QTest::keyClick(editor, Qt::Key_Return);
            KORB_TRY_VERIFY(QApplication::focusWidget() == grid);  // the editor commits once the events run
        };
        QCOMPARE(m->index(1, 2).data().toString(), QString("Integer"));
        typeIn(2, "character");
        QCOMPARE(d.Grid().Cell(2, 1), std::string("Character"));
        QVERIFY(d.Grid().TypeSetByUser(2));
        typeIn(1, "Numeric");
        QTRY_COMPARE_WITH_TIMEOUT(script_->messages(),
                     QStringList{"\"Numeric\" is no column type: the types are Integer, Float, Date, Boolean and Character."}, korb::test::kPatienceMs);
        QCOMPARE(d.Grid().Cell(1, 1), std::string("Float"));
        QVERIFY(!d.Grid().TypeSetByUser(1));

        // Edit Cell(s) over the type row of two columns.
        script_->clear();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(1, 1)).center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, grid->visualRect(m->index(1, 3)).center());
        script_->answerInput("nonsense");
        click(d, "bbtnEditCellValue");
        QCOMPARE(script_->messages(),
                 QStringList{"\"nonsense\" is no column type: the types are Integer, Float, Date, Boolean and Character."});
        QCOMPARE(d.Grid().Cell(3, 1), std::string("Character"));
        QCOMPARE(d.Grid().Cell(1, 1), std::string("Float"));
        script_->answerInput("Floating-point number");
        click(d, "bbtnEditCellValue");
        for (int c = 1; c <= 3; ++c) QCOMPARE(d.Grid().Cell(c, 1), std::string("Float"));
        QCOMPARE(d.Grid().Cell(1, 3), std::string("20.5"));  // data cells untouched
        click(d, "btnReparse");
        for (int c = 1; c <= 3; ++c) QCOMPARE(d.Grid().Cell(c, 1), std::string("Float"));
    }

    void loadErrorsAndFilterIndex() {
        TfrmImportData d;
        d.SetImportSource(dir_.filePath("missing.txt"), 1, "c", "b");
        QVERIFY(!d.LoadSource());  // the commands show the dialog only after a load that worked
        QVERIFY(script_->messages().value(0).startsWith("Error loading the file ("));
        script_->clear();
        d.SetImportSource(dir_.filePath("x.dat"), 7, "c", "b");
        QVERIFY(d.LoadSource());
        QCOMPARE(script_->messages(), QStringList{"Invalid Filter Index: 7"});
    }

    // File > Open of a CSV and Open Clipboard each make a new window with the imported data.
    void mainWindowOpenAndClipboard() {
        TfrmMain m;
        m.show();
        const int before = m.DataWindows().size();
        whenImportShows([](TfrmImportData& d) {
            d.Grid().SetCells(2, 4, "2");
            click(d, "btnImport");
        });
        m.OpenFile(csv_, 5);
        QCOMPARE(m.DataWindows().size(), before + 1);
        TfrmKorbForm* w = m.DataWindows().last();
        QCOMPARE(w->Title, QString("Imported from plant.csv"));
        QVERIFY(w->Modified());
        TStatDataSet& ds = w->sdsMain();
        QVERIFY(ds.FindField("Temp"));
        QCOMPARE(ds.RecordCount(), 3);
        ds.Last();
        QCOMPARE(ds.FieldByName("Line").AsInteger(), 3);
        QCOMPARE(ds.FieldByName("Note").AsString(), std::string("M\xFCller"));

        QApplication::clipboard()->setText("1\t2\n3\t4\n");
        whenImportShows([](TfrmImportData& d) { click(d, "btnImport"); });
        m.Action("actFileOpenClipboard")->trigger();
        QCOMPARE(m.DataWindows().size(), before + 2);
        TfrmKorbForm* c = m.DataWindows().last();
        QCOMPARE(c->Title, QString("Imported from Clipboard"));
        QVERIFY(c->sdsMain().FindField("var1"));
        QVERIFY(c->sdsMain().FindField("var2"));
        QCOMPARE(c->sdsMain().RecordCount(), 2);
    }

    // File > Open of a CSV quoted as spreadsheets write it (doubled quotes, a line break inside
    // quotes): the window gets the texts whole and the records that follow in their columns.
    // A Lotus release 4 worksheet is refused in words before any preview shows.
    void fileOpenReadsQuotedCsvAndRefusesLaterLotus() {
        TfrmMain m;
        m.show();
        const QString quoted = dir_.filePath("quoted.csv");
        QFile f(quoted);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,Note,Value\r\n\"He said \"\"hi\"\"\",\"line one\r\nline two\",1.5\r\n"
                "plain,\"a,b\",2\r\n");
        f.close();
        const int before = m.DataWindows().size();
        script_->answerFile(quoted, 4);
        int previewRows = -1;
        whenImportShows([&previewRows](TfrmImportData& d) {
            previewRows = d.Grid().DataRowCount();
            click(d, "btnImport");
        });
        m.Action("actFileOpen")->trigger();
        QCOMPARE(previewRows, 2);
        QCOMPARE(m.DataWindows().size(), before + 1);
        TStatDataSet& ds = m.DataWindows().last()->sdsMain();
        QCOMPARE(ds.RecordCount(), 2);
        ds.First();
        QCOMPARE(ds.FieldByName("Name").AsString(), std::string("He said \"hi\""));
        QCOMPARE(ds.FieldByName("Note").AsString(), std::string("line one\r\nline two"));
        QCOMPARE(ds.FieldByName("Value").AsFloat(), 1.5);
        ds.Last();
        QCOMPARE(ds.FieldByName("Name").AsString(), std::string("plain"));
        QCOMPARE(ds.FieldByName("Note").AsString(), std::string("a,b"));
        QCOMPARE(ds.FieldByName("Value").AsFloat(), 2.0);

        script_->clear();
        script_->answerFile(KORB_TEST_DATA "/wks/release4.wk4", 4);
        bool shown = false;  // an empty preview would be the fault: it is closed, and noted
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&shown] {
            if (auto* d = qobject_cast<TfrmImportData*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        guard.start(0);
        m.Action("actFileOpen")->trigger();
        QVERIFY(!shown);
        QCOMPARE(script_->messages(),
                 QStringList{"Error loading the file (This file is a Lotus 1-2-3 release 3 or later "
                             "worksheet (WK3, WK4 or 123), which cannot be read; save it as WK1.)."});
        QCOMPARE(m.DataWindows().size(), before + 1);
    }

    // File > Open of the same table saved as "Unicode text" (UTF-16 BE with its mark): the
    // preview shows its titles and the window gets the records of the 8-bit file. A file of
    // NULs is refused in words.
    void mainWindowOpensUnicodeText() {
        TfrmMain m;
        m.show();
        const QString unicode = dir_.filePath("plant16.txt");
        QFile f(unicode);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString text = QString::fromUtf8("Temp,Line,Note\r\n20.5,1,ok\r\n21.5,2,\"hot, dry\"\r\n19,3,M\xC3\xBCller\r\n");
        f.write("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char unit[2] = {char(c.unicode() >> 8), char(c.unicode() & 0xFF)};
            f.write(unit, 2);
        }
        f.close();
        // What the preview shows; it closes in any case, so a wrong text fails rather than waits.
        bool useTitles = false;
        QString title, cell;
        whenImportShows([&](TfrmImportData& d) {
            useTitles = d.findChild<QCheckBox*>("hcbUseTitles")->isChecked();
            QAbstractItemModel* cells = d.GridView()->model();
            title = cells->index(0, 3).data().toString();
            cell = cells->index(5, 3).data().toString();
            click(d, "btnImport");
            if (d.isVisible()) d.reject();
        });
        m.OpenFile(unicode, 5);
        QVERIFY(useTitles);
        QCOMPARE(title, QString("Note"));
        QCOMPARE(cell, QString::fromUtf8("M\xC3\xBCller"));
        TStatDataSet& ds = m.DataWindows().last()->sdsMain();
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(ds.FieldCount(), 4);
        ds.Last();
        QCOMPARE(ds.FieldByName("Temp").AsFloat(), 19.0);
        QCOMPARE(ds.FieldByName("Note").AsString(), std::string("M\xFCller"));

        const QString holes = dir_.filePath("holes.csv");
        QFile h(holes);
        QVERIFY(h.open(QIODevice::WriteOnly));
        QVERIFY(h.resize(1 << 20));
        h.close();
        const int windows = m.DataWindows().size();
        m.OpenFile(holes, 5);
        QCOMPARE(script_->messages(), QStringList{"Error loading the file ('" + holes + "' is not a text file.)."});
        QCOMPARE(m.DataWindows().size(), windows);
    }

    // An Excel workbook and a Lotus worksheet opened from the main window.
    void mainWindowOpensSheets() {
        TfrmMain m;
        m.show();
        whenImportShows([](TfrmImportData& d) {
            QVERIFY(d.findChild<QWidget*>("advpExcelOptions")->isVisibleTo(&d));
            d.Grid().DeleteRows(25, 25);  // the sheet's row of error values (#DIV/0!)
            click(d, "btnImport");
        });
        m.OpenFile(KORB_TEST_DATA "/xls/gnumeric_biff8.xls", 1);
        TfrmKorbForm* w = m.DataWindows().last();
        QCOMPARE(w->Title, QString("Imported from gnumeric_biff8.xls"));
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.FieldByName("when").DataType(), ftDateTime);
        QCOMPARE(ds.FieldByName("flag").DataType(), ftString);  // with empty flags: no Boolean
        ds.First();
        QCOMPARE(ds.FieldByName("x").AsFloat(), -1.75);
        QCOMPARE(ds.FieldByName("when").AsDateTime(), 43832.0);

        whenImportShows([](TfrmImportData& d) {
            QCOMPARE(d.SourceKind(), 3);
            click(d, "btnImport");
        });
        const int before = m.DataWindows().size();
        m.OpenFile(KORB_TEST_DATA "/wks/sheetjs.wk1", 5);
        QCOMPARE(m.DataWindows().size(), before + 1);
        // The rows scripts/make-wks-fixtures gave the third-party writer, header row as names.
        TStatDataSet& lotus = m.DataWindows().last()->sdsMain();
        QCOMPARE(lotus.RecordCount(), 4);
        struct Row {
            const char* name;
            double count, value;
        };
        const Row rows[] = {{"alpha", 1, 2.5}, {"beta", -7, -0.125}, {"gamma", 32767, 1e-7}, {"delta", 100000, 12345.678}};
        lotus.First();
        for (const Row& r : rows) {
            QCOMPARE(lotus.FieldByName("Name").AsString(), std::string(r.name));
            QCOMPARE(lotus.FieldByName("Count").AsFloat(), r.count);
            QCOMPARE(lotus.FieldByName("Value").AsFloat(), r.value);
            lotus.Next();
        }
    }

private:
    QTemporaryDir dir_;
    QString csv_;
    std::shared_ptr<ScriptedPrompter> script_;
};

QTEST_MAIN(TestImport)
#include "test_uImport.moc"
