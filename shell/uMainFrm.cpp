#include "shell/uMainFrm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QUrl>

#include <set>

#include "charts/uPointHint.h"
#include "platform/kchart/ChartOutput.h"
#include "platform/kchart/ChartWidget.h"
#include "platform/ui/BusyGuard.h"
#include "platform/ui/HtmlViewer.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StringGrid.h"
#include "shell/uAbout.h"
#include "shell/uActions.h"
#include "shell/uDataGrid.h"
#include "shell/uFormMan.h"
#include "shell/uKorbFrm.h"
#include "shell/uOptions_Dialog.h"
#include "shell/uScreenRegistry.h"
#include "shell/uSideBar.h"

namespace korb {

namespace {

const char* const kOpenFilter =
    "Ascii files (*.txt)|*.txt|Excel 5, 95 or 97 files (*.xls)|*.xls|Lotus Wks or Wk1 files "
    "(*.wk?)|*.wk?|Korbinet Data files (*.kbf)|*.kbf|All files (*.*)|*.*";
const char* const kToolbarKey = "\\Software\\Brevandor Tech\\Korbinet\\ToolbarsV5";
const char* const kFavoritesKey = "\\Software\\Brevandor Tech\\Korbinet\\ODBC\\Favorites";
const char* const kPortalUrl = "https://www.brevandor.example/korbinet";
const char* const kHomeUrl = "https://www.brevandor.example/";

// The Office 2003 blue scheme: side-bar gradient, caption strip and caption text.
const QColor kSideBarStart(227, 239, 255), kSideBarEnd(135, 173, 228);
const QColor kCaption(89, 135, 214), kCaptionText(255, 255, 255);
// While work pumps events the command enabling is looked at again this often.
constexpr int kBusyActionUpdateMs = 50;

std::map<QString, std::function<void(TfrmMain&)>>& commandHooks() {
    static std::map<QString, std::function<void(TfrmMain&)>> hooks;
    return hooks;
}

// A status panel: its sunken frame, and its picture centred or its text cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawFrame(&p);
        const QPixmap picture = pixmap();
        if (!picture.isNull()) {
            const QSize size = picture.deviceIndependentSize().toSize();
            QRect target(QPoint(), size);
            target.moveCenter(contentsRect().center());
            p.drawPixmap(target, picture);
            return;
        }
        const QRect r = contentsRect().adjusted(2, 0, -2, 0);
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The status bar's own pictures, 16 by 16 pixels, drawn once: a funnel while the active data set
// is filtered, a downward arrow beside ordered bars while it is sorted. Drawn here, not taken
// from the style, which may have no picture for a standard icon.
QPixmap statusPicture(const std::function<void(QPainter&)>& draw) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

const QColor kPictureInk(40, 60, 110), kPictureFill(70, 120, 210);

const QPixmap& filterPicture() {
    static const QPixmap picture = statusPicture([](QPainter& p) {
        p.setPen(QPen(kPictureInk, 1));
        p.setBrush(kPictureFill);
        const QPointF funnel[] = {{1.5, 2.5}, {14.5, 2.5}, {9.5, 8.5}, {9.5, 14.5}, {6.5, 12.5}, {6.5, 8.5}};
        p.drawPolygon(funnel, 6);
    });
    return picture;
}

const QPixmap& sortPicture() {
    static const QPixmap picture = statusPicture([](QPainter& p) {
        p.fillRect(QRectF(2, 2, 3, 12), kPictureInk);  // the arrow's shaft and head
        p.setPen(Qt::NoPen);
        p.setBrush(kPictureInk);
        const QPointF head[] = {{0, 10}, {7, 10}, {3.5, 15}};
        p.drawPolygon(head, 3);
        p.setBrush(kPictureFill);  // bars from short to long
        for (int i = 0; i < 4; ++i) p.drawRect(QRectF(8, 2 + 3.5 * i, 2 + 2 * i, 2.5));
    });
    return picture;
}

// Window painting suspended for the life of the guard, restored however it ends.
class PaintSuspender {
public:
    explicit PaintSuspender(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
    ~PaintSuspender() { w_->setUpdatesEnabled(true); }
    PaintSuspender(const PaintSuspender&) = delete;
    PaintSuspender& operator=(const PaintSuspender&) = delete;

private:
    QWidget* w_;
};

bool clipboardHasText() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    return m && m->hasText() && !m->text().isEmpty();
}

bool isEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

bool editHasSelection(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->hasSelectedText();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->textCursor().hasSelection();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->textCursor().hasSelection();
    return false;
}

bool editIsReadOnly(QWidget* w) {
    if (auto* l = qobject_cast<QLineEdit*>(w)) return l->isReadOnly();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->isReadOnly();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->isReadOnly();
    return true;
}

// The selected records of a data grid as tab-separated rows.
QString gridRecordsText(TDataGrid* grid) {
    std::set<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes()) rows.insert(i.row());
    if (rows.empty() && grid->currentIndex().isValid()) rows.insert(grid->currentIndex().row());
    QStringList lines;
    QAbstractItemModel* m = grid->model();
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
        lines << cells.join('\t');
    }
    return lines.join("\r\n");
}

QAction* proxyAction(QMenu* menu, const QString& text, QAction* target) {
    QAction* a = menu->addAction(text);
    a->setObjectName(target->objectName() + "Item");
    a->setStatusTip(target->statusTip());
    QObject::connect(a, &QAction::triggered, target, &QAction::trigger);
    QObject::connect(target, &QAction::changed, a, [a, target] { a->setEnabled(target->isEnabled()); });
    return a;
}

}  // namespace

// ---- hooks ----------------------------------------------------------------------------------

void TfrmMain::SetCommandHook(const QString& actionName, std::function<void(TfrmMain&)> hook) {
    commandHooks()[actionName] = std::move(hook);
}
void TfrmMain::ClearCommandHooks() { commandHooks().clear(); }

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
std::function<bool()>& TfrmMain::OdbcCheck() {
    static std::function<bool()> h;
    return h;
}

void TfrmMain::runHook(const QString& name) {
    auto it = commandHooks().find(name);
    if (it != commandHooks().end() && it->second) it->second(*this);
}

// ---- construction -----------------------------------------------------------------------------

