// The main window's menus, toolbars and side bar over its actions, and the screens they offer.
#include <QAbstractButton>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolBox>

#include "platform/ui/Guarded.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uMainFrm.h"
#include "shell/uScreenRegistry.h"
#include "shell/uSideBar.h"

namespace korb {

namespace {

// The Office 2003 blue scheme of the side bar's gradient.
const QColor kSideBarStart(227, 239, 255), kSideBarEnd(135, 173, 228);

// Adds a menu item with its own text that fires target when chosen and copies target's enabled
// state each time target emits changed. Its name is target's name plus 'Item'.
QAction* proxyAction(QMenu* menu, const QString& text, QAction* target) {
    QAction* a = menu->addAction(text);
    a->setObjectName(target->objectName() + "Item");
    a->setStatusTip(target->statusTip());
    QObject::connect(a, &QAction::triggered, target, &QAction::trigger);
    QObject::connect(target, &QAction::changed, a, guardedSlot([a, target] { a->setEnabled(target->isEnabled()); }));
    return a;
}

}  // namespace

void TfrmMain::createMenus() {
    // The menus are created in menu-bar order, each create function adding its menu to the bar.
    const QMenu* const menus[] = {createFileMenu(), createEditMenu(), createViewMenu(), createDataMenu(),
                                  createToolsMenu(), createWindowMenu(), createHelpMenu()};
    // Each menu refreshes the action states just before it opens, so its items show the states
    // current at that moment.
    for (const QMenu* m : menus) connect(m, &QMenu::aboutToShow, this, guardedSlot([this] { updateActions(); }));
}

QMenu* TfrmMain::createFileMenu() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    for (const char* n : {"actFileNew", "actFileOpen", "actFileOpenClipboard", "actFileSave",
                          "actFileSaveAs", "actFileClose"})
        file->addAction(Action(n));
    file->addSeparator();
    // Left empty here; rebuildRecentMenu fills it from the recent list.
    mnuReopen_ = file->addMenu("&Reopen");
    mnuReopen_->setObjectName("dxlReopen");
    file->addSeparator();
    // "&A" is Save As's.
    QMenu* append = file->addMenu("Appen&d");
    append->setObjectName("mnuFileAppend");
    for (const char* n : {"actFileAppendClipboard", "actFileAppendExternal", "actFileAppendOdbc",
                          "actFileAppendOdbcHistorian", "actFileAppendKorbinet"})
        append->addAction(Action(n));
    file->addAction(Action("actFileExport"));
    QMenu* odbc = file->addMenu("ODBC");
    odbc->setObjectName("mnuFileOdbc");
    // These two are proxies, so the menu shows a text of its own while the target action keeps its
    // own text elsewhere.
    proxyAction(odbc, "Import ODBC", Action("actFileImportODBC"));
    proxyAction(odbc, "Import Historian Data", Action("actFileImportHistorian"));
    odbc->addAction(Action("actFileOdbcOrganize"));
    file->addSeparator();
    // Left empty here; LoadODBCFavorites fills it.
    mnuFavorites_ = file->addMenu("Favorites");
    mnuFavorites_->setObjectName("dxlFileOdbcFavorites");
    file->addSeparator();
    file->addAction(Action("actFileSettings"));
    file->addSeparator();
    for (const char* n : {"actFileSendMail", "actFilePrintPreview", "actFilePrint", "actFilePrinterSetup"})
        file->addAction(Action(n));
    file->addSeparator();
    file->addAction(Action("actFileExit"));
    return file;
}

QMenu* TfrmMain::createEditMenu() {
    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->setObjectName("mnuEdit");
    for (const char* n : {"CutAction", "actEditCopy", "actEditCopyTable", "PasteAction", "actRemoveAll"})
        edit->addAction(Action(n));
    edit->addSeparator();
    edit->addAction(Action("actEditSaveHTML"));
    edit->addAction(Action("AddToWorklogAction"));
    return edit;
}

