// The append dialog offscreen, and the main window's Append commands from the menu.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "io/uAppend.h"
#include "io/uImport.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "Patience.h"

using namespace korb;

namespace {

// Runs `drive` on the next modal dialog of type T once it is up.
template <class T, class F>
void whenShown(F drive, int tries = 200) {
    QTimer::singleShot(10, [drive, tries] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) drive(*d);
        else if (tries > 0) whenShown<T>(drive, tries - 1);
        else QFAIL("dialog did not show");
    });
}

void click(QWidget& w, const char* name) {
    auto* b = w.findChild<QAbstractButton*>(name);
    QVERIFY2(b, name);
    b->click();
}

void fill(TStatDataSet& ds, const std::vector<std::pair<std::string, TFieldType>>& cols,
          const std::vector<std::vector<std::string>>& rows) {
    for (const auto& [name, type] : cols) ds.AddField(name, "", type, type == ftString ? 20 : 8, -1, "");
    ds.Open();
    for (const auto& row : rows) {
        ds.Append();
        for (size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty()) ds.FieldByName(cols[i].first).SetAsString(row[i]);
        ds.Post();
    }
}

QStringList items(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

}  // namespace

class TestAppend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        RegisterShellScreens();
        InstallImportCommands();
        InstallAppendCommands();
        QVERIFY(dir_.isValid());
        csv_ = dir_.filePath("more.csv");
        QFile f(csv_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Temp,Line,Extra\n30.5,7,a\n31.5,8,b\n");
        QFile g(dir_.filePath("base.csv"));
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write("Temp,Line\n20.5,1\n21.5,2\n22.5,3\n");
    }
    void init() {
        script_ = std::make_shared<ScriptedPrompter>();
        setPrompter(script_);
    }
    void cleanup() { setPrompter(nullptr); }

    // Lists, mapping without regard to case, enabling, Map/Remove, refusals and the remembered
    // difference; the link box's squares on the grabbed picture.
    void dialogControls() {
        TStatDataSet target, source;
        target.SetShowRecordNumber(true);
        fill(target, {{"A", ftInteger}, {"C", ftString}, {"F", ftFloat}}, {{"1", "x", "2"}});
        target.Close();
        target.AddField("Calc", "", ftFloat, 8, -1, "A * 2");
        target.Open();
        fill(source, {{"a", ftInteger}, {"B", ftDateTime}}, {{"5", "1/2/2020"}});
        TfrmAppendData d;
        d.TargetDataSet = &target;
        d.SourceDataSet = &source;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d, korb::test::kPatienceMs));
        QCOMPARE(items(d.Original()), QStringList({"A", "C", "F"}));
        QCOMPARE(items(d.New()), QStringList({"a", "B"}));
        QCOMPARE(d.Mapping(), (std::vector<int>{1, 0, 0}));
        auto* orig = d.findChild<QComboBox*>("cmboxMergeOrig");
        QStringList keys;
        for (int i = 0; i < orig->count(); ++i) keys << orig->itemText(i);
        QCOMPARE(keys, QStringList({"RecNo", "A", "C"}));
        QCOMPARE(d.findChild<QComboBox*>("cmboxMergeNew")->count(), 2);

        // The link box draws a square at its left edge level with A.
        const QImage shot = d.findChild<QWidget*>("pbxLink")->grab().toImage();
        const QRect aRow = d.Original()->visualItemRect(d.Original()->item(0));
        auto* link = d.findChild<QWidget*>("pbxLink");
        const int y = link->mapFromGlobal(d.Original()->viewport()->mapToGlobal(aRow.center())).y();
        const qreal dpr = shot.devicePixelRatio();
        QCOMPARE(QColor(shot.pixel(int(2 * dpr), int(y * dpr))), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(int(link->width() / 2 * dpr), int((y + 12) * dpr))).rgb() == QColor(Qt::black).rgb(),
                 false);

        // Merge controls follow the method; the label is clickable.
        QVERIFY(!orig->isEnabled());
        QTest::mouseClick(d.findChild<QLabel*>("lblMerge"), Qt::LeftButton);
        QVERIFY(d.findChild<QRadioButton*>("rbtnMerge")->isChecked());
        QVERIFY(orig->isEnabled());
        QVERIFY(!d.findChild<QLineEdit*>("edMatchDiff")->isEnabled());
        d.findChild<QCheckBox*>("cboxExactMatch")->click();
        QVERIFY(d.findChild<QLineEdit*>("edMatchDiff")->isEnabled());

        // Map B onto C, then onto F (moves), then remove from the new side.
        d.Original()->setCurrentRow(1);
        d.New()->setCurrentRow(1);
        d.btnLinkClick();
        d.Original()->setCurrentRow(2);
        d.btnLinkClick();
        QCOMPARE(d.Mapping(), (std::vector<int>{1, 0, 2}));
        d.btnUnLinkNewClick();
        QCOMPARE(d.Mapping(), (std::vector<int>{1, 0, 0}));
        d.Original()->setCurrentRow(0);
        d.btnUnLinkOrigClick();
        QCOMPARE(d.Mapping(), (std::vector<int>{0, 0, 0}));

        // Refusals: no key, then a difference that is no positive number.
        click(d, "btnAppend");
        QCOMPARE(script_->beeps(), 1);
        QVERIFY(d.isVisible());
        orig->setCurrentIndex(orig->findText("A"));
        d.cmboxMergeOrigChange();
        QCOMPARE(d.findChild<QComboBox*>("cmboxMergeNew")->currentText(), QString("a"));
        d.findChild<QLineEdit*>("edMatchDiff")->setText("0");
        click(d, "btnAppend");
        QCOMPARE(script_->beeps(), 2);
        QCOMPARE(QApplication::focusWidget(), d.findChild<QLineEdit*>("edMatchDiff"));
        d.findChild<QLineEdit*>("edMatchDiff")->setText("5");
        d.findChild<QComboBox*>("cmboxMatchUnit")->setCurrentIndex(2);
        click(d, "btnAppend");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        TfrmAppendData next;
        QCOMPARE(next.findChild<QLineEdit*>("edMatchDiff")->text(), QString("5"));
        QCOMPARE(next.findChild<QComboBox*>("cmboxMatchUnit")->currentText(), QString("Hour(s)"));
        if (qEnvironmentVariableIsSet("KORB_SHOT_DIR")) d.grab().save(qEnvironmentVariable("KORB_SHOT_DIR") + "/append.png");
    }

    // A mapping whose ends lie below the lists shows the down triangle at the bottom centre.
    void linkTriangles() {
        TStatDataSet target, source;
        std::vector<std::pair<std::string, TFieldType>> cols;
        for (int i = 0; i < 40; ++i) cols.push_back({"V" + std::to_string(i), ftInteger});
        fill(target, cols, {});
        fill(source, {{"V39", ftInteger}}, {});
        TfrmAppendData d;
        d.TargetDataSet = &target;
        d.SourceDataSet = &source;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d, korb::test::kPatienceMs));
        QCOMPARE(d.Mapping().back(), 1);
        auto* link = d.findChild<QWidget*>("pbxLink");
        const QImage shot = link->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const QColor background = link->palette().window().color();
        QVERIFY(QColor(shot.pixel(int(link->width() / 2 * dpr), int((link->height() - 4) * dpr))) != background);
        QCOMPARE(QColor(shot.pixel(int(link->width() / 2 * dpr), int(3 * dpr))), background);
    }

    // As a user would: open a CSV, append another file, merge by key, append the clipboard and a
    // data file, and refuse a damaged data file.
    void fromTheMenus() {
        TfrmMain m;
        m.show();
        whenShown<TfrmImportData>([](TfrmImportData& d) { click(d, "btnImport"); });
        m.OpenFile(dir_.filePath("base.csv"), 5);
        TfrmKorbForm* w = m.ActiveDataWindow();
        QVERIFY(w);
        TStatDataSet& ds = w->sdsMain();
        QCOMPARE(ds.RecordCount(), 3);

        // External file (All files, index 4, passed on as 5): appended with the new column.
        script_->answerFile(csv_, 4);
        whenShown<TfrmImportData>([this](TfrmImportData& d) {
            QCOMPARE(d.windowTitle(), QString("Confirm Imported Data"));
            whenShown<TfrmAppendData>([](TfrmAppendData& a) { click(a, "btnAppend"); });
            click(d, "btnImport");
        });
        m.Action("actFileAppendExternal")->trigger();
        QCOMPARE(ds.RecordCount(), 5);
        QVERIFY(ds.FindField("Extra"));
        ds.Last();
        QCOMPARE(ds.FieldByName("Temp").AsFloat(), 31.5);
        QCOMPARE(ds.FieldByName("Extra").AsString(), std::string("b"));
        QVERIFY(w->Modified());

        // Clipboard merged on Line: 2 updates its record, 9 is dropped.
        QApplication::clipboard()->setText("Line\tTemp\n2\t99.5\n9\t1\n");
        whenShown<TfrmImportData>([](TfrmImportData& d) {
            whenShown<TfrmAppendData>([](TfrmAppendData& a) {
                a.findChild<QRadioButton*>("rbtnMerge")->click();
                auto* orig = a.findChild<QComboBox*>("cmboxMergeOrig");
                orig->setCurrentIndex(orig->findText("Line"));
                a.cmboxMergeOrigChange();
                a.findChild<QCheckBox*>("cboxOverwrite")->setChecked(true);
                a.findChild<QCheckBox*>("cboxOmitOther")->setChecked(true);
                click(a, "btnAppend");
            });
            click(d, "btnImport");
        });
        m.Action("actFileAppendClipboard")->trigger();
        QCOMPARE(ds.RecordCount(), 5);
        QVERIFY(ds.GotoRecordNumber(2));
        QCOMPARE(ds.FieldByName("Temp").AsFloat(), 99.5);

        // A data file: its records at the end.
        TKorbDocument sample;
        sample.LoadFromFile(KORB_TEST_DATA "/shell/mainwin/sample.kbf");
        const int added = sample.DataSet.RecordCount();
        script_->answerFile(KORB_TEST_DATA "/shell/mainwin/sample.kbf", 1);
        whenShown<TfrmAppendData>([](TfrmAppendData& a) { click(a, "btnAppend"); });
        m.Action("actFileAppendKorbinet")->trigger();
        QCOMPARE(ds.RecordCount(), 5 + added);
        QVERIFY(ds.FindField(sample.DataSet.DataStore()->GetColumn(0)->Name));

        // A damaged data file: the message, nothing changed.
        const QString bad = dir_.filePath("bad.kbf");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QFile good(KORB_TEST_DATA "/shell/mainwin/sample.kbf");
        QVERIFY(good.open(QIODevice::ReadOnly));
        f.write(good.readAll().left(100));
        f.close();
        script_->clear();
        script_->answerFile(bad, 1);
        script_->answer(ModalResult::Ok);
        m.Action("actFileAppendKorbinet")->trigger();
        QCOMPARE(script_->messages(), QStringList({"Unable to load the file."}));
        QCOMPARE(ds.RecordCount(), 5 + added);
    }

    // Append from a text saved as "Unicode text" (UTF-16 LE with its mark) takes the same records
    // as from its 8-bit twin; a FIFO given as the file (text or data file) is refused at once
    // instead of waiting for a writer. A watchdog ends the run should an open wait after all.
    void unicodeTextAndSpecialFiles() {
        TfrmMain m;
        m.show();
        whenShown<TfrmImportData>([](TfrmImportData& d) { click(d, "btnImport"); });
        m.OpenFile(dir_.filePath("base.csv"), 5);
        TStatDataSet& ds = m.ActiveDataWindow()->sdsMain();
        QCOMPARE(ds.RecordCount(), 3);

        const QString unicode = dir_.filePath("more16.txt");
        QFile u(unicode);
        QVERIFY(u.open(QIODevice::WriteOnly));
        const QString text = QString::fromUtf8("Temp,Line,Extra\r\n30.5,7,\xE2\x82\xAC" "a\r\n31.5,8,M\xC3\xBCller\r\n");
        u.write("\xFF\xFE", 2);
        u.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        u.close();
        script_->answerFile(unicode, 1);
        whenShown<TfrmImportData>([](TfrmImportData& d) {
            whenShown<TfrmAppendData>([](TfrmAppendData& a) { click(a, "btnAppend"); });
            click(d, "btnImport");
            if (d.isVisible()) d.reject();  // a text read wrongly fails the checks below, never waits
        });
        m.Action("actFileAppendExternal")->trigger();
        QCOMPARE(ds.RecordCount(), 5);
        ds.Last();
        QCOMPARE(ds.FieldByName("Temp").AsFloat(), 31.5);
        QCOMPARE(ds.FieldByName("Line").AsInteger(), 8);
        QCOMPARE(ds.FieldByName("Extra").AsString(), std::string("M\xFCller"));
        ds.Prior();
        QCOMPARE(ds.FieldByName("Extra").AsString(), std::string("\x80" "a"));

        const QString fifo = dir_.filePath("pipe.csv");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ::alarm(60);
        script_->clear();
        script_->answerFile(fifo, 4);
        m.Action("actFileAppendExternal")->trigger();
        script_->answerFile(fifo, 1);
        m.Action("actFileAppendKorbinet")->trigger();
        ::alarm(0);
        QCOMPARE(script_->messages(), QStringList({"Error loading the file ('" + fifo + "' is not a file.).",
                                                   "'" + fifo + "' is not a file."}));
        QCOMPARE(ds.RecordCount(), 5);
    }

    // A Lotus worksheet appended to a window opened from it: every record twice, no new column.
    void worksheetAppend() {
        TfrmMain m;
        m.show();
        whenShown<TfrmImportData>([](TfrmImportData& d) { click(d, "btnImport"); });
        m.OpenFile(KORB_TEST_DATA "/wks/sheetjs.wk1", 5);
        TStatDataSet& ds = m.ActiveDataWindow()->sdsMain();
        const int records = ds.RecordCount(), fields = ds.FieldCount();
        QVERIFY(records > 0);
        script_->answerFile(KORB_TEST_DATA "/wks/sheetjs.wk1", 3);
        whenShown<TfrmImportData>([](TfrmImportData& d) {
            QCOMPARE(d.SourceKind(), 3);
            whenShown<TfrmAppendData>([](TfrmAppendData& a) { click(a, "btnAppend"); });
            click(d, "btnImport");
        });
        m.Action("actFileAppendExternal")->trigger();
        QCOMPARE(ds.RecordCount(), 2 * records);
        QCOMPARE(ds.FieldCount(), fields);
    }

    // Cancel pressed while the records go in stops the append: the dialog closes as done, the
    // records written before the stop stay in the target, and the message says how many. The
    // click lands in the pump that follows the report of 25 %: the append reports and pumps every
    // 64 records, so on any machine the stop comes after exactly a quarter of the records.
    void cancelStopsTheAppend() {
        TStatDataSet target, source;
        fill(target, {{"A", ftFloat}}, {{"1"}, {"2"}, {"3"}});
        source.AddField("A", "", ftFloat, 8, -1, "");
        TStatDSData& st = *source.DataStore();
        const int32_t rows = 64000, quarter = rows / 4;
        for (int32_t r = 0; r < rows; ++r) st.GetColumn(0)->SetFloat(st.AppendBlankRecord(r + 1), r);
        st.Index().Rebuild();
        source.Open();
        TfrmAppendData d;
        d.TargetDataSet = &target;
        d.SourceDataSet = &source;
        bool cancelEnabled = false;
        int cancelAt = -1;
        auto* bar = d.findChild<QProgressBar*>();
        QVERIFY(bar);
        QObject::connect(bar, &QProgressBar::valueChanged, &d, [&](int percent) {
            if (percent != 25 || cancelAt >= 0) return;
            cancelAt = int(target.RecordCount()) - 3;
            // Posted, so the click is heard through the append's pump as a user's would be.
            QTimer::singleShot(0, &d, [&d, &cancelEnabled] {
                auto* cancel = d.findChild<QPushButton*>("btnCancel");
                cancelEnabled = cancel->isEnabled();
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
        });
        whenShown<TfrmAppendData>(
            [](TfrmAppendData& a) { QTest::mouseClick(a.findChild<QPushButton*>("btnAppend"), Qt::LeftButton); });
        QCOMPARE(prompter().execDialog(d), int(QDialog::Accepted));
        QVERIFY(cancelEnabled);
        QCOMPARE(cancelAt, quarter);
        QCOMPARE(script_->messages(),
                 QStringList({"The append was cancelled: 16000 record(s) had been written and stay in the data."}));
        QCOMPARE(target.RecordCount(), 3 + quarter);
        QVERIFY(!target.ControlsDisabled());
        target.Last();
        QCOMPARE(target.FieldByName("A").AsFloat(), double(quarter - 1));
        QCOMPARE(bar->value(), 0);
    }

private:
    QTemporaryDir dir_;
    QString csv_;
    std::shared_ptr<ScriptedPrompter> script_;
};

QTEST_MAIN(TestAppend)
#include "test_uAppend.moc"
