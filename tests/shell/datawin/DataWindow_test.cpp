// The data window on real data files written by the independent writer (kbf.py), with a test
// frame in place of the main window and the scripted prompter answering every question.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "ScopedPrompter.h"
#include "charts/VisTools.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uDataGrid.h"
#include "shell/uDataIn.h"
#include "shell/uDataSetModel.h"
#include "shell/uFileOptions.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions.h"
#include "Patience.h"

using namespace korb;

namespace {

// An analysis screen that records what the data window asks of it.
class ProbeScreen : public TKorbinetChildForm {
public:
    using TKorbinetChildForm::TKorbinetChildForm;
    // Number of DataSetChanged calls; tests compare it before and after a step to see whether the
    // window refreshed this screen or only marked it.
    int refreshes = 0;
    // Returned by CloseQuery, so closeQuestion can make one screen refuse and check that the
    // window then asks nothing.
    bool allowClose = true;
    // Names from the last DrawByObservation call; worklogAndLinks reads it after a "byobs:" link
    // to see how the link text was split.
    std::vector<std::string> drawn;
    // Counts the call and clears NeedsRefresh, so a true flag seen later in a test comes from a
    // fresh mark by the window and not from an earlier one.
    void DataSetChanged() override {
        ++refreshes;
        NeedsRefresh = false;
    }
    bool CloseQuery() override { return allowClose; }
    void DrawByObservation(const std::vector<std::string>& names) override { drawn = names; }
};

// Both fixtures are only read here: each test opens a copy made by copyOf in the temporary
// directory, so saves, deletes and chmod never touch these files.
const QString kWindowFixture = KORB_TEST_DATA "/shell/datawin/window.kbf";
const QString kSettingsFixture = KORB_TEST_DATA "/shell/datawin/settings.kbf";

// Which of the four "keep" boxes the file options dialog had enabled; the defaulted equality lets
// QCOMPARE check all four against an expected value in one step.
struct FileChoice {
    bool fields = false, records = false, filter = false, worklog = false;
    bool operator==(const FileChoice&) const = default;
};

}  // namespace