QMenu* TfrmMain::createViewMenu() {
    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("mnuView");
    QMenu* bars = view->addMenu("Toolbars");
    bars->setObjectName("mnuViewToolbars");
    // The submenu is rebuilt from toolbars_ each time it opens, with each toolbar's own toggle
    // action, so its checks follow the bars' actual visibility.
    connect(bars, &QMenu::aboutToShow, this, guardedSlot([this, bars] {
        bars->clear();
        for (QToolBar* t : toolbars_) bars->addAction(t->toggleViewAction());
    }));
    mnuScreens_ = view->addMenu("&Screen");
    mnuScreens_->setObjectName("dxlViewScreens");
    // Item i calls selectScreen(i), so the order of these texts must match the screen indexes; the
    // side bar's General group uses the same first eight.
    const char* const screenItems[kScreenCount] = {
        "&Data Entry", "&Exploratory Statistics", "Charts and &Graphs", "&Univariate SPC",
        "&Multiple Regression", "&Principal Components", "Create MvSPC &Baseline",
        "M&vSPC Evaluation", "&Normality Test", "Mann-Kendall &Trends Test",
        "Group &Comparison Tests", "&Surface Plots", "C&orrelagram"};
    for (int i = 0; i < kScreenCount; ++i) {
        QAction* a = mnuScreens_->addAction(screenItems[i]);
        a->setObjectName(QString("dxlViewScreens%1").arg(i));
        connect(a, &QAction::triggered, this, guardedSlot([this, i] { selectScreen(i); }));
    }
    view->addAction(Action("actViewTBScreens"));
    view->addAction(Action("actViewResetMenus"));
    view->addSeparator();
    view->addAction(Action("actDataPreview"));
    view->addSeparator();
    view->addAction(Action("actViewWorklog"));
    return view;
}

QMenu* TfrmMain::createDataMenu() {
    QMenu* data = menuBar()->addMenu("&Data");
    data->setObjectName("mnuData");
    for (const char* n : {"actDataDesign", "actDataFilter", "actDataFilterDelete", "actDataSort", "actDataTranspose"})
        data->addAction(Action(n));
    data->addSeparator();
    for (const char* n : {"actDataHideFields", "actDataWatchList", "actDataVarGroups"}) data->addAction(Action(n));
    data->addSeparator();
    QMenu* records = data->addMenu("&Records");
    records->setObjectName("mnuDataRecords");
    for (const char* n : {"actZelDataHideRows", "actDataRecordsShow", "actDataRecordsShowAll"})
        records->addAction(Action(n));
    return data;
}

QMenu* TfrmMain::createToolsMenu() {
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("mnuTools");
    for (const char* n : {"actNormalTest", "actMannKendallTest", "actGroupCompareTest", "actSurfacePlots",
                          "actToolsCorrelogram"})
        tools->addAction(Action(n));
    tools->addSeparator();
    tools->addAction(Action("actToolsAppDefaults"));
    return tools;
}

QMenu* TfrmMain::createWindowMenu() {
    mnuWindow_ = menuBar()->addMenu("&Window");
    mnuWindow_->setObjectName("mnuWindow");
    mnuWindow_->addAction(Action("actWindowArrange"));
    mnuWindow_->addAction(Action("actWindowCascade"));
    proxyAction(mnuWindow_, "C&lose All", Action("actWindowClose"));
    for (const char* n : {"actWindowMinimizeAll", "actWindowTileHorizontal", "actWindowTileVertical"})
        mnuWindow_->addAction(Action(n));
    // Everything after this separator is the live list of windows, rebuilt on each aboutToShow.
    windowListSeparator_ = mnuWindow_->addSeparator();
    connect(mnuWindow_, &QMenu::aboutToShow, this, guardedSlot([this] {
        // The list of windows: refreshed from the captions, the active window checked.
        const QList<QAction*> all = mnuWindow_->actions();
        // Old entries are taken off the menu at once but deleted only later, because this runs
        // inside the menu's own signal.
        for (qsizetype i = all.indexOf(windowListSeparator_) + 1; i < all.size(); ++i) {
            mnuWindow_->removeAction(all[i]);
            all[i]->deleteLater();
        }
        const QStringList entries = WindowListEntries();
        TfrmKorbForm* active = ActiveDataWindow();
        for (int i = 0; i < entries.size(); ++i) {
            // A caption is shown as it is: an "&" in it marks no key.
            QAction* a = mnuWindow_->addAction(QString(entries[i]).replace('&', "&&"));
            a->setObjectName(QString("dxlWindowList%1").arg(i));
            a->setCheckable(true);
            // Entry i is checked against windowList_[i], so WindowListEntries must yield its
            // entries in windowList_'s order.
            a->setChecked(windowList_[size_t(i)].first == active);
            // WindowListClick gets the position in the list, not the window.
            connect(a, &QAction::triggered, this, guardedSlot([this, i] { WindowListClick(i); }));
        }
    }));
    return mnuWindow_;
}

QMenu* TfrmMain::createHelpMenu() {
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    for (const char* n : {"actHelpContents", "actHelpKeyword", "actHelpTopic"}) help->addAction(Action(n));
    help->addSeparator();
    for (const char* n : {"actHelpUpdate", "actHelpWebTutorial", "actHelpWebHome"}) help->addAction(Action(n));
    help->addSeparator();
    help->addAction(Action("actHelpAbout"));
    return help;
}