TfrmMain::TfrmMain(SettingsStore* store, QWidget* parent) : QMainWindow(parent) {
    if (!store) {
        ownStore_ = std::make_unique<QSettingsStore>();
        store = ownStore_.get();
    }
    store_ = store;
    setObjectName("frmMain");
    setWindowTitle("Korbinet");
    resize(1024, 720);
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("mdiArea");
    setCentralWidget(mdiArea_);

    createActions();
    createMenus();
    createToolbars();
    createSideBar();
    createStatusBar();
    designState_ = saveState();

    helpPath_ = QCoreApplication::applicationDirPath() + "/help";
    readSettings();
    // The driver manager is only probed here; the ODBC unit keeps its own handle.
    odbcAvailable_ = OdbcCheck() ? OdbcCheck()() : false;
    LoadODBCFavorites();

    tmrDateTimeUpdate_ = new QTimer(this);
    tmrDateTimeUpdate_->setObjectName("tmrDateTimeUpdate");
    tmrDateTimeUpdate_->setInterval(1000);
    connect(tmrDateTimeUpdate_, &QTimer::timeout, this, &TfrmMain::updateDateTime);

    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this] { followActiveWindow(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A list or grid with the focus reports its selection changes (Hide, Copy follow them).
        if (auto* view = qobject_cast<QAbstractItemView*>(now))
            if (QItemSelectionModel* sel = view->selectionModel(); sel && !watchedSelections_.contains(sel)) {
                watchedSelections_.removeIf([](const QPointer<QItemSelectionModel>& p) { return !p; });
                watchedSelections_ << sel;
                connect(sel, &QItemSelectionModel::selectionChanged, this, &TfrmMain::updateActions);
            }
        updateActions();
    });
    qApp->installEventFilter(this);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { updateActions(); });
    updateActions();
}

TfrmMain::~TfrmMain() {
    // Nothing reaches this window's handlers once it goes: closing the data windows and the
    // bars below moves the focus and the selections.
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    for (const QPointer<QItemSelectionModel>& sel : std::as_const(watchedSelections_))
        if (sel) disconnect(sel, nullptr, this, nullptr);
    // The data windows talk to their frame while they go: they go while it is still whole.
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) delete *it;
    // A window closed just now has left the list but waits for its deferred deletion: it goes too.
    while (auto* closed = mdiArea_->findChild<QMdiSubWindow*>()) delete closed;
    disconnect(mdiArea_, nullptr, this, nullptr);
}

QAction* TfrmMain::makeAction(const char* name, const QString& caption, const QString& hint,
                              std::function<void()> run) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setStatusTip(hint);
    const QString key = name;
    connect(a, &QAction::triggered, this, [this, a, key, run] {
        // A command asked while work runs (the work pumps events) waits until the work ends.
        if (BusyGuard::isBusy()) {
            QTimer::singleShot(kBusyRetryMs, a, &QAction::trigger);
            return;
        }
        if (run) run();
        else runHook(key);
        updateActions();
    });
    actions_[key] = a;
    return a;
}

