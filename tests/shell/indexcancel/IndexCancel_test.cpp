// Filters and sorts of a data file of 200,000 records, offscreen from the real main window: the
// file is opened from the File menu, the filter and sort dialogs are filled in with the mouse and
// the keyboard, and the processing dialog that the change shows is cancelled with its button or
// with Escape while the change is under way. A cancelled change leaves the filter, the order,
// the current record, the caption and the history as they were; one run to the end shows the
// records that the data themselves say, in the order they say.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>

#include "ScopedPrompter.h"
#include "app/Registrations.h"
#include "core/StatData.h"
#include "platform/rtl/SettingsStore.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/ProcessingWatch.h"
#include "shell/uCancel.h"
#include "shell/uDataDialogs.h"
#include "shell/uDataGrid.h"
#include "shell/uDDesign.h"
#include "shell/uDataSetModel.h"
#include "shell/uFileOptions.h"
#include "shell/uFilter.h"
#include "shell/uFldSort.h"
#include "shell/uFormMan.h"
#include "shell/uKorbDoc.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "Patience.h"

using namespace korb;

namespace {

constexpr int kRecords = 200000;
constexpr int kSines = 200;
constexpr const char* kDeleteFieldQuestion = "Are you sure you want to delete this field?";

// The file's columns, by record position.
double xAt(int r) { return 4 * std::fmod(r * 0.6180339887498949, 1.0); }
double yAt(int r) { return 4 * std::fmod(r * 0.4142135623730951, 1.0); }
std::string nameAt(int r) { return "n" + std::to_string(r * 7919 % 1000); }

// A sum of sines of X: two hundred calls of SIN a record.
std::string sines(const char* x) {
    std::string text;
    for (int k = 1; k <= kSines; ++k) text += (k > 1 ? "+SIN(" : "SIN(") + std::string(x) + "*" + std::to_string(k) + ")";
    return text;
}

// The records a filter shows, in entry order or by a key with ties in entry order.
std::vector<int32_t> expected(const std::function<bool(int)>& passes,
                              const std::function<bool(int, int)>& before = {}) {
    std::vector<int32_t> out;
    for (int r = 0; r < kRecords; ++r)
        if (passes(r)) out.push_back(r);
    if (before) std::stable_sort(out.begin(), out.end(), before);
    return out;
}

}  // namespace

class IndexCancelTest : public QObject {
    Q_OBJECT

    MemorySettingsStore settings;
    std::unique_ptr<TfrmMain> main;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::optional<test::ScopedPrompter> seam;
    QTemporaryDir dir;
    TfrmKorbForm* window = nullptr;
    std::set<int> progressSeen;

    TStatDataSet& ds() { return window->sdsMain(); }
    const std::vector<int32_t>& shown() { return ds().DataStore()->Index().Entries(); }
    TDataGrid* grid() { return window->CurrentScreen()->findChild<TDataGrid*>("cxgrdMain"); }
    QProgressBar* progressBar() { return main->findChild<QProgressBar*>("pbarStatus"); }
    QString caption() { return window->findChild<QLabel*>("lblExtendedMsg")->text(); }

    // The next data dialog runs as a user works it: `act` types and clicks in it once it shows.
    void whenDialogShows(std::function<void(QDialog&)> act) {
        prompts->onDialog<QDialog>([act](QDialog& d) {
            QTimer::singleShot(0, &d, [&d, act] { act(d); });
            return d.exec();
        });
    }