void TfrmMain::createToolbars() {
    // One row per toolbar: its title, its object name, its action names in button order, and
    // whether it starts visible.
    struct Bar { const char* title; const char* name; std::vector<const char*> actions; bool visible; };
    const Bar bars[] = {
        {"File", "tbFile", {"actFileNew", "actFileOpen", "actFileSave", "actFilePrintPreview", "actFilePrint"}, true},
        {"Edit", "tbEdit", {"CutAction", "actEditCopy", "PasteAction", "AddToWorklogAction"}, true},
        {"View", "tbView", {"actViewTBScreens", "actDataPreview", "actViewWorklog"}, true},
        {"Data", "tbData", {"actDataDesign", "actDataFilter", "actDataFilterDelete", "actDataSort"}, true},
        {"Tools", "tbTools", {"GraphicsAllByObsAction", "GraphicsSelXYAction", "actNormalTest",
                              "actMannKendallTest", "actGroupCompareTest", "actSurfacePlots", "actToolsCorrelogram"}, true},
        {"Window", "tbWindow", {"actWindowCascade", "actWindowTileHorizontal", "actWindowTileVertical"}, false},
        {"Help", "tbHelp", {"actHelpTopic", "actHelpAbout"}, true},
    };
    for (const Bar& b : bars) {
        QToolBar* t = addToolBar(b.title);
        t->setObjectName(b.name);
        t->setToolButtonStyle(Qt::ToolButtonIconOnly);  // actions without a picture show their text
        for (const char* n : b.actions) t->addAction(Action(n));
        // Only the Window bar starts hidden, and resetAllMenus restores that same choice by object
        // name.
        t->setVisible(b.visible);
        // toolbars_ feeds View > Toolbars and resetAllMenus.
        toolbars_ << t;
    }
}

void TfrmMain::createSideBar() {
    dxsbarOptions_ = new QDockWidget(this);
    dxsbarOptions_->setObjectName("dxsbarOptions");
    dxsbarOptions_->setWindowTitle("Option Panel");
    // Closable only, so the panel can be neither moved nor floated.
    dxsbarOptions_->setFeatures(QDockWidget::DockWidgetClosable);
    sideGroups_ = new QToolBox(dxsbarOptions_);
    sideGroups_->setObjectName("tbxSideBar");
    QPalette pal = sideGroups_->palette();
    // In ObjectMode the points 0 and 1 are fractions of the widget's width, so the gradient runs
    // left to right across the whole width at any size.
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, kSideBarStart);
    g.setColorAt(1, kSideBarEnd);
    pal.setBrush(QPalette::Window, QBrush(g));
    sideGroups_->setPalette(pal);
    // Without auto-fill, the palette's Window brush would not be painted behind the groups.
    sideGroups_->setAutoFillBackground(true);
    auto makeGroup = [this](const char* name, const QStringList& items, QStyle::StandardPixmap icon,
                            std::function<void(int)> click) {
        auto* list = new TSideBarList;
        list->setObjectName(name);
        list->setIconSize(QSize(24, 24));
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet("QListWidget { background: transparent; }");
        for (const QString& s : items) list->addItem(new QListWidgetItem(style()->standardIcon(icon), s));
        // The highlight then shows the screen shown, whether the click switched to it or not
        // (a value refused on the data entry screen keeps it).
        connect(list, &QListWidget::itemClicked, this, guardedSlot([this, list, click](QListWidgetItem* it) {
            click(list->row(it));
            TfrmKorbForm* w = ActiveDataWindow();
            // With no active window, -1 clears the highlight in both lists.
            highlightScreen(w ? w->CurrentScreenIndex() : -1);
        }));
        return list;
    };
    // General rows 0 to 7 are passed straight on as screen indexes 0 to 7.
    sideGroups_->addItem(makeGroup("lstGeneral",
                                   {"Data Entry", "Exploratory Statistics", "Charts and Graphs",
                                    "Univariate SPC", "Multiple Regression", "Principal Components",
                                    "Create MvSPC Baseline", "MvSPC Evaluation"},
                                   QStyle::SP_FileDialogContentsView, [this](int i) { selectScreen(i); }),
                         "General");
    // Tools row i triggers the action named tools[i]; the array is static so the lambda can reach
    // it without capturing it.
    static const char* const tools[] = {"actNormalTest", "actMannKendallTest", "actGroupCompareTest",
                                        "actSurfacePlots", "actToolsCorrelogram"};
    sideGroups_->addItem(makeGroup("lstTools",
                                   {"Normality Test", "Trends Test", "Group Comparisons",
                                    "Surface Plotting", "Correlogram"},
                                   QStyle::SP_ComputerIcon,
                                   [this](int i) { Action(tools[i])->trigger(); }),
                         "Tools");
    QFont small = sideGroups_->font();
    // Scaled to 80 percent, so 10 pt becomes 8 pt.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    sideGroups_->setFont(small);
    // The lists get the smaller font set directly as well.
    for (TSideBarList* list : sideGroups_->findChildren<TSideBarList*>()) list->setFont(small);
    // The frames the groups' lists sit in take no focus either: a click on a list leaves it
    // where it was, as the lists themselves do.
    for (QScrollArea* frame : sideGroups_->findChildren<QScrollArea*>()) frame->setFocusPolicy(Qt::NoFocus);
    dxsbarOptions_->setWidget(sideGroups_);
    dxsbarOptions_->setTitleBarWidget(new QWidget(dxsbarOptions_));  // the groups are the title
    // Never so narrow that a caption or a word of a name is cut.
    dxsbarOptions_->setMinimumWidth(std::max(40, SideBarNeededWidth(*sideGroups_)));
    addDockWidget(Qt::LeftDockWidgetArea, dxsbarOptions_);
    // The dock is sized only after it has been added to the window.
    resizeDocks({dxsbarOptions_}, {kDefaultSideBarWidth}, Qt::Horizontal);
    QAction* panel = Action("actViewTBScreens");
    // The View item drives the dock's visibility.
    connect(panel, &QAction::toggled, dxsbarOptions_, &QDockWidget::setVisible);
    connect(dxsbarOptions_, &QDockWidget::visibilityChanged, this, guardedSlot([this, panel] {
        // The blocker keeps setChecked from emitting toggled back into setVisible. The check
        // follows isHidden rather than the signal's argument.
        const QSignalBlocker quiet(panel);
        panel->setChecked(!dxsbarOptions_->isHidden());
    }));
    // The item starts checked, to match the dock added above.
    panel->setChecked(true);
}