QAction* TfrmMain::Action(const QString& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void TfrmMain::createActions() {
    auto W = [this] { return ActiveDataWindow(); };
    QStyle* st = style();
    makeAction("actFileNew", "&New", "Create a new Korbinet file", [this] { NewDataWindow(); })
        ->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    makeAction("actFileOpen", "&Open", "Open a new data file", [this] { fileOpen(); })
        ->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    makeAction("actFileOpenClipboard", "Open Clipboard", "Open the contents of the clipboard as a new file");
    makeAction("actFileSave", "&Save", "Save the current file", [W] {
        if (auto* w = W()) w->FileSaveAction();
    })->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    makeAction("actFileSaveAs", "Save &As", "Save the file under a new name", [W] {
        if (auto* w = W()) w->FileSaveAsAction();
    });
    makeAction("actFileClose", "&Close", "Close the current file", [this] {
        if (QMdiSubWindow* s = mdiArea_->activeSubWindow()) s->close();
    });
    makeAction("actFileAppendClipboard", "Clipboard", "Append the contents of the clipboard");
    makeAction("actFileAppendExternal", "External File", "Append data from an external file type");
    makeAction("actFileAppendOdbc", "ODBC Data", "Append data from an ODBC data source");
    makeAction("actFileAppendOdbcHistorian", "ODBC Historian", "");
    makeAction("actFileAppendKorbinet", "Korbinet File", "Append data from another Korbinet file");
    makeAction("actFileExport", "Export ...", "Export data to another application or file");
    makeAction("actFileImportODBC", "Import ODBC ...", "Import data from an ODBC data source");
    makeAction("actFileImportHistorian", "Historian Import", "");
    makeAction("actFileOdbcOrganize", "Organize Favorites", "");
    makeAction("actFileSettings", "Settings", "Modify the settings for the file");
    makeAction("actFileSendMail", "Send Mail ...", "", [this] { sendMail(); });
    makeAction("actFilePrintPreview", "Print Preview", "", [W] {
        if (auto* w = W()) w->PrintPreview();
    });
    makeAction("actFilePrint", "&Print", "Print the contents of the current window", [W] {
        if (auto* w = W()) w->Print();
    })->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    makeAction("actFilePrinterSetup", "Printer Setup ...", "Change the current printer and its settings",
               [] { prompter().printerSetup(appPrinter()); });
    makeAction("actFileExit", "E&xit", "Close the application", [this] { close(); });

    makeAction("CutAction", "Cu&t", "Cut", [] {
        QWidget* f = QApplication::focusWidget();
        if (auto* l = qobject_cast<QLineEdit*>(f)) l->cut();
        else if (auto* t = qobject_cast<QTextEdit*>(f)) t->cut();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->cut();
    })->setShortcut(QKeySequence("Ctrl+X"));
    makeAction("PasteAction", "&Paste", "Paste", [] {
        QWidget* f = QApplication::focusWidget();
        if (auto* l = qobject_cast<QLineEdit*>(f)) l->paste();
        else if (auto* t = qobject_cast<QTextEdit*>(f)) t->paste();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->paste();
    })->setShortcut(QKeySequence("Ctrl+V"));
    makeAction("actEditCopy", "Copy", "Copy to clipboard", [this] { editCopy(); });
    makeAction("actEditCopyTable", "Copy Table", "Copy the titles as well as the selected range of the table",
               [] { TZelEditCopyTable::ExecuteTarget(QApplication::focusWidget()); });
    makeAction("actRemoveAll", "&Remove All", "Remove all objects from the list", [W] {
        if (auto* w = W()) w->RemoveAll();
    });
    makeAction("actEditSaveHTML", "Save HTML", "Save the source of HTML page to file", [this] { saveHtml(); });
    makeAction("AddToWorklogAction", "Copy to &Worklog", "Copy contents to worklog", [W] {
        if (auto* w = W()) w->AddToWorklog();
    })->setShortcut(QKeySequence("Ctrl+W"));
    makeAction("actViewWorklog", "&Worklog", "View the worklog");
    QAction* panel = makeAction("actViewTBScreens", "Option Panel", "", [] {});
    panel->setCheckable(true);
    makeAction("actViewResetMenus", "Reset All Menus", "", [this] { resetAllMenus(); });
    QAction* preview = makeAction("actDataPreview", "Data Preview", "Display a preview window for observations", [] {});
    preview->setCheckable(true);
    connect(preview, &QAction::toggled, this, &TfrmMain::dataPreviewToggled);

    makeAction("actDataDesign", "Data Design", "Modify the structure of the current data file", [this] {
        auto it = commandHooks().find("actDataDesign");
        if (it != commandHooks().end()) it->second(*this);
        else if (auto* w = ActiveDataWindow()) w->DataDesign();
    });
    makeAction("actDataFilter", "&Filter", "Limit the data used to a subset of the file", [this] {
        auto it = commandHooks().find("actDataFilter");
        if (it != commandHooks().end()) it->second(*this);
        else if (auto* w = ActiveDataWindow()) w->DataFilter();
    });
    makeAction("actDataFilterDelete", "Remove Filter", "Remove the existing filter for the data");
    makeAction("actDataSort", "&Sort", "Order the data by a specific variable", [this] {
        auto it = commandHooks().find("actDataSort");
        if (it != commandHooks().end()) it->second(*this);
        else if (auto* w = ActiveDataWindow()) w->DataSort();
    });
    makeAction("actDataTranspose", "Transpose", "Convert data into a new file");
    makeAction("actDataHideFields", "Field Visibilty...", "Hide (or show) field columns");
    auto* hide = new TZelEditHideRows(this);
    connect(hide, &QAction::triggered, this, [this] {
        TZelEditHideRows::ExecuteTarget(QApplication::focusWidget());
        updateActions();
    });
    actions_["actZelDataHideRows"] = hide;
    makeAction("actDataRecordsShow", "Show", "Show some of the previously hidden records");
    makeAction("actDataRecordsShowAll", "Show All", "Show all previously hidden records");
    makeAction("actDataWatchList", "Watch List...", "Modify the list of variables on the watch list");
    makeAction("actDataVarGroups", "Variable Groups...", "");
    makeAction("GraphicsAllByObsAction", "Quick Charts by Obs", "View charts of all variables",
               [this] { quickChart("rbtnChartType5"); });
    makeAction("GraphicsSelXYAction", "Quick Charts XY", "View selected XY charts",
               [this] { quickChart("rbtnChartType6"); });
    makeAction("actNormalTest", "&Normality Test", "Perform a test for normality", [this] { selectScreen(scrNormTest); });
    makeAction("actMannKendallTest", "&Mann-Kendall Test", "Perform a test for trends in the data",
               [this] { selectScreen(scrMannKendall); });
    makeAction("actGroupCompareTest", "&Group Comparison Test", "Compare test on groups of data",
               [this] { selectScreen(scrGroupTest); });
    makeAction("actSurfacePlots", "&Surface Plotting", "Display response surface for multiple variables",
               [this] { selectScreen(scrSurfPlot); });
    makeAction("actToolsCorrelogram", "Correlogram", "", [this] { selectScreen(scrCorrelogram); });
    makeAction("actToolsAppDefaults", "Application Defaults", "Change the application defaults", [this] {
        TAppOptions defaults(store_);
        defaults.IsDefault = true;
        EditOptions(defaults, this, 0, *store_);
    });
    makeAction("actWindowArrange", "&Arrange", "Arrange icons of minimized windows", [this] { ArrangeIcons(); });
    makeAction("actWindowCascade", "&Cascade", "Cascade all child windows", [this] { mdiArea_->cascadeSubWindows(); });
    makeAction("actWindowClose", "C&lose", "Close all child windows", [this] { mdiArea_->closeAllSubWindows(); });
    makeAction("actWindowMinimizeAll", "&Minimize All", "Minimize all windows", [this] {
        for (QMdiSubWindow* s : mdiArea_->subWindowList()) s->showMinimized();
    });
    makeAction("actWindowTileHorizontal", "Tile &Horizontally", "Tile windows horizontally", [this] { TileHorizontally(); });
    makeAction("actWindowTileVertical", "&Tile Vertically", "Tile windows vertically", [this] { TileVertically(); });
    makeAction("actHelpContents", "&Contents", "", [this] { ShowHelpContext(0); });
    makeAction("actHelpKeyword", "&Keyword Search", "Search the help file for a specific keyword",
               [this] { ShowHelpContext(0); });
    makeAction("actHelpTopic", "&Topic", "Display help on the selected screen", [this] {
        if (auto* w = ActiveDataWindow()) w->ShowScreenHelp();
        else ShowHelpContext(0);
    })->setShortcut(QKeySequence(Qt::Key_F1));
    makeAction("actHelpUpdate", "Check for Update", "", [] {
        prompter().showInformation("Checking for updates is not available in this version of Korbinet.");
    });
    makeAction("actHelpWebTutorial", "Korbinet Online", "Go to the Korbinet portal on the Internet",
               [this] { openWebPage(kPortalUrl); });
    makeAction("actHelpWebHome", "Brevandor Technologies Home Page",
               "Go to the Brevandor Technologies home page on the Internet", [this] { openWebPage(kHomeUrl); });
    makeAction("actHelpAbout", "&About", "Information about the application", [this] { showAbout(); });
    for (auto& [name, a] : actions_) addAction(a);  // shortcuts work with the menus closed
}

void TfrmMain::createMenus() {
    auto A = [this](const char* n) { return Action(n); };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    for (const char* n : {"actFileNew", "actFileOpen", "actFileOpenClipboard", "actFileSave",
                          "actFileSaveAs", "actFileClose"})
        file->addAction(A(n));
    file->addSeparator();
    mnuReopen_ = file->addMenu("&Reopen");
    mnuReopen_->setObjectName("dxlReopen");
    file->addSeparator();
    QMenu* append = file->addMenu("&Append");
    append->setObjectName("mnuFileAppend");
    for (const char* n : {"actFileAppendClipboard", "actFileAppendExternal", "actFileAppendOdbc",
                          "actFileAppendOdbcHistorian", "actFileAppendKorbinet"})
        append->addAction(A(n));
    file->addAction(A("actFileExport"));
    QMenu* odbc = file->addMenu("ODBC");
    odbc->setObjectName("mnuFileOdbc");
    proxyAction(odbc, "Import ODBC", A("actFileImportODBC"));
    proxyAction(odbc, "Import Historian Data", A("actFileImportHistorian"));
    odbc->addAction(A("actFileOdbcOrganize"));
    file->addSeparator();
    mnuFavorites_ = file->addMenu("Favorites");
    mnuFavorites_->setObjectName("dxlFileOdbcFavorites");
    file->addSeparator();
    file->addAction(A("actFileSettings"));
    file->addSeparator();
    for (const char* n : {"actFileSendMail", "actFilePrintPreview", "actFilePrint", "actFilePrinterSetup"})
        file->addAction(A(n));
    file->addSeparator();
    file->addAction(A("actFileExit"));

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->setObjectName("mnuEdit");
    for (const char* n : {"CutAction", "actEditCopy", "actEditCopyTable", "PasteAction", "actRemoveAll"})
        edit->addAction(A(n));
    edit->addSeparator();
    edit->addAction(A("actEditSaveHTML"));
    edit->addAction(A("AddToWorklogAction"));

    QMenu* view = menuBar()->addMenu("&View");
    view->setObjectName("mnuView");
    QMenu* bars = view->addMenu("Toolbars");
    bars->setObjectName("mnuViewToolbars");
    connect(bars, &QMenu::aboutToShow, this, [this, bars] {
        bars->clear();
        for (QToolBar* t : toolbars_) bars->addAction(t->toggleViewAction());
    });
    mnuScreens_ = view->addMenu("Screen");
    mnuScreens_->setObjectName("dxlViewScreens");
    const char* const screenItems[kScreenCount] = {
        "&Data Entry", "&Exploratory Statistics", "Charts and &Graphs", "&Univariate SPC",
        "&Multiple Regression", "&Principal Components", "Create MvSPC &Baseline",
        "M&vSPC Evaluation", "&Normality Test", "Mann-Kendall &Trends Test",
        "Group &Comparison Tests", "&Surface Plots", "C&orrelagram"};
    for (int i = 0; i < kScreenCount; ++i) {
        QAction* a = mnuScreens_->addAction(screenItems[i]);
        a->setObjectName(QString("dxlViewScreens%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { selectScreen(i); });
    }
    view->addAction(A("actViewTBScreens"));
    view->addAction(A("actViewResetMenus"));
    view->addSeparator();
    view->addAction(A("actDataPreview"));
    view->addSeparator();
    view->addAction(A("actViewWorklog"));

    QMenu* data = menuBar()->addMenu("&Data");
    data->setObjectName("mnuData");
    for (const char* n : {"actDataDesign", "actDataFilter", "actDataFilterDelete", "actDataSort", "actDataTranspose"})
        data->addAction(A(n));
    data->addSeparator();
    for (const char* n : {"actDataHideFields", "actDataWatchList", "actDataVarGroups"}) data->addAction(A(n));
    data->addSeparator();
    QMenu* records = data->addMenu("&Records");
    records->setObjectName("mnuDataRecords");
    for (const char* n : {"actZelDataHideRows", "actDataRecordsShow", "actDataRecordsShowAll"})
        records->addAction(A(n));

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("mnuTools");
    for (const char* n : {"actNormalTest", "actMannKendallTest", "actGroupCompareTest", "actSurfacePlots",
                          "actToolsCorrelogram"})
        tools->addAction(A(n));
    tools->addSeparator();
    tools->addAction(A("actToolsAppDefaults"));

    mnuWindow_ = menuBar()->addMenu("&Window");
    mnuWindow_->setObjectName("mnuWindow");
    mnuWindow_->addAction(A("actWindowArrange"));
    mnuWindow_->addAction(A("actWindowCascade"));
    proxyAction(mnuWindow_, "C&lose All", A("actWindowClose"));
    for (const char* n : {"actWindowMinimizeAll", "actWindowTileHorizontal", "actWindowTileVertical"})
        mnuWindow_->addAction(A(n));
    windowListSeparator_ = mnuWindow_->addSeparator();
    connect(mnuWindow_, &QMenu::aboutToShow, this, [this] {
        // The list of windows: refreshed from the captions, the active window checked.
        const QList<QAction*> all = mnuWindow_->actions();
        for (qsizetype i = all.indexOf(windowListSeparator_) + 1; i < all.size(); ++i) {
            mnuWindow_->removeAction(all[i]);
            all[i]->deleteLater();
        }
        const QStringList entries = WindowListEntries();
        TfrmKorbForm* active = ActiveDataWindow();
        for (int i = 0; i < entries.size(); ++i) {
            QAction* a = mnuWindow_->addAction(entries[i]);
            a->setObjectName(QString("dxlWindowList%1").arg(i));
            a->setCheckable(true);
            a->setChecked(windowList_[size_t(i)].first == active);
            connect(a, &QAction::triggered, this, [this, i] { WindowListClick(i); });
        }
    });

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    for (const char* n : {"actHelpContents", "actHelpKeyword", "actHelpTopic"}) help->addAction(A(n));
    help->addSeparator();
    for (const char* n : {"actHelpUpdate", "actHelpWebTutorial", "actHelpWebHome"}) help->addAction(A(n));
    help->addSeparator();
    help->addAction(A("actHelpAbout"));
    for (QMenu* m : {file, edit, view, data, tools, mnuWindow_, help})
        connect(m, &QMenu::aboutToShow, this, [this] { updateActions(); });
}

void TfrmMain::createToolbars() {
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
        t->setVisible(b.visible);
        toolbars_ << t;
    }
}

void TfrmMain::createSideBar() {
    dxsbarOptions_ = new QDockWidget(this);
    dxsbarOptions_->setObjectName("dxsbarOptions");
    dxsbarOptions_->setWindowTitle("Option Panel");
    dxsbarOptions_->setFeatures(QDockWidget::DockWidgetClosable);
    sideGroups_ = new QToolBox(dxsbarOptions_);
    sideGroups_->setObjectName("tbxSideBar");
    QPalette pal = sideGroups_->palette();
    QLinearGradient g(0, 0, 1, 0);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, kSideBarStart);
    g.setColorAt(1, kSideBarEnd);
    pal.setBrush(QPalette::Window, QBrush(g));
    sideGroups_->setPalette(pal);
    sideGroups_->setAutoFillBackground(true);
    auto makeGroup = [this](const char* name, const QStringList& items, QStyle::StandardPixmap icon,
                            std::function<void(int)> click) {
        auto* list = new TSideBarList;
        list->setObjectName(name);
        list->setIconSize(QSize(24, 24));
        list->setFrameShape(QFrame::NoFrame);
        list->setStyleSheet("QListWidget { background: transparent; }");
        for (const QString& s : items) list->addItem(new QListWidgetItem(style()->standardIcon(icon), s));
        connect(list, &QListWidget::itemClicked, this,
                [list, click](QListWidgetItem* it) { click(list->row(it)); });
        return list;
    };
    sideGroups_->addItem(makeGroup("lstGeneral",
                                   {"Data Entry", "Exploratory Statistics", "Charts and Graphs",
                                    "Univariate SPC", "Multiple Regression", "Principal Components",
                                    "Create MvSPC Baseline", "MvSPC Evaluation"},
                                   QStyle::SP_FileDialogContentsView, [this](int i) { selectScreen(i); }),
                         "General");
    static const char* const tools[] = {"actNormalTest", "actMannKendallTest", "actGroupCompareTest",
                                        "actSurfacePlots", "actToolsCorrelogram"};
    sideGroups_->addItem(makeGroup("lstTools",
                                   {"Normality Test", "Trends Test", "Group Comparisons",
                                    "Surface Plotting", "Correlogram"},
                                   QStyle::SP_ComputerIcon,
                                   [this](int i) { Action(tools[i])->trigger(); }),
                         "Tools");
    QFont small = sideGroups_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    sideGroups_->setFont(small);
    for (TSideBarList* list : sideGroups_->findChildren<TSideBarList*>()) list->setFont(small);
    dxsbarOptions_->setWidget(sideGroups_);
    dxsbarOptions_->setTitleBarWidget(new QWidget(dxsbarOptions_));  // the groups are the title
    // Never so narrow that a caption or a word of a name is cut.
    dxsbarOptions_->setMinimumWidth(std::max(40, SideBarNeededWidth(*sideGroups_)));
    addDockWidget(Qt::LeftDockWidgetArea, dxsbarOptions_);
    resizeDocks({dxsbarOptions_}, {kDefaultSideBarWidth}, Qt::Horizontal);
    QAction* panel = Action("actViewTBScreens");
    connect(panel, &QAction::toggled, dxsbarOptions_, &QDockWidget::setVisible);
    connect(dxsbarOptions_, &QDockWidget::visibilityChanged, this, [this, panel] {
        const QSignalBlocker quiet(panel);
        panel->setChecked(!dxsbarOptions_->isHidden());
    });
    panel->setChecked(true);
}

void TfrmMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("sbarApp");
    bar->setSizeGripEnabled(true);
    auto panel = [&](const char* name, int width, Qt::Alignment align, bool stretch) {
        auto* l = new ElidedLabel(bar);
        l->setObjectName(name);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (stretch) l->setMinimumWidth(width);
        else l->setFixedWidth(width);
        bar->addWidget(l, stretch ? 1 : 0);
        panels_ << l;
        return l;
    };
    panel("pnlHint", 275, Qt::AlignLeft, false);
    QLabel* progress = panel("pnlProgress", 70, Qt::AlignLeft, false);
    pbarStatus_ = new QProgressBar(progress);
    pbarStatus_->setObjectName("pbarStatus");
    pbarStatus_->setRange(0, 100);
    pbarStatus_->setTextVisible(false);
    pbarStatus_->setGeometry(2, 2, 66, 14);
    pbarStatus_->hide();
    panel("pnlFilter", 20, Qt::AlignCenter, false);
    panel("pnlSort", 20, Qt::AlignCenter, false);
    panel("pnlDateTime", 140, Qt::AlignCenter, false);
    panel("pnlStatusText", 200, Qt::AlignLeft, true);
}

