// The main window's commands: the action table by menu group, the hooks of other units, enabling.
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBox>

#include <map>
#include <optional>

#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "shell/uActions.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uMainFrm_Parts.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"

namespace korb {

namespace {

// The web pages the two Help commands open through openWebPage.
const char* const kPortalUrl = "https://www.brevandor.example/korbinet";
const char* const kHomeUrl = "https://www.brevandor.example/";

// The command hooks live in one function-local static map, built on first use and shared by every
// TfrmMain, so a hook set once serves every main window. Only SetCommandHook writes to it, and it
// never stores an empty function, so any entry found here is callable.
std::map<QString, std::function<void(TfrmMain&)>>& commandHooks() {
    static std::map<QString, std::function<void(TfrmMain&)>> hooks;
    return hooks;
}

}  // namespace

// One row of the action table.
struct TfrmMain::ActionSpec {
    // The action's objectName; updateActions, DataFreeCommands and the hook map all find the
    // action by this exact text.
    const char* name;
    const char* caption;
    const char* hint;
    std::function<void()> run = {};  // none: the command hook of that name
    // Left empty, the action gets no icon; otherwise the icon comes from the current style's
    // standard pixmaps.
    std::optional<QStyle::StandardPixmap> icon = {};
    // An empty sequence leaves the action without a shortcut, since makeActions only sets a
    // non-empty one.
    QKeySequence shortcut = {};
    // A row such as {"actViewTBScreens", "Option Panel", "", [] {}, {}, {}, true} gives an empty
    // lambda rather than no function. The command then does nothing and does not fall back to a
    // hook, and the action is checkable.
    bool checkable = false;
};

// ---- hooks ----------------------------------------------------------------------------------

std::function<void(TfrmMain&)> TfrmMain::SetCommandHook(const QString& actionName,
                                                      std::function<void(TfrmMain&)> hook) {
    // Trace: setting f on "actDataTranspose" with no hook returns an empty function. Setting g
    // next returns f. Setting an empty hook returns g and leaves no entry, so runHook then does
    // nothing.
    auto& hooks = commandHooks();
    std::function<void(TfrmMain&)> previous;
    if (auto it = hooks.find(actionName); it != hooks.end()) {
        // The old hook is moved out and erased before the new one goes in, so the caller gets it
        // back and can restore it later.
        previous = std::move(it->second);
        hooks.erase(it);
    }
    if (hook) hooks[actionName] = std::move(hook);
    return previous;
}

// Each of these hooks is a function-local static returned by reference; app/ assigns to it
// directly, and it stays empty until then.
std::function<void(TfrmMain&, const QString&, int)>& TfrmMain::ImportFileHook() {
    static std::function<void(TfrmMain&, const QString&, int)> h;
    return h;
}

std::function<void(TfrmMain&, const QString&)>& TfrmMain::OpenXmlHook() {
    static std::function<void(TfrmMain&, const QString&)> h;
    return h;
}

std::function<void(TfrmMain&, const QString&)>& TfrmMain::ImportXmlTextHook() {
    static std::function<void(TfrmMain&, const QString&)> h;
    return h;
}

std::function<void(TfrmMain&, int)>& TfrmMain::OpenFavoriteHook() {
    static std::function<void(TfrmMain&, int)> h;
    return h;
}

// The constructor reads this only once, to set odbcAvailable_. A check assigned after a TfrmMain
// is built does not change whether Import ODBC is enabled in that window.
std::function<bool()>& TfrmMain::OdbcCheck() {
    static std::function<bool()> h;
    return h;
}

// connectCommand looks each action's name up here when it connects it. A name missing from this
// list (actEditCopy, for one) is a data command, whose typed values are committed first. Copy is
// the exception: it skips the commit when the focus is in a text control.
const QStringList& TfrmMain::DataFreeCommands() {
    static const QStringList names = {
        "actFileNew", "actFileOpen", "actFileOpenClipboard", "actFileImportODBC",
        "actFileImportHistorian", "actFileOdbcOrganize", "actFilePrinterSetup",
        // Exit asks every data window to close, and each takes what was typed into it then.
        "actFileExit", "CutAction", "PasteAction", "actEditCopyTable", "actEditSaveHTML",
        "actViewWorklog", "actViewTBScreens", "actViewResetMenus", "actDataPreview",
        "actToolsAppDefaults", "actWindowArrange", "actWindowCascade", "actWindowClose",
        "actWindowMinimizeAll", "actWindowTileHorizontal", "actWindowTileVertical",
        "actHelpContents", "actHelpKeyword", "actHelpTopic", "actHelpUpdate",
        "actHelpWebTutorial", "actHelpWebHome", "actHelpAbout"};
    return names;
}

// A name with no hook, or whose hook is empty, does nothing, which is how an unconnected command
// behaves.
void TfrmMain::runHook(const QString& name) {
    auto it = commandHooks().find(name);
    if (it != commandHooks().end() && it->second) it->second(*this);
}

// ---- the action table ---------------------------------------------------------------------

QAction* TfrmMain::makeAction(const char* name, const QString& caption, const QString& hint,
                              std::function<void()> run) {
    // The action is parented to the window, so it is deleted with the window.
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setStatusTip(hint);
    // The name is copied into a QString, so the fallback lambda does not hold on to the char
    // pointer.
    const QString key = name;
    // Without its own `run`, the action looks up the hook by name at every trigger, so a hook set
    // after the window is built still takes effect.
    connectCommand(a, run ? std::move(run) : [this, key] { runHook(key); });
    // A repeated name replaces the earlier map entry, so Action() and the enabling rules then
    // reach only the later action.
    actions_[key] = a;
    return a;
}

void TfrmMain::connectCommand(QAction* a, std::function<void()> run) {
    // This is decided once, from the objectName, when the command is connected. The name must
    // therefore be set before this call, which makeAction does.
    const bool onData = !DataFreeCommands().contains(a->objectName());
    connect(a, &QAction::triggered, this, guardedSlot([this, a, onData, run = std::move(run)] {
        // A command asked while work runs (the work pumps events) waits until the work ends.
        if (BusyGuard::isBusy()) {
            // The retry has the action as its context: if the action is gone, the timer is
            // dropped. The retriggered signal passes through this same slot, so it keeps waiting
            // while work is still busy.
            QTimer::singleShot(kBusyRetryMs, a, &QAction::trigger);
            return;
        }
        // A command that fails tells the user here: nothing unwinds through Qt's signal code.
        guarded([&] {
            // Chosen from a menu, a toolbar or by its key, the command finds a cell's editor
            // still open in the data window, or its record not yet posted: what was typed goes
            // into the data first. A refused value is said, and the command does not run.
            // Copy in a text control (a cell's editor among them) copies its selection and
            // leaves what was typed where it is, as Cut and Paste do.
            const bool inText = a->objectName() == "actEditCopy" && mainfrm::isEditControl(QApplication::focusWidget());
            // Trace for a data command with an open cell editor: w is the active data window and
            // CommitEdits runs. If it returns false, `run` is skipped. With no active window, w is
            // null and `run` goes ahead.
            if (TfrmKorbForm* w = onData && !inText ? ActiveDataWindow() : nullptr; w && !w->CommitEdits()) return;
            run();
        });
        // Enabling is refreshed after every command that got past the busy check, including one
        // refused by CommitEdits or one that failed inside guarded.
        updateActions();
    }));
}

// Each row becomes one action through makeAction, so every row gets the same connectCommand
// handling and its hook fallback.
void TfrmMain::makeActions(const std::vector<ActionSpec>& table) {
    for (const ActionSpec& s : table) {
        QAction* a = makeAction(s.name, s.caption, s.hint, s.run);
        if (s.icon) a->setIcon(style()->standardIcon(*s.icon));
        if (!s.shortcut.isEmpty()) a->setShortcut(s.shortcut);
        // This is set on every row, even when false, so the table alone decides which actions are
        // checkable.
        a->setCheckable(s.checkable);
    }
}

// The command `command` of the active data window; nothing without one.
template <class R>
std::function<void()> TfrmMain::onActiveWindow(R (TfrmKorbForm::*command)()) {
    // The active window is looked up when the command runs, not when the lambda is made. Any
    // result of the member (R) is dropped, which lets commands of any return type share this
    // wrapper.
    return [this, command] {
        if (TfrmKorbForm* w = ActiveDataWindow()) (w->*command)();
    };
}

// The data command `name`: its hook when app/ has connected one, else the active window's own.
std::function<void()> TfrmMain::hookOrActiveWindow(const char* name, void (TfrmKorbForm::*command)()) {
    // The hook is found at run time, so one that app/ connects later takes over from the window's
    // own command. `name` is kept as a pointer, and callers pass string literals.
    return [this, name, command] {
        auto it = commandHooks().find(name);
        if (it != commandHooks().end()) it->second(*this);
        else if (TfrmKorbForm* w = ActiveDataWindow()) (w->*command)();
    };
}

// The groups must exist before createMenus and createToolbars, which the constructor calls next.
// createViewActions also connects actDataPreview right after creating it.
void TfrmMain::createActions() {
    createFileActions();
    createEditActions();
    createViewActions();
    createDataActions();
    createToolActions();
    createWindowActions();
    createHelpActions();
    for (auto& [name, a] : actions_) addAction(a);  // shortcuts work with the menus closed
}

void TfrmMain::createFileActions() {
    makeActions({
        {"actFileNew", "&New", "Create a new Korbinet file", [this] { NewDataWindow(); }, QStyle::SP_FileIcon},
        {"actFileOpen", "&Open", "Open a new data file", [this] { fileOpen(); }, QStyle::SP_DialogOpenButton},
        {"actFileOpenClipboard", "Open Clipboard", "Open the contents of the clipboard as a new file"},
        {"actFileSave", "&Save", "Save the current file", onActiveWindow(&TfrmKorbForm::FileSaveAction),
         QStyle::SP_DialogSaveButton},
        {"actFileSaveAs", "Save &As", "Save the file under a new name", onActiveWindow(&TfrmKorbForm::FileSaveAsAction)},
        {"actFileClose", "&Close", "Close the current file",
         [this] {
             // Only the active sub-window is closed, through its normal close; with none active,
             // nothing happens.
             if (QMdiSubWindow* s = mdiArea_->activeSubWindow()) s->close();
         }},
        {"actFileAppendClipboard", "Clipboard", "Append the contents of the clipboard"},
        {"actFileAppendExternal", "External File", "Append data from an external file type"},
        {"actFileAppendOdbc", "ODBC Data", "Append data from an ODBC data source"},
        {"actFileAppendOdbcHistorian", "ODBC Historian", ""},
        {"actFileAppendKorbinet", "Korbinet File", "Append data from another Korbinet file"},
        {"actFileExport", "Export ...", "Export data to another application or file"},
        {"actFileImportODBC", "Import ODBC ...", "Import data from an ODBC data source"},
        {"actFileImportHistorian", "Historian Import", ""},
        {"actFileOdbcOrganize", "Organize Favorites", ""},
        {"actFileSettings", "Settings", "Modify the settings for the file"},
        {"actFileSendMail", "Send Mail ...", "", [this] { sendMail(); }},
        {"actFilePrintPreview", "Print Preview", "", onActiveWindow(&TfrmKorbForm::PrintPreview)},
        {"actFilePrint", "&Print", "Print the contents of the current window", onActiveWindow(&TfrmKorbForm::Print),
         QStyle::SP_FileDialogDetailedView},
        {"actFilePrinterSetup", "Printer Setup ...", "Change the current printer and its settings",
         [] { prompter().printerSetup(appPrinter()); }},
        {"actFileExit", "E&xit", "Close the application", [this] { close(); }},
    });
}

void TfrmMain::createEditActions() {
    makeActions({
        {"CutAction", "Cu&t", "Cut", mainfrm::cutFocused, {}, QKeySequence("Ctrl+X")},
        {"PasteAction", "&Paste", "Paste", mainfrm::pasteFocused, {}, QKeySequence("Ctrl+V")},
        {"actEditCopy", "Copy", "Copy to clipboard", [this] { editCopy(); }},
        {"actEditCopyTable", "Copy Table", "Copy the titles as well as the selected range of the table",
         [] { TZelEditCopyTable::ExecuteTarget(QApplication::focusWidget()); }},
        {"actRemoveAll", "&Remove All", "Remove all objects from the list", onActiveWindow(&TfrmKorbForm::RemoveAll)},
        {"actEditSaveHTML", "Save HTML", "Save the source of HTML page to file", [this] { saveHtml(); }},
        {"AddToWorklogAction", "Copy to &Worklog", "Copy contents to worklog", onActiveWindow(&TfrmKorbForm::AddToWorklog),
         {}, QKeySequence("Ctrl+W")},
    });
}

void TfrmMain::createViewActions() {
    makeActions({
        {"actViewWorklog", "&Worklog", "View the worklog"},
        {"actViewTBScreens", "Option Panel", "", [] {}, {}, {}, true},
        {"actViewResetMenus", "Reset All Menus", "", [this] { resetAllMenus(); }},
        {"actDataPreview", "Data Preview", "Display a preview window for observations", [] {}, {}, {}, true},
    });
    // readSettings and updateActions set this check with its signals blocked. So
    // dataPreviewToggled runs only on a real toggle by the user or by a command.
    connect(Action("actDataPreview"), &QAction::toggled, this, guardedSlot(this, &TfrmMain::dataPreviewToggled));
}

void TfrmMain::createDataActions() {
    makeActions({
        {"actDataDesign", "Data Design", "Modify the structure of the current data file",
         hookOrActiveWindow("actDataDesign", &TfrmKorbForm::DataDesign)},
        {"actDataFilter", "&Filter", "Limit the data used to a subset of the file",
         hookOrActiveWindow("actDataFilter", &TfrmKorbForm::DataFilter)},
        {"actDataFilterDelete", "Remove Filter", "Remove the existing filter for the data"},
        {"actDataSort", "&Sort", "Order the data by a specific variable",
         hookOrActiveWindow("actDataSort", &TfrmKorbForm::DataSort)},
        {"actDataTranspose", "Transpose", "Convert data into a new file"},
        {"actDataHideFields", "Field Visibilty...", "Hide (or show) field columns"},
    });
    // This action is not made through makeAction. It has no hook fallback and no table row, and it
    // is put in actions_ by hand so Action() and updateActions can reach it.
    auto* hide = new TZelEditHideRows(this);
    // The grid whose records are hidden is the one with the focus once what was typed is in.
    connectCommand(hide, [] { TZelEditHideRows::ExecuteTarget(QApplication::focusWidget()); });
    actions_["actZelDataHideRows"] = hide;
    makeActions({
        {"actDataRecordsShow", "Show", "Show some of the previously hidden records"},
        {"actDataRecordsShowAll", "Show All", "Show all previously hidden records"},
        {"actDataWatchList", "Watch List...", "Modify the list of variables on the watch list"},
        {"actDataVarGroups", "Variable Groups...", ""},
    });
}

void TfrmMain::createToolActions() {
    makeActions({
        {"GraphicsAllByObsAction", "Quick Charts by Obs", "View charts of all variables",
         [this] { quickChart("rbtnChartType5"); }},
        {"GraphicsSelXYAction", "Quick Charts XY", "View selected XY charts", [this] { quickChart("rbtnChartType6"); }},
        {"actNormalTest", "&Normality Test", "Perform a test for normality", [this] { selectScreen(scrNormTest); }},
        {"actMannKendallTest", "&Mann-Kendall Test", "Perform a test for trends in the data",
         [this] { selectScreen(scrMannKendall); }},
        {"actGroupCompareTest", "&Group Comparison Test", "Compare test on groups of data",
         [this] { selectScreen(scrGroupTest); }},
        {"actSurfacePlots", "&Surface Plotting", "Display response surface for multiple variables",
         [this] { selectScreen(scrSurfPlot); }},
        {"actToolsCorrelogram", "Correlogram", "", [this] { selectScreen(scrCorrelogram); }},
        {"actToolsAppDefaults", "Application Defaults", "Change the application defaults",
         [this] {
             // These are options built from the settings store and marked as the defaults, so the
             // dialog edits the program-wide values rather than one file's.
             TAppOptions defaults(store_);
             defaults.IsDefault = true;
             EditOptions(defaults, this, 0, *store_);
         }},
    });
}

void TfrmMain::createWindowActions() {
    makeActions({
        {"actWindowArrange", "&Arrange", "Arrange icons of minimized windows", [this] { ArrangeIcons(); }},
        {"actWindowCascade", "&Cascade", "Cascade all child windows", [this] { Cascade(); }},
        {"actWindowClose", "C&lose", "Close all child windows", [this] { mdiArea_->closeAllSubWindows(); }},
        {"actWindowMinimizeAll", "&Minimize All", "Minimize all windows",
         [this] {
             // Every sub-window is minimized, not only the data windows.
             for (QMdiSubWindow* s : mdiArea_->subWindowList()) s->showMinimized();
         }},
        {"actWindowTileHorizontal", "Tile &Horizontally", "Tile windows horizontally", [this] { TileHorizontally(); }},
        {"actWindowTileVertical", "&Tile Vertically", "Tile windows vertically", [this] { TileVertically(); }},
    });
}

void TfrmMain::createHelpActions() {
    makeActions({
        {"actHelpContents", "&Contents", "", [this] { ShowHelpContext(0); }},
        {"actHelpKeyword", "&Keyword Search", "Search the help file for a specific keyword",
         [this] { ShowHelpKeywords(); }},
        {"actHelpTopic", "&Topic", "Display help on the selected screen",
         [this] {
             // F1 shows the active data window's screen help; with no data window it falls back to
             // the contents page.
             if (auto* w = ActiveDataWindow()) w->ShowScreenHelp();
             else ShowHelpContext(0);
         },
         {}, QKeySequence(Qt::Key_F1)},
        {"actHelpUpdate", "Check for Update", "",
         [] { prompter().showInformation("Checking for updates is not available in this version of Korbinet."); }},
        {"actHelpWebTutorial", "Korbinet Online", "Go to the Korbinet portal on the Internet",
         [this] { openWebPage(kPortalUrl); }},
        {"actHelpWebHome", "Brevandor Technologies Home Page",
         "Go to the Brevandor Technologies home page on the Internet", [this] { openWebPage(kHomeUrl); }},
        {"actHelpAbout", "&About", "Information about the application", [this] { showAbout(); }},
    });
}

// ---- enabling -----------------------------------------------------------------------------

QAction* TfrmMain::Action(const QString& name) const {
    // An unknown name gives nullptr; the `set` helper in updateActions ignores that.
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void TfrmMain::updateActions() {
    using namespace mainfrm;
    // The active data window, the focus and the clipboard are each read once here, so all the
    // rules below judge the same moment.
    TfrmKorbForm* w = ActiveDataWindow();
    const bool W = w != nullptr;
    QWidget* focus = QApplication::focusWidget();
    // `control` is the focus only when it lies inside the active data window. So Copy and Save
    // HTML follow only that window, while Cut, Paste, Copy Table and Hide Rows follow the focus
    // wherever it is.
    QWidget* control = W && focus && w->isAncestorOf(focus) ? focus : nullptr;
    const bool clip = clipboardHasText();
    // Any sub-window counts here, so the Window commands are enabled even when no data window is
    // active.
    const bool subWindows = !mdiArea_->subWindowList().isEmpty();
    auto set = [this](const char* name, bool on) {
        if (QAction* a = Action(name)) a->setEnabled(on);
    };
    // Each of these commands needs only an active data window; it is enabled exactly when one
    // exists.
    for (const char* n : {"actFileSave", "actFileSaveAs", "actFileClose", "actFileAppendExternal",
                          "actFileAppendOdbc", "actFileAppendOdbcHistorian", "actFileAppendKorbinet",
                          "actFileExport", "actFileSettings", "actFileSendMail", "actViewWorklog",
                          "actDataDesign", "actDataFilter", "actDataSort", "actDataTranspose",
                          "actDataHideFields", "actDataRecordsShow", "actDataRecordsShowAll",
                          "actDataWatchList", "actDataVarGroups", "GraphicsAllByObsAction",
                          "GraphicsSelXYAction", "actNormalTest", "actMannKendallTest",
                          "actGroupCompareTest", "actSurfacePlots", "actToolsCorrelogram"})
        set(n, W);
    set("actFileOpenClipboard", clip);
    set("actFileAppendClipboard", W && clip);
    set("actFileImportODBC", odbcAvailable_);
    set("actFilePrintPreview", W && w->CanPrintPreview());
    set("actFilePrint", W && w->CanPrint());
    set("AddToWorklogAction", W && w->CanAddToWorklog());
    set("actRemoveAll", W && w->CanRemoveAll());
    set("actEditCopy", W && CanCopyControl(control));
    set("actEditCopyTable", TZelEditCopyTable::HandlesTarget(focus));
    set("actEditSaveHTML", qobject_cast<HtmlViewer*>(control) != nullptr);
    set("actZelDataHideRows", TZelEditHideRows::HandlesTarget(focus));
    set("CutAction", isEditControl(focus) && editHasSelection(focus) && !editIsReadOnly(focus));
    set("PasteAction", isEditControl(focus) && !editIsReadOnly(focus) && clip);
    set("actDataFilterDelete", dataSetMarks(w).filtered);
    set("actDataPreview", W && w->CurrentScreenIndex() != scrDataEntry);
    // The check follows the active window's own preview setting. Signals are blocked so this sync
    // does not call dataPreviewToggled back into the window. Without a window, the last check
    // state stays.
    if (W) {
        QAction* p = Action("actDataPreview");
        const QSignalBlocker quiet(p);
        p->setChecked(w->DataPreview());
    }
    for (const char* n : {"actWindowArrange", "actWindowCascade", "actWindowClose",
                          "actWindowMinimizeAll", "actWindowTileHorizontal", "actWindowTileVertical"})
        set(n, subWindows);
    // Both are used without a null check, so updateActions must not run before createMenus and
    // createSideBar have made them. The constructor keeps that order.
    mnuScreens_->setEnabled(W);
    sideGroups_->setEnabled(W);
    // The status icons are refreshed on every pass, so they follow the same moments as the command
    // enabling.
    updateStatusIcons();
}

}  // namespace korb
