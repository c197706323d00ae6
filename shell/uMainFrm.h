// TfrmMain: the program's MDI frame. Menus and seven toolbars, the side bar with the screens and
// tools, the status bar, the recent-file list, help, and one action for nearly every command,
// enabled by one rule set (updateActions). Data windows are made here (New, Open, the recent
// list, the command line) and reach the frame only through IKorbFrame.
//
// Commands whose work belongs to other units (data dialogs, import and export, ODBC, the
// worklog, XML) are actions here too; app/ connects them at start-up with SetCommandHook, and an
// unconnected one does nothing. A command that fails shows its error through guarded().
//
// The work is spread by job: uMainFrm.cpp (life, settings, events), uMainFrm_Actions.cpp (the
// action table, hooks, enabling), uMainFrm_Menus.cpp (menus, toolbars, side bar, screens),
// uMainFrm_Files.cpp (Open, New, recent list, favourites, Send Mail), uMainFrm_Edit.cpp (Cut,
// Copy, Paste, Save HTML), uMainFrm_Windows.cpp (active window, window list, layouts),
// uMainFrm_Status.cpp (the status bar) and uMainFrm_Help.cpp (help pages, web pages, About).
#pragma once

#include <QMainWindow>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/uKorbFrame.h"
#include "shell/uMainFrm_Model.h"

class QAction;
class QDialog;
class QActionGroup;
class QDockWidget;
class QItemSelectionModel;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class QToolBox;

