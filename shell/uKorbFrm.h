// TfrmKorbForm: the data window. An MDI child of the main window that owns one document (data set,
// options, worklog, filter history, variable groups; the open data file is the document's), hosts
// the 13 analysis screens (one visible at a time, created on first selection), passes the screens'
// reports on (data modified, progress, status text, extended message), shows the data preview
// grid and the record comment beneath the analysis screens, and decides whether it may close.
//
// It reaches the main window only through IKorbFrame (uKorbFrame.h). The screens' four window
// messages are direct calls here: DataModified, SetProgressPercent, SetStatusText and
// SetExtendedMessage, each complete when it returns.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "core/uMatrix.h"
#include "shell/uFormMan_Builders.h"
#include "shell/uKorbDoc.h"
#include "shell/uScreenRegistry.h"

class QLabel;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QSplitter;

namespace korb::kchart {
class Chart;
}

namespace korb {

class IKorbFrame;
class TDataGrid;
class TfrmFileOptions;
class TGradient;
class TKorbinetChildForm;
class TRecordCommentEditor;

// One row of the screen table.
struct TFormEntry {
    QString ClassName;
    QString Caption;
    int HelpContext = 0;
    TKorbinetChildForm* Form = nullptr;  // created on first selection, owned by the window
};

// Data commands supplied by the data dialogs; the data entry screen's buttons and the main window
// reach them through TfrmKorbForm::DataDesign and friends. An unset hook does nothing.
struct TDataCommandHooks {
    std::function<void(TfrmKorbForm&)> DataDesign, DataFilter, DataSort;
};
TDataCommandHooks& DataCommandHooks();

// Cascaded data windows: how far each lies below and right of the one before it (its title bar
// and frame, so every title bar stays in sight), and the place of window `index` of a cascade of
// windows of `size` in `area`. A cascade that would leave the area starts again at its top, one
// step further right, and no window reaches past the area's right or bottom edge.
int CascadeStep(QMdiSubWindow* sub);
QRect CascadeSlot(const QRect& area, QSize size, int index, int step);

class TfrmKorbForm : public QWidget {
    Q_OBJECT

public:
    // Builds the window, adds it to the frame's MDI area, selects the data entry screen and
    // captions it "Untitled" and the frame's counter. With `show` it is shown at once
    // (ShowInFrame); otherwise it stays hidden, touching no other window, until ShowInFrame.
    explicit TfrmKorbForm(IKorbFrame& frame, bool show = true);
    ~TfrmKorbForm() override;

    // A new window loaded from a data file; on failure the error has been shown, the window
    // closed and its file released, and the answer is nullptr. A loaded file goes to the top of
    // the recent-file list.
    static TfrmKorbForm* OpenFile(IKorbFrame& frame, const QString& path);

    IKorbFrame& Frame() const { return frame_; }
    QMdiSubWindow* SubWindow() const { return subWindow_; }
    // Shows the window in the MDI area, maximized when it is the only window there, and makes it
    // the active, front window.
    void ShowInFrame();

    // ---- the document
    TKorbDocument& Document() { return doc_; }
    TStatDataSet& sdsMain() { return doc_.DataSet; }
    TAppOptions& Options() { return doc_.Options; }
    std::vector<TWorklog>& Worklog() { return doc_.Worklog; }
    std::vector<std::string>& FilterHistory() { return doc_.FilterHistory; }
    std::vector<TVariableGroup>& VariableGroups() { return doc_.VariableGroups; }
    std::vector<std::string>& WatchList() { return watchList_; }  // not stored in the file
    int FileVersion() const { return doc_.FileVersion; }
    QString FileName() const;
    bool ReadOnly() const { return doc_.ReadOnly(); }
    bool Modified() const { return doc_.Modified; }
    void SetModified(bool modified) { doc_.Modified = modified; }
    // The caption given at creation or after an import; used when there is no file name.
    QString Title;
    bool DataPreview() const { return dataPreview_; }
    void SetDataPreview(bool show);

    // ---- screens
    const std::array<TFormEntry, kScreenCount>& Screens() const { return screens_; }
    TKorbinetChildForm* CurrentScreen() const { return current_; }
    int CurrentScreenIndex() const { return currentIndex_; }
    QWidget* ClientPanel() const { return pnlClient_; }
    // Selects screen `index` (0 to 12); out of range, the current one or an unregistered class:
    // nothing.
    void opnlMenuItemSelect(int index);
    // Sets the caption and renames this window's entry in the main window's window list.
    void SetWindowTitle(const QString& text);

    // ---- the four screen reports
    // Marks every screen for refresh, refreshes the visible one unless the busy guard is busy,
    // and marks the document modified.
    void DataModified();
    // The main window's progress with percent / 100; a failure is retried with 0.
    void SetProgressPercent(int percent);
    void SetStatusText(const QString& text);
    // The last status text this window reported; the main window shows it again whenever the
    // window becomes the active one.
    QString StatusText() const { return statusText_; }
    void SetExtendedMessage(const QString& text);
    QString ExtendedMessage() const;
    // After every post and delete in sdsMain (screens that hide records call it too): reports
    // the change while the data set's controls are enabled; marks the document modified always.
    void sdsMainAfterPost();

    // ---- forwarders to the current screen (false / nothing without one)
    bool CanPrint();
    void Print();
    bool CanPrintPreview();
    void PrintPreview();
    bool CanAddToWorklog();
    void AddToWorklog();
    bool CanRemoveAll();
    void RemoveAll();

    // A screen's state behind the commands above changed (a chart made or dropped): the main
    // window's commands follow when it is the current screen.
    void ScreenStateChanged(TKorbinetChildForm* screen);

