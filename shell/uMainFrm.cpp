// The main window's life: construction, the registry values it keeps, its events and closing.
#include "shell/uMainFrm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcutEvent>
#include <QStatusTipEvent>
#include <QKeyEvent>
#include <QTimer>

#include "platform/ui/BusyGuard.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Registry.h"
#include "platform/ui/ScreenFit.h"
#include "shell/uDataGrid.h"
#include "shell/uKorbFrm.h"

namespace korb {

namespace {

const char* const kToolbarKey = "\\Software\\Brevandor Tech\\Korbinet\\ToolbarsV5";
// The caption strip and its text in the Office 2003 blue scheme.
const QColor kCaption(89, 135, 214), kCaptionText(255, 255, 255);
// While work pumps events the command enabling is looked at again this often.
constexpr int kBusyActionUpdateMs = 50;

}  // namespace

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

    helpPath_ = QString::fromStdString(DefaultHelpFolder(QCoreApplication::applicationDirPath().toStdString()));
    readSettings();
    // The driver manager is only probed here; the ODBC unit keeps its own handle.
    odbcAvailable_ = OdbcCheck() ? OdbcCheck()() : false;
    LoadODBCFavorites();

    tmrDateTimeUpdate_ = new QTimer(this);
    tmrDateTimeUpdate_->setObjectName("tmrDateTimeUpdate");
    tmrDateTimeUpdate_->setInterval(1000);
    connect(tmrDateTimeUpdate_, &QTimer::timeout, this, guardedSlot(this, &TfrmMain::updateDateTime));

    connect(mdiArea_, &QMdiArea::subWindowActivated, this,
            guardedSlot([this](QMdiSubWindow* now) { windowActivated(now); }));
    connect(qApp, &QApplication::focusChanged, this, guardedSlot([this](QWidget*, QWidget* now) {
        // A list or grid with the focus reports its selection changes (Hide, Copy follow them).
        if (auto* view = qobject_cast<QAbstractItemView*>(now))
            if (QItemSelectionModel* sel = view->selectionModel(); sel && !watchedSelections_.contains(sel)) {
                watchedSelections_.removeIf([](const QPointer<QItemSelectionModel>& p) { return !p; });
                watchedSelections_ << sel;
                connect(sel, &QItemSelectionModel::selectionChanged, this, guardedSlot(this, &TfrmMain::updateActions));
            }
        updateActions();
    }));
    qApp->installEventFilter(this);
    InstallScreenFit();  // every window and dialog inside the screen
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, guardedSlot([this] { updateActions(); }));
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

// ---- registry -----------------------------------------------------------------------------

// The stored placement fitted into the work area of the screen nearest to it.
static std::optional<TPlacement> fittedPlacement(const TMainSettings& settings) {
    std::vector<TPlacement> areas;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        areas.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    return FitPlacement({settings.LocationX, settings.LocationY, settings.Width, settings.Height}, areas);
}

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
    } else if (const std::optional<TPlacement> fit = settings_.HasPlacement ? fittedPlacement(settings_) : std::nullopt) {
        setGeometry(fit->X, fit->Y, fit->Width, fit->Height);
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

QColor TfrmMain::CaptionColor() const { return kCaption; }

QColor TfrmMain::CaptionTextColor() const { return kCaptionText; }

bool TfrmMain::DataPreview() const { return Action("actDataPreview")->isChecked(); }

// ---- events -------------------------------------------------------------------------------

void TfrmMain::scheduleActionUpdate() {
    if (actionUpdatePending_) return;
    actionUpdatePending_ = true;
    QTimer::singleShot(0, this, guardedSlot([this] {
        actionUpdatePending_ = false;
        // Work that pumps events is still running: its results come when it ends.
        if (BusyGuard::isBusy()) scheduleActionUpdateLater();
        else updateActions();
    }));
}

void TfrmMain::scheduleActionUpdateLater() {
    QTimer::singleShot(kBusyActionUpdateMs, this, guardedSlot([this] { scheduleActionUpdate(); }));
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

bool TfrmMain::gridLeaveKey(QEvent* e) {
    // The window area takes Ctrl+Tab for itself (the next window) before the focused control
    // sees it; in a data grid, where Tab moves between fields, it is the key that leaves the grid.
    const auto* key = static_cast<QKeyEvent*>(e);
    const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                         (key->modifiers() & ~Qt::ShiftModifier) == Qt::ControlModifier;
    if (!ctrlTab) return false;
    QWidget* focus = QApplication::focusWidget();
    TDataGrid* grid = nullptr;
    for (QWidget* w = focus; w && !grid; w = w->parentWidget()) grid = qobject_cast<TDataGrid*>(w);
    if (!grid || !mdiArea_->isAncestorOf(grid)) return false;
    grid->leaveByKeyboard(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    bool handled = false;
    guarded([&] {
        switch (e->type()) {
            case QEvent::MouseButtonRelease:
            case QEvent::KeyRelease: scheduleActionUpdate(); break;
            case QEvent::Shortcut: handled = menuLetterShortcut(watched, static_cast<QShortcutEvent*>(e)->key()); break;
            case QEvent::KeyPress: handled = gridLeaveKey(e) || dialogHelpKey(watched, e); break;
            case QEvent::ShortcutOverride: {
                // A command key is matched against the actions as they stand now: a button pressed
                // by its letter a moment ago (Alt+C: Calculate) may have made Copy to Worklog
                // possible since the last update, which waits for a key's release.
                const auto* key = static_cast<QKeyEvent*>(e);
                const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier) ||
                                     (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
                if (command && !BusyGuard::isBusy()) updateActions();
                break;
            }
            default: break;
        }
    });
    return handled || QMainWindow::eventFilter(watched, e);
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        guarded([&] { AppHint(static_cast<QStatusTipEvent*>(e)->tip()); });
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
    // A close query that fails keeps the program, as one the user answers with Cancel.
    bool mayClose = false;
    guarded([&] {
        for (TfrmKorbForm* w : DataWindows())
            if (!w->CloseQuery()) {
                refusedToClose(w);
                return;
            }
        mayClose = true;
    });
    if (!mayClose) {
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
