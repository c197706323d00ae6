// A German or French user on a real X display with a window manager (the test runs under
// de_DE.UTF-8 and again under fr_FR.UTF-8): a semicolon-separated file with decimal commas, as
// the user's spreadsheet writes it, opened from the File menu, imports with one click on the
// preview's import button. The preview starts with Comma off and the semicolon on, says how many
// cells lost a letter Windows-1252 lacks, and the new window holds every value as written.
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

class SemicolonCsvTest : public QObject {
    Q_OBJECT
    test::MainWindowSession session;
    QTemporaryDir dir;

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
        TfrmKorbForm* w = nullptr;
        QStringList types;
        QString replacedNote;
        const bool shown = test::whileModal("frmImportData", [&] { w = session.openFromMenu(path, 1); },
                                            [&](QWidget& d) {
            auto* grid = d.findChild<QTableView*>("agrdImport");
            QTRY_VERIFY(grid->isVisible());
            auto* comma = d.findChild<QCheckBox*>("hcbComma");
            auto* semicolon = d.findChild<QCheckBox*>("hcbListSep");
            QVERIFY(semicolon && semicolon->isVisible());
            QVERIFY(semicolon->isChecked());
            QVERIFY(!comma->isChecked());
            for (int c = 1; c < grid->model()->columnCount(); ++c) types << grid->model()->index(1, c).data().toString();
            replacedNote = d.findChild<QLabel*>("sbarPreviewImportPanel2")->text();
            test::saveShot(d.grab(), "import-semicolon-" + QLocale::system().name() + ".png");
            QTest::mouseClick(d.findChild<QPushButton*>("btnImport"), Qt::LeftButton);
        });
        QVERIFY(shown);
        QCOMPARE(types, QStringList({"Date", "Character", "Float", "Integer"}));
        QCOMPARE(replacedNote, QString("1 cell held characters that Windows-1252 lacks; each became \"?\"."));
        QVERIFY(w);

        TStatDataSet& ds = w->sdsMain();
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
        auto* grid = w->findChild<TDataGrid*>("cxgrdMain");
        QTRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->model()->index(3, 1).data().toString(), dateText(dayOf(3)));
        QCOMPARE(grid->model()->index(3, 3).data().toString(), numberText(weightOf(3)));
    }
};

QTEST_MAIN(SemicolonCsvTest)
#include "SemicolonCsv_test.moc"