    int32_t RecordCount();
    // The help context of the current screen (its row + 1), 0 without one.
    int ScreenHelpContext() const;
    void ShowScreenHelp();

    // Rebuilds a grid over a data set: one column per field, the record number frozen at the
    // left, the sort mark on the data set's sort field.
    void ConfigureGridView(TDataGrid* grid, TStatDataSet* dataSet);
    TDataGrid* PreviewGrid() const { return dbgrdViewer_; }
    // The data entry screen receives the data set again and the preview grid is rebuilt.
    void Rebind();

    // ---- the data file
    // Reads a data file into this (new) window; shows the "Apply File Settings" question and the
    // read-only warning. False when it failed (the error has been shown).
    bool LoadFromFile(const QString& path);
    // Writes the document to `path` in FileVersion; false, with the error shown, when refused.
    bool SaveToFile(const QString& path);
    // Save: to the file name, or Save As when there is none. True when the document was saved.
    bool FileSaveAction();
    // Save As: the dialog, the version by filter, the save, the new name and the recent list.
    bool FileSaveAsAction();

    // ---- data commands
    // What was typed goes into the data before a command acts on it (saving, closing, every data
    // and file command, leaving the data entry screen): the record comments, a cell editor's
    // text and the record being edited or entered (a new record nothing was typed into is
    // dropped). False, with the refusal said and the editor left open with what was typed,
    // where a value is refused: the command must not run then.
    bool CommitEdits();
    // After fields changed: drops stale watch-list names, rebinds, reports the data modified.
    void RefreshAfterStructureChange();
    // Sort by a field ("" for entry order); no data-modified report.
    void SortByField(const std::string& fieldName, bool ascending);
    // Takes over another data set's column store (it gets this window's in exchange).
    void AssignDataSet(TStatDataSet& dataSet);
    void DataDesign();
    void DataFilter();
    void DataSort();

    // ---- services of the screens (uFormMan.h)
    void BuildDataMatrix(std::vector<std::string>& variables, TZelMatrix& data,
                         TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes, bool keepMissing,
                         const std::stop_token& stop = {});
    void BuildDataMatrixEx(std::vector<std::string>& variables, TZelMatrix& data,
                           TZelMatrix* recordNumbers, TFieldTypeSet fieldTypes,
                           const std::string& groupField, std::vector<std::string>* groupLabels,
                           TZelMatrix* groupIndex, bool keepMissing, const std::stop_token& stop = {});
    void GetDistinctValues(const std::string& fieldName, std::vector<std::string>& values);
    std::string WatchListHtml();
    // Drops the most recently added page when 40 are held, appends the new one, marks modified.
    void AddWorklogEntry(const std::string& title, const std::vector<std::string>* htmlLines,
                         const kchart::Chart* chart,
                         const std::optional<std::vector<uint8_t>>& spinGraph);

    // The close query: every screen 0 to 7 is asked, then the save question.
    bool CloseQuery();
    // After a refused close query: whether the user refused it (Cancel to the save question, or a
    // save that did not happen) rather than the window itself.
    bool CloseCancelledByUser() const { return closeCancelledByUser_; }

    // The caption strip's colours for a display of this many bits per pixel: the application's
    // caption colours, or mid-grey below 15 bits. Called when the window is shown.
    void ApplyDisplayDepth(int bitsPerPixel);
    // The popup menu of the analysis screens (rows 0 to 7); attached to no control.
    QMenu* ViewsMenu() const { return pmenuViews_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildScreenTable();
    void showPreview(bool show);
    void splitViewerMoved();
    void hidePointHints();
    // Gives the keyboard focus to this window's last focused control, else its first one.
    void takeFocus();
    // Comments typed in either memo and not yet stored go to their records (before saving).
    void storeComments();
    // Runs a save with its failure shown; true when it succeeded.
    bool savedOrTold(const std::function<void()>& save);

    IKorbFrame& frame_;
    TKorbDocument doc_;
    std::vector<std::string> watchList_;
    bool dataPreview_ = false;
    QString statusText_;
    std::array<TFormEntry, kScreenCount> screens_;
    TKorbinetChildForm* current_ = nullptr;
    int currentIndex_ = -1;
    int dataSetListener_ = 0;  // tells the frame of changes to the data set
    bool closeCancelledByUser_ = false;
    int building_ = 0;  // > 0 while a builder pumps events: the window must not close
    // While a data matrix is built: the builder's pump lets the processing window's Cancel
    // through; the window refuses to close and posts made meanwhile report nothing until the
    // build is over.
    struct Building {
        explicit Building(TfrmKorbForm& w) : w(w) {
            ++w.building_;
            w.sdsMain().DisableControls();
        }
        ~Building() {
            w.sdsMain().EnableControls();
            --w.building_;
        }
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
        // Pumps at the first call and then at most every 10 ms: the window stays drawn and
        // Cancel is heard without a million records paying for a pump every few hundred.
        static std::function<void()> pump();
        TfrmKorbForm& w;
    };

    QMdiSubWindow* subWindow_ = nullptr;
    TGradient* gradTitle_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblExtendedMsg_ = nullptr;
    QWidget* pnlClient_ = nullptr;
    QSplitter* splitViewer_ = nullptr;
    TDataGrid* dbgrdViewer_ = nullptr;
    QWidget* pnlComments_ = nullptr;
    QPlainTextEdit* memoComment_ = nullptr;
    TRecordCommentEditor* comments_ = nullptr;
    QMenu* pmenuViews_ = nullptr;
};

}  // namespace korb
