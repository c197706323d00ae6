// TfrmDataEntry: screen 0 of every data window. A grid over the window's data set where the user
// views and edits records, enters new ones, deletes or hides selected records, hides a variable,
// sorts by a column, adds a variable to the watch list and edits the comment of the current
// record. Its column and row popups also serve the data window's preview grid.
#pragma once

#include <QString>

#include <functional>

#include "shell/uFilter_Model.h"  // kNoFilterApplied
#include "shell/uFormMan.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace korb {

class TDataGrid;
class TRecordCommentEditor;

// Texts of the screen.
inline constexpr const char* kRemoveAllQuestion =
    "This will remove all filtered records. This will not be permenant until the file is saved. "
    "Do you want to continue?";
inline constexpr const char* kDeleteRowsQuestion = "Are you sure you want to delete the record(s)?";

// "1 row hidden.", "3 rows deleted.".
QString RowsDoneMessage(int count, bool hidden);

class TfrmDataEntry : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmDataEntry(TfrmKorbForm* owner);
    ~TfrmDataEntry() override;

    void SetDataSet(TStatDataSet* dataSet) override;
    void DataSetChanged() override;
    bool CanRemoveAll() override { return true; }
    void RemoveAll() override;
    // Posts the record being edited or entered; refused (the reason shown) when the data set
    // refuses the post.
    bool CloseQuery() override;

    TDataGrid* Grid() const { return cxgrdMain_; }

    // The popups, on either grid (this screen's or the data window's preview).
    void ShowColumnPopup(TDataGrid* grid, int column, const QPoint& globalPos);
    void ShowRowPopup(TDataGrid* grid, const QPoint& globalPos);
    // The popup items' actions, with the grid and column the menu was opened on.
    void SortColumn(TDataGrid* grid, int column, int direction);  // 0 none, 1 asc, 2 desc
    void HideVariable(TDataGrid* grid, int column);
    void WatchVariable(TDataGrid* grid, int column);
    void DeleteOrHideRows(TDataGrid* grid, bool hide);
    void SelectAllRows(TDataGrid* grid);
    // Connects the popups to a grid (the data window does it for its preview grid).
    void AttachPopups(TDataGrid* grid);

    // Stores a comment being typed for the record it belongs to.
    void StoreComment();
    // What was typed goes into the data, as leaving the cell and the row does: an open cell
    // editor's text, then the record being edited or entered (a new record nothing was typed
    // into is dropped). False, with the refusal shown, where a value is refused.
    bool CommitEdits();

private:
    // The buttons' and popups' commands on the data run once what was typed is in it (the data
    // window's CommitEdits); a refused value is said and the command does not run.
    void onData(const std::function<void()>& command);
    void updateExtendedMessage();
    void buildNavigator();
    void navigate(void (TStatDataSet::*move)());

    bool bound_ = false;
    TDataGrid* popupGrid_ = nullptr;  // the grid and column the open popup belongs to
    int popupColumn_ = -1;
    TRecordCommentEditor* comments_ = nullptr;

    QLabel* lblSortOrder_ = nullptr;
    QPushButton* btnDESetup_ = nullptr;
    QPushButton* btnDEFilter_ = nullptr;
    QPushButton* btnSortBy_ = nullptr;
    QToolBar* dbnavDataEntry_ = nullptr;
    TDataGrid* cxgrdMain_ = nullptr;
    QPlainTextEdit* memoComment_ = nullptr;
    QMenu* pmenuDataGridColumns_ = nullptr;
    QMenu* pmenuDataGridRows_ = nullptr;
};

}  // namespace korb
