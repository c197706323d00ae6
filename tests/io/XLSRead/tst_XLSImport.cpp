// Workbooks opened as a user opens them: File > Open from the menu bar, the sheet picked in the
// import preview with the keyboard, "Reload Data" and the import button clicked, and the new
// data window's records read back.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/Registrations.h"
#include "io/uImport.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"

#include "MainWindowSession.h"
#include "Patience.h"

using namespace korb;

namespace {

// Runs `drive` on the import preview once it is up.
void whenPreviewShows(std::function<void(TfrmImportData&)> drive, int tries = 200) {
    QTimer::singleShot(10, [drive, tries] {
        if (auto* d = qobject_cast<TfrmImportData*>(QApplication::activeModalWidget())) drive(*d);
        else if (tries > 0) whenPreviewShows(drive, tries - 1);
    });
}

void clickButton(QWidget& dialog, const char* name) {
    auto* b = dialog.findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

QStringList comboItems(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

class XLSImportTest : public QObject {
    Q_OBJECT

    test::MainWindowSession session;

    void chooseFromMenu(const char* menuName, const QString& itemText) {
        auto* menu = session.main->findChild<QMenu*>(menuName);
        QVERIFY2(menu, menuName);
        QMenuBar* bar = session.main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        KORB_TRY_VERIFY(menu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == itemText) item = a;
        QVERIFY2(item && item->isEnabled(), qPrintable(itemText));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    TfrmKorbForm* openFromMenu(const QString& path) {
        session.prompts->answerFile(path, 2);  // the Excel filter
        const auto before = session.main->DataWindows().size();
        chooseFromMenu("mnuFile", "&Open");
        return session.main->DataWindows().size() == before + 1 ? session.main->DataWindows().last() : nullptr;
    }

private slots:
    void initTestCase() { RegisterUnits(); }
    void init() { QVERIFY(session.start(QSize(1000, 700))); }
    void cleanup() { session.stop(); }

    // Three sheets whose Cyrillic names are all "????" in the program's text: all three are
    // offered apart, and the third, picked with the arrow keys and reloaded, is the one imported.
    void sheetsWithAlikeNamesAreEachChosen() {
        QStringList offered;
        QString shown;
        whenPreviewShows([&](TfrmImportData& d) {
            auto* sheets = d.findChild<QComboBox*>("cmboxExcelSheets");
            QVERIFY(sheets);
            offered = comboItems(sheets);
            sheets->setFocus();
            QTest::keyClick(sheets, Qt::Key_Down);
            QTest::keyClick(sheets, Qt::Key_Down);
            clickButton(d, "btnReloadExcel");
            shown = d.GridView()->model()->index(3, 1).data().toString();  // sheet row 1, column 0
            clickButton(d, "btnImport");
            if (d.isVisible()) d.reject();  // a wrong grid fails the test rather than waits
        });
        TfrmKorbForm* w = openFromMenu(KORB_TEST_DATA "/xls/alike_names.xls");
        QCOMPARE(offered, (QStringList{"????", "???? (2)", "???? (3)"}));
        QCOMPARE(shown, QString("4.5"));
        QVERIFY(w);
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.RecordCount(), 1);
        ds.First();
        QCOMPARE(ds.FieldByName("value").AsFloat(), 4.5);
        QCOMPARE(session.prompts->messages(), QStringList());
    }

    // A workbook of the 1904 date system gives its dates on their own days; a chart and a
    // dialog sheet are not offered; an encrypted workbook is refused in words and makes no window.
    void datesSheetKindsAndEncryption() {
        whenPreviewShows([](TfrmImportData& d) { clickButton(d, "btnImport"); });
        TfrmKorbForm* w = openFromMenu(KORB_TEST_DATA "/xls/date1904.xls");
        QVERIFY(w);
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.FieldByName("when").DataType(), ftDateTime);
        ds.First();
        QCOMPARE(ds.FieldByName("when").AsDateTime(), 43832.0);  // 2 January 2020

        QStringList offered;
        whenPreviewShows([&](TfrmImportData& d) {
            offered = comboItems(d.findChild<QComboBox*>("cmboxExcelSheets"));
            d.reject();
        });
        openFromMenu(KORB_TEST_DATA "/xls/sheet_kinds.xls");
        QCOMPARE(offered, (QStringList{"First", "Last"}));

        const auto windows = session.main->DataWindows().size();
        whenPreviewShows([](TfrmImportData& d) { d.reject(); });  // should it come up at all
        openFromMenu(KORB_TEST_DATA "/xls/encrypted_marked.xls");
        QCOMPARE(session.main->DataWindows().size(), windows);
        QCOMPARE(session.prompts->messages().size(), 1);
        QVERIFY2(session.prompts->messages().front().contains("Can not read, file is encrypted"),
                 qPrintable(session.prompts->messages().front()));
    }

    // A workbook of chart sheets alone and one whose globals are cut short are each refused in
    // words, and neither makes a window.
    void chartOnlyAndDamagedWorkbooksAreRefused() {
        const struct {
            const char* file;
            QString message;
        } cases[] = {
            {"charts_only.xls", "Error loading the file (The workbook holds no worksheet)."},
            {"globals_cut.xls",
             "Error loading the file (The workbook is damaged: record [00FC] runs past the end of the file)."},
        };
        for (const auto& c : cases) {
            const auto windows = session.main->DataWindows().size();
            const auto said = session.prompts->messages().size();
            whenPreviewShows([](TfrmImportData& d) { d.reject(); });  // should it come up at all
            openFromMenu(KORB_TEST_DATA "/xls/" + QString(c.file));
            QCOMPARE(session.main->DataWindows().size(), windows);
            QCOMPARE(session.prompts->messages().size(), said + 1);
            QVERIFY2(session.prompts->messages().last().contains(c.message),
                     qPrintable(session.prompts->messages().last()));
        }
    }
};

QTEST_MAIN(XLSImportTest)
#include "tst_XLSImport.moc"