namespace korb {

class SettingsStore;
class TStatDataSet;
class TfrmAbout;
class TfrmKorbForm;

class TfrmMain : public QMainWindow, public IKorbFrame {
    Q_OBJECT
public:
    // `store` holds the registry values (the program's QSettings store when none is given).
    explicit TfrmMain(SettingsStore* store = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- hooks filled by app/
    // The work of an action, by the action's objectName ("actDataTranspose"); an empty hook
    // disconnects it. Returns the hook it replaces.
    static std::function<void(TfrmMain&)> SetCommandHook(const QString& actionName,
                                                         std::function<void(TfrmMain&)> hook);
    // Opening a file that is neither .kbf nor .xml: the import preview (path, Open filter index).
    static std::function<void(TfrmMain&, const QString& path, int filterIndex)>& ImportFileHook();
    // Opening an .xml file into a new window captioned "Imported from XML".
    static std::function<void(TfrmMain&, const QString& path)>& OpenXmlHook();
    // An XML document handed over as text (automation) into a new window.
    static std::function<void(TfrmMain&, const QString& text)>& ImportXmlTextHook();
    // Favorites item k (from 0).
    static std::function<void(TfrmMain&, int index)>& OpenFavoriteHook();
    // Whether the ODBC driver manager loads ("Import ODBC ..." is disabled when it does not).
    static std::function<bool()>& OdbcCheck();

    // ---- IKorbFrame
    QMdiArea* MdiArea() override { return mdiArea_; }
    void SetProgress(double fraction) override;
    void SetStatusText(const QString& text) override;
    void AddWindowListEntry(TfrmKorbForm* window, const QString& caption) override;
    void RenameWindowListEntry(TfrmKorbForm* window, const QString& caption) override;
    void RemoveWindowListEntry(TfrmKorbForm* window) override;
    int NewWindowCount() const override { return newWindowCount_; }
    void AddRecentFile(const QString& path) override;
    QColor CaptionColor() const override;
    QColor CaptionTextColor() const override;
    bool DataPreview() const override;
    void ShowHelpContext(int context) override;
    // Help > Keyword Search: the keyword index of the help pages.
    void ShowHelpKeywords();
    void ScreenChanged(TfrmKorbForm* window) override;
    void DataSetChanged(TfrmKorbForm* window) override;

    // ---- operations of the main window
    // Opens a path by its extension: ".kbf" into a new data window, ".xml" and the rest through
    // the hooks. A missing path or a folder: "Unable to open file.".
    void OpenFile(const QString& path, int filterIndex);
    // The counter behind "Untitled", raised before a new, ODBC, favourite, historian or
    // transposed-data window is made.
    int IncrementNewWindowCount() { return ++newWindowCount_; }
    // File > New: a fresh data window whose data design runs at once.
    TfrmKorbForm* NewDataWindow();
    // A new window that takes the data set over (Transpose): it gets the next "Untitled" number.
    TfrmKorbForm* OpenDataSet(TStatDataSet& dataSet);
    // A new window from an XML document given as text.
    void ImportXMLText(const QString& text);
    void LoadODBCFavorites();
    bool CanCopyControl(QWidget* control) const;
    // The hint of the control under the mouse, in status panel 0.
    void AppHint(const QString& hint);
    // Enables every action by its rule.
    void updateActions();

    TfrmKorbForm* ActiveDataWindow() const;
    QList<TfrmKorbForm*> DataWindows() const;
    QAction* Action(const QString& name) const;
    // The commands, by action name, that leave the active data window's data alone: they act on
    // the control with the focus (a cell editor's Cut and Paste among them), on other windows or
    // files, or on the program itself, and run with a cell's editor still open. Every other
    // command first puts what was typed into the data, and does not run where it is refused.
    static const QStringList& DataFreeCommands();
    const TRecentFiles& RecentFiles() const { return recent_; }
    QMenu* RecentMenu() const { return mnuReopen_; }
    QMenu* WindowMenu() const { return mnuWindow_; }
    QMenu* FavoritesMenu() const { return mnuFavorites_; }
    // Status panels in order: hint, progress, filter, sort, date and time, status text.
    QWidget* StatusPanel(int index) const;
    QProgressBar* ProgressBar() const { return pbarStatus_; }
    QDockWidget* SideBar() const { return dxsbarOptions_; }
    QToolBox* SideBarGroups() const { return sideGroups_; }
    QList<QToolBar*> Toolbars() const;
    QDialog* AboutBox() const { return about_; }

    // The window-list entries as the menu shows them (refreshed from the windows' captions).
    QStringList WindowListEntries();
    // Clicking a recent entry / a window-list entry.
    void ReopenClick(int index);
    void WindowListClick(int index);
    // The MDI layouts of the Window menu.
    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void ArrangeIcons();

signals:
    void helpRequested(int context);

protected:
    bool event(QEvent* event) override;
    // Watches the whole application: after each click or key the commands are enabled again (a
    // screen may have results by then), and a mnemonic of a control in a data window gives way
    // to the menu bar's letter.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ActionSpec;
    // The actions in the groups of the menus (uMainFrm_Actions.cpp).
    void createActions();
    void createFileActions();
    void createEditActions();
    void createViewActions();
    void createDataActions();
    void createToolActions();
    void createWindowActions();
    void createHelpActions();
    void makeActions(const std::vector<ActionSpec>& table);
    template <class R>
    std::function<void()> onActiveWindow(R (TfrmKorbForm::*command)());
    std::function<void()> hookOrActiveWindow(const char* name, void (TfrmKorbForm::*command)());
    // The menus, one for each on the menu bar (uMainFrm_Menus.cpp).
    void createMenus();
    QMenu* createFileMenu();
    QMenu* createEditMenu();
    QMenu* createViewMenu();
    QMenu* createDataMenu();
    QMenu* createToolsMenu();
    QMenu* createWindowMenu();
    QMenu* createHelpMenu();
    void createToolbars();
    void createSideBar();
    void createStatusBar();
    void readSettings();
    void writeSettings();
    QAction* makeAction(const char* name, const QString& caption, const QString& hint,
                        std::function<void()> run = {});
    // Runs `run` when `a` is triggered, as every command runs: later while work is busy, with its
    // failure shown, and, unless the command leaves the data alone, only once what was typed
    // into the active data window is in its data (TfrmKorbForm::CommitEdits).
    void connectCommand(QAction* a, std::function<void()> run);
    void runHook(const QString& name);
    void rebuildRecentMenu();
    void updateDateTime();
    void updateStatusIcons();
    // Brings everything that shows the active data window up to date: command enabling, the
    // status icons and text, the side bar's highlighted screen.
    void followActiveWindow();
    void windowActivated(QMdiSubWindow* now);
    // Exit stopped at `window`: it comes to the front, and the user is told unless it was the
    // user's own answer that kept it open.
    void refusedToClose(TfrmKorbForm* window);
    void highlightScreen(int index);
    // Enabling once the event being handled now is done.
    void scheduleActionUpdate();
    void scheduleActionUpdateLater();
    // Alt and a menu's letter sent to a control of a data window: opens that menu instead.
    bool menuLetterShortcut(QObject* receiver, const QKeySequence& key);
    void selectScreen(int index);
    void quickChart(const char* buttonName);
    void fileOpen();
    void editCopy();
    void saveHtml();
    void sendMail();
    void dataPreviewToggled(bool on);
    void resetAllMenus();
    void showAbout();
    // F1 in a window other than this one (a dialog, a wizard): the help context of the control
    // with the focus or of the nearest parent that has one. True when it showed a page.
    bool dialogHelpKey(QObject* watched, QEvent* e);
    // Ctrl+Tab and Ctrl+Shift+Tab in a data window's grid leave the grid.
    bool gridLeaveKey(QEvent* e);
    void openWebPage(const QString& url);

    std::unique_ptr<SettingsStore> ownStore_;
    SettingsStore* store_;
    QMdiArea* mdiArea_;
    std::map<QString, QAction*> actions_;
    QMenu* mnuReopen_ = nullptr;
    QMenu* mnuWindow_ = nullptr;
    QMenu* mnuFavorites_ = nullptr;
    QMenu* mnuScreens_ = nullptr;
    QAction* windowListSeparator_ = nullptr;
    QList<QToolBar*> toolbars_;
    QByteArray designState_;  // the bars as built, for "Reset All Menus"
    QDockWidget* dxsbarOptions_ = nullptr;
    QToolBox* sideGroups_ = nullptr;
    QList<QWidget*> panels_;
    QProgressBar* pbarStatus_ = nullptr;
    QTimer* tmrDateTimeUpdate_ = nullptr;
    TProgressState progress_;
    TRecentFiles recent_;
    TMainSettings settings_;
    std::vector<std::pair<QPointer<TfrmKorbForm>, QString>> windowList_;
    int newWindowCount_ = 0;
    bool odbcAvailable_ = false;
    QString helpPath_;
    int lastFilterIndex_ = 4;
    QPointer<QDialog> about_;
    bool actionUpdatePending_ = false;
    // The selections of the lists and grids that have had the focus; each reports its changes.
    QList<QPointer<QItemSelectionModel>> watchedSelections_;
    // The data window last active, and every one that has been: a switch back to one of them
    // first takes what was typed in the one left (windowActivated).
    QPointer<QMdiSubWindow> lastActive_;
    QList<QPointer<QMdiSubWindow>> shownWindows_;
};

}  // namespace korb
