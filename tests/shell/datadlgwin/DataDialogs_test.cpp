// The data dialogs offscreen on a data file written by the independent writer (kbf.py): the
// two-list selection with its groups popup, the watch list and the variable groups, each driven
// through the dialog runner with the scripted prompter answering.
#include <QFile>
#include <QMdiSubWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QMenu>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "platform/rtl/SettingsStore.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScriptedPrompter.h"
#include "shell/datawin/TestFrame.h"
#include "shell/uDataDialogs.h"
#include "shell/uDDesign.h"
#include "shell/uMainFrm.h"
#include "shell/uOptions_Dialog.h"
#include <QTableWidget>
#include "shell/uDualLst.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uExpBuild.h"
#include "shell/uFilter.h"
#include "shell/uFldSort.h"
#include "shell/uShowRecs.h"
#include "shell/uTransposeInfo.h"
#include "charts/ChkList.h"
#include "shell/uVarParm.h"
#include "shell/uFileOptions.h"
#include "shell/uKorbFrm.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uVarGroups.h"
#include "shell/uWatchList.h"
#include "ScopedPrompter.h"
#include "ShotDir.h"

using namespace korb;

namespace {

// The fixture is never opened in place: each test copies it into the temporary directory, so edits
// and saves touch only that copy.
const QString kWindowFixture = KORB_TEST_DATA "/shell/datawin/window.kbf";

// Clears the selection, then selects every row whose text is in names and moves the current row
// there without changing the selection, so the current row ends on the last match. Names absent
// from the box are skipped silently. If several rows share a listed text, all of them are
// selected.
void selectOnly(QListWidget* box, const QStringList& names) {
    box->clearSelection();
    for (int i = 0; i < box->count(); ++i)
        if (names.contains(box->item(i)->text())) {
            box->item(i)->setSelected(true);
            box->setCurrentRow(i, QItemSelectionModel::Current);
        }
}

// Collects item texts in row order; an empty box gives an empty list. The tests compare list order
// with it.
QStringList texts(const QListWidget* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->item(i)->text();
    return out;
}

// Shows the widget before grabbing so its layout is applied. The picture is saved through
// test::saveShot as "datadlg_<name>.png".
void shoot(QWidget& w, const QString& name) {
    w.show();
    test::saveShot(w.grab(), "datadlg_" + name + ".png");
}

}  // namespace

// QtTest calls init before each private slot and cleanup after it, so every test starts from a
// fresh prompter, frame and fixture copy. The scripted prompter stands in for the user: onDialog
// handlers drive each modal dialog and return its result, and answer/answerInput/answerFile queue
// replies to messages and prompts.
class DataDialogsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ScriptedPrompter> ask;
    // Optional so init can install it after the new prompter exists and cleanup can remove it at a
    // chosen point in teardown.
    std::optional<test::ScopedPrompter> seam;
    // Emplaced over TfrmMain::OdbcCheck() in every init and reset in cleanup. This brackets the
    // two main-window tests that assign that check a lambda returning false.
    std::optional<test::RestoreOnExit<std::function<bool()>>> odbc;
    std::unique_ptr<TestFrame> frame;
    // Lives as long as the test object, so one directory serves every test. init removes the old
    // copy before copying again.
    QTemporaryDir dir;
    // Non-owning. It is set in init and used only within one test, because cleanup deletes the
    // frame's subwindows and the frame itself.
    TfrmKorbForm* window = nullptr;