QWidget* TfrmMain::StatusPanel(int index) const {
    return index >= 0 && index < panels_.size() ? panels_[index] : nullptr;
}

QList<QToolBar*> TfrmMain::Toolbars() const { return toolbars_; }

// ---- registry -----------------------------------------------------------------------------

void TfrmMain::readSettings() {
    settings_.Load(*store_);
    if (!settings_.HelpFilePath.empty()) helpPath_ = fromCp1252(settings_.HelpFilePath);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    if (settings_.Monitor && screens.size() > 1 && *settings_.Monitor < screens.size())
        avail = screens[*settings_.Monitor]->availableGeometry();
    if (settings_.Maximized) {
        move(avail.topLeft());
        setWindowState(windowState() | Qt::WindowMaximized);
    } else if (settings_.HasPlacement) {
        setGeometry(settings_.LocationX, settings_.LocationY, settings_.Width, settings_.Height);
    } else {
        move(avail.topLeft() + QPoint(20, 20));
    }
    recent_.Clear();
    for (auto it = settings_.RecentTopFirst.rbegin(); it != settings_.RecentTopFirst.rend(); ++it)
        recent_.Add(*it);
    rebuildRecentMenu();
    {
        const QSignalBlocker quiet(Action("actDataPreview"));
        Action("actDataPreview")->setChecked(settings_.DataPreview);
    }
    resizeDocks({dxsbarOptions_}, {settings_.SideBar}, Qt::Horizontal);
    if (auto state = store_->readString(kToolbarKey, "State")) {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*state));
        if (!bytes.isEmpty() && !restoreState(bytes)) restoreState(designState_);
    }
}

