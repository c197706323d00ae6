// A German user on a real X display with a window manager (the test runs under de_DE.UTF-8):
// the program takes its number and date settings from the locale at start-up, imports a
// Tab-delimited file with decimal commas and day-first dates through File > Open, shows them in
// the grid as the locale writes them, reports on them (exploratory statistics copied to the
// worklog, whose dates read as dates and whose matrix row names stay whole in the viewer), exports
// the data as Tab-delimited text and reads that text back with every date present.
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextStream>
#include <QToolBox>

#include "../newuser/NewUserFixture.h"
#include "X11Display.h"
#include "MainWindowSession.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/LocaleSettings.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StringGrid.h"
#include "shell/uKorbDoc.h"
#include "shell/gridmenu/GridSession.h"
#include "shell/uDataGrid.h"
#include "shell/uScreenRegistry.h"

using namespace korb;

namespace {

constexpr int kRecords = 30;

// Record r: 1 March 2024 plus r days, at 13:02:03 on every record but each third (midnight).
TDateTime dayOf(int r) { return EncodeDate(2024, 3, 1) + r + (r % 3 ? EncodeTime(13, 2, 3, 0) : 0.0); }
double tempOf(int r) { return 148.39 + 0.25 * r; }
QString germanDate(int r) {
    return QDate(2024, 3, 1).addDays(r).toString("dd.MM.yyyy") + (r % 3 ? " 13:02:03" : "");
}
QString germanNumber(double v) { return QString::number(v, 'f', 2).replace('.', ','); }

// The process file as a German spreadsheet writes it as Tab-delimited text.
bool writeGermanFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QTextStream out(&f);
    out << "Datum\tLos\tTemp\n";
    for (int r = 0; r < kRecords; ++r)
        out << germanDate(r) << "\tL" << (100 + r / 10) << "\t" << germanNumber(tempOf(r)) << "\n";
    return true;
}

QStringList typeRow(QTableView* grid) {
    QStringList types;
    for (int c = 1; c < grid->model()->columnCount(); ++c) types << grid->model()->index(1, c).data().toString();
    return types;
}

// In the import preview: Comma starts off (the comma is the decimal separator) and the text is
// cut again all the same, a record-number column (an export's) deleted when one shows, then the
// last column set to "Floating-point number" from Set Column Type when it is not already; then
// Import.
void importTabDelimited(QWidget& d) {
    auto* grid = d.findChild<QTableView*>("agrdImport");
    X11_TRY_VERIFY(grid->isVisible());
    auto* comma = d.findChild<QCheckBox*>("hcbComma");
    QVERIFY(!comma->isChecked());
    auto* reload = d.findChild<QPushButton*>("btnReparse");
    QVERIFY2(reload->isVisible(), "Reload Data out of sight");
    QTest::mouseClick(reload, Qt::LeftButton);
    if (grid->model()->index(2, 1).data().toString() == "RecNo") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 4, 1));
        QTest::mouseClick(d.findChild<QPushButton*>("bbtnDelCol"), Qt::LeftButton);
    }
    QCOMPARE(grid->model()->columnCount(), 4);
    QCOMPARE(grid->model()->index(3, 3).data().toString(), germanNumber(tempOf(0)));
    if (typeRow(grid).last() != "Float") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, test::cellCentre(grid, 4, 3));
        auto* setType = d.findChild<QPushButton*>("bbtnChangeType");
        const test::SeenPopup seen = test::popupAfter(
            [&] { QTest::mouseClick(setType, Qt::LeftButton); }, "Floating-point number");
        QCOMPARE(seen.name, QString("pmenuColType"));
    }
    QCOMPARE(typeRow(grid), QStringList({"Date", "Character", "Float"}));
    QTest::mouseClick(d.findChild<QPushButton*>("btnImport"), Qt::LeftButton);
}

