// A German or French user on a real X display with a window manager (the test runs under
// de_DE.UTF-8 and again under fr_FR.UTF-8): a semicolon-separated file with decimal commas, as
// the user's spreadsheet writes it, opened from the File menu, imports with one click on the
// preview's import button. The preview starts with Comma off and the semicolon on, says how many
// cells lost a letter Windows-1252 lacks, and the new window holds every value as written. A
// comma-delimited file with point decimals, as machines and R write it, imports with one click
// too: the preview starts with Comma on, and reads 1234.5 as a number.
#define QTEST_QPA_MOUSE_HANDLING
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include "../newuser/NewUserFixture.h"
#include "shell/gridmenu/GridSession.h"
#include "MainWindowSession.h"
#include "ShotDir.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/LocaleSettings.h"
#include "platform/ui/QtText.h"
#include "shell/uDataGrid.h"
#include "Patience.h"

using namespace korb;

namespace {

constexpr int kRecords = 12;

double weightOf(int r) { return 1234.5 + 0.25 * r - (r % 4 == 3 ? 2000.0 : 0.0); }
int piecesOf(int r) { return 7 * r - 20; }
QDate dayOf(int r) { return QDate(2024, 3, 1).addDays(3 * r); }
// The lot of record 5 is a Polish town: its "Ł" has no Windows-1252 code.
QString lotOf(int r) { return r == 5 ? QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA") : QString("L%1").arg(100 + r); }

// The locale's own texts, independent of the program: the date order and separator of its
// short dates, the decimal comma.
QString dateText(const QDate& d) {
    return QLocale::system().name() == "fr_FR" ? d.toString("dd/MM/yyyy") : d.toString("dd.MM.yyyy");
}
QString numberText(double v) { return QString::number(v, 'f', 2).replace('.', ','); }

bool writeCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QTextStream out(&f);  // UTF-8, as spreadsheets save "CSV UTF-8"
    out << "Datum;Los;Gewicht;Stueck\r\n";
    for (int r = 0; r < kRecords; ++r)
        out << dateText(dayOf(r)) << ";\"" << lotOf(r) << "\";" << numberText(weightOf(r)) << ";" << piecesOf(r)
            << "\r\n";
    return true;
}

}  // namespace

// What the preview showed of a file opened from the File menu, and the window its import made.
struct Preview {
    bool shown = false;
    bool comma = false, semicolon = false;
    QStringList types;
    QString replacedNote;
    TfrmKorbForm* window = nullptr;
};

class SemicolonCsvTest : public QObject {
    Q_OBJECT
    test::MainWindowSession session;
    QTemporaryDir dir;

    // Opens `path` from the File menu and, in the preview, notes its boxes, types and note of
    // lost letters, saves its picture as `shot`, and presses the import button once.
    Preview importWithOneClick(const QString& path, const QString& shot) {
        Preview p;
        p.shown = test::whileModal("frmImportData", [&] { p.window = session.openFromMenu(path, 1); },
                                   [&](QWidget& d) {
            auto* grid = d.findChild<QTableView*>("agrdImport");
            KORB_TRY_VERIFY(grid->isVisible());
            auto* semicolon = d.findChild<QCheckBox*>("hcbListSep");
            QVERIFY(semicolon && semicolon->isVisible());
            p.semicolon = semicolon->isChecked();
            p.comma = d.findChild<QCheckBox*>("hcbComma")->isChecked();
            for (int c = 1; c < grid->model()->columnCount(); ++c) p.types << grid->model()->index(1, c).data().toString();
            p.replacedNote = d.findChild<QLabel*>("sbarPreviewImportPanel2")->text();
            test::saveShot(d.grab(), shot + "-" + QLocale::system().name() + ".png");
            QTest::mouseClick(d.findChild<QPushButton*>("btnImport"), Qt::LeftButton);
        });
        return p;
    }

private slots:
    void initTestCase() {
        const QString name = QLocale::system().name();
        QVERIFY2(name == "de_DE" || name == "fr_FR", qPrintable(name));
        RegisterUnits();
        UseSystemFormatSettings();  // as start-up does
        QCOMPARE(RunFormatSettings().decimalSeparator, ',');
    }
    void init() { QVERIFY(session.start({1200, 850})); }
    void cleanup() { session.stop(); }