void TfrmMain::writeSettings() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int monitor = int(screens.indexOf(screen()));
    settings_.Monitor = monitor >= 0 ? std::optional<int>(monitor) : std::nullopt;
    settings_.Maximized = isMaximized();
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings_.LocationX = g.x();
    settings_.LocationY = g.y();
    settings_.Width = g.width();
    settings_.Height = g.height();
    settings_.RecentTopFirst = recent_.Items();
    settings_.DataPreview = Action("actDataPreview")->isChecked();
    settings_.SideBar = dxsbarOptions_->width();
    settings_.Save(*store_);
    store_->writeString(kToolbarKey, "State", saveState().toBase64().toStdString());
}

// ---- IKorbFrame -----------------------------------------------------------------------------

void TfrmMain::SetProgress(double fraction) {
    if (!progress_.Apply(fraction)) return;  // repaint only when the shown value changes
    ++progressRepaints_;
    pbarStatus_->setValue(progress_.position);
    pbarStatus_->setVisible(progress_.visible);
}

void TfrmMain::SetStatusText(const QString& text) {
    static_cast<QLabel*>(panels_[5])->setText(text);
    panels_[5]->repaint();
}

void TfrmMain::AddWindowListEntry(TfrmKorbForm* window, const QString& caption) {
    windowList_.emplace_back(window, caption);
}

