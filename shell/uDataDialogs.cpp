/*
 * Runs the data window's dialog commands and gives the dialogs shared helpers: button rows, and
 * window placement kept under a registry key. Each command opens a dialog on the active data
 * window's watch list, variable groups, column visibility, record visibility, filter or options.
 * It writes back only when the dialog is accepted, or when the change is not cancelled. Commands
 * that change what the data file stores mark the window modified. RegisterDataDialogs installs the
 * commands as hooks, and each main-window hook goes through onActiveWindow.
 */
#include "shell/uDataDialogs.h"

#include "platform/ui/ScreenFit.h"

#include <QGridLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "core/StatData.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "shell/uCancel_Index.h"
#include "shell/uDDesign.h"
#include "shell/uDualLst.h"
#include "shell/uFormMan.h"
#include "shell/uFilter.h"
#include "shell/uFilter_Model.h"
#include "shell/uFldSort.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uShowRecs.h"
#include "shell/uTransposeInfo.h"
#include "shell/uVarGroupSelect.h"
#include "shell/uVarGroups.h"
#include "shell/uVarGroups_Model.h"
#include "shell/uWatchList.h"

namespace korb {

namespace {

// Every field after field 0 (the record number), in field order.
std::vector<std::string> dataFields(TfrmKorbForm& window) {
    std::vector<std::string> names;
    TStatDataSet& ds = window.sdsMain();
    // The loop starts at 1, so the record number never reaches a dialog's list. A data set holding
    // only field 0 gives an empty list.
    for (int32_t i = 1; i < ds.FieldCount(); ++i) names.push_back(ds.Field(i).FieldName());
    return names;
}

void onActiveWindow(TfrmMain& main, void (*command)(TfrmKorbForm&)) {
    // With no active data window, the command is skipped and nothing is reported.
    if (TfrmKorbForm* window = main.ActiveDataWindow()) command(*window);
}

}  // namespace

QPushButton* MakeDialogButton(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

void ReadPlacement(QWidget& window, const char* keyName) {
    RegistryKey key(keyName);
    // A stored maximised state wins, so no stored size or location is read. The window keeps its
    // own normal geometry under the maximised state.
    if (key.readBool("Maximized", false)) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    // Only what is stored is applied: without a stored position the window keeps its own
    // placement (a dialog opens centred over its owner).
    QSize size = window.size();
    // Taken before reading, so that a stored width alone still resizes. The missing height then
    // keeps the window's current height.
    const bool sized = key.valueExists("Width") || key.valueExists("Height");
    if (key.valueExists("Width")) size.setWidth(key.readInteger("Width", size.width()));
    if (key.valueExists("Height")) size.setHeight(key.readInteger("Height", size.height()));
    // Either coordinate is enough. The missing one defaults to the current geometry: with only
    // LocationX 100 stored and a current top of 50, the window goes to (100, 50) with the size
    // read above.
    if (key.valueExists("LocationX") || key.valueExists("LocationY")) {
        const QRect r = window.geometry();  // the same measure WritePlacement stores
        window.setGeometry(key.readInteger("LocationX", r.left()), key.readInteger("LocationY", r.top()),
                           size.width(), size.height());
        MarkStoredPlacement(window);
    } else if (sized) {
        window.resize(size);
    }
}

void WritePlacement(const QWidget& window, const char* keyName) {
    RegistryKey key(keyName);
    key.writeBool("Maximized", window.isMaximized());
    // A maximised window's geometry fills the screen, so its normal geometry is written instead.
    // The stored values therefore describe the window as it is when not maximised.
    const QRect r = window.isMaximized() ? window.normalGeometry() : window.geometry();
    key.writeInteger("LocationX", r.left());
    key.writeInteger("LocationY", r.top());
    key.writeInteger("Width", r.width());
    key.writeInteger("Height", r.height());
}

QHBoxLayout* MakeOkCancelHelp(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel,
                              QPushButton*& help, bool helpByContext) {
    ok = MakeDialogButton(&dialog, "btnOk", "&Ok");
    ok->setDefault(true);
    cancel = MakeDialogButton(&dialog, "btnCancel", "&Cancel");
    help = MakeDialogButton(&dialog, "btnHelp", "&Help");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    QObject::connect(ok, &QPushButton::clicked, &dialog, guardedSlot(&dialog, &QDialog::accept));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, guardedSlot(&dialog, &QDialog::reject));
    // Help is F1 on the dialog: the main window shows the page of the dialog's help context.
    help->setAutoDefault(false);
    // With helpByContext false, the Help button gets no connection here, and the dialog connects
    // its own handler.
    if (helpByContext)
        QObject::connect(help, &QPushButton::clicked, &dialog, guardedSlot([&dialog] {
                         // A synthetic F1 press is sent straight to the dialog, so the button ends
                         // up wherever the dialog's F1 handling leads.
                         QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                         QCoreApplication::sendEvent(&dialog, &f1);
                     }));
    return row;
}

void AddCloseButtons(QDialog& dialog, QGridLayout* grid, int row, int columnSpan,
                     QPushButton* accept, QPushButton* cancel) {
    accept->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(accept);
    bottom->addWidget(cancel);
    // The button row spans columnSpan grid columns, starting at column 0 of `row`.
    grid->addLayout(bottom, row, 0, 1, columnSpan);
    QObject::connect(accept, &QPushButton::clicked, &dialog, guardedSlot(&dialog, &QDialog::accept));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, guardedSlot(&dialog, &QDialog::reject));
}