    void semicolonFileImportsWithOneClick() {
        const QString path = dir.filePath("messwerte.csv");
        QVERIFY(writeCsv(path));
        const Preview p = importWithOneClick(path, "import-semicolon");
        QVERIFY(p.shown);
        QVERIFY(p.semicolon);
        QVERIFY(!p.comma);
        QCOMPARE(p.types, QStringList({"Date", "Character", "Float", "Integer"}));
        QCOMPARE(p.replacedNote, QString("1 cell held characters that Windows-1252 lacks; each became \"?\"."));
        QVERIFY(p.window);

        TStatDataSet& ds = p.window->sdsMain();
        QCOMPARE(ds.RecordCount(), kRecords);
        ds.First();
        for (int r = 0; r < kRecords; ++r, ds.Next()) {
            const QString at = QString("record %1").arg(r + 1);
            QVERIFY2(ds.FieldByName("Datum").AsDateTime() ==
                         EncodeDate(dayOf(r).year(), dayOf(r).month(), dayOf(r).day()), qPrintable(at));
            QVERIFY2(ds.FieldByName("Gewicht").AsFloat() == weightOf(r), qPrintable(at));
            QVERIFY2(ds.FieldByName("Stueck").AsInteger() == piecesOf(r), qPrintable(at));
            QCOMPARE(fromCp1252(ds.FieldByName("Los").AsString()), r == 5 ? QString("?\u00F3d?") : lotOf(r));
        }
        // The grid shows them as the locale writes them.
        auto* grid = p.window->findChild<TDataGrid*>("cxgrdMain");
        KORB_TRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->model()->index(3, 1).data().toString(), dateText(dayOf(3)));
        QCOMPARE(grid->model()->index(3, 3).data().toString(), numberText(weightOf(3)));
    }

    void pointDecimalCommaFileImportsWithOneClick() {
        const QString path = dir.filePath("machine.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Time stamps, a value with point decimals (NA where the instrument gave none), a count.
        for (int r = -1; r < kRecords; ++r)
            f.write(r < 0 ? "\"Time\",\"Value\",\"Count\"\n"
                          : QString("%1 13:02:03,%2,%3\n")
                                .arg(dayOf(r).toString(Qt::ISODate), r == 4 ? QString("NA") : QString::number(weightOf(r), 'f', 2))
                                .arg(piecesOf(r))
                                .toUtf8());
        f.close();
        const Preview p = importWithOneClick(path, "import-point-decimals");
        QVERIFY(p.shown);
        QVERIFY(p.comma);
        QVERIFY(!p.semicolon);
        QCOMPARE(p.types, QStringList({"Date", "Float", "Integer"}));
        QVERIFY(p.window);
        TStatDataSet& ds = p.window->sdsMain();
        QCOMPARE(ds.RecordCount(), kRecords);
        ds.First();
        for (int r = 0; r < kRecords; ++r, ds.Next()) {
            const QString at = QString("record %1").arg(r + 1);
            QVERIFY2(ds.FieldByName("Time").AsDateTime() ==
                         EncodeDate(dayOf(r).year(), dayOf(r).month(), dayOf(r).day()) + EncodeTime(13, 2, 3, 0),
                     qPrintable(at));
            if (r == 4) QVERIFY2(ds.FieldByName("Value").IsNull(), qPrintable(at));
            else QVERIFY2(ds.FieldByName("Value").AsFloat() == weightOf(r), qPrintable(at));
            QVERIFY2(ds.FieldByName("Count").AsInteger() == piecesOf(r), qPrintable(at));
        }
        // The grid shows the numbers as the locale writes them.
        auto* grid = p.window->findChild<TDataGrid*>("cxgrdMain");
        KORB_TRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QString::number(weightOf(0)).replace('.', ','));
    }
};

QTEST_MAIN(SemicolonCsvTest)
#include "SemicolonCsv_test.moc"