// Returns a copy of the list.
QList<QToolBar*> TfrmMain::Toolbars() const { return toolbars_; }

void TfrmMain::resetAllMenus() {
    // The saved layout is restored first, and the toolbars, dock and width are then forced back to
    // their defaults on top of it.
    restoreState(designState_);
    // Every bar except tbWindow is shown, as in createToolbars.
    for (QToolBar* t : toolbars_) t->setVisible(t->objectName() != "tbWindow");
    dxsbarOptions_->show();
    resizeDocks({dxsbarOptions_}, {kDefaultSideBarWidth}, Qt::Horizontal);
}

// ---- the screens --------------------------------------------------------------------------

void TfrmMain::selectScreen(int index) {
    // With no active data window, the choice is ignored.
    if (TfrmKorbForm* w = ActiveDataWindow()) w->opnlMenuItemSelect(index);
}

void TfrmMain::quickChart(const char* buttonName) {
    TfrmKorbForm* w = ActiveDataWindow();
    if (!w) return;
    // Off the graphs screen, the call only switches to it and returns; the button is pressed on a
    // later call, once that screen is shown.
    if (w->CurrentScreenIndex() != scrGeneralGraphs) {
        w->opnlMenuItemSelect(scrGeneralGraphs);
        return;
    }
    if (TKorbinetChildForm* s = w->CurrentScreen())
        if (auto* b = s->findChild<QAbstractButton*>(buttonName)) {
            b->setChecked(true);
            b->click();
        }
}

void TfrmMain::highlightScreen(int index) {
    // Screens 0 to 7 are the "General" group, 8 to 12 the "Tools" group.
    const int general = 8;
    auto mark = [](QListWidget* list, int row) {
        if (!list) return;
        // Blocked so that marking a row sends no selection signals from the list.
        const QSignalBlocker quiet(list);
        // A row out of range clears both the selection and the current row, leaving no highlight.
        if (row >= 0 && row < list->count()) {
            list->setCurrentRow(row);
        } else {
            list->clearSelection();
            list->setCurrentRow(-1);
        }
    };
    mark(sideGroups_->findChild<QListWidget*>("lstGeneral"), index < general ? index : -1);
    mark(sideGroups_->findChild<QListWidget*>("lstTools"), index >= general ? index - general : -1);
    if (index >= 0) sideGroups_->setCurrentIndex(index < general ? 0 : 1);  // the marked group open
}

}  // namespace korb