// Every record's date and temperature as written; "" when all are there.
QString missingValues(TStatDataSet& ds) {
    QStringList faults;
    if (ds.RecordCount() != kRecords) return QString("%1 records").arg(ds.RecordCount());
    ds.First();
    for (int r = 0; r < kRecords; ++r, ds.Next()) {
        TField& date = ds.FieldByName("Datum");
        if (date.IsNull()) faults << QString("record %1: no date").arg(r + 1);
        else if (std::abs(date.AsDateTime() - dayOf(r)) > 1e-9) faults << QString("record %1: another date").arg(r + 1);
        if (std::abs(ds.FieldByName("Temp").AsFloat() - tempOf(r)) > 1e-9) faults << QString("record %1: temp").arg(r + 1);
    }
    return faults.join("; ");
}

}  // namespace

class GermanUserTest : public QObject {
    Q_OBJECT
    test::MainWindowSession session;
    QTemporaryDir dir;

    void selectScreen(int row) {
        session.main->SideBarGroups()->setCurrentIndex(0);
        test::clickRow(session.main->SideBarGroups()->findChild<QListWidget*>("lstGeneral"), row);
    }
    template <class T>
    T* control(const char* name) {
        TfrmKorbForm* w = session.main->ActiveDataWindow();
        return w ? w->findChild<T*>(name) : nullptr;
    }
    // Exploratory statistics of every variable: the screen from the side bar, all variables
    // chosen in Select Variables, Calculate.
    void exploreAllVariables() {
        selectScreen(scrExploreStats);
        X11_TRY_VERIFY(control<QPushButton>("btnSelVar") && control<QPushButton>("btnSelVar")->isVisible());
        QVERIFY(test::whileModal("dlgDualList", [&] { QTest::mouseClick(control<QPushButton>("btnSelVar"), Qt::LeftButton); },
                                 [](QWidget& d) {
            QTest::mouseClick(d.findChild<QAbstractButton*>("IncAllBtn"), Qt::LeftButton);
            QTest::mouseClick(d.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
        }));
        QTest::mouseClick(control<QPushButton>("btnCalculate"), Qt::LeftButton);
    }
    TfrmKorbForm* openText(const QString& path) {
        TfrmKorbForm* w = nullptr;
        const bool shown = test::whileModal("frmImportData", [&] { w = session.openFromMenu(path, 1); },
                                            [](QWidget& d) { importTabDelimited(d); });
        return shown ? w : nullptr;
    }

private slots:
    void initTestCase() {
        QCOMPARE(QLocale::system().name(), QString("de_DE"));
        RegisterUnits();
        UseSystemFormatSettings();  // as start-up does
        QCOMPARE(RunFormatSettings().decimalSeparator, ',');
    }
    void init() { QVERIFY(session.start({1200, 850})); }
    void cleanup() { session.stop(); }

    void importReportExportAndReadBack() {
        const QString source = dir.filePath("prozess.txt");
        QVERIFY(writeGermanFile(source));
        TfrmKorbForm* w = openText(source);
        QVERIFY(w);
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.FieldByName("Datum").DataType(), ftDateTime);
        QCOMPARE(ds.FieldByName("Temp").DataType(), ftFloat);
        QString missing = missingValues(ds);
        QVERIFY2(missing.isEmpty(), qPrintable("import: " + missing));

        // The grid shows the values as the locale writes them.
        auto* grid = w->findChild<TDataGrid*>("cxgrdMain");
        X11_TRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->model()->index(1, 1).data().toString(), germanDate(1));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), germanDate(0));
        QCOMPARE(grid->model()->index(1, 3).data().toString(), germanNumber(tempOf(1)));

        // A report: exploratory statistics of all three numeric and date variables.
        exploreAllVariables();
        if (QTest::currentTestFailed()) return;
        auto* stats = control<StringGrid>("sgrdStats");
        QVERIFY(stats);
        int datumRow = -1, tempRow = -1;
        for (int r = 0; r < stats->rowCount(); ++r) {
            if (stats->cell(0, r) == "Datum") datumRow = r;
            if (stats->cell(0, r) == "Temp") tempRow = r;
        }
        QVERIFY(datumRow > 0 && tempRow > 0);
        QCOMPARE(stats->cell(3, datumRow), germanDate(0));  // the minimum
        QCOMPARE(stats->cell(3, tempRow), QString("148,39"));
        // The correlation bounds beside the track bar are numbers too.
        QCOMPARE(control<QLabel>("lblLowAlpha")->text(), QString("0,1"));
        QCOMPARE(control<QLabel>("lblHighAlpha")->text(), QString("0,01"));
        QCOMPARE(control<QLabel>("lblCurrentAlpha")->text(), QString("0,05"));

        // Copied to the worklog: dates read as dates there too, in the locale's form.
        session.prompts->onNextDialog<QDialog>([](QDialog&) { return int(QDialog::Accepted); });
        session.main->Action("AddToWorklogAction")->trigger();
        QCOMPARE(int(w->Worklog().size()), 1);
        std::string page;
        for (const std::string& l : w->Worklog().back().HtmlLines) page += l + "\n";
        QVERIFY2(page.find(toCp1252(germanDate(0))) != std::string::npos, page.c_str());
        QVERIFY2(page.find(toCp1252(germanDate(29))) != std::string::npos, page.c_str());
        QVERIFY2(page.find("4535") == std::string::npos, "a date as a day number");
        // The correlation matrix's diagonal is written as its other numbers are.
        QVERIFY2(page.find("<td >1,0</td>") != std::string::npos, page.c_str());
        QVERIFY2(page.find("<td >1.0</td>") == std::string::npos, page.c_str());
        QVERIFY2(page.find("(e.g., &gt;0,999)") != std::string::npos, page.c_str());

        // Text export, Tab-delimited.
        const QString exported = dir.filePath("export.txt");
        QVERIFY(test::whileModal("frmExportData", [&] { session.main->Action("actFileExport")->trigger(); },
                                 [&](QWidget& d) {
            QTest::mouseClick(d.findChild<QAbstractButton*>("rbtnText"), Qt::LeftButton, {}, QPoint(8, 8));
            QTest::mouseClick(d.findChild<QAbstractButton*>("rbtnTab"), Qt::LeftButton, {}, QPoint(8, 8));
            auto* name = d.findChild<QLineEdit*>("fneFilename");
            name->clear();
            QTest::keyClicks(name, exported);
            QTest::mouseClick(d.findChild<QAbstractButton*>("btnExport"), Qt::LeftButton);
        }));
        QFile text(exported);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(text.readAll());
        QVERIFY2(written.contains(germanDate(1) + "\t") && written.contains(germanNumber(tempOf(1))),
                 qPrintable(written.left(300)));

        // Read back: every date there, equal to what went out.
        TfrmKorbForm* back = openText(exported);
        QVERIFY(back);
        QVERIFY(back != w);
        missing = missingValues(back->sdsMain());
        QVERIFY2(missing.isEmpty(), qPrintable("read back: " + missing));
    }

    // The settings dialog writes and reads its numbers as the user does: "0,001", and a level
    // typed with the decimal comma is taken; its refusal says its bounds with the comma too.
    void settingsNumbersWithTheDecimalComma() {
        const QString source = dir.filePath("einstellungen.txt");
        QVERIFY(writeGermanFile(source));
        TfrmKorbForm* w = openText(source);
        QVERIFY(w);
        const double alpha = w->Options().HistAlphaLev;
        QStringList shown;
        QVERIFY(test::whileModal("frmOptions", [&] { session.main->Action("actFileSettings")->trigger(); },
                                 [&](QWidget& d) {
            shown << d.findChild<QLineEdit*>("edT2HAlpha")->text();
            auto* corr = d.findChild<QLineEdit*>("edExStatsCorrAlpha");
            auto* ok = d.findChild<QPushButton*>("btnOk");
            auto retype = [&](const QString& text) {
                QTest::keyClick(corr, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(corr, text);
            };
            retype("0,5");
            QTest::mouseClick(ok, Qt::LeftButton);  // refused: the dialog stays
            QVERIFY(d.isVisible());
            retype("0,02");
            QTest::mouseClick(ok, Qt::LeftButton);
            X11_TRY_VERIFY(!d.isVisible());
        }));
        QCOMPARE(shown, QStringList({QString::fromStdString(FloatToStr(alpha, RunFormatSettings()))}));
        QVERIFY2(shown.first().contains(',') && !shown.first().contains('.'), qPrintable(shown.first()));
        QCOMPARE(session.prompts->messages(),
                 QStringList({"The Alpha Level for correlation must have a value between 0,1 and 0,01"}));
        QCOMPARE(w->Options().CorrelationAlpha, 0.02);
    }

    // The variance/covariance matrix of variables with long names, copied to the worklog and
    // shown in the viewer at its first size: every row name lies on one line.
    void worklogMatrixRowNamesStayWhole() {
        const QString kbf = dir.filePath("names.kbf");
        {
            TKorbDocument doc;
            doc.FileVersion = 100;
            TStatDataSet& ds = doc.DataSet;
            ds.Close();
            TStatDSData& st = *ds.DataStore();
            for (int v = 1; v <= 9; ++v) st.AddField("Temperature_Zone_" + std::to_string(v), "", ftFloat, 8, 3, "");
            for (int r = 0; r < 20; ++r) {
                const int32_t pos = st.AppendBlankRecord(r + 1);
                for (int v = 0; v < 9; ++v) st.GetColumn(v)->SetFloat(pos, 100.0 + std::sin(1.3 * (r + 1) * (v + 1)));
            }
            doc.SaveToFile(kbf.toStdString(), FileIdentityOf(kbf.toStdString()));
        }
        TfrmKorbForm* w = session.openFromMenu(kbf);
        QVERIFY(w);
        exploreAllVariables();
        if (QTest::currentTestFailed()) return;
        session.prompts->onNextDialog<QDialog>([](QDialog&) { return int(QDialog::Accepted); });
        session.main->Action("AddToWorklogAction")->trigger();
        QCOMPARE(int(w->Worklog().size()), 1);

        int names = 0;
        QStringList broken;
        QVERIFY(test::whileModal("frmWorklogViewer", [&] { session.main->Action("actViewWorklog")->trigger(); },
                                 [&](QWidget& viewer) {
            auto* pages = viewer.findChild<QAbstractItemView*>("lvPages");
            auto* html = viewer.findChild<HtmlViewer*>("htmlWorklog");
            X11_TRY_VERIFY(pages && pages->model()->rowCount() == 1);
            if (html->document()->isEmpty())
                QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                                  pages->visualRect(pages->model()->index(0, 0)).center());
            X11_TRY_VERIFY(html->isVisible() && !html->document()->isEmpty());
            // The names are measured once the page is laid out: each of their blocks has lines.
            auto laidOut = [&] {
                for (QTextBlock b = html->document()->begin(); b.isValid(); b = b.next())
                    if (b.text().startsWith("Temperature_Zone_") && (!b.layout() || b.layout()->lineCount() == 0))
                        return false;
                return true;
            };
            X11_TRY_VERIFY(laidOut());
            for (QTextBlock b = html->document()->begin(); b.isValid(); b = b.next()) {
                if (!b.text().startsWith("Temperature_Zone_")) continue;
                ++names;
                if (b.layout() && b.layout()->lineCount() > 1)
                    broken << QString("%1 on %2 lines").arg(b.text()).arg(b.layout()->lineCount());
            }
        }));
        QVERIFY2(names >= 18, qPrintable(QString::number(names)));  // the matrix's rows and heads
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join("; ")));
    }
};

QTEST_MAIN(GermanUserTest)
#include "GermanUser_test.moc"