private slots:
    // A new ScriptedPrompter each time keeps queued answers, messages, beeps and unscripted counts
    // from leaking between tests. The seam is installed before the frame and OpenFile, so a prompt
    // raised while opening the file already reaches this prompter.
    void init() {
        ask = std::make_shared<ScriptedPrompter>();
        seam.emplace(ask);
        odbc.emplace(TfrmMain::OdbcCheck());
        frame = std::make_unique<TestFrame>();
        // A do-nothing handler for the file options dialog. Opening the file gets past that dialog
        // without a test having to script it.
        ask->onDialog<TfrmFileOptions>([](TfrmFileOptions&) {});
        const QString path = dir.filePath("dialogs.kbf");
        // QFile::copy refuses to overwrite an existing file, so the previous test's copy is
        // removed first.
        QFile::remove(path);
        QVERIFY(QFile::copy(kWindowFixture, path));
        // Makes the copy readable and writable by its owner, whatever permissions the fixture file
        // carries.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        window = TfrmKorbForm::OpenFile(*frame, path);
        QVERIFY(window);
        // Starts clean, so each test's Modified checks count only the edits that test makes.
        window->SetModified(false);
    }

    // Teardown order matters. Data windows are marked unmodified and their subwindows deleted
    // while the frame and prompter still exist. Then the frame goes, then the OdbcCheck bracket,
    // and the prompter seam is removed last.
    void cleanup() {
        for (QMdiSubWindow* s : frame->area.subWindowList()) {
            if (auto* w = qobject_cast<TfrmKorbForm*>(s->widget())) w->SetModified(false);
            delete s;
        }
        frame.reset();
        odbc.reset();
        seam.reset();
    }

    // The dialog reads its width from kVariableSelectionKey when it opens (520, checked below) and
    // writes its size back on close (600, checked at the end). Maximized is set false so the
    // stored width is the one applied.
    void dualListButtonsClicksAndPlacement() {
        RegistryKey(kVariableSelectionKey).writeInteger("Width", 520);
        RegistryKey(kVariableSelectionKey).writeBool("Maximized", false);
        bool ran = false;
        // Every check sits in an immediately called void lambda. QCOMPARE and QVERIFY leave their
        // enclosing function with a plain return on failure, which an int-returning handler could
        // not compile. A failure still ends the checks and is recorded, and the handler then
        // returns its result.
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TdlgDualList&>(d);
            ran = true;
            [&] {
                QCOMPARE(dlg.windowTitle(), QString("Pick"));
                QCOMPARE(dlg.width(), 520);
                QCOMPARE(dlg.DstList->contextMenuPolicy(), Qt::NoContextMenu);  // no data window
                QVERIFY(!dlg.ExcludeBtn->isEnabled());
                // Include C then A: both arrive in field order.
                selectOnly(dlg.SrcList, {"C"});
                // Right after the include, Exclude becomes enabled because the destination is no
                // longer empty.
                dlg.IncludeBtn->click();
                QVERIFY(dlg.ExcludeBtn->isEnabled());
                selectOnly(dlg.SrcList, {"A"});
                // A double-click includes the item the same way the Include button does. The last
                // argument of RunDualList is the field order, so A lands ahead of C even though it
                // came second.
                emit dlg.SrcList->itemDoubleClicked(dlg.SrcList->currentItem());
                QCOMPARE(texts(dlg.DstList), QStringList({"A", "C"}));
                QCOMPARE(dlg.SrcList->selectedItems().size(), 1);  // the old index stays chosen
                // The panels share the width around the buttons.
                dlg.show();
                dlg.resize(600, 300);
                QCoreApplication::processEvents();
                // The source panel takes half of what the buttons leave, and the destination takes
                // the rest minus two pixels. With a 600-pixel dialog and buttons of, say, 80, that
                // gives source 260, buttons at x 261 and destination 258.
                QCOMPARE(dlg.pnlSource->width(), (600 - dlg.pnlButtons->width()) / 2);
                QCOMPARE(dlg.pnlButtons->x(), dlg.pnlSource->width() + 1);
                QCOMPARE(dlg.pnlDest->width(), 600 - dlg.pnlSource->width() - dlg.pnlButtons->width() - 2);
                shoot(dlg, "dlgDualList");
                // Include All empties the source, which disables Include. Excluding B then sends
                // it back.
                dlg.IncAllBtn->click();
                QVERIFY(!dlg.IncludeBtn->isEnabled());
                selectOnly(dlg.DstList, {"B"});
                dlg.ExcludeBtn->click();
            }();
            return int(QDialog::Accepted);
        });
        // Both lists are passed by reference and rewritten by RunDualList when the dialog is
        // accepted.
        QStringList unselected{"A", "B", "C", "D"}, selected;
        QVERIFY(RunDualList(nullptr, "Pick", "", "", unselected, selected, {"A", "B", "C", "D"}));
        QVERIFY(ran);
        QCOMPARE(selected, QStringList({"A", "C", "D"}));
        QCOMPARE(unselected, QStringList({"B"}));
        // The width the dialog had when it closed is the one written back to the key.
        QCOMPARE(RegistryKey(kVariableSelectionKey).readInteger("Width", 0), 600);
    }

    // Passing the window turns on the destination list's context menu of group commands, which is
    // off when no window is passed. Those commands open a TfrmVarGroupSelect, so the handler
    // serves both dialog types.
    void dualListGroupsPopup() {
        // The fixture holds the group "All" = A, B.
        ask->onDialog<QDialog>([&](QDialog& d) {
            // The group chooser is accepted only when group 0 ("All") is chosen. Any other choice
            // cancels it, so a wrong pick shows up as a failed comparison.
            if (auto* select = dynamic_cast<TfrmVarGroupSelect*>(&d)) {
                if (select->SelectedGroup() != 0) return int(QDialog::Rejected);
                return int(QDialog::Accepted);
            }
            auto& dlg = dynamic_cast<TdlgDualList&>(d);
            [&] {
                QCOMPARE(dlg.DstList->contextMenuPolicy(), Qt::CustomContextMenu);
                // Replaces the destination with the chosen group's members. Secret, which was
                // selected before, goes back to the source list.
                dlg.mnuIncludeGroupOnlyClick();
                QCOMPARE(texts(dlg.DstList), QStringList({"A", "B"}));
                // "all" differs from "All" only in case and is treated as the same group: nothing
                // is added and the window stays unmodified.
                ask->answerInput("all");  // exists: left alone, no message
                dlg.mnuCreateGroupClick();
                QVERIFY(!window->Modified());
                // The name is trimmed to "Pair", and the group takes the current destination
                // members A and B.
                ask->answerInput(" Pair ");
                dlg.mnuCreateGroupClick();
            }();
            return int(QDialog::Accepted);
        });
        // After the dialog, the unselected list follows field order: Part, N, then the returned
        // Secret.
        QStringList unselected{"Part", "A", "N"}, selected{"Secret", "B"};
        QVERIFY(RunDualList(nullptr, "", "", "", unselected, selected,
                            {"Part", "A", "B", "N", "Secret"}, window));
        QCOMPARE(selected, QStringList({"A", "B"}));
        QCOMPARE(unselected, QStringList({"Part", "N", "Secret"}));
        // The new group is appended after the fixture's "All", and creating it marks the window
        // modified.
        QCOMPARE(window->VariableGroups().size(), size_t(2));
        QCOMPARE(window->VariableGroups()[1], (TVariableGroup{"Pair", {"A", "B"}}));
        QVERIFY(window->Modified());
        // Zero means every message and prompt in this test had a scripted reply.
        QCOMPARE(ask->unscripted(), 0);
    }

    // The watch list is emptied first so the dialog starts with nothing watched.
    void watchList() {
        window->WatchList() = {};
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmWatchList&>(d);
            [&] {
                // The data set's fields after the record number (the hidden "Secret" is none).
                QCOMPARE(texts(dlg.lbAllVariables), QStringList({"Part", "A", "B", "N"}));
                // B is added twice; the second add is ignored, leaving B, A.
                for (const char* name : {"B", "A", "B"}) {
                    selectOnly(dlg.lbAllVariables, {name});
                    dlg.btnAddVariable->click();
                }
                QCOMPARE(texts(dlg.lbWatchList), QStringList({"B", "A"}));
                // Row 1 is the last entry, so Move Down leaves the order unchanged. Move Up then
                // swaps it with row 0, and the current row follows it to 0.
                dlg.lbWatchList->setCurrentRow(1);
                dlg.btnWatchMoveDown->click();  // the last entry stays
                QCOMPARE(texts(dlg.lbWatchList), QStringList({"B", "A"}));
                dlg.btnWatchMoveUp->click();
                QCOMPARE(texts(dlg.lbWatchList), QStringList({"A", "B"}));
                QCOMPARE(dlg.lbWatchList->currentRow(), 0);
                // Answering No to the confirmation keeps the list. EditWatchList writes A, B back
                // when the dialog is accepted.
                ask->answer(ModalResult::No);
                dlg.btnWatchClear->click();
                QCOMPARE(ask->messages().last(), QString("Are you sure you want to clear the list?"));
                shoot(dlg, "frmWatchList");
            }();
            return int(QDialog::Accepted);
        });
        EditWatchList(*window);
        QCOMPARE(window->WatchList(), (std::vector<std::string>{"A", "B"}));
    }

    // The dialog edits its own copy in dlg.Groups. The window's groups change only when the dialog
    // is accepted, as the cancel run at the end shows.
    void variableGroups() {
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmVariableGroups&>(d);
            [&] {
                // The first group is current on opening and its members fill the right-hand list.
                QCOMPARE(dlg.lbGroupList->currentRow(), 0);
                QCOMPARE(texts(dlg.lbGroupVariables), QStringList({"A", "B"}));
                // The name is trimmed and compared without case, so "  all " collides with "All".
                // The Ok answer closes the error message, and no group is added.
                ask->answerInput("  all ");
                ask->answer(ModalResult::Ok);
                dlg.btnAddGroup->click();
                QCOMPARE(ask->messages().last(),
                         QString("Invalid Group Name or Group Name already exists"));
                // A valid name is trimmed to "Flows", appended, made current and starts with no
                // members.
                ask->answerInput(" Flows ");
                dlg.btnAddGroup->click();
                QCOMPARE(dlg.lbGroupList->currentItem()->text(), QString("Flows"));
                QVERIFY(texts(dlg.lbGroupVariables).isEmpty());
                selectOnly(dlg.lbAllVariables, {"Part", "N"});
                dlg.btnAddVariable->click();
                // Adding already present members again leaves each of them listed once.
                dlg.btnAddVariable->click();  // members are not doubled
                QCOMPARE(texts(dlg.lbGroupVariables), QStringList({"Part", "N"}));
                // The rename check counts the group's own name as taken, so "FLOWS" is refused
                // even for "Flows", and the stored name stays "Flows".
                ask->answerInput("FLOWS");  // its own name counts as taken
                ask->answer(ModalResult::Ok);
                dlg.btnRenameGroup->click();
                QCOMPARE(dlg.Groups[1].Name, std::string("Flows"));
                shoot(dlg, "frmVariableGroups");
                dlg.lbGroupList->setCurrentRow(0);
                ask->answer(ModalResult::Yes);
                // With a Yes answer the current group is deleted after a confirmation that names
                // it.
                dlg.btnDeleteGroup->click();
                QCOMPARE(ask->messages().last(), QString("Delete Group: All?"));
                QCOMPARE(texts(dlg.lbGroupList), QStringList({"Flows"}));
            }();
            return int(QDialog::Accepted);
        });
        // On accept the copy replaces the window's groups and the window is marked modified.
        EditVariableGroups(*window);
        QCOMPARE(window->VariableGroups(),
                 (std::vector<TVariableGroup>{{"Flows", {"Part", "N"}}}));
        QVERIFY(window->Modified());
        QCOMPARE(ask->unscripted(), 0);

        // Cancel leaves the window's groups alone.
        window->SetModified(false);
        // Deleting in the dialog and then rejecting it leaves the window's single group and its
        // unmodified state as they were.
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmVariableGroups&>(d);
            ask->answer(ModalResult::Yes);
            dlg.btnDeleteGroup->click();
            return int(QDialog::Rejected);
        });
        EditVariableGroups(*window);
        QCOMPARE(window->VariableGroups().size(), size_t(1));
        QVERIFY(!window->Modified());
    }

    // Called before the window commands that show these dialogs, here and in the other tests that
    // open a dialog through the window or the main frame.
    void sortFromTheDataCommand() {
        RegisterDataDialogs();
        int shown = 0;
        // The handler returns dlg.result(), so the command sees whatever the OK clicks left
        // behind.
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataSort&>(d);
            ++shown;
            [&] {
                QCOMPARE(texts(dlg.lbFields), QStringList({"(original order)", "Part", "A", "B", "N"}));
                QCOMPARE(dlg.lbFields->currentRow(), 0);
                // With no field selected, OK shows a message and leaves the result at Rejected, so
                // the dialog stays open.
                dlg.lbFields->clearSelection();
                ask->answer(ModalResult::Ok);
                dlg.btnOk->click();
                QCOMPARE(ask->messages().last(), QString("Please select a field on which to sort."));
                QCOMPARE(dlg.result(), int(QDialog::Rejected));  // still open
                // Row 2 is "A": "(original order)" takes row 0 and the visible fields follow from
                // row 1.
                dlg.lbFields->setCurrentRow(2);
                dlg.rbtnDescending->setChecked(true);
                shoot(dlg, "frmDataSort");
                dlg.btnOk->click();
            }();
            return dlg.result();
        });
        // The sort is applied to the index field names and direction. Sorting leaves the window
        // unmodified.
        window->DataSort();
        QCOMPARE(shown, 1);
        TStatDataSet& ds = window->sdsMain();
        QCOMPARE(QString::fromStdString(ds.IndexFieldNames()), QString("A"));
        QVERIFY(!ds.SortAscending());
        QVERIFY(!window->Modified());
        ds.First();
        // Descending on A puts the largest A first.
        QCOMPARE(ds.FieldByName("Part").DisplayText(), std::string("pin"));  // A = 5.5, the largest
    }

    // 1.7e308 works as "not set" here: such a value shows as an empty edit, and an empty edit
    // comes back as 1.7e308.
    void variableParameters() {
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmVarParams&>(d);
            [&] {
                QCOMPARE(dlg.edMean->text(), QString("2.5"));
                QCOMPARE(dlg.edStdDev->text(), QString());  // not set
                // Text that is not a number makes OK beep and leaves the dialog open.
                dlg.edLowerSpec->setText("abc");
                dlg.btnOk->click();
                QCOMPARE(ask->beeps(), 1);
                QCOMPARE(dlg.result(), int(QDialog::Rejected));
                // Clearing the lower spec turns it back into 1.7e308, overwriting the 1.0 passed
                // in.
                dlg.edLowerSpec->setText("");
                dlg.edUpperSpec->setText("9.25");
                shoot(dlg, "frmVarParams");
                dlg.btnOk->click();
            }();
            return dlg.result();
        });
        double mean = 2.5, sd = 1.7e308, lsl = 1.0, usl = 1.7e308;
        QVERIFY(EditVarParams(nullptr, mean, sd, lsl, usl));
        QCOMPARE(mean, 2.5);
        QCOMPARE(sd, 1.7e308);
        QCOMPARE(lsl, 1.7e308);
        QCOMPARE(usl, 9.25);
    }

    // Three commands in a row. Field visibility moves fields between the hidden (source) and shown
    // (destination) lists, Show All makes every record visible, and Remove Filter clears the
    // filter and keeps it in the history.
    void fieldVisibilityShowAllAndRemoveFilter() {
        TStatDataSet& ds = window->sdsMain();
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TdlgDualList&>(d);
            [&] {
                QCOMPARE(dlg.windowTitle(), QString("Hide Existing Variables"));
                QCOMPARE(dlg.lblSource->text(), QString(" Hidden Variables:"));
                QCOMPARE(texts(dlg.SrcList), QStringList({"Secret"}));
                selectOnly(dlg.DstList, {"A"});
                // Excluding a shown field hides it, and the hidden list is kept in field order.
                dlg.ExcludeBtn->click();
                QCOMPARE(texts(dlg.SrcList), QStringList({"A", "Secret"}));  // in field order
                selectOnly(dlg.SrcList, {"Secret"});
                dlg.IncludeBtn->click();
            }();
            return int(QDialog::Accepted);
        });
        // After the command, A is hidden and Secret is shown; FindField finds only shown fields.
        FieldVisibilityCommand(*window);
        QVERIFY(!ds.FindField("A"));
        QVERIFY(ds.FindField("Secret"));
        QVERIFY(window->Modified());

        window->SetModified(false);
        // The fixture carries one hidden record, so Show All adds exactly one to the count.
        const int32_t before = ds.RecordCount();
        ShowAllRecordsCommand(*window);
        QCOMPARE(ds.RecordCount(), before + 1);  // "hidden" (A = 3.5) passes any filter here
        QVERIFY(window->Modified());

        // The filter text is changed while the data set is closed and takes effect when it
        // reopens.
        ds.Close();
        QVERIFY(ds.SetFilterText("N > 4"));
        ds.Open();
        window->FilterHistory() = {"A > 0"};
        // The removed filter is put at the front of the history, ahead of the older "A > 0".
        RemoveFilterCommand(*window);
        QCOMPARE(ds.RecordCount(), 6);
        QCOMPARE(QString::fromStdString(ds.GetFilterText()), QString());
        QCOMPARE(window->ExtendedMessage(), QString("(no filter applied)"));
        QCOMPARE(window->FilterHistory(), (std::vector<std::string>{"N > 4", "A > 0"}));
    }

    // The data set takes 1-based record numbers while its data store takes 0-based indexes. Record
    // 6 here is store index 5 at the end, and record 3 is index 2.
    void showHiddenRecords() {
        TStatDataSet& ds = window->sdsMain();
        // Clears any filter so only record visibility decides what is shown.
        ds.Close();
        ds.SetFilterText(std::string());
        ds.Open();
        // Refresh applies the visibility change, so the count taken next already excludes "pin".
        QVERIFY(ds.SetRecordVisible(6, false));  // "pin" joins "hidden" (record 3)
        ds.Refresh();
        const int32_t before = ds.RecordCount();
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmShowRecords&>(d);
            [&] {
                // The dialog's own data set lists the hidden records. _RecNo comes first, and
                // hidden columns such as Secret are listed too.
                TStatDataSet& list = dlg.sdsShowRecs;
                QCOMPARE(list.RecordCount(), 2);
                QCOMPARE(list.Field(0).FieldName(), std::string("_RecNo"));
                QVERIFY(list.FindField("Secret"));  // hidden columns are listed too
                list.First();
                QCOMPARE(list.FieldByName("_RecNo").AsInteger(), 3);
                QCOMPARE(list.FieldByName("Part").DisplayText(), std::string("hidden"));
                list.Next();
                QCOMPARE(list.FieldByName("_RecNo").AsInteger(), 6);
                shoot(dlg, "frmShowRecords");
                // Only the selected row is shown again, so "hidden" stays hidden.
                dlg.cxgrdShowRecs->selectRow(1);  // "pin" only
                dlg.btnShowRecs->click();
            }();
            return dlg.result();
        });
        // Showing a record marks the window modified.
        ShowRecordsCommand(*window);
        QCOMPARE(ds.RecordCount(), before + 1);
        QVERIFY(ds.DataStore()->GetRecordVisible(5));
        QVERIFY(!ds.DataStore()->GetRecordVisible(2));
        QVERIFY(window->Modified());
    }

    // The filter dialog accepts either a typed expression or rows built from variable, operator
    // and value. The OK clicks are checked one at a time, and both refusals beep, which gives the
    // two beeps counted after the run.
    void filterDialog() {
        RegisterDataDialogs();
        TStatDataSet& ds = window->sdsMain();
        ds.Close();
        ds.SetFilterText("A > 0");
        ds.Open();
        window->FilterHistory() = {"N > 3"};
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataFilterDlg&>(d);
            [&] {
                // The data set's current filter fills the edit and is added to the history list,
                // which makes two entries.
                QCOMPARE(dlg.edFilter->currentText(), QString("A > 0"));
                QCOMPARE(dlg.edFilter->count(), 2);  // the current filter joined the history
                // While an expression is typed, the row builder is disabled.
                QVERIFY(!dlg.cmboxVar[0]->isEnabled());  // a typed filter disables row 1
                dlg.edFilter->setEditText("A + 1");
                dlg.btnOk->click();
                QCOMPARE(dlg.lblErrMsg->text(), QString("A True/False expression must be entered."));
                QCOMPARE(dlg.result(), int(QDialog::Rejected));
                // Clearing the typed text is what frees the first row for use.
                dlg.edFilter->setEditText("");
                dlg.cmboxVar[0]->setCurrentText("Part");
                dlg.cmboxOp[0]->setCurrentText("=");
                dlg.edValue[0]->setText("bolt");
                // setText does not emit textEdited, so the signal is emitted by hand. That is what
                // enables the second row, while the third stays disabled.
                emit dlg.edValue[0]->textEdited("bolt");
                QVERIFY(dlg.cmboxVar[1]->isEnabled());
                QVERIFY(!dlg.cmboxVar[2]->isEnabled());
                dlg.cmboxConjunction->setCurrentText("OR");
                dlg.cmboxVar[1]->setCurrentText("B");
                dlg.cmboxOp[1]->setCurrentText(">");
                dlg.edValue[1]->setText("abc");
                // B is numeric, so "abc" is refused with an error label and a second beep.
                dlg.btnOk->click();
                QCOMPARE(dlg.lblErrMsg->text(), QString("Invalid value entered for variable."));
                dlg.edValue[1]->setText("45");
                shoot(dlg, "frmDataFilterDlg");
                dlg.btnOk->click();
            }();
            return dlg.result();
        });
        window->SetModified(false);
        window->DataFilter();
        QCOMPARE(ask->beeps(), 2);
        // Each row is wrapped in parentheses with no spaces around its operator, string values are
        // quoted, and the rows are joined by the chosen conjunction.
        QCOMPARE(QString::fromStdString(ds.GetFilterText()), QString("(Part=\"bolt\") OR (B>45)"));
        QCOMPARE(ds.RecordCount(), 3);  // bolt, screw (50), pin (60)
        QCOMPARE(window->ExtendedMessage(), QString("(Part=\"bolt\") OR (B>45)"));
        // The applied filter goes to the front of the history, followed by the previous filter and
        // then the older entries.
        QCOMPARE(window->FilterHistory(),
                 (std::vector<std::string>{"(Part=\"bolt\") OR (B>45)", "A > 0", "N > 3"}));
        QVERIFY(window->Modified());

        // OK with nothing entered removes the filter.
        ask->onDialog<QDialog>([&](QDialog& d) {
            // OK with an empty edit and no rows clears the filter and resets the window's extended
            // message.
            auto& dlg = dynamic_cast<TfrmDataFilterDlg&>(d);
            dlg.edFilter->setEditText("");
            dlg.btnOk->click();
            return dlg.result();
        });
        window->DataFilter();
        QCOMPARE(QString::fromStdString(ds.GetFilterText()), QString());
        QCOMPARE(window->ExtendedMessage(), QString("(no filter applied)"));
    }

    // The builder is built and driven directly, with no runner. Its beeps still go to the prompter
    // installed by init.
    void expressionBuilder() {
        TfrmExprBuilder dlg(nullptr);
        QCOMPARE(dlg.lbFunctions->count(), 28);
        dlg.lbVariables->addItems({"Temp", "Press"});
        dlg.memoExpression->setPlainText("1 + xx");
        QTextCursor sel = dlg.memoExpression->textCursor();
        sel.setPosition(4);
        sel.setPosition(6, QTextCursor::KeepAnchor);  // "xx"
        dlg.memoExpression->setTextCursor(sel);
        // A double-click inserts the function over the selected "xx", from position 4 to 6, giving
        // "1 + ABS()".
        emit dlg.lbFunctions->itemDoubleClicked(dlg.lbFunctions->item(0));  // ABS()
        QCOMPARE(dlg.memoExpression->toPlainText(), QString("1 + ABS()"));
        dlg.lbFunctions->setCurrentRow(0);
        QCOMPARE(dlg.lblFuncDesc->text(), QString("Abs(number) - Absolute value of the number"));
        // The empty ABS() fails the check: it beeps, shows a message starting "Code " and drops
        // the text selection.
        dlg.btnCheckClick();
        QCOMPARE(ask->beeps(), 1);
        QVERIFY(dlg.sbarExpression->currentMessage().startsWith("Code "));
        QCOMPARE(dlg.memoExpression->textCursor().hasSelection(), false);
        // Lines are joined with a space, and "press" matches the listed variable "Press" despite
        // the lowercase.
        dlg.memoExpression->setPlainText("ABS(Temp)\n+ press");
        dlg.btnCheckClick();
        QCOMPARE(dlg.sbarExpression->currentMessage(), QString("Success."));
        QCOMPARE(dlg.Expression(), std::string("ABS(Temp) + press"));
        shoot(dlg, "frmExprBuilder");
    }

    // Runs the whole design dialog: checks cell editability by type, validation, a new calculated
    // field, deleting fields and importing fields. The accepted result is then checked on the data
    // store.
    void dataDesignFromTheCommand() {
        RegisterDataDialogs();
        // A second file for Import Fields: "a" is here already (another case), "Extra" is new.
        const QString other = dir.filePath("other.kbf");
        {
            // A second document saved to disk for Import Fields. Its "a" differs from the window's
            // "A" only in case, and "Extra" carries a label.
            TKorbDocument doc;
            doc.DataSet.Close();
            doc.DataSet.DataStore()->AddField("a", "", ftFloat, 8, -1, "");
            doc.DataSet.DataStore()->AddField("Extra", "Not taken", ftInteger, 8, -1, "");
            doc.DataSet.Open();
            doc.FileVersion = 99;
            doc.SaveToFile(other.toStdString());
        }
        int shown = 0;
        // The expression builder is opened from inside the design dialog, so the handler serves
        // both dialogs.
        ask->onDialog<QDialog>([&](QDialog& d) {
            if (auto* builder = dynamic_cast<TfrmExprBuilder*>(&d)) {
                [&] {
                    // The builder lists RecNo and every field, including the hidden Secret and the
                    // earlier rename to Beta, but not the new field being edited.
                    QCOMPARE(texts(builder->lbVariables),
                             QStringList({"RecNo", "Part", "A", "Beta", "N", "Secret"}));  // not its own
                }();
                // The two lines are joined with a blank, which the design grid then shows as "A *
                // 2".
                builder->memoExpression->setPlainText("A *\n2");  // lines join with a blank
                return int(QDialog::Accepted);
            }
            auto& dlg = dynamic_cast<TfrmDataDesign&>(d);
            ++shown;
            QTableWidget* g = dlg.agrdFields;
            // Returns the grid's item at row r, column c; the checks below use it to read cells.
            auto at = [g](int r, int c) { return g->item(r, c); };
            [&] {
                QStringList headers;
                for (int c = 0; c < g->columnCount(); ++c) headers << g->horizontalHeaderItem(c)->text();
                // The header strings are compared exactly as the dialog sets them, including
                // "Decimels".
                QCOMPARE(headers, QStringList({"Id", "Name", "Label", "Data Type", "Size", "Decimels",
                                               "Calculated", "Expression", "Mean", "Std Dev",
                                               "Lower Spec", "Upper Spec"}));
                QCOMPARE(g->rowCount(), 5);
                QCOMPARE(at(0, 1)->text(), QString("Part"));
                QCOMPARE(at(0, 2)->text(), QString("Part name"));
                QCOMPARE(at(0, 3)->text(), QString("String"));
                QCOMPARE(at(0, 4)->text(), QString("10"));
                // The Id column is 1-based: row 4 has Id 5.
                QCOMPARE(at(4, 0)->text(), QString("5"));
                // Editable cells by type: a String's size, a Float's decimals, an Integer's mean.
                QVERIFY(at(0, 4)->flags() & Qt::ItemIsEditable);
                QVERIFY(!(at(1, 4)->flags() & Qt::ItemIsEditable));
                QVERIFY(at(1, 5)->flags() & Qt::ItemIsEditable);
                QVERIFY(!(at(3, 5)->flags() & Qt::ItemIsEditable));
                QVERIFY(at(3, 8)->flags() & Qt::ItemIsEditable);
                QVERIFY(!(at(0, 8)->flags() & Qt::ItemIsEditable));

                // A name with a space fails validation. The row gets a comment, its name cell
                // turns kInvalidRowColor, and the status bar shows a summary.
                at(2, 1)->setText("a b");
                dlg.btnValidate->click();
                QCOMPARE(dlg.sbarDataDesign->currentMessage(), QString("Error in at least one variable definition."));
                QCOMPARE(dlg.RowComment(2), QString("Invalid character."));
                QCOMPARE(at(2, 1)->background().color(), colorToQColor(TColor(kInvalidRowColor)));
                // Moving to a cell in the bad row shows that row's comment in the status bar, and
                // moving to a valid row clears it.
                g->setCurrentCell(2, 2);
                QCOMPARE(dlg.sbarDataDesign->currentMessage(), QString("Error: Invalid character."));
                g->setCurrentCell(1, 2);
                QCOMPARE(dlg.sbarDataDesign->currentMessage(), QString());
                shoot(dlg, "frmDataDesign-invalid");
                // OK refuses while a row is invalid and leaves the result at Rejected.
                dlg.btnOk->click();
                QCOMPARE(dlg.result(), int(QDialog::Rejected));  // refused: still open
                // Validation trims the name and clears the row's comment.
                at(2, 1)->setText("  Beta ");
                dlg.btnValidate->click();
                QCOMPARE(dlg.sbarDataDesign->currentMessage(), QString());
                QCOMPARE(at(2, 1)->text(), QString("Beta"));
                QCOMPARE(dlg.RowComment(2), QString());

                // A new calculated field, its expression from the builder.
                dlg.btnNewField->click();
                QCOMPARE(g->rowCount(), 6);
                QCOMPARE(at(5, 6)->checkState(), Qt::Unchecked);
                at(5, 1)->setText("Twice");
                at(5, 3)->setText("Float");
                QVERIFY(at(5, 5)->flags() & Qt::ItemIsEditable);
                at(5, 6)->setCheckState(Qt::Checked);
                // The expression cell's editor and its "..." button open the builder.
                dlg.show();
                // Editing the expression cell creates an editor with a "btnEllipsis" tool button
                // in the viewport. Clicking it opens the builder handled above.
                g->setCurrentCell(5, 7);
                g->editItem(at(5, 7));
                auto* ellipsis = g->viewport()->findChild<QToolButton*>("btnEllipsis");
                QVERIFY(ellipsis);
                ellipsis->click();
                QCOMPARE(at(5, 7)->text(), QString("A * 2"));

                // Delete Field: one row (Yes), two rows (No).
                g->clearSelection();
                // Row 4 is Secret. After the Yes answer Twice moves up to row 4 and its Id is
                // renumbered to 5.
                g->selectRow(4);
                ask->answer(ModalResult::Yes);
                dlg.btnDeleteField->click();
                QCOMPARE(ask->messages().last(), QString("Are you sure you want to delete this field?"));
                QCOMPARE(g->rowCount(), 5);
                QCOMPARE(at(4, 1)->text(), QString("Twice"));
                QCOMPARE(at(4, 0)->text(), QString("5"));
                g->clearSelection();
                // In MultiSelection each selectRow adds a row instead of replacing the selection,
                // giving two selected rows. The mode is then set back to ExtendedSelection.
                g->setSelectionMode(QAbstractItemView::MultiSelection);
                g->selectRow(0);
                g->selectRow(1);
                g->setSelectionMode(QAbstractItemView::ExtendedSelection);
                ask->answer(ModalResult::No);
                dlg.btnDeleteField->click();
                // The confirmation counts the selected rows, and the No answer keeps both of them.
                QCOMPARE(ask->messages().last(), QString("Are you sure you want to delete these 2 fields?"));
                QCOMPARE(g->rowCount(), 5);

                // Import Fields: a file that is not there, then one with a new field.
                ask->answerFile(dir.filePath("missing.kbf"));
                // The Ok answer closes the load error for the missing file, and the grid is
                // unchanged.
                ask->answer(ModalResult::Ok);
                dlg.btnImportFields->click();
                QVERIFY2(ask->messages().last().startsWith("Unable to load the file ("), qPrintable(ask->messages().last()));
                QCOMPARE(g->rowCount(), 5);
                // "a" matches A without case and is skipped, so only Extra is imported.
                ask->answerFile(other);
                dlg.btnImportFields->click();
                QCOMPARE(g->rowCount(), 6);
                QCOMPARE(at(5, 1)->text(), QString("Extra"));
                // Imported fields come in without their labels.
                QCOMPARE(at(5, 2)->text(), QString());  // labels are not taken
                shoot(dlg, "frmDataDesign");
                dlg.btnOk->click();
                QCOMPARE(dlg.result(), int(QDialog::Accepted));
            }();
            return dlg.result();
        });
        // The accepted design is applied to the data store. Secret, deleted in the grid, is gone
        // from it.
        window->DataDesign();
        QCOMPARE(shown, 1);
        TStatDSData& st = *window->sdsMain().DataStore();
        QStringList names;
        for (int32_t c = 0; c < st.GetFieldCount(); ++c) names << QString::fromStdString(st.GetColumn(c)->Name);
        QCOMPARE(names, QStringList({"Part", "A", "Beta", "N", "Twice", "Extra"}));
        TStatDataSet& ds = window->sdsMain();
        ds.First();
        // A rename keeps the column's data: Beta shows B's values.
        QCOMPARE(ds.FieldByName("Beta").DisplayText(), std::string("10"));  // B's values
        // The calculated field is computed right away: 3.0 in the first record means A is 1.5
        // there.
        QCOMPARE(ds.FieldByName("Twice").AsFloat(), 3.0);
        QVERIFY(window->Modified());
    }

    // The design is cancelled after an OK that fails validation. None of the edits may reach the
    // data store, and the sort set beforehand must survive.
    void dataDesignCancelChangesNothing() {
        RegisterDataDialogs();
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataDesign&>(d);
            // Two edits: a rename and an empty name. The empty name makes OK fail with a row
            // comment, so the handler rejects the dialog itself.
            dlg.agrdFields->item(0, 1)->setText("Renamed");
            dlg.agrdFields->item(1, 1)->setText("");
            dlg.btnOk->click();
            [&] { QCOMPARE(dlg.RowComment(1), QString("Empty field name.")); }();
            return int(QDialog::Rejected);
        });
        // An index is set before opening the design, so the check at the end shows it is restored
        // after the cancel.
        window->sdsMain().SetIndexFieldNames("A");
        window->DataDesign();
        QVERIFY(!window->Modified());
        QCOMPARE(window->sdsMain().DataStore()->GetColumn(0)->Name, std::string("Part"));
        QCOMPARE(window->sdsMain().IndexFieldNames(), std::string("A"));  // the sort comes back
    }

    // The table maps screen numbers to settings pages. Several screens share page 0, and screens 6
    // and 7 both open page 8.
    void settingsOpenOnTheScreensTab() {
        // Each pair is (screen, page) as returned by SettingsPageForScreen.
        const std::pair<int, int> pages[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 8},
                                             {7, 8}, {8, 0}, {9, 9}, {10, 0}, {11, 0}, {12, 0}};
        for (const auto& [screen, page] : pages) QCOMPARE(SettingsPageForScreen(screen), page);
        RegisterDataDialogs();
        bool onData = false;
        // Records whether the options dialog opened on its data tab. Rejecting it must leave the
        // window unmodified.
        ask->onDialog<TfrmOptions>([&](TfrmOptions& d) {
            onData = d.pgctrlOptions->currentWidget() == d.tsData;
            return int(QDialog::Rejected);
        });
        ModifySettingsForFile(*window);
        QVERIFY(onData);
        QVERIFY(!window->Modified());
        // Accepting with the mean-for-missing option stores MissingData 1 in the window's options
        // and marks it modified.
        ask->onDialog<TfrmOptions>([&](TfrmOptions& d) {
            d.rbtnDataMeanMissing->setChecked(true);
            return int(QDialog::Accepted);
        });
        ModifySettingsForFile(*window);
        QVERIFY(window->Modified());
        QCOMPARE(window->Options().MissingData, 1);
    }

    // A full main window on an in-memory settings store. File New opens the design dialog and
    // creates a data window from it, and File Settings reaches that active window.
    void fileNewOpensTheDesignAndSettingsReachTheWindow() {
        // Settings are read and written in memory for the main window's lifetime.
        MemorySettingsStore store;
        // Replaced before the main window is built; the odbc bracket from init covers this
        // assignment.
        TfrmMain::OdbcCheck() = [] { return false; };
        TfrmMain main(&store);
        RegisterDataDialogs();
        ask->onDialog<QDialog>([&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataDesign&>(d);
            [&] {
                // A new file starts the design with a single empty row.
                QCOMPARE(dlg.agrdFields->rowCount(), 1);  // one empty row to start from
                dlg.agrdFields->item(0, 1)->setText("Weight");
                dlg.agrdFields->item(0, 3)->setText("Float");
                dlg.btnOk->click();
            }();
            return dlg.result();
        });
        // The accepted design becomes the field list of the new active data window.
        main.Action("actFileNew")->trigger();
        TfrmKorbForm* w = main.ActiveDataWindow();
        QVERIFY(w);
        QCOMPARE(w->sdsMain().DataStore()->GetFieldCount(), 1);
        QCOMPARE(w->sdsMain().DataStore()->GetColumn(0)->Name, std::string("Weight"));
        int asked = 0;
        // Counts options dialogs so the check shows exactly one opened for the active window.
        // Accepting it marks the window modified.
        ask->onDialog<TfrmOptions>([&](TfrmOptions&) { ++asked; return int(QDialog::Accepted); });
        w->SetModified(false);
        main.Action("actFileSettings")->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(w->Modified());
        // Cleared so the window is not left modified when the main window goes out of scope.
        w->SetModified(false);
    }

    // A new user's round from the main window's menus on the fixture file: a calculated field,
    // a filter over it, a sort, a hidden field, Show All, a group and a transposed table.
    void newUserRoundFromTheMenus() {
        // A separate copy of the fixture for this run, opened through the main window, which makes
        // it the active data window.
        MemorySettingsStore store;
        TfrmMain::OdbcCheck() = [] { return false; };
        TfrmMain main(&store);
        RegisterDataDialogs();
        const QString path = dir.filePath("round.kbf");
        QFile::remove(path);
        QVERIFY(QFile::copy(kWindowFixture, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        main.OpenFile(path, 1);
        TfrmKorbForm* w = main.ActiveDataWindow();
        QVERIFY(w);
        TStatDataSet& ds = w->sdsMain();
        // Registers a handler that counts shows, drives the dialog and returns its result, then
        // triggers the named action. The check requires exactly one dialog per action; each call
        // replaces the previous handler.
        auto run = [&](const char* action, std::function<void(QDialog&)> drive) {
            int shown = 0;
            ask->onDialog<QDialog>([&](QDialog& d) {
                ++shown;
                drive(d);
                return d.result();
            });
            main.Action(action)->trigger();
            QCOMPARE(shown, 1);
        };

        // Adds the calculated field Twice = A * 2 by typing the expression into the grid instead
        // of using the builder.
        run("actDataDesign", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataDesign&>(d);
            dlg.btnNewField->click();
            const int r = dlg.agrdFields->rowCount() - 1;
            dlg.agrdFields->item(r, 1)->setText("Twice");
            dlg.agrdFields->item(r, 3)->setText("Float");
            dlg.agrdFields->item(r, 6)->setCheckState(Qt::Checked);
            dlg.agrdFields->item(r, 7)->setText("A * 2");
            dlg.btnOk->click();
        });
        QVERIFY(ds.FindField("Twice"));
        // Twice > 4 means A > 2. The filter keeps three records, and the hidden record is not
        // counted.
        run("actDataFilter", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataFilterDlg&>(d);
            dlg.edFilter->setEditText("Twice > 4");
            dlg.btnOk->click();
        });
        QCOMPARE(ds.RecordCount(), 3);  // nut, screw, pin (the hidden record stays hidden)
        QCOMPARE(w->FilterHistory().front(), std::string("Twice > 4"));
        // The sort row is found by name, so the check does not depend on where Twice sits in the
        // list.
        run("actDataSort", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmDataSort&>(d);
            dlg.lbFields->setCurrentRow(int(texts(dlg.lbFields).indexOf("Twice")));
            dlg.rbtnDescending->setChecked(true);
            dlg.btnOk->click();
        });
        ds.First();
        QCOMPARE(ds.FieldByName("Part").DisplayText(), std::string("pin"));
        // Hiding N removes it from the data set's fields.
        run("actDataHideFields", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TdlgDualList&>(d);
            selectOnly(dlg.DstList, {"N"});
            dlg.ExcludeBtn->click();
            dlg.OKBtn->click();
        });
        QVERIFY(!ds.FindField("N"));
        // Show All brings back the hidden record, which also passes the Twice > 4 filter.
        main.Action("actDataRecordsShowAll")->trigger();
        QCOMPARE(ds.RecordCount(), 4);  // "hidden" (Twice = 7) is back
        // The group is added with a scripted name and filled with two variables, and btnAccept
        // writes it to the window.
        run("actDataVarGroups", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmVariableGroups&>(d);
            ask->answerInput("Main");
            dlg.btnAddGroup->click();
            selectOnly(dlg.lbAllVariables, {"A", "Twice"});
            dlg.btnAddVariable->click();
            dlg.btnAccept->click();
        });
        QCOMPARE(w->VariableGroups().back().Members, (std::vector<std::string>{"A", "Twice"}));
        const int windows = main.DataWindows().size();
        // The window count is taken before the transpose, so the check can require exactly one new
        // window.
        run("actDataTranspose", [&](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmTransposeInfo&>(d);
            dlg.lbKeyVariables->addItem("Part");
            // Part is chosen first and then B, leaving B as the column variable, with Part as key
            // and Twice as the value.
            dlg.cmboxColumnVariable->setCurrentText("Part");
            dlg.cmboxColumnVariable->setCurrentText("B");
            dlg.lbValueVariables->addItem("Twice");
            dlg.btnOk->click();
        });
        // The transposed table opens as a new data window, modified from the start.
        QCOMPARE(main.DataWindows().size(), windows + 1);
        TfrmKorbForm* t = main.DataWindows().last();
        QVERIFY(t->Modified());
        // Part, then one column per distinct B among the four shown records (one B is blank).
        QCOMPARE(t->sdsMain().DataStore()->GetFieldCount(), 4);
        QCOMPARE(ask->unscripted(), 0);
        // Every data window is marked unmodified before the main window is destroyed.
        for (TfrmKorbForm* each : main.DataWindows()) each->SetModified(false);
    }

    // The transpose dialog built directly on the window, checking its input rules without running
    // it modally.
    void transposeDialogChecks() {
        TfrmTransposeInfo dlg(*window);
        // The column variable list holds the four visible fields; Secret is hidden.
        QCOMPARE(dlg.cmboxColumnVariable->count(), 4);  // Part, A, B, N
        dlg.lbValueVariables->addItems({"A", "B"});
        // Choosing a column variable removes it from the value variables.
        dlg.cmboxColumnVariable->setCurrentText("A");  // leaves the value variables
        QCOMPARE(texts(dlg.lbValueVariables), QStringList({"B"}));
        QVERIFY(dlg.cboxSelectValues->isEnabled());
        // CheckChoice reports the first missing piece, in this order: key variable, value
        // variable, selected column values. It returns an empty string once all are present.
        QCOMPARE(dlg.CheckChoice(), std::string("You must select at least 1 Key (grouping) variable."));
        dlg.lbKeyVariables->addItem("Part");
        dlg.lbValueVariables->clear();
        QCOMPARE(dlg.CheckChoice(), std::string("You must select at least 1 Column Value variable."));
        dlg.lbValueVariables->addItem("B");
        // Checking "select values" fills the checklist with the column variable's distinct values,
        // and at least one must be checked.
        dlg.cboxSelectValues->setChecked(true);
        QVERIFY(dlg.clbColumnValues->count() > 0);  // the distinct values of A
        QCOMPARE(dlg.CheckChoice(), std::string("You must select at least 1 column value."));
        dlg.clbColumnValues->setChecked(0, true);
        QCOMPARE(dlg.CheckChoice(), std::string());
        // Index -1 leaves no column variable. OK then shows its message, closed by the scripted
        // Ok.
        dlg.cmboxColumnVariable->setCurrentIndex(-1);
        ask->answer(ModalResult::Ok);
        dlg.btnOk->click();
        QCOMPARE(ask->messages().last(), QString("You must select a variable for Columns Titles."));
        shoot(dlg, "frmTransposeInfo");
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(DataDialogsTest)
#include "DataDialogs_test.moc"