    // Types the filter into the filter dialog (replacing what it shows) and clicks Ok.
    void typeFilter(const std::string& text) {
        whenDialogShows([text](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataFilterDlg&>(d);
            QLineEdit* edit = dlg.edFilter->lineEdit();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromStdString(text));
            QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        });
    }

    // Picks the field (or "(original order)") and the direction in the sort dialog, clicks Ok.
    void chooseSort(const QString& field, bool ascending) {
        whenDialogShows([field, ascending](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataSort&>(d);
            const QList<QListWidgetItem*> items = dlg.lbFields->findItems(field, Qt::MatchExactly);
            QVERIFY(items.size() == 1);
            dlg.lbFields->scrollToItem(items[0]);
            QTest::mouseClick(dlg.lbFields->viewport(), Qt::LeftButton, {},
                              dlg.lbFields->visualItemRect(items[0]).center());
            QTest::mouseClick(ascending ? dlg.rbtnAscending : dlg.rbtnDescending, Qt::LeftButton, {},
                              QPoint(8, dlg.rbtnAscending->height() / 2));
            QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        });
    }

    // The data design dialog worked as a user does: `act` in it, then Ok.
    void inDesign(std::function<void(TfrmDataDesign&)> act) {
        whenDialogShows([act](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataDesign&>(d);
            act(dlg);
            QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        });
    }
    static QPoint designCell(TfrmDataDesign& dlg, const QString& field, int column) {
        QTableWidget* g = dlg.agrdFields;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1)->text() == field) return g->visualItemRect(g->item(r, column)).center();
        return {-1, -1};
    }
    // Selects the field's row and deletes it, answering Yes to the question.
    void deleteField(TfrmDataDesign& dlg, const QString& field) {
        QTest::mouseClick(dlg.agrdFields->viewport(), Qt::LeftButton, {}, designCell(dlg, field, 1));
        prompts->answer(ModalResult::Yes);
        QTest::mouseClick(dlg.btnDeleteField, Qt::LeftButton);
    }
    // Opens the field's expression cell (F2) and types the new expression over it.
    static void typeExpression(TfrmDataDesign& dlg, const QString& field, const QString& text) {
        QTest::mouseClick(dlg.agrdFields->viewport(), Qt::LeftButton, {}, designCell(dlg, field, 7));
        QTest::keyClick(dlg.agrdFields, Qt::Key_F2);
        auto* edit = dlg.agrdFields->findChild<QLineEdit*>("edExpression");
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        // A click on the row's name takes the text into the cell.
        QTest::mouseClick(dlg.agrdFields->viewport(), Qt::LeftButton, {}, designCell(dlg, field, 1));
    }
    // The field Name deleted in the design dialog, and the work after Ok cancelled once under
    // way: the new fields stay and the user is told `told`.
    void deleteNameCancelled(bool escape, const char* told) {
        inDesign([this](TfrmDataDesign& dlg) { deleteField(dlg, "Name"); });
        const test::TProcessingWatch w = cancelUnderWay([&] { clickDesign(); }, escape);
        QVERIFY(w.dialogSeen && w.repainted);
        QVERIFY2(w.stoppedAtAStopPoint(), "the work left at a stop point after the cancel");
        QCOMPARE(prompts->messages(), (QStringList{kDeleteFieldQuestion, told}));
        QCOMPARE(fieldNames(), (QStringList{"RecNo", "X", "Y", "Heavy"}));
        QVERIFY(ds().Active() && !ds().ControlsDisabled());
    }

    // Opens the file with every third record hidden from the File menu; it becomes the window.
    // The question which stored settings to keep is answered with Ok: all of them.
    void openHidden() {
        prompts->onDialog<TfrmFileOptions>([](TfrmFileOptions& d) {
            QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.findChild<QPushButton*>("btnOk"), Qt::LeftButton); });
            d.exec();
        });
        prompts->answerFile(dir.filePath("hidden.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window && grid());
        QCOMPARE(ds().RecordCount(), kRecords - (kRecords + 2) / 3);
    }
    // Data > Records > Show All, clicked in the menu.
    void clickShowAll() {
        auto* records = main->findChild<QMenu*>("mnuDataRecords");
        records->popup(main->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(records, korb::test::kPatienceMs));
        QAction* showAll = main->Action("actDataRecordsShowAll");
        QTest::mouseClick(records, Qt::LeftButton, {}, records->actionGeometry(showAll).center());
    }
    bool everyThirdHidden() {
        TStatDSData& st = *ds().DataStore();
        for (int r = 0; r < kRecords; ++r)
            if (st.GetRecordVisible(r) != (r % 3 != 0)) return false;
        return true;
    }

    void clickDesign() { QTest::mouseClick(screenButton("btnDESetup"), Qt::LeftButton); }
    QStringList fieldNames() {
        QStringList names;
        for (int32_t i = 0; i < ds().FieldCount(); ++i) names << QString::fromStdString(ds().Field(i).FieldName());
        return names;
    }

    QPushButton* screenButton(const char* name) {
        return window->CurrentScreen()->findChild<QPushButton*>(name);
    }
    void clickFilter() { QTest::mouseClick(screenButton("btnDEFilter"), Qt::LeftButton); }
    void clickSort() { QTest::mouseClick(screenButton("btnSortBy"), Qt::LeftButton); }
    void clickRemoveFilter() {
        auto* bar = main->findChild<QToolBar*>("tbData");
        QWidget* button = bar->widgetForAction(main->Action("actDataFilterDelete"));
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A click on the row's record number: the record becomes current.
    void clickRow(int row) {
        QTableView* view = grid();
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(ds().RecNo(), row + 1);
    }

    // Runs `start` and cancels the change it starts, with the dialog's button or with Escape,
    // once its progress has been seen to move and the window has repainted.
    test::TProcessingWatch cancelUnderWay(const std::function<void()>& start, bool escape) {
        test::TProcessingWatch watch;
        progressSeen.clear();
        watch.run(
            grid(), start,
            [&](TfrmProcessing*) {
                if (progressBar()->isVisible()) progressSeen.insert(progressBar()->value());
                return progressSeen.size() >= 2;
            },
            escape);
        return watch;
    }

    // What a user sees of the data set: the grid's rows and the record number in each of the
    // first ones, the current record, the caption over the data and the order over the grid.
    struct Seen {
        int rows;
        QStringList firstRecNos;
        int current;
        QString caption, order;
    };
    Seen seen() {
        QAbstractItemModel* m = grid()->model();
        QStringList recNos;
        for (int r = 0; r < std::min(5, m->rowCount()); ++r) recNos << m->data(m->index(r, 0)).toString();
        const QString order = window->CurrentScreen()->findChild<QLabel*>("lblSortOrder")->text();
        return {m->rowCount(), recNos, ds().RecNo(), caption(), order};
    }

    // Everything that a cancelled change must leave as it was.
    struct State {
        std::string filter, sortField;
        bool ascending;
        std::vector<int32_t> entries;
        std::vector<std::string> history;
        bool modified;
        Seen view;
    };
    State state() {
        return {ds().GetFilterText(), ds().IndexFieldNames(), ds().SortAscending(), shown(),
                window->FilterHistory(), window->Modified(), seen()};
    }

    void checkCancelled(const test::TProcessingWatch& w, const State& before) {
        QVERIFY(w.dialogSeen);
        QVERIFY(w.repainted);
        // The rebuild leaves at the block of records in which the cancel was heard: by
        // WorkStopped, not by running on to its end and dropping what it made.
        QVERIFY2(w.stoppedAtAStopPoint(), "the rebuild left at a stop point after the cancel");
        QVERIFY(!ds().ControlsDisabled());
        QVERIFY(ds().Active());
        QVERIFY(!test::ShownProcessingDialog());
        QCOMPARE(progressBar()->value() * progressBar()->isVisible(), 0);
        QVERIFY(prompts->messages().isEmpty());
        const State after = state();
        QCOMPARE(after.filter, before.filter);
        QCOMPARE(after.sortField, before.sortField);
        QCOMPARE(after.ascending, before.ascending);
        QVERIFY(after.entries == before.entries);
        QCOMPARE(after.history, before.history);
        QCOMPARE(after.modified, before.modified);
        QCOMPARE(after.view.rows, before.view.rows);
        QCOMPARE(after.view.firstRecNos, before.view.firstRecNos);
        QCOMPARE(after.view.current, before.view.current);
        QCOMPARE(after.view.caption, before.view.caption);
        QCOMPARE(after.view.order, before.view.order);
    }

    // The filter X > 1 and the order by Y descending, set through the dialogs, and the third
    // record shown made current.
    void filterAndSortByY() {
        typeFilter("X > 1");
        clickFilter();
        chooseSort("Y", false);
        clickSort();
        QCOMPARE(ds().GetFilterText(), std::string("X > 1"));
        QCOMPARE(ds().IndexFieldNames(), std::string("Y"));
        QCOMPARE(seen().order, QString("Y (decending)"));
        clickRow(2);
        window->SetModified(false);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        TKorbDocument doc;
        TStatDataSet& d = doc.DataSet;
        d.Close();
        TStatDSData& st = *d.DataStore();
        st.AddField("X", "", ftFloat, 8, 4, "");
        st.AddField("Y", "", ftFloat, 8, 4, "");
        st.AddField("Name", "", ftString, 8, 0, "");
        st.AddField("Heavy", "", ftFloat, 8, 4, sines("X"));
        for (int r = 0; r < kRecords; ++r) {
            const int32_t p = st.AppendBlankRecord(r + 1);
            st.GetColumn(0)->SetFloat(p, xAt(r));
            st.GetColumn(1)->SetFloat(p, yAt(r));
            st.GetColumn(2)->SetText(p, nameAt(r));
        }
        d.Open();
        doc.SaveToFile(dir.filePath("large.kbf").toStdString());
        // The same records with every third one hidden.
        d.Close();
        for (int r = 0; r < kRecords; r += 3) st.SetRecordVisible(r, false);
        st.Index().Rebuild();
        d.Open();
        doc.SaveToFile(dir.filePath("hidden.kbf").toStdString());
        RegisterUnits();
    }

    void init() {
        prompts = std::make_shared<ScriptedPrompter>();
        seam.emplace(prompts);
        main = std::make_unique<TfrmMain>(&settings);
        main->resize(1100, 800);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get(), korb::test::kPatienceMs));
        prompts->answerFile(dir.filePath("large.kbf"), 4);
        main->Action("actFileOpen")->trigger();
        window = main->ActiveDataWindow();
        QVERIFY(window);
        QCOMPARE(ds().RecordCount(), kRecords);
        QVERIFY(grid());
    }

    void cleanup() {
        if (window) window->SetModified(false);
        main.reset();
        window = nullptr;
        seam.reset();
    }

    void filterCancelled_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel clicked") << false;
        QTest::newRow("Escape pressed") << true;
    }
    // A heavy filter typed over the filter X > 1 with the records in Y's descending order.
    void filterCancelled() {
        QFETCH(bool, escape);
        filterAndSortByY();
        const State before = state();
        typeFilter("(" + sines("Y") + ")>0");
        checkCancelled(cancelUnderWay([&] { clickFilter(); }, escape), before);
    }

    void sortCancelled_data() { filterCancelled_data(); }
    // Sorting by the calculated field Heavy evaluates it at every record shown.
    void sortCancelled() {
        QFETCH(bool, escape);
        filterAndSortByY();
        const State before = state();
        chooseSort("Heavy", true);
        checkCancelled(cancelUnderWay([&] { clickSort(); }, escape), before);
    }

    // Removing the filter RECNO <= 50 of records in Heavy's order sorts every record by Heavy.
    void removeFilterCancelled() {
        typeFilter("RECNO <= 50");
        clickFilter();
        chooseSort("Heavy", false);
        clickSort();
        QCOMPARE(ds().RecordCount(), 50);
        window->SetModified(false);
        const State before = state();
        checkCancelled(cancelUnderWay([&] { clickRemoveFilter(); }, false), before);
        QCOMPARE(caption(), QString("RECNO <= 50"));
    }

    // Clearing the sort before the design dialog filters again by the heavy filter; cancelled,
    // the dialog never shows and fields, filter, order and records stay as they were.
    void designCancelledBeforeDialog_data() { filterCancelled_data(); }
    void designCancelledBeforeDialog() {
        QFETCH(bool, escape);
        typeFilter("(" + sines("Y") + ")>0");
        clickFilter();
        chooseSort("Y", false);
        clickSort();
        clickRow(2);
        window->SetModified(false);
        const State before = state();
        const QStringList fields = fieldNames();
        bool dialogShown = false;
        prompts->onDialog<QDialog>([&dialogShown](QDialog&) {
            dialogShown = true;
            return int(QDialog::Rejected);
        });
        checkCancelled(cancelUnderWay([&] { clickDesign(); }, escape), before);
        QVERIFY(!dialogShown);
        QCOMPARE(fieldNames(), fields);
    }

    // A field deleted under the heavy filter: the records are filtered again when the data set
    // opens. Cancelled there, the new fields stay and the data set opens without the filter
    // (kept in the history), in entry order, and the user is told.
    void designFilterCancelled() {
        typeFilter("(" + sines("Y") + ")>0");
        clickFilter();
        const std::string filter = ds().GetFilterText();
        window->FilterHistory().clear();
        deleteNameCancelled(false, kDesignFilterCancelled);
        QCOMPARE(ds().GetFilterText(), std::string());
        QCOMPARE(caption(), QString("(no filter applied)"));
        QCOMPARE(window->FilterHistory(), std::vector<std::string>{filter});
        QVERIFY(shown() == expected([](int) { return true; }));
        QCOMPARE(grid()->model()->rowCount(), kRecords);
        QVERIFY(window->Modified());
    }

    // The sort by Heavy put back after a change of fields; cancelled, the new fields and the
    // filter stay with the records in entry order, and the user is told.
    void designSortCancelled() {
        typeFilter("X > 1");
        clickFilter();
        chooseSort("Heavy", true);
        clickSort();
        deleteNameCancelled(true, kDesignSortCancelled);
        QCOMPARE(ds().GetFilterText(), std::string("X > 1"));
        QCOMPARE(ds().IndexFieldNames(), std::string());
        QVERIFY(shown() == expected([](int r) { return xAt(r) > 1; }));
        QCOMPARE(grid()->model()->rowCount(), int(shown().size()));
    }

    // Run to the end, a new expression of the sort field gives the order of its new values under
    // the filter, applied again over the changed fields.
    void designRunToTheEnd() {
        typeFilter("X > 1");
        clickFilter();
        chooseSort("Heavy", false);
        clickSort();
        inDesign([this](TfrmDataDesign& dlg) {
            deleteField(dlg, "Name");
            typeExpression(dlg, "Heavy", "Y * 2");
        });
        clickDesign();
        QVERIFY(!test::ShownProcessingDialog());
        QCOMPARE(prompts->messages(), QStringList{kDeleteFieldQuestion});
        QCOMPARE(fieldNames(), (QStringList{"RecNo", "X", "Y", "Heavy"}));
        QCOMPARE(ds().DataStore()->FindColumn("Heavy")->Expression(), std::string("Y * 2"));
        QCOMPARE(ds().IndexFieldNames(), std::string("Heavy"));
        QCOMPARE(ds().GetFilterText(), std::string("X > 1"));
        QVERIFY(shown() == expected([](int r) { return xAt(r) > 1; },
                                    [](int a, int b) { return yAt(a) > yAt(b); }));
        QCOMPARE(grid()->model()->rowCount(), int(shown().size()));
        QCOMPARE(seen().order, QString("Heavy (decending)"));
    }

    // Show All under the heavy filter filters every record again; cancelled, the hidden records
    // stay hidden and the records shown as they were.
    void showAllCancelled() {
        openHidden();
        typeFilter("(" + sines("Y") + ")>0");
        clickFilter();
        clickRow(2);
        window->SetModified(false);
        const State before = state();
        checkCancelled(cancelUnderWay([&] { clickShowAll(); }, false), before);
        QVERIFY(everyThirdHidden());
    }

    // Run to the end, Show All shows every record the filter passes, hidden ones included.
    void showAllRunToTheEnd() {
        openHidden();
        typeFilter("X > 1");
        clickFilter();
        QVERIFY(shown() == expected([](int r) { return xAt(r) > 1 && r % 3 != 0; }));
        window->SetModified(false);
        clickShowAll();
        QVERIFY(shown() == expected([](int r) { return xAt(r) > 1; }));
        QCOMPARE(grid()->model()->rowCount(), int(shown().size()));
        QVERIFY(window->Modified());
        QVERIFY(prompts->messages().isEmpty());
    }

    // Run to the end, each change shows what the data say, in the order they say, and the
    // window follows: the caption, the history, the grid's rows and the modified flag.
    void changesRunToTheEnd() {
        filterAndSortByY();
        const auto byYDescending = [](int a, int b) { return yAt(a) > yAt(b); };
        QVERIFY(shown() == expected([](int r) { return xAt(r) > 1; }, byYDescending));

        typeFilter("(Y < 2) AND (Name <> \"n7\")");
        clickFilter();
        QVERIFY(!test::ShownProcessingDialog());
        QVERIFY(shown() == expected([](int r) { return yAt(r) < 2 && nameAt(r) != "n7"; }, byYDescending));
        QCOMPARE(caption(), QString("(Y < 2) AND (Name <> \"n7\")"));
        QCOMPARE(window->FilterHistory().front(), std::string("(Y < 2) AND (Name <> \"n7\")"));
        QCOMPARE(grid()->model()->rowCount(), int(shown().size()));
        QVERIFY(window->Modified());

        chooseSort("Name", true);
        clickSort();
        const auto byName = [](int a, int b) { return nameAt(a) < nameAt(b); };
        QVERIFY(shown() == expected([](int r) { return yAt(r) < 2 && nameAt(r) != "n7"; }, byName));
        QCOMPARE(grid()->model()->data(grid()->model()->index(0, 3)).toString(), QString("n0"));

        clickRemoveFilter();
        QVERIFY(shown() == expected([](int) { return true; }, byName));
        QCOMPARE(caption(), QString("(no filter applied)"));
        QCOMPARE(grid()->model()->rowCount(), kRecords);

        chooseSort("(original order)", true);
        clickSort();
        QVERIFY(shown() == expected([](int) { return true; }));
        QCOMPARE(ds().IndexFieldNames(), std::string());
        QVERIFY(prompts->messages().isEmpty());
    }
};

QTEST_MAIN(IndexCancelTest)
#include "IndexCancel_test.moc"