void TfrmMain::RenameWindowListEntry(TfrmKorbForm* window, const QString& caption) {
    for (auto& e : windowList_)
        if (e.first == window) e.second = caption;
}

void TfrmMain::RemoveWindowListEntry(TfrmKorbForm* window) {
    std::erase_if(windowList_, [window](const auto& e) { return e.first == window || !e.first; });
}

QStringList TfrmMain::WindowListEntries() {
    std::erase_if(windowList_, [](const auto& e) { return !e.first; });
    QStringList out;
    for (auto& e : windowList_) {
        QWidget* captionHolder = e.first->SubWindow() ? static_cast<QWidget*>(e.first->SubWindow())
                                                       : static_cast<QWidget*>(e.first.data());
        if (!captionHolder->windowTitle().isEmpty()) e.second = captionHolder->windowTitle();
        out << e.second;
    }
    return out;
}

void TfrmMain::WindowListClick(int index) {
    WindowListEntries();
    if (index < 0 || index >= int(windowList_.size())) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmPointHint*>(w)) w->hide();
    TfrmKorbForm* w = windowList_[size_t(index)].first;
    if (QMdiSubWindow* s = w->SubWindow()) {
        if (s->isMinimized()) s->showNormal();
        mdiArea_->setActiveSubWindow(s);
        s->raise();
    }
}

void TfrmMain::AddRecentFile(const QString& path) {
    recent_.Add(path.toStdString());
    rebuildRecentMenu();
}

QColor TfrmMain::CaptionColor() const { return kCaption; }
QColor TfrmMain::CaptionTextColor() const { return kCaptionText; }
bool TfrmMain::DataPreview() const { return Action("actDataPreview")->isChecked(); }

void TfrmMain::ShowHelpContext(int context) {
    emit helpRequested(context);
    const std::string page = HelpPageFor(helpPath_.toStdString(), context);
    if (page.empty()) {
        prompter().showError("The help pages of Korbinet were not found in " + helpPath_ + ".");
        return;
    }
    // A file URL: shown by the desktop's viewer, never run.
    prompter().openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

// ---- opening files --------------------------------------------------------------------------

TfrmKorbForm* TfrmMain::ActiveDataWindow() const {
    QMdiSubWindow* s = mdiArea_->activeSubWindow();
    if (!s) s = mdiArea_->currentSubWindow();
    return s ? qobject_cast<TfrmKorbForm*>(s->widget()) : nullptr;
}

QList<TfrmKorbForm*> TfrmMain::DataWindows() const {
    QList<TfrmKorbForm*> out;
    for (QMdiSubWindow* s : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (auto* w = qobject_cast<TfrmKorbForm*>(s->widget())) out << w;
    return out;
}

void TfrmMain::OpenFile(const QString& path, int filterIndex) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile()) {
        prompter().showError("Unable to open file.");
        return;
    }
    const QString ext = "." + fi.suffix().toUpper();
    if (ext == ".KBF") {
        PaintSuspender quiet(mdiArea_);
        BusyGuard busy;
        TfrmKorbForm::OpenFile(*this, path);  // adds the path to "Recent" when it loaded
    } else if (ext == ".XML") {
        if (OpenXmlHook()) {
            BusyGuard busy;
            OpenXmlHook()(*this, path);
        } else {
            prompter().showError("Unable to open file.");
        }
    } else if (ImportFileHook()) {
        // A file chosen under a filter that does not fit it is read by what it is: under the
        // data-file filter a text file would otherwise give an empty window without a word.
        ImportFileHook()(*this, path, OpenFilterForFile(path.toStdString(), filterIndex));
    } else {
        prompter().showError("Unable to open file.");
    }
    updateActions();
    updateStatusIcons();
}

TfrmKorbForm* TfrmMain::NewDataWindow() {
    IncrementNewWindowCount();
    auto* w = new TfrmKorbForm(*this);
    updateActions();
    w->DataDesign();
    return w;
}

TfrmKorbForm* TfrmMain::OpenDataSet(TStatDataSet& dataSet) {
    BusyGuard busy;
    IncrementNewWindowCount();
    auto* w = new TfrmKorbForm(*this);
    w->AssignDataSet(dataSet);
    updateActions();
    return w;
}

void TfrmMain::ImportXMLText(const QString& text) {
    if (!ImportXmlTextHook()) return;
    BusyGuard busy;
    ImportXmlTextHook()(*this, text);
    updateActions();
}