// init and cleanup give every test slot a fresh prompter, frame and dialog handler, so queued
// answers, messages and windows never carry over between tests.
class DataWindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> ask;
    // Emplaced with each test's new prompter in init and reset in cleanup only after the frame is
    // destroyed, so it outlives every window of that test.
    std::optional<test::ScopedPrompter> seam;
    std::unique_ptr<TestFrame> frame;
    // Holds every copied and written file; its validity is checked once in initTestCase.
    QTemporaryDir dir;
    // What the last "Apply File Settings" dialog enabled, and how the test answers it.
    std::optional<FileChoice> offered;
    // Reset to its defaults in init; a test sets it before opening a file, and the dialog handler
    // copies its flags into the check boxes.
    TfrmFileOptions::Choice answer;

    QString copyOf(const QString& fixture, const QString& name) {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
        // removed first.
        QFile::remove(path);
        QFile::copy(fixture, path);
        // Owner read and write on the copy, so a copy of a read-only fixture still opens writable
        // and not as "(READ-ONLY)".
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    // The static_cast relies on the data entry slot holding a TfrmDataEntry, which
    // screenTableAndSelection checks with qobject_cast.
    TfrmDataEntry* entryOf(TfrmKorbForm* w) {
        return static_cast<TfrmDataEntry*>(w->Screens()[scrDataEntry].Form);
    }
    // The text of a field in the record shown at a row.
    static std::string cell(TfrmKorbForm* w, int row, const char* field) {
        // Reads through the window's data set, so the row counts only records that are shown now,
        // after hiding, filtering, deleting and sorting.
        return w->sdsMain().FieldByName(field).DisplayTextAt(row);
    }
    static void selectRows(TDataGrid* grid, std::initializer_list<int> rows) {
        // Clearing first makes the selection exactly the listed rows. Each row is picked through
        // its column 1 cell with the Rows flag, which selects the whole row.
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void closeAll() {
        for (QMdiSubWindow* s : frame->area.subWindowList()) {
            // Clearing the modified flag first keeps the save question from coming up while
            // cleanup deletes the sub-windows.
            if (auto* w = qobject_cast<TfrmKorbForm*>(s->widget())) w->SetModified(false);
            delete s;
        }
    }

private slots:
    void initTestCase() {
        // Only these two screen classes are registered, both as probes; other slots, such as index
        // 3, stay unregistered, and selecting them does nothing.
        RegisterScreenClass<ProbeScreen>("TfrmExploreStats");
        RegisterScreenClass<ProbeScreen>("TfrmGeneralGraphs");
        QVERIFY(dir.isValid());
    }

    void init() {
        ask = std::make_shared<ScriptedPrompter>();
        // The seam is emplaced before the frame is built, so the frame and every window made in
        // the test already see this prompter.
        seam.emplace(ask);
        frame = std::make_unique<TestFrame>();
        frame->area.show();
        offered.reset();
        answer = {};
        // Runs whenever a TfrmFileOptions dialog appears: it records which boxes were enabled into
        // offered, then applies the test's answer, including "hide next time".
        ask->onDialog<TfrmFileOptions>([this](TfrmFileOptions& dlg) {
            offered = FileChoice{dlg.cboxVisFields()->isEnabled(), dlg.cboxVisRecords()->isEnabled(),
                                 dlg.cboxVisFilter()->isEnabled(), dlg.cboxVisWorklog()->isEnabled()};
            dlg.cboxVisFields()->setChecked(answer.keepFields);
            dlg.cboxVisRecords()->setChecked(answer.keepRecords);
            dlg.cboxVisFilter()->setChecked(answer.keepFilter);
            dlg.cboxVisWorklog()->setChecked(answer.keepWorklog);
            dlg.cboxHideNextTime()->setChecked(answer.hideNextTime);
        });
        QSettingsStore registry;
        // Turns the file options question back on for every test, because
        // applyFileSettingsHiddenNextTime answers it with hideNextTime, which would suppress the
        // dialog for later opens.
        TAppOptions::SetConfirmFileOptions(registry, true);
        // Drops any stored preview height so the preview starts from its default in every test.
        RegistryKey(kOptionsRegistryRoot).deleteValue("DataPreviewHeight");
    }

    void cleanup() {
        // Windows are closed while the frame they report to still exists; the seam goes last.
        closeAll();
        frame.reset();
        seam.reset();
    }

    void screenTableAndSelection() {
        frame->preview = true;
        auto* w = new TfrmKorbForm(*frame);
        // Thirteen screens are expected, indices 0 to 12, with the Correlogram last.
        QCOMPARE(int(w->Screens().size()), 13);
        QCOMPARE(w->Screens()[12].Caption, QString("Correlogram"));
        QCOMPARE(w->CurrentScreenIndex(), 0);
        QVERIFY(qobject_cast<TfrmDataEntry*>(w->CurrentScreen()));
        QCOMPARE(w->findChild<QLabel*>("lblTitle")->text(), QString("Data Entry"));
        // No preview under the data entry screen, even with "Data Preview" on.
        QVERIFY(!w->PreviewGrid()->isVisibleTo(w));

        // -1 and 13 lie outside 0..12, 0 is already current, and 3 has no registered class; the
        // current index stays 0 after each.
        for (int ignored : {-1, 13, 0, 3}) {  // out of range, current, unregistered
            w->opnlMenuItemSelect(ignored);
            QCOMPARE(w->CurrentScreenIndex(), 0);
        }
        // Both messages are set before switching, to show that selecting a new screen clears the
        // extended message and the frame status and resets progress to 0.
        w->SetExtendedMessage("(no filter applied)");
        frame->status = "busy";
        w->opnlMenuItemSelect(scrExploreStats);
        auto* probe = static_cast<ProbeScreen*>(w->CurrentScreen());
        QCOMPARE(w->findChild<QLabel*>("lblTitle")->text(), QString("Exploratory Statistics"));
        QCOMPARE(probe->refreshes, 1);
        QCOMPARE(probe->DataSet, &w->sdsMain());
        QCOMPARE(probe->Options, &w->Options());
        QCOMPARE(w->ExtendedMessage(), QString());
        QCOMPARE(frame->status, QString());
        QCOMPARE(frame->progress.back(), 0.0);
        QVERIFY(w->PreviewGrid()->isVisibleTo(w));
        QVERIFY(!w->Screens()[scrDataEntry].Form->isVisibleTo(w));
        w->ShowScreenHelp();
        // The help context passed to the frame for this screen is 2.
        QCOMPARE(frame->helpContexts.back(), 2);

        // Selecting the current screen again calls no DataSetChanged, so refreshes stays 1.
        w->opnlMenuItemSelect(scrExploreStats);  // again: nothing
        QCOMPARE(probe->refreshes, 1);
        w->opnlMenuItemSelect(scrDataEntry);
        QVERIFY(!w->PreviewGrid()->isVisibleTo(w));
        // The window keeps the screen object between selections; coming back reuses the same probe
        // and refreshes it once more, 1 to 2.
        w->opnlMenuItemSelect(scrExploreStats);  // the screen lives on
        QCOMPARE(w->CurrentScreen(), probe);
        QCOMPARE(probe->refreshes, 2);
        w->SetDataPreview(false);
        QVERIFY(!w->PreviewGrid()->isVisibleTo(w));
        // The Views menu holds 8 actions, and the object name of the last one is checked.
        QCOMPARE(w->ViewsMenu()->actions().size(), 8);
        QCOMPARE(w->ViewsMenu()->actions()[7]->objectName(), QString("menuViewTfrmT2Phase2"));
    }

    void reportsFromScreens() {
        auto* w = new TfrmKorbForm(*frame);
        // General Graphs is created first and then left hidden behind Explore Stats, so the test
        // has one visible and one hidden probe.
        w->opnlMenuItemSelect(scrGeneralGraphs);
        w->opnlMenuItemSelect(scrExploreStats);
        auto* visible = static_cast<ProbeScreen*>(w->CurrentScreen());
        auto* hidden = static_cast<ProbeScreen*>(w->Screens()[scrGeneralGraphs].Form);
        const int before = visible->refreshes;

        {  // Data modified while the hourglass shows: marked, not refreshed.
            // While the BusyGuard lives, DataChanged marks every screen and the window as modified
            // but calls no DataSetChanged.
            BusyGuard busy;
            visible->DataChanged(false);
        }
        // Both flags are true here, so the hidden screen is marked too, even though only the
        // visible one later refreshes.
        QVERIFY(visible->NeedsRefresh && hidden->NeedsRefresh);
        QCOMPARE(visible->refreshes, before);
        QVERIFY(w->Modified());
        visible->DataChanged(false);
        QCOMPARE(visible->refreshes, before + 1);
        QCOMPARE(hidden->refreshes, 1);  // hidden screens wait for their selection

        // Progress: fraction times 100, halves to even; a failing bar is set to 0 instead.
        frame->progress.clear();
        // Each fraction times 100 rounds half to even: 12.5 gives 12 and 0.12, 37.5 gives 38, 62.5
        // gives 62, and 2.0 becomes 200 and comes back as 2.0, not cut down to 1.
        for (double f : {0.125, 0.375, 0.625, 2.0}) visible->SetProgress(f);
        QCOMPARE(frame->progress, (std::vector<double>{0.12, 0.38, 0.62, 2.0}));
        // With failProgress the frame's bar fails, and the window then records 0.0 after the 0.5
        // it tried.
        frame->failProgress = true;
        frame->progress.clear();
        visible->SetProgress(0.5);
        QCOMPARE(frame->progress, (std::vector<double>{0.5, 0.0}));

        visible->ShowStatus("Calculating ...");
        QCOMPARE(frame->status, QString("Calculating ..."));
        visible->ShowExtendedMessage("n = 5");
        QCOMPARE(w->ExtendedMessage(), QString("n = 5"));
    }

    // Window captions come from the frame counter, and maximizing follows the existing window:
    // with counter 7 the first window is maximized, but after it is shown normal the next one is
    // not.
    void windowPlacementCaptionAndColours() {
        frame->counter = 7;
        auto* first = new TfrmKorbForm(*frame);
        QVERIFY(first->SubWindow()->isMaximized());
        QCOMPARE(first->windowTitle(), QString("Untitled7"));
        QCOMPARE(first->Title, QString("Untitled7"));
        QCOMPARE(frame->windows.value(first), QString("Untitled7"));
        first->SubWindow()->showNormal();
        auto* second = new TfrmKorbForm(*frame);
        QVERIFY(!second->SubWindow()->isMaximized());
        second->SetWindowTitle("renamed");
        QCOMPARE(frame->windows.value(second), QString("renamed"));

        auto* strip = first->findChild<TGradient*>("gradTitle");
        // At depth 16 the title strip starts with a blue; at depth 8 both ends become the same
        // grey, a flat strip.
        first->ApplyDisplayDepth(16);
        QCOMPARE(strip->colorStart(), rgbToColor(0x20, 0x40, 0x80));
        first->ApplyDisplayDepth(8);
        QCOMPARE(strip->colorStart(), rgbToColor(128, 128, 128));
        QCOMPARE(strip->colorEnd(), rgbToColor(128, 128, 128));

        // Deleting the sub-window also removes the window from the frame's window list.
        delete second->SubWindow();
        QVERIFY(!frame->windows.contains(second));
    }

    // Full round trip on a writable copy: open with every stored setting kept, edit, hide, delete,
    // comment, save, and open again to read what reached the file.
    void openEditSaveReopen() {
        const QString path = copyOf(kWindowFixture, "roundtrip.kbf");
        answer = {};  // keep everything the file stores
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(w);
        // The window fixture stores fields, records, filter and worklog, so all four boxes are
        // offered.
        QCOMPARE(offered, (FileChoice{true, true, true, true}));
        QCOMPARE(w->windowTitle(), QString("roundtrip.kbf"));
        QCOMPARE(frame->recent.value(0), path);
        QVERIFY(!w->Modified());
        TfrmDataEntry* entry = entryOf(w);
        TDataGrid* grid = entry->Grid();
        QCOMPARE(w->ExtendedMessage(), QString("A > 0"));  // the stored filter
        // The fixture has 6 records; one is hidden and one fails the filter "A > 0", so 6 - 1 - 1
        // = 4 rows show.
        QCOMPARE(grid->model()->rowCount(), 4);  // hidden record and filtered-out one not shown
        // Column 2 shows the label "Alpha" of field A; sortFromHeaderOnTheFieldName uses the field
        // name behind that label.
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QString("Alpha"));

        // Edit a cell through the grid's model and post it.
        auto* model = grid->dataModel();
        // setData puts the data set into dsEdit but writes nothing yet; postPending does the
        // posting.
        QVERIFY(model->setData(model->index(2, 3), "12.5"));  // screw's B
        QCOMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
        QVERIFY(model->postPending());
        QCOMPARE(cell(w, 2, "B"), std::string("12.5"));
        QVERIFY(w->Modified());

        // Hide one row, delete two.
        selectRows(grid, {1});
        // true hides the selected row: it drops out of the grid, 4 to 3, with only an information
        // message and no question.
        entry->DeleteOrHideRows(grid, true);
        QCOMPARE(ask->messages().last(), QString("1 row hidden."));
        QCOMPARE(grid->model()->rowCount(), 3);
        // The Yes is queued before the delete, because deleting asks for confirmation first.
        ask->answer(ModalResult::Yes);
        selectRows(grid, {0, 2});
        entry->DeleteOrHideRows(grid, false);
        QCOMPARE(ask->messages().mid(ask->messages().size() - 2),
                 (QStringList{"Are you sure you want to delete the record(s)?", "2 rows deleted."}));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, "Part"), std::string("screw"));
        // After deleting, no row stays selected, so no selection points at a removed record.
        QVERIFY(grid->selectionModel()->selectedRows().isEmpty());

        // A comment for the one record left, then save and reopen.
        auto* memo = entry->findChild<QPlainTextEdit*>("memoComment");
        QCOMPARE(memo->toPlainText(), QString("last"));
        // The text is set without the memo ever losing focus; the save still stores it for the
        // current record.
        memo->setPlainText("checked \u00e9");  // saving stores it, focus or not
        QVERIFY(w->FileSaveAction());
        QVERIFY(!w->Modified());
        delete w->SubWindow();

        TfrmKorbForm* again = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(again && !again->ReadOnly());
        TStatDSData& store = *again->sdsMain().DataStore();
        // The store keeps hidden and filtered-out records: 6 minus the 2 deleted is 4, while the
        // data set shows only the 1 record left.
        QCOMPARE(store.GetRecordCount(), 4);  // 6 less the two deleted
        QCOMPARE(again->sdsMain().RecordCount(), 1);
        QCOMPARE(cell(again, 0, "Part"), std::string("screw"));
        QCOMPARE(store.GetComment(store.FindRecordId(*again->sdsMain().GetBookmark())),
                 std::string("checked \xE9"));
        QCOMPARE(cell(again, 0, "B"), std::string("12.5"));
        // Record 0, "nut", is the one hidden in the fixture; it stays in the store, still marked
        // invisible.
        QCOMPARE(store.GetColumn(0)->GetText(0), std::string_view("nut"));  // hidden, kept
        QVERIFY(!store.GetRecordVisible(0));
        QCOMPARE(again->Worklog().size(), size_t(1));
        QCOMPARE(again->VariableGroups().size(), size_t(1));
    }

    // SortColumn takes the grid column and an order code: 2 descending, 1 ascending, 0 back to the
    // original order.
    void sortFromHeaderOnTheFieldName() {
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kWindowFixture, "sort.kbf"));
        QVERIFY(w);
        TfrmDataEntry* entry = entryOf(w);
        TDataGrid* grid = entry->Grid();
        auto* label = entry->findChild<QLabel*>("lblSortOrder");
        // With no sort the label reads "(original order)" in italic; sorting switches it to
        // upright text.
        QCOMPARE(label->text(), QString("(original order)"));
        QVERIFY(label->font().italic());
        const int alpha = grid->dataModel()->columnOfField("A");  // its header says "Alpha"
        // The sort is set on the field name "A", not on the header label "Alpha".
        entry->SortColumn(grid, alpha, 2);
        QCOMPARE(w->sdsMain().IndexFieldNames(), std::string("A"));
        QCOMPARE(label->text(), QString("A (decending)"));
        QVERIFY(!label->font().italic());
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), alpha);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(cell(w, 0, "Part"), std::string("pin"));
        // A sort only reorders the view, so the window stays unmodified.
        QVERIFY(!w->Modified());  // sorting changes no data
        entry->SortColumn(grid, alpha, 1);
        QCOMPARE(cell(w, 0, "Part"), std::string("bolt"));
        QCOMPARE(label->text(), QString("A (ascending)"));
        // Order code 0 clears the index field names and the header's indicator, which goes to
        // section -1.
        entry->SortColumn(grid, alpha, 0);
        QCOMPARE(w->sdsMain().IndexFieldNames(), std::string());
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), -1);
    }

    void watchAndHideVariable() {
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kWindowFixture, "watch.kbf"));
        QVERIFY(w);
        TfrmDataEntry* entry = entryOf(w);
        TDataGrid* grid = entry->Grid();
        const int alpha = grid->dataModel()->columnOfField("A");
        // The first call adds A and the second finds it there, each answered by a status text on
        // the frame.
        entry->WatchVariable(grid, alpha);
        QCOMPARE(frame->status, QString("Variable added to watch list"));
        entry->WatchVariable(grid, alpha);
        QCOMPARE(frame->status, QString("Variable already on the watch list"));
        w->sdsMain().First();
        // After First the watch list renders the current record's value of A, 1.5, after a bold
        // heading.
        QCOMPARE(w->WatchListHtml(), std::string("<br><br><b>Watch List</b><br>A: 1.5"));

        // Hiding the variable drops it from the grid and the watch list; the file keeps it.
        const int columns = grid->model()->columnCount();
        // Hiding drops a column from the grid and marks the store column invisible; the watch list
        // loses A too, and the window is marked modified.
        entry->HideVariable(grid, alpha);
        QCOMPARE(grid->model()->columnCount(), columns - 1);
        QVERIFY(!w->sdsMain().DataStore()->FindColumn("A")->Visible);
        QVERIFY(w->WatchList().empty());
        QVERIFY(w->Modified());
    }

    // A second open of a path that is already open gets a read-only window, a warning, and "
    // (READ-ONLY)" in the title.
    void secondOpenIsReadOnly() {
        const QString path = copyOf(kWindowFixture, "shared.kbf");
        TfrmKorbForm* first = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(first && !first->ReadOnly());
        // Cleared so the messages checked next come only from the second open.
        ask->clear();
        TfrmKorbForm* second = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(second && second->ReadOnly());
        QCOMPARE(second->windowTitle(), QString("shared.kbf (READ-ONLY)"));
        QCOMPARE(ask->messages(),
                 QStringList{"File is read-only or may currently opened by another user. You will "
                             "not be able to save changes to this document."});
        QCOMPARE(ask->requests().back().msgKind, MsgKind::Warning);

        // Save under its own name is refused and changes nothing; Save As elsewhere works.
        second->SetModified(true);
        // Saving a read-only window under its own name fails with a message quoting the path; file
        // name, flags and modified state stay as they were.
        QVERIFY(!second->FileSaveAction());
        QCOMPARE(ask->messages().last(),
                 QString("This file is Read-Only. You must use a different file name.\n\"") + path + "\"");
        QVERIFY(second->Modified() && second->ReadOnly());
        QCOMPARE(second->FileName(), path);
        const QString other = dir.filePath("shared-copy.kbf");
        // The queued answer gives a new path and filter 1 for the Save As dialog; after saving
        // there the window becomes writable and unmodified.
        ask->answerFile(other, 1);
        QVERIFY(second->FileSaveAsAction());
        QVERIFY(!second->ReadOnly() && !second->Modified());
        QCOMPARE(second->windowTitle(), QString("shared-copy.kbf"));
        second->SetModified(true);
        // Once it has its own file, a plain Save succeeds too.
        QVERIFY(second->FileSaveAction());
    }

    // One row per fixture and answer; shown, columns and pages are read back with QTEST under
    // these names.
    void applyFileSettings_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("keepAll");
        QTest::addColumn<int>("enabled");  // fields, records, filter, worklog as bits 8 4 2 1
        QTest::addColumn<int>("shown");    // records shown afterwards
        QTest::addColumn<int>("columns");  // fields of the data set afterwards
        QTest::addColumn<int>("pages");
        // 15 is 8+4+2+1, all four boxes; keeping them gives 4 shown records, 5 fields and 1
        // worklog page.
        QTest::newRow("everything stored, all kept") << kWindowFixture << true << 15 << 4 << 5 << 1;
        QTest::newRow("everything stored, none kept") << kWindowFixture << false << 15 << 6 << 6 << 0;
        // 6 is 4+2: the settings fixture stores records and filter only. Keeping them shows 3
        // records, dropping them shows 5, and the field count is 2 either way.
        QTest::newRow("filter and hidden record only") << kSettingsFixture << true << 6 << 3 << 2 << 0;
        QTest::newRow("filter and hidden record, none kept") << kSettingsFixture << false << 6 << 5 << 2 << 0;
    }

    void applyFileSettings() {
        QFETCH(QString, fixture);
        QFETCH(bool, keepAll);
        QFETCH(int, enabled);
        // The same flag for all four keep boxes, and hideNextTime off so every row still sees the
        // dialog.
        answer = {keepAll, keepAll, keepAll, keepAll, false};
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(fixture, "settings-case.kbf"));
        QVERIFY(w && offered);
        // Each box is tested against its bit: 8 fields, 4 records, 2 filter, 1 worklog.
        QCOMPARE(*offered, (FileChoice{bool(enabled & 8), bool(enabled & 4), bool(enabled & 2),
                                       bool(enabled & 1)}));
        QTEST(int(w->sdsMain().RecordCount()), "shown");
        QTEST(int(w->sdsMain().FieldCount()), "columns");
        QTEST(int(w->Worklog().size()), "pages");
        // Applying or dropping stored settings on open does not mark the window modified.
        QVERIFY(!w->Modified());
    }

    void applyFileSettingsHiddenNextTime() {
        // Checking "hide next time" in the first dialog turns the question off for later opens.
        answer.hideNextTime = true;
        QVERIFY(TfrmKorbForm::OpenFile(*frame, copyOf(kSettingsFixture, "hide1.kbf")));
        QVERIFY(offered);
        // Reset between opens, so a second dialog would show up as a new value.
        offered.reset();
        QVERIFY(TfrmKorbForm::OpenFile(*frame, copyOf(kSettingsFixture, "hide2.kbf")));
        // No dialog ran on the second open.
        QVERIFY(!offered);
    }

    // A file the loader rejects must leave no window and no recent-file entry, and must not stay
    // held open.
    void failedLoadClosesItsWindow() {
        const QString path = dir.filePath("broken.kbf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The explicit size of 9 keeps every byte of the literal, including the zero byte that
        // would end it as a C string.
        f.write(QByteArray("\x63\x00garbage", 9));
        f.close();
        frame->recent.clear();
        // OpenFile returns null on a failed load, after showing "Unknown file tag.".
        QVERIFY(!TfrmKorbForm::OpenFile(*frame, path));
        QCOMPARE(ask->messages(), QStringList{"Unknown file tag."});
        QVERIFY(frame->area.subWindowList().isEmpty());
        // The path never reaches the recent-files list, which was emptied just before.
        QVERIFY(frame->recent.isEmpty());
        // The file is free again: a writer can have it.
        TOpenDataFile reopened(path.toStdString());
        QVERIFY(!reopened.readOnly());
    }

    // Counter 3 names the window "Untitled3", which the save question quotes.
    void closeQuestion() {
        frame->counter = 3;
        auto* w = new TfrmKorbForm(*frame);
        w->SetModified(true);
        ask->answer(ModalResult::Cancel);
        // Cancel on the Yes/No/Cancel question makes the sub-window refuse to close.
        QVERIFY(!w->SubWindow()->close());
        QCOMPARE(ask->messages().last(),
                 QString("The file 'Untitled3' has been modified. Do you want to save it?"));
        QCOMPARE(ask->requests().back().buttons, MsgButtons::YesNoCancel);

        // Every screen is asked; one refusal keeps the window without the question.
        w->opnlMenuItemSelect(scrExploreStats);
        w->opnlMenuItemSelect(scrGeneralGraphs);
        static_cast<ProbeScreen*>(w->Screens()[scrExploreStats].Form)->allowClose = false;
        ask->clear();
        // One screen refusing ends CloseQuery before the save question, so no prompt is recorded.
        QVERIFY(!w->CloseQuery());
        QVERIFY(ask->requests().empty());
        static_cast<ProbeScreen*>(w->Screens()[scrExploreStats].Form)->allowClose = true;

        // The data entry screen refuses while a record is being edited.
        w->sdsMain().Close();
        w->sdsMain().AddField("X", "", ftFloat, 8, -1, "");
        w->sdsMain().Open();
        w->sdsMain().Append();
        w->sdsMain().Post();
        w->sdsMain().Edit();
        QVERIFY(!w->CloseQuery());
        w->sdsMain().Cancel();

        // Yes on a window without a file asks for a name; cancelling it keeps the window.
        ask->answer(ModalResult::Yes);
        ask->answerCancel();
        QVERIFY(!w->CloseQuery());
        // No closes without saving; the sub-window list empties and the frame status is cleared.
        ask->answer(ModalResult::No);
        QVERIFY(w->SubWindow()->close());
        QVERIFY(frame->area.subWindowList().isEmpty());
        QCOMPARE(frame->status, QString());
    }

    // Save As offers formats 5 to 2; the preselected filter follows the file's version, and the
    // chosen filter sets the new version.
    void saveAsVersions() {
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kSettingsFixture, "v98.kbf"));
        QVERIFY(w);
        // The settings fixture is read as version 98.
        QCOMPARE(w->FileVersion(), 98);
        const QString target = dir.filePath("as96.kbf");
        ask->answerFile(target, 2);
        QVERIFY(w->FileSaveAsAction());
        const FileDialogRequest& req = ask->requests().back().file;
        // For version 98, above 96, the dialog preselects filter 1.
        QCOMPARE(req.filterIndex, 1);  // above 96
        QCOMPARE(req.defaultExt, QString("kbf"));
        QCOMPARE(req.filter, QString("Korbinet 5 files (*.kbf)|*.kbf|Korbinet 4 files (*.kbf)|*.kbf|"
                                     "Korbinet 3 files (*.kbf)|*.kbf|Korbinet 2 files (*.kbf)|*.kbf"));
        QCOMPARE(w->FileVersion(), 96);
        QCOMPARE(w->FileName(), target);
        QCOMPARE(frame->recent.value(0), target);
        // Now at 96 the dialog preselects filter 2, and choosing filter 4 saves as version 92.
        ask->answerFile(dir.filePath("as92.kbf"), 4);
        QVERIFY(w->FileSaveAsAction());
        QCOMPARE(ask->requests().back().file.filterIndex, 2);  // 96 preselects the second
        QCOMPARE(w->FileVersion(), 92);

        // A file the user may not write is not replaced; nothing about the window changes.
        const QString locked = dir.filePath("locked.kbf");
        QFile::copy(kSettingsFixture, locked);
        QVERIFY(::chmod(locked.toLocal8Bit().constData(), 0444) == 0);
        // The bytes are read before the attempt so the file can be compared afterwards.
        const QByteArray before = [&] { QFile f(locked); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        ask->answerFile(locked, 1);
        // Save As fails with "Cannot create file"; name and version stay those of as92.kbf, and
        // the file's bytes and permissions are unchanged.
        QVERIFY(!w->FileSaveAsAction());
        QVERIFY(ask->messages().last().startsWith("Cannot create file"));
        QCOMPARE(w->FileName(), dir.filePath("as92.kbf"));
        QCOMPARE(w->FileVersion(), 92);
        QFile f(locked);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QFileInfo(locked).permissions() & QFile::WriteOwner, QFile::Permissions());
    }

    // RemoveAll asks first: No changes nothing, Yes removes every shown record.
    void removeAllKeepsHiddenAndFilteredRecords() {
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kWindowFixture, "removeall.kbf"));
        QVERIFY(w);
        QVERIFY(w->CanRemoveAll());
        // No leaves all 4 shown records in place.
        ask->answer(ModalResult::No);
        w->RemoveAll();
        QCOMPARE(w->sdsMain().RecordCount(), 4);
        QCOMPARE(ask->messages().last(),
                 QString("This will remove all filtered records. This will not be permenant until "
                         "the file is saved. Do you want to continue?"));
        // A sort on the second field is set before removing, to show that RemoveAll keeps it.
        const std::string sortField = w->sdsMain().Field(1).FieldName();
        w->sdsMain().SetIndexFieldNames(sortField);
        ask->answer(ModalResult::Yes);
        w->RemoveAll();
        QCOMPARE(w->sdsMain().RecordCount(), 0);
        // Only the shown 4 go: the store keeps 2 of 6, the hidden record and the filtered-out one.
        QCOMPARE(w->sdsMain().DataStore()->GetRecordCount(), 2);  // hidden, filtered out
        QCOMPARE(w->sdsMain().IndexFieldNames(), sortField);  // the sort stays
        QVERIFY(w->Modified());
        // Controls are enabled again after the removal.
        QVERIFY(!w->sdsMain().ControlsDisabled());
    }

    // A value the field cannot take is refused without ending the edit: the earlier value in the
    // same record stays pending.
    void badValueKeepsTheEdit() {
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kWindowFixture, "bad.kbf"));
        QVERIFY(w);
        auto* model = entryOf(w)->Grid()->dataModel();
        const int n = model->columnOfField("N"), b = model->columnOfField("B");
        // B accepts "7", and the record stays in dsEdit with the value not yet posted.
        QVERIFY(model->setData(model->index(1, b), "7"));
        // A refusal is said once the event at hand has been handled.
        QVERIFY(!model->setData(model->index(1, n), "seven"));
        KORB_TRY_COMPARE(ask->messages().value(ask->messages().size() - 1), QString("'seven' is not a valid integer value"));
        // The refusal quotes the value in the program's own characters, and shows them as typed.
        QVERIFY(!model->setData(model->index(1, n), QString::fromUtf8("sept\u00e9")));
        KORB_TRY_COMPARE(ask->messages().value(ask->messages().size() - 1), QString::fromUtf8("'sept\u00e9' is not a valid integer value"));
        // After two refusals the record is still in edit, and B still holds the unposted 7.
        QCOMPARE(w->sdsMain().State(), TDataSetState::dsEdit);
        QCOMPARE(model->data(model->index(1, b)).toString(), QString("7"));  // still there
        // Text outside Windows-1252 becomes '?'; the refused value left the field as it was.
        QVERIFY(model->setData(model->index(1, model->columnOfField("Part")), "nut\u4e00"));
        QVERIFY(model->postPending());
        // Posting writes Part and B; N keeps its stored 4 because both attempts on it were
        // refused.
        QCOMPARE(cell(w, 1, "Part"), std::string("nut?"));
        QCOMPARE(cell(w, 1, "B"), std::string("7"));
        QCOMPARE(cell(w, 1, "N"), std::string("4"));
    }

    // Preview on and a non-entry screen selected, so the memo used is the window's own comment
    // panel.
    void commentGoesToTheRecordItWasTypedFor() {
        frame->preview = true;
        TfrmKorbForm* w = TfrmKorbForm::OpenFile(*frame, copyOf(kWindowFixture, "comment.kbf"));
        QVERIFY(w);
        // From here on, findChild returns the window's memo for the current record.
        w->opnlMenuItemSelect(scrExploreStats);  // the window's own comment panel shows
        auto* memo = w->findChild<QPlainTextEdit*>("memoComment");
        TStatDataSet& ds = w->sdsMain();
        ds.First();
        QCOMPARE(memo->toPlainText(), QString("first"));
        memo->setPlainText("typed for bolt");
        // Moving on before the memo loses focus still saves the text to the record it was typed
        // for, and the memo then shows the new record's comment, which is empty.
        ds.Next();  // another record becomes current before the memo loses focus
        QCOMPARE(memo->toPlainText(), QString());
        // Bookmark 1 is the record current when the text was typed; the new current record has no
        // comment.
        QCOMPARE(ds.GetRecordComment(TBookmark(1)), std::string("typed for bolt"));
        QCOMPARE(ds.GetRecordComment(ds.GetBookmark()), std::string());
        QVERIFY(w->Modified());
    }

    // The worklog holds at most 40 pages: the 41st replaces the last slot, so Page 40 is gone
    // while Pages 1 to 39 stay.
    void worklogAndLinks() {
        auto* w = new TfrmKorbForm(*frame);
        w->opnlMenuItemSelect(scrExploreStats);
        TKorbinetChildForm* screen = w->CurrentScreen();
        // Only page 41 carries a plot stream, bytes {1, 2}, so the kept last slot can be
        // recognized.
        for (int i = 1; i <= 41; ++i) {
            const std::vector<std::string> lines{"<p>" + std::to_string(i) + "</p>"};
            screen->AddWorklogEntry("Page " + std::to_string(i), &lines, nullptr,
                                    i == 41 ? std::optional<std::vector<uint8_t>>({1, 2})
                                            : std::nullopt);
        }
        // 41 additions leave 40 entries.
        QCOMPARE(w->Worklog().size(), size_t(40));
        QCOMPARE(w->Worklog()[38].Title, std::string("Page 39"));
        // Slot 39 holds Page 41, with its plot stream.
        QCOMPARE(w->Worklog()[39].Title, std::string("Page 41"));
        QVERIFY(w->Worklog()[39].PlotStream.has_value());
        QVERIFY(w->Modified());

        // A "byobs:" link switches to General Graphs and passes the names split at commas with
        // spaces trimmed: "X , Y" gives X and Y.
        screen->HtmlLinkClick("byobs: X , Y");
        QCOMPARE(w->CurrentScreenIndex(), int(scrGeneralGraphs));
        QCOMPARE(static_cast<ProbeScreen*>(w->CurrentScreen())->drawn,
                 (std::vector<std::string>{"X", "Y"}));
        w->opnlMenuItemSelect(scrExploreStats);
        // A link with another prefix leaves the current screen as it is.
        screen->HtmlLinkClick("other:X");
        QCOMPARE(w->CurrentScreenIndex(), int(scrExploreStats));
    }

    // AssignDataSet exchanges stores: the window gets the three built records, and the source data
    // set gets the window's empty store.
    void assignDataSetTakesTheOtherStore() {
        auto* w = new TfrmKorbForm(*frame);
        TStatDataSet made;
        made.AddField("K", "", ftString, 4, -1, "");
        made.Open();
        for (const char* k : {"a", "b", "c"}) {
            made.Append();
            made.FieldByName("K").SetAsString(k);
            made.Post();
        }
        w->AssignDataSet(made);
        QVERIFY(w->sdsMain().Active());
        auto* model = entryOf(w)->Grid()->dataModel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->data(model->index(2, 1)).toString(), QString("c"));
        // The source now holds the window's old store, which has no fields.
        QCOMPARE(made.DataStore()->GetFieldCount(), 0);  // it holds the window's empty store
    }

    // The grid's model follows data set events: inserts, moves, deletes, and resets around
    // DisableControls/EnableControls.
    void modelFollowsTheDataSet() {
        auto* w = new TfrmKorbForm(*frame);
        TStatDataSet& ds = w->sdsMain();
        ds.Close();
        ds.AddField("X", "", ftFloat, 8, -1, "");
        ds.AddField("T", "Text", ftString, 5, -1, "");
        ds.Open();
        // Rebind is called after the field layout changes, so the model picks up the new columns.
        w->Rebind();
        auto* model = entryOf(w)->Grid()->dataModel();
        // The tester checks the model's consistency on every change it signals for the rest of the
        // test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName("X").SetAsFloat(i);
            // A row exists for the appended record before Post, so rows go 1, 2, 3 during the
            // loop.
            QCOMPARE(model->rowCount(), i + 1);  // the record being inserted has its row
            ds.Post();
        }
        QCOMPARE(model->rowCount(), 3);
        ds.First();
        // currentRow tracks the data set cursor, and the grid's current index follows it.
        QCOMPARE(model->currentRow(), 0);
        ds.Last();
        QCOMPARE(model->currentRow(), 2);
        QCOMPARE(entryOf(w)->Grid()->currentIndex().row(), 2);  // the grid follows the record
        // Silent while controls are disabled, one reset afterwards.
        resets.clear();
        // While controls are disabled the model sends no reset and keeps its old row count of 3,
        // even after two deletes.
        ds.DisableControls();
        ds.First();
        ds.Delete();
        ds.Delete();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model->rowCount(), 3);
        // Asking for a row that no longer exists returns an empty QVariant.
        QCOMPARE(model->data(model->index(2, 1)), QVariant());  // gone, asked safely
        ds.EnableControls();
        // EnableControls brings exactly one reset, after which the count is 1.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(), 1);
        // Column 0 shows the record number 1; column 1 shows X = 2, because the records with 0 and
        // 1 were deleted.
        QCOMPARE(model->data(model->index(0, 0)).toString(), QString("1"));  // record number
        QCOMPARE(model->data(model->index(0, 1)).toString(), QString("2"));
        QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Text"));
        // DisplayRole gives the field's label "Text", while FieldNameRole gives its name "T".
        QCOMPARE(model->headerData(2, Qt::Horizontal, TDataSetModel::FieldNameRole).toString(),
                 QString("T"));
        // The record number column cannot be edited.
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    }
};

// QTEST_MAIN supplies main for this test class; the moc include is needed because a Q_OBJECT class
// is defined in this .cpp.
QTEST_MAIN(DataWindowTest)
#include "DataWindow_test.moc"