void EditWatchList(TfrmKorbForm& window) {
    TfrmWatchList dlg(&window, window.WatchList(), dataFields(window));
    if (prompter().execDialog(dlg) != QDialog::Accepted) return;
    // Copied back only on Accept. The window is not marked modified here.
    window.WatchList() = dlg.List;
}

void EditVariableGroups(TfrmKorbForm& window) {
    TfrmVariableGroups dlg(&window, window.VariableGroups(), dataFields(window));
    if (prompter().execDialog(dlg) != QDialog::Accepted) return;
    // Accepting with the groups unchanged returns before SetModified, so an OK without edits
    // leaves the document unmodified.
    if (dlg.Groups == window.VariableGroups()) return;
    window.VariableGroups() = dlg.Groups;
    window.SetModified(true);  // the groups are stored in the data file
}

bool SelectVariableGroup(TfrmKorbForm& window, const std::vector<std::string>& allowed,
                         std::vector<std::string>& result) {
    TfrmVarGroupSelect dlg(&window, window.VariableGroups());
    if (prompter().execDialog(dlg) != QDialog::Accepted) return false;
    const int g = dlg.SelectedGroup();
    // A negative index means no group was chosen. This returns false as Cancel does and leaves
    // `result` untouched.
    if (g < 0) return false;
    result = AllowedMembers(window.VariableGroups()[size_t(g)], allowed);
    return true;
}

void CreateVariableGroupFrom(TfrmKorbForm& window, const std::vector<std::string>& names) {
    if (names.empty()) return;
    QString name;
    if (!prompter().inputQuery(QStringLiteral("Create Variable Group"), QStringLiteral("Group Name:"), name)) return;
    // The name is converted with toCp1252 first. The window is marked modified only when
    // CreateVariableGroup reports that the group was added.
    if (CreateVariableGroup(window.VariableGroups(), toCp1252(name), names)) window.SetModified(true);
}

void FieldVisibilityCommand(TfrmKorbForm& window) {
    TStatDataSet& ds = window.sdsMain();
    TStatDSData* store = ds.DataStore();
    if (!store) return;
    QStringList hidden, visible, all;
    for (int32_t c = 0; c < store->GetFieldCount(); ++c) {
        const TStatCol* col = store->GetColumn(c);
        (col->Visible ? visible : hidden) << fromCp1252(col->Name);
        all << fromCp1252(col->Name);
    }
    if (!RunDualList(&window, "Hide Existing Variables", " Hidden Variables:", " Visible Variables:",
                     hidden, visible, all, &window))
        return;
    // The Visible flags are changed while the data set is closed. Then the window and the current
    // screen are refreshed for the reopened field list.
    ds.Close();
    for (int32_t c = 0; c < store->GetFieldCount(); ++c) {
        TStatCol* col = store->GetColumn(c);
        // Matched by name: a column is visible only if its name came back in the visible list, and
        // every other column is hidden.
        col->Visible = visible.contains(fromCp1252(col->Name));
    }
    ds.Open();
    window.RefreshAfterStructureChange();
    if (TKorbinetChildForm* screen = window.CurrentScreen()) screen->DataSetChanged();
}