void TfrmMain::fileOpen() {
    FileDialogRequest r;
    r.title = "Open";
    r.filter = kOpenFilter;
    r.filterIndex = lastFilterIndex_;
    const FileDialogResult res = prompter().openFile(r);
    if (!res.accepted) return;
    lastFilterIndex_ = res.filterIndex;
    OpenFile(res.fileName, res.filterIndex);
}

void TfrmMain::rebuildRecentMenu() {
    mnuReopen_->clear();
    const auto& items = recent_.Items();
    for (int i = 0; i < int(items.size()); ++i) {
        QAction* a = mnuReopen_->addAction(QString::fromStdString(items[size_t(i)]));
        a->setObjectName(QString("dxlReopen%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { ReopenClick(i); });
    }
    mnuReopen_->setEnabled(!items.empty());
}

void TfrmMain::ReopenClick(int index) {
    if (index < 0 || index >= int(recent_.Items().size())) return;
    const QString path = QString::fromStdString(recent_.Items()[size_t(index)]);
    if (!QFileInfo(path).isFile()) {
        if (prompter().message(MsgKind::Confirmation,
                               "The selected file cannot be found. Remove it from the list?",
                               MsgButtons::YesNo, "Korbinet") == ModalResult::Yes) {
            recent_.Remove(path.toStdString());
            rebuildRecentMenu();
        }
        return;
    }
    bool shown = false;
    for (TfrmKorbForm* w : DataWindows()) {
        if (w->FileName() != path) continue;  // exactly the same path
        if (QMdiSubWindow* s = w->SubWindow()) {
            if (s->isMinimized()) s->showNormal();
            mdiArea_->setActiveSubWindow(s);
            s->raise();
        }
        shown = true;
    }
    if (shown) AddRecentFile(path);
    else OpenFile(path, 5);
}

void TfrmMain::LoadODBCFavorites() {
    mnuFavorites_->clear();
    for (int n = 1;; ++n) {
        const std::string key = std::string(kFavoritesKey) + "\\Fav" + std::to_string(n);
        const auto label = store_->readString(key, "Label");
        if (!label) break;
        QAction* a = mnuFavorites_->addAction(fromCp1252(*label));
        a->setObjectName(QString("dxlFileOdbcFavorites%1").arg(n - 1));
        const int k = n - 1;
        connect(a, &QAction::triggered, this, [this, k] {
            if (OpenFavoriteHook()) OpenFavoriteHook()(*this, k);
            updateActions();
        });
    }
    mnuFavorites_->setEnabled(!mnuFavorites_->isEmpty());
}

// ---- commands -----------------------------------------------------------------------------

bool TfrmMain::CanCopyControl(QWidget* c) const {
    if (!c) return false;
    if (qobject_cast<HtmlViewer*>(c) || qobject_cast<StringGrid*>(c) ||
        qobject_cast<kchart::ChartWidget*>(c) || DataGridOf(c))
        return true;
    return isEditControl(c) && editHasSelection(c);
}

void TfrmMain::editCopy() {
    QWidget* c = QApplication::focusWidget();
    if (!c) return;
    if (auto* v = qobject_cast<HtmlViewer*>(c)) v->copySelectionOrAll();
    else if (auto* g = qobject_cast<StringGrid*>(c)) g->copySelection();
    else if (auto* ch = qobject_cast<kchart::ChartWidget*>(c)) kchart::copyChartToClipboard(ch->chart(), ch->size(), false);
    else if (TDataGrid* dg = DataGridOf(c)) QApplication::clipboard()->setText(gridRecordsText(dg));
    else if (auto* l = qobject_cast<QLineEdit*>(c)) l->copy();
    else if (auto* t = qobject_cast<QTextEdit*>(c)) t->copy();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) p->copy();
}

void TfrmMain::saveHtml() {
    if (auto* v = qobject_cast<HtmlViewer*>(QApplication::focusWidget())) SaveHtmlSource(*v, "Save HTML");
}

void TfrmMain::sendMail() {
    TfrmKorbForm* w = ActiveDataWindow();
    if (!w) return;
    if (w->Modified()) {
        if (prompter().message(MsgKind::Confirmation,
                               "You must save the file before sending it. Do you want to do this now?",
                               MsgButtons::YesNo, "Korbinet") != ModalResult::Yes)
            return;
        if (!w->FileSaveAction()) return;
    }
    const QString path = w->FileName();
    if (path.isEmpty()) return;
    prompter().startProcess("xdg-email", {"--attach", QFileInfo(path).absoluteFilePath()});
}

void TfrmMain::dataPreviewToggled(bool on) {
    if (TfrmKorbForm* w = ActiveDataWindow()) {
        PaintSuspender quiet(w);
        w->SetDataPreview(on);
    }
}

void TfrmMain::resetAllMenus() {
    restoreState(designState_);
    for (QToolBar* t : toolbars_) t->setVisible(t->objectName() != "tbWindow");
    dxsbarOptions_->show();
    resizeDocks({dxsbarOptions_}, {kDefaultSideBarWidth}, Qt::Horizontal);
}

void TfrmMain::showAbout() {
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    auto* box = new TfrmAbout(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    about_ = box;
    box->exec();
}

void TfrmMain::openWebPage(const QString& url) { prompter().openUrl(QUrl(url)); }

void TfrmMain::selectScreen(int index) {
    if (TfrmKorbForm* w = ActiveDataWindow()) w->opnlMenuItemSelect(index);
}

void TfrmMain::quickChart(const char* buttonName) {
    TfrmKorbForm* w = ActiveDataWindow();
    if (!w) return;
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

void TfrmMain::updateActions() {
    TfrmKorbForm* w = ActiveDataWindow();
    const bool W = w != nullptr;
    QWidget* focus = QApplication::focusWidget();
    QWidget* control = W && focus && w->isAncestorOf(focus) ? focus : nullptr;
    const bool clip = clipboardHasText();
    const bool subWindows = !mdiArea_->subWindowList().isEmpty();
    auto set = [this](const char* name, bool on) {
        if (QAction* a = Action(name)) a->setEnabled(on);
    };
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
    bool filtered = false;
    if (W) {
        try {
            filtered = !w->sdsMain().GetFilterText().empty();
        } catch (const std::exception&) {
        }
    }
    set("actDataFilterDelete", filtered);
    set("actDataPreview", W && w->CurrentScreenIndex() != scrDataEntry);
    if (W) {
        QAction* p = Action("actDataPreview");
        const QSignalBlocker quiet(p);
        p->setChecked(w->DataPreview());
    }
    for (const char* n : {"actWindowArrange", "actWindowCascade", "actWindowClose",
                          "actWindowMinimizeAll", "actWindowTileHorizontal", "actWindowTileVertical"})
        set(n, subWindows);
    mnuScreens_->setEnabled(W);
    sideGroups_->setEnabled(W);
    updateStatusIcons();
}

void TfrmMain::followActiveWindow() {
    TfrmKorbForm* w = ActiveDataWindow();
    updateActions();
    SetStatusText(w ? w->StatusText() : QString());
    highlightScreen(w ? w->CurrentScreenIndex() : -1);
}

void TfrmMain::ScreenChanged(TfrmKorbForm* window) {
    if (window == ActiveDataWindow()) followActiveWindow();
}

void TfrmMain::highlightScreen(int index) {
    // Screens 0 to 7 are the "General" group, 8 to 12 the "Tools" group.
    const int general = 8;
    auto mark = [](QListWidget* list, int row) {
        if (!list) return;
        const QSignalBlocker quiet(list);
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

void TfrmMain::scheduleActionUpdate() {
    if (actionUpdatePending_) return;
    actionUpdatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        actionUpdatePending_ = false;
        // Work that pumps events is still running: its results come when it ends.
        if (BusyGuard::isBusy()) scheduleActionUpdateLater();
        else updateActions();
    });
}

void TfrmMain::scheduleActionUpdateLater() {
    QTimer::singleShot(kBusyActionUpdateMs, this, [this] { scheduleActionUpdate(); });
}

bool TfrmMain::menuLetterShortcut(QObject* receiver, const QKeySequence& key) {
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w || !mdiArea_->isAncestorOf(w) || key.count() != 1) return false;
    for (QAction* a : menuBar()->actions()) {
        if (!a->menu() || !a->isVisible() || !a->isEnabled()) continue;
        if (QKeySequence::mnemonic(a->text()) != key) continue;
        menuBar()->setActiveAction(a);  // opens the menu
        return true;
    }
    return false;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease: scheduleActionUpdate(); break;
        case QEvent::Shortcut:
            if (menuLetterShortcut(watched, static_cast<QShortcutEvent*>(e)->key())) return true;
            break;
        default: break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMain::updateStatusIcons() {
    TfrmKorbForm* w = ActiveDataWindow();
    bool filtered = false, sorted = false;
    if (w) {
        try {
            filtered = !w->sdsMain().GetFilterText().empty();
            sorted = !w->sdsMain().IndexFieldNames().empty();
        } catch (const std::exception&) {
        }
    }
    auto show = [](QWidget* panel, bool on, const QPixmap& picture, const QString& tip) {
        auto* l = static_cast<QLabel*>(panel);
        if (on == !l->pixmap().isNull()) return;  // as shown already
        if (on) l->setPixmap(picture);
        else l->clear();
        l->setToolTip(on ? tip : QString());
    };
    show(panels_[2], filtered, filterPicture(), "Filtered");
    show(panels_[3], sorted, sortPicture(), "Sorted");
}

void TfrmMain::DataSetChanged(TfrmKorbForm* window) {
    // Filter, Remove Filter and Sort show in the status bar as they happen, whichever way they
    // were started; a window that is not the active one shows when it becomes so.
    if (QThread::currentThread() != thread()) {  // work on another thread: shown when it reports
        QMetaObject::invokeMethod(this, [this, w = QPointer<TfrmKorbForm>(window)] {
            if (w) DataSetChanged(w);
        }, Qt::QueuedConnection);
        return;
    }
    if (window == ActiveDataWindow()) updateStatusIcons();
}

void TfrmMain::AppHint(const QString& hint) {
    auto* l = static_cast<QLabel*>(panels_[0]);
    if (l->text() != hint) l->setText(hint);
}

void TfrmMain::updateDateTime() {
    // The locale's short date and its time with seconds, without a time-zone name.
    const QLocale loc = QLocale::system();
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(" t").remove("t");
    const QDateTime now = QDateTime::currentDateTime();
    auto* panel = static_cast<QLabel*>(panels_[4]);
    panel->setText(loc.toString(now.date(), QLocale::NarrowFormat) + " " +
                   loc.toString(now.time(), timeFormat.trimmed()));
    // 140 pixels is the panel's width, unless the locale's text in this font needs more.
    const int needed = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 8;
    if (needed > panel->width()) panel->setFixedWidth(needed);
}

// ---- MDI layouts --------------------------------------------------------------------------

namespace {
QList<QMdiSubWindow*> tileable(QMdiArea* area) {
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized()) out << s;
    return out;
}
}  // namespace

void TfrmMain::TileHorizontally() {
    const QList<QMdiSubWindow*> subs = tileable(mdiArea_);
    if (subs.isEmpty()) return;
    const QRect area = mdiArea_->viewport()->rect();
    const int h = area.height() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void TfrmMain::TileVertically() {
    const QList<QMdiSubWindow*> subs = tileable(mdiArea_);
    if (subs.isEmpty()) return;
    const QRect area = mdiArea_->viewport()->rect();
    const int w = area.width() / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        subs[i]->showNormal();
        subs[i]->setGeometry(i * w, 0, w, area.height());
    }
}

void TfrmMain::ArrangeIcons() {
    const QRect area = mdiArea_->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* s : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized()) continue;
        const QSize size = s->size();
        s->move(x, area.height() - size.height());
        x += size.width();
    }
}

// ---- events -------------------------------------------------------------------------------

bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        AppHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;  // never the status bar's own message line
    }
    return QMainWindow::event(e);
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    updateDateTime();
    tmrDateTimeUpdate_->start();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // Nothing closes under running work.
    if (BusyGuard::isBusy()) {
        e->ignore();
        return;
    }
    for (TfrmKorbForm* w : DataWindows())
        if (!w->CloseQuery()) {
            e->ignore();
            return;
        }
    tmrDateTimeUpdate_->stop();
    writeSettings();
    // Last to first; each window has answered its close query already.
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) delete *it;
    e->accept();
}

}  // namespace korb
