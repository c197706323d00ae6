// The export dialog offscreen: its controls and their enabling, the variable choice through the
// selection hook, the input checks and messages, and a data file opened as the data window does,
// exported to every destination and read back.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ScopedPrompter.h"
#include "io/XLSRead.h"
#include "io/uExport.h"
#include "io/uWks.h"
#include "platform/rtl/Stream.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uDualLst.h"
#include "shell/uFileOptions.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "Patience.h"

using namespace korb;

namespace {

template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}

QStringList items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

class TestExportDialog : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    std::unique_ptr<TestFrame> frame;
    TfrmKorbForm* window = nullptr;

    // The sample file opened in a data window, as a user opens it.
    void openSample() {
        const QString path = dir.filePath("sample.kbf");
        QFile::remove(path);
        QVERIFY(QFile::copy(KORB_TEST_DATA "/io/export/sample.kbf", path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        frame = std::make_unique<TestFrame>();
        // The file's hidden record stays hidden ("Apply File Settings").
        prompts->onDialog<TfrmFileOptions>([](TfrmFileOptions& d) { d.cboxVisRecords()->setChecked(true); });
        window = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(window);
    }
    TStatDataSet& data() { return window->sdsMain(); }
    std::unique_ptr<TfrmExportData> dialog() {
        auto d = std::make_unique<TfrmExportData>();
        d->FSourceDataSet = &data();
        d->show();
        return d;
    }
    // Checks a destination, names the file and exports; returns whether the dialog accepted.
    bool exportTo(TfrmExportData& d, const char* button, const QString& file) {
        child<QRadioButton>(d, button)->click();
        child<QLineEdit>(d, "fneFilename")->setText(file);
        child<QPushButton>(d, "btnExport")->click();
        return d.result() == QDialog::Accepted;
    }
    QString path(const char* name) const { return dir.filePath(name); }

private slots:
    void init() {
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        openSample();
    }
    void cleanup() {
        frame.reset();
        const int unscripted = prompts->unscripted();
        seam.reset();
        QCOMPARE(unscripted, 0);
    }

    void controlsAndDefaults() {
        auto d = dialog();
        QCOMPARE(d->windowTitle(), QString("Export Korbinet Data"));
        QCOMPARE(items(child<QListWidget>(*d, "lbVariables")),
                 QStringList({"RecNo", "Lot", "Pieces", "Weight", "Passed", "Made"}));
        QVERIFY(child<QRadioButton>(*d, "rbtnClipboard")->isChecked());
        QVERIFY(child<QRadioButton>(*d, "rbtnTab")->isChecked());
        QVERIFY(child<QCheckBox>(*d, "cboxQuotes")->isChecked());
        QVERIFY(!child<QCheckBox>(*d, "cboxTrim")->isChecked());
        QVERIFY(!child<QLineEdit>(*d, "fneFilename")->isEnabled());
        QCOMPARE(child<QPushButton>(*d, "btnExport")->text(), QString("&Export"));
        QCOMPARE(child<QPushButton>(*d, "btnCancel")->text(), QString("&Cancel"));
        QVERIFY(child<QPushButton>(*d, "btnSelectVariables")->isEnabled());
        // KORB_SHOTS=folder keeps a picture of the dialog for a look by eye.
        if (qEnvironmentVariableIsSet("KORB_SHOTS"))
            d->grab().save(QDir(qEnvironmentVariable("KORB_SHOTS")).filePath("export_dialog.png"));
    }

    void destinationsEnableTheirControls_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("delimited");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::newRow("text") << "rbtnText" << true << true << true
                              << "Text files (*.txt)|*.txt|All files (*.*)|*.*" << "*.txt";
        QTest::newRow("excel") << "rbtnExcel" << false << true << true
                               << "Excel Worksheet files (*.xls)|*.xls|All files (*.*)|*.*" << "*.xls";
        QTest::newRow("lotus") << "rbtnLotus" << false << true << true
                               << "Lotus Worksheet files (*.wks)|*.wks|All files (*.*)|*.*" << "*.wks";
        QTest::newRow("korbinet") << "rbtnKorbinet" << false << true << false
                                  << "Korbinet files (*.kbf)|*.kbf|All files (*.*)|*.*" << "*.kbf";
        QTest::newRow("clipboard") << "rbtnClipboard" << true << false << true
                                   << "Korbinet files (*.kbf)|*.kbf|All files (*.*)|*.*" << "*.kbf";
    }
    void destinationsEnableTheirControls() {
        QFETCH(QString, button);
        QFETCH(bool, delimited);
        QFETCH(bool, file);
        QFETCH(bool, trim);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        auto d = dialog();
        child<QRadioButton>(*d, "rbtnKorbinet")->click();  // the clipboard keeps the last filter
        child<QRadioButton>(*d, button.toLatin1())->click();
        QCOMPARE(child<QRadioButton>(*d, "rbtnComma")->isEnabled(), delimited);
        QCOMPARE(child<QRadioButton>(*d, "rbtnTab")->isEnabled(), delimited);
        QCOMPARE(child<QCheckBox>(*d, "cboxQuotes")->isEnabled(), delimited);
        QCOMPARE(child<QLineEdit>(*d, "fneFilename")->isEnabled(), file);
        QCOMPARE(child<QCheckBox>(*d, "cboxTrim")->isEnabled(), trim);
        QCOMPARE(d->FileFilter(), filter);
        QCOMPARE(d->DefaultExt(), ext);
        if (file) {  // the save dialog gets the filter and the extension
            prompts->answerFile("/tmp/chosen");
            d->fneFilenameButtonClick();
            QCOMPARE(prompts->requests().back().file.filter, filter);
            QCOMPARE(prompts->requests().back().file.defaultExt, ext.mid(2));
            QCOMPARE(child<QLineEdit>(*d, "fneFilename")->text(), QString("/tmp/chosen"));
        }
    }

    // "Select" opens the program's two-list dialog on the names not chosen and the chosen ones;
    // OK takes the new choice in its order, Cancel leaves the list as it was.
    void selectInTheTwoListDialog() {
        QString caption;
        QStringList offered, current;
        auto d = dialog();
        QVERIFY(child<QPushButton>(*d, "btnSelectVariables")->isEnabled());
        const auto keep = [&](const QStringList& names, QPushButton* TdlgDualList::*close) {
            prompts->onNextDialog<TdlgDualList>([&, names, close](TdlgDualList& dual) {
                dual.show();
                caption = dual.windowTitle();
                offered = dual.UnselectedNames();
                current = dual.SelectedNames();
                QTest::mouseClick(dual.ExAllBtn, Qt::LeftButton);
                for (const QString& name : names) {
                    const QList<QListWidgetItem*> found = dual.SrcList->findItems(name, Qt::MatchExactly);
                    if (found.size() != 1) return;
                    dual.SrcList->setCurrentItem(found.front());
                    QTest::mouseClick(dual.IncludeBtn, Qt::LeftButton);
                }
                QTest::mouseClick(dual.*close, Qt::LeftButton);
            });
            child<QPushButton>(*d, "btnSelectVariables")->click();
        };
        keep({"Weight", "Lot"}, &TdlgDualList::OKBtn);
        QCOMPARE(caption, QString("Select Variables to Export"));
        QCOMPARE(offered, QStringList());
        QCOMPARE(current, QStringList({"RecNo", "Lot", "Pieces", "Weight", "Passed", "Made"}));
        QCOMPARE(items(child<QListWidget>(*d, "lbVariables")), QStringList({"Weight", "Lot"}));
        keep({"Pieces"}, &TdlgDualList::CancelBtn);
        QCOMPARE(offered, QStringList({"RecNo", "Pieces", "Passed", "Made"}));
        QCOMPARE(current, QStringList({"Weight", "Lot"}));
        QCOMPARE(items(child<QListWidget>(*d, "lbVariables")), QStringList({"Weight", "Lot"}));
    }

    void checkInputSignalsWhatIsMissing() {
        auto d = dialog();
        QApplication::setActiveWindow(d.get());
        child<QRadioButton>(*d, "rbtnExcel")->click();
        child<QLineEdit>(*d, "fneFilename")->setText("   ");
        child<QPushButton>(*d, "btnExport")->click();
        QCOMPARE(prompts->beeps(), 1);
        KORB_TRY_VERIFY(child<QLineEdit>(*d, "fneFilename")->hasFocus());
        QVERIFY(d->isVisible());

        child<QLineEdit>(*d, "fneFilename")->setText(path("x.xls"));
        child<QListWidget>(*d, "lbVariables")->clear();
        child<QPushButton>(*d, "btnExport")->click();
        QCOMPARE(prompts->beeps(), 2);
        KORB_TRY_VERIFY(child<QListWidget>(*d, "lbVariables")->hasFocus());

        TfrmExportData none;  // no data set
        none.show();
        child<QListWidget>(none, "lbVariables")->addItem("X");
        prompts->answer(ModalResult::Ok);
        child<QPushButton>(none, "btnExport")->click();
        QCOMPARE(prompts->messages(), QStringList({"No data to save."}));
        QCOMPARE(prompts->requests().back().msgKind, MsgKind::Warning);
        QVERIFY(!QFile::exists(path("x.xls")));
    }

    void writerErrorsKeepTheDialogOpen() {
        auto d = dialog();
        prompts->answer(ModalResult::Ok);
        QVERIFY(!exportTo(*d, "rbtnLotus", "/nonexistent/folder/out.wks"));
        QVERIFY(d->isVisible());
        QCOMPARE(prompts->messages().size(), 1);
        QVERIFY2(prompts->messages()[0].startsWith("Error occurred exporting file (") &&
                     prompts->messages()[0].endsWith(")."),
                 qPrintable(prompts->messages()[0]));
        QCOMPARE(BusyGuard::depth(), 0);
        QVERIFY(!data().ControlsDisabled());
    }

    void aTextFileThatCannotBeSavedHasItsOwnMessage() {
        auto d = dialog();
        prompts->answer(ModalResult::Ok);
        QVERIFY(exportTo(*d, "rbtnText", "/nonexistent/folder/out.txt"));  // closes with OK
        QCOMPARE(prompts->messages().size(), 1);
        QVERIFY2(prompts->messages()[0].startsWith("Unable to save the file (Error: ") &&
                     prompts->messages()[0].endsWith(")") &&
                     !prompts->messages()[0].endsWith(")."),
                 qPrintable(prompts->messages()[0]));
    }

    // A data window's data to all five destinations, each read back by the program.
    void everyDestinationReadsBack() {
        const QString expectedText =
            "RecNo,Lot,Pieces,Weight,Passed,Made\n"
            "1,A-1,12,3.25,True,6/23/2023 6:00:00 AM\n"
            "2,B \"2\",,4.5,False,6/24/2023\n"
            "3,caf\u00e9,40000,,True,\n"
            "5,E,-3,-2.125,True,6/27/2023 12:00:00 PM\n";
        {
            auto d = dialog();
            child<QRadioButton>(*d, "rbtnComma")->click();
            child<QCheckBox>(*d, "cboxQuotes")->setChecked(false);
            child<QPushButton>(*d, "btnExport")->click();
            QCOMPARE(d->result(), int(QDialog::Accepted));
            QCOMPARE(QApplication::clipboard()->text(), expectedText);
        }
        {
            auto d = dialog();
            child<QRadioButton>(*d, "rbtnComma")->click();
            child<QCheckBox>(*d, "cboxQuotes")->setChecked(false);
            QVERIFY(exportTo(*d, "rbtnText", path("out.txt")));
            QFile f(path("out.txt"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), expectedText);
        }
        {
            auto d = dialog();
            d->FRecordNumbers = {5, 2};
            QVERIFY(exportTo(*d, "rbtnLotus", path("out.wks")));
            QStringList cells;
            TLotusWks wks;
            wks.OnCell = [&](int row, const Value& v, int col) {
                if (col == 1) cells << QString("%1:%2").arg(row).arg(QString::fromLatin1(v.asString()));
            };
            wks.LoadFromFile(path("out.wks").toStdString());
            QCOMPARE(cells, QStringList({"0:Lot", "1:E", "2:B \"2\""}));
        }
        {
            auto d = dialog();
            QVERIFY(exportTo(*d, "rbtnExcel", path("out.xls")));
            QStringList texts;
            TXLSRead r;
            r.ErrorLevel = xelIgnore;
            r.OnStringCell = [&](int col, int row, int, const std::string& v, bool) {
                if (col == 1) texts << QString("%1:%2").arg(row).arg(QString::fromStdString(v));
            };
            int dates = 0;
            r.OnDateTimeCell = [&](int, int, int, double, bool) { ++dates; };
            r.FileName = path("out.xls").toStdString();
            r.Read();
            QCOMPARE(texts, QStringList({"0:Lot", "1:A-1", "2:B \"2\"", "3:caf\u00e9", "4:E"}));
            QCOMPARE(dates, 3);
        }
        {
            auto d = dialog();
            QVERIFY(exportTo(*d, "rbtnKorbinet", path("out.kbf")));
            TKorbDocument back;
            back.LoadFromFile(path("out.kbf").toStdString());
            QCOMPARE(back.FileVersion, 92);
            QCOMPARE(back.DataSet.FieldCount(), 6);
            QCOMPARE(QString::fromStdString(back.DataSet.Field(0).FieldName()), QString("#RecNo"));
            QCOMPARE(back.DataSet.RecordCount(), 4);
            back.DataSet.Last();
            QCOMPARE(back.DataSet.FieldByName("#RecNo").AsInteger(), 5);
            QCOMPARE(back.DataSet.FieldByName("Weight").AsFloat(), -2.125);
        }
        QVERIFY(!data().ControlsDisabled());
    }
};

QTEST_MAIN(TestExportDialog)
#include "tst_uExport.moc"