void ShowAllRecordsCommand(TfrmKorbForm& window) {
    TStatDataSet& ds = window.sdsMain();
    TStatDSData* store = ds.DataStore();
    if (!store) return;
    // The hidden records, hidden again when the rebuild is cancelled (or fails): the index keeps
    // its entries then, which leave them out.
    std::vector<int32_t> hidden;
    for (int32_t p = 0; p < store->GetRecordFlagCount(); ++p)
        if (!store->GetRecordVisible(p)) hidden.push_back(p);
    const auto hideAgain = [&] {
        for (int32_t p : hidden) store->SetRecordVisible(p, false);
    };
    bool done = false;
    try {
        // RunIndexChange returns false when the rebuild is cancelled. An exception restores the
        // hidden records and is raised again unchanged.
        done = RunIndexChange(window, [&] { ds.ShowAllRecords(); });
    } catch (...) {
        hideAgain();
        throw;
    }
    // A cancelled rebuild hides the records again and returns before marking the document
    // modified.
    if (!done) {
        hideAgain();
        return;
    }
    // The records' visibility is stored in the data file; the screens are not refreshed.
    window.SetModified(true);
}

void RemoveFilterCommand(TfrmKorbForm& window) {
    // Every index change RemoveFilter asks for is run through RunIndexChange. A cancel there makes
    // RemoveFilter return false.
    const bool removed = RemoveFilter(window.sdsMain(), window.FilterHistory(), [&](const auto& change) {
        return RunIndexChange(window, change);
    });
    if (!removed) return;  // cancelled: the filter stays as it was
    // Only after a removal: the message is set, the grid is rebound, and DataModified is called,
    // in that order.
    window.SetExtendedMessage(kNoFilterApplied);
    window.Rebind();
    window.DataModified();
}

int SettingsPageForScreen(int screen) {
    // Screens 6 and 7 share page 8, and screen 8 or any unlisted value falls to page 0. No screen
    // maps to page 1 or page 7.
    switch (screen) {
        case 1: return 2;          // tsExStats
        case 2: return 3;          // tsChartGraph
        case 3: return 4;          // tsUnivariate
        case 4: return 5;          // tsRegression
        case 5: return 6;          // tsPCA
        case 6: case 7: return 8;  // tsTSquare
        case 9: return 9;          // tsTools
        default: return 0;         // tsData
    }
}

void ModifySettingsForFile(TfrmKorbForm& window) {
    QSettingsStore store;
    // The edits go through a QSettingsStore made for this one call. A cancel refreshes nothing and
    // leaves the modified flag alone.
    if (!EditOptions(window.Options(), &window, SettingsPageForScreen(window.CurrentScreenIndex()), store))
        return;
    if (TKorbinetChildForm* screen = window.CurrentScreen()) screen->DataSetChanged();
    window.SetModified(true);
}

void RegisterDataDialogs() {
    // Design, sort and filter are set in DataCommandHooks. The remaining commands are registered
    // on TfrmMain by action name, each wrapped in a captureless lambda around onActiveWindow.
    DataCommandHooks().DataDesign = DataDesignCommand;
    DataCommandHooks().DataSort = DataSortCommand;
    DataCommandHooks().DataFilter = DataFilterCommand;
    TfrmMain::SetCommandHook("actDataWatchList", [](TfrmMain& m) { onActiveWindow(m, EditWatchList); });
    TfrmMain::SetCommandHook("actDataVarGroups",
                             [](TfrmMain& m) { onActiveWindow(m, EditVariableGroups); });
    TfrmMain::SetCommandHook("actDataHideFields",
                             [](TfrmMain& m) { onActiveWindow(m, FieldVisibilityCommand); });
    TfrmMain::SetCommandHook("actDataTranspose",
                             [](TfrmMain& m) { onActiveWindow(m, TransposeDataCommand); });
    TfrmMain::SetCommandHook("actDataRecordsShow",
                             [](TfrmMain& m) { onActiveWindow(m, ShowRecordsCommand); });
    TfrmMain::SetCommandHook("actDataRecordsShowAll",
                             [](TfrmMain& m) { onActiveWindow(m, ShowAllRecordsCommand); });
    TfrmMain::SetCommandHook("actFileSettings",
                             [](TfrmMain& m) { onActiveWindow(m, ModifySettingsForFile); });
    TfrmMain::SetCommandHook("actDataFilterDelete",
                             [](TfrmMain& m) { onActiveWindow(m, RemoveFilterCommand); });
}

}  // namespace korb
