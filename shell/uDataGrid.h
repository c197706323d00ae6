// The data grid: a table view over a TDataSetModel whose first column (the record number) stays
// frozen at the left while the others scroll, which keeps its current row on the data set's
// current record, and whose header shows the data set's sort mark. The grid's own sorting is off:
// the data set sorts.
// Every key the grid handles is decided by one table (uDataGrid_Keys.h), with the editor open or
// not; the table view's own key handling (row search as letters are typed, wrapping, editors
// opened on its triggers) never runs. Whatever leaves a cell or a record, a key, a click on
// another cell, the record numbers or the row headers, a popup, a command, first takes what was
// typed into the data (takeTyped); a value refused there is said once, after the event at hand
// has been handled (never inside a menu's, popup's or shortcut's own handling), and nothing else
// happens: the editor stays open with the text typed, the cursor where it was.
#pragma once

#include <QTableView>

#include <vector>

#include "core/StatData.h"
#include "shell/uDataGrid_Keys.h"

namespace korb {

class TDataSetModel;

class TDataGrid : public QTableView {
    Q_OBJECT

public:
    explicit TDataGrid(QWidget* parent = nullptr);
    ~TDataGrid() override;

    TDataSetModel* dataModel() const { return model_; }
    // The view of the frozen column (for tests and popups).
    QTableView* frozenView() const { return frozen_; }
    // Sort mark on the column of `fieldName` ("" clears every mark).
    void setSortMark(const std::string& fieldName, bool ascending);
    // The column whose header was last right-clicked (-1: a cell or no header).
    int popupColumn() const { return popupColumn_; }
    // How far what was typed is taken: the open editor's text into its record (the record
    // stays in edit), or that and then the record itself posted (one nothing was typed into is
    // let go: an edit ends, a new record is dropped).
    enum class Typed { Cell, Record };
    // The one way what was typed goes into the data first: true when it is in (or there was
    // nothing), the editor closed. False when a value or the record is refused: the refusal is
    // said once, queued, the editor stays open with the text typed and keeps the focus.
    bool takeTyped(Typed how);
    // The records selected, by their identifiers (a post, a dropped new record or a sort moves
    // the rows and clears the selection); the selection made of the rows of such records that
    // are shown.
    std::vector<TBookmark> selectedRecords() const;
    void selectRecords(const std::vector<TBookmark>& records);
    // A cell's editor is open.
    bool isEditing() const { return state() == EditingState; }
    // Closes an open cell editor without writing its text, as Escape does.
    void discardOpenEditor();
    // Starts a new record as the navigator's insert button does and gives it the keyboard: the
    // cursor on its first field, the focus in the grid. False when none was started.
    bool startNewRecord();
    // Appending allowed: new records are started from the keyboard (off unless set).
    void setAppending(bool on) { appending_ = on; }
    // Ctrl+Tab and Ctrl+Shift+Tab: what was typed is taken, then the focus goes to the next
    // (previous) control. False when a typed value is refused (the editor keeps it).
    bool leaveByKeyboard(bool next);
    // What a key does here, as the key table decides it (for tests and the help text).
    GridAction actionFor(const QKeyEvent& event) const;
    // Whether new records can be started and typed into here: appending allowed in a grid that
    // can be edited, with a field to type into.
    bool takesNewRecords() const;

signals:
    // Right click on a column header (column) or on the cells and row headers (-1).
    void headerPopupRequested(int column, const QPoint& globalPos);
    void rowPopupRequested(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The row headers' width settles after the rows arrive: the frozen column follows it.
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // Every key through the key table.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // A click on another cell takes what was typed first; refused, the click does nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The record numbers' and the row headers' clicks, and the editor's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFrozenGeometry();
    void followCurrentRecord(int row);
    // The cursor put on a cell without the data set moving (its record selected, when asked).
    void placeCursor(int row, int column, bool selectRow);
    // The next field Tab stops at from `column` in the header's order (step +1 or -1), -1 when
    // none: a shown field the user types into (in a grid that takes no typing, any shown field);
    // the record number is not a field. From -1 forward: the first field.
    int fieldBeside(int column, int step) const;
    int firstField() const { return fieldBeside(-1, 1); }
    // The next shown field from `column` (calculated ones too), -1 when none.
    int shownBeside(int column, int step) const;
    // The grid takes typing: an editable grid.
    bool typable() const { return editTriggers() != NoEditTriggers; }
    CellKind kindOf(const QModelIndex& index) const;
    GridPlace placeOf(const QModelIndex& index) const;
    // Runs the key table's action for a key pressed in the grid or in its editor; false when
    // the key is not the grid's.
    bool runKey(QKeyEvent* event);
    // Moves the cursor to `target`, what was typed taken first (the record, when the target is
    // another one); the editor opened there when asked. False when refused or nowhere to go.
    bool moveTo(const QModelIndex& target, const QKeyEvent* event, bool openEditor);
    // Opens the editor on `index`, with the key typed in place of its value when given.
    void openEditorAt(const QModelIndex& index, QKeyEvent* withKey);
    // A click at `target` (invalid: no cell): what was typed taken as the click needs; false
    // when refused (the click then does nothing).
    bool clickAllowed(const QModelIndex& target);
    // The refusal said once, after the event being handled.
    void sayRefused(const QString& text);

    TDataSetModel* model_;
    QTableView* frozen_;
    int popupColumn_ = -1;
    bool following_ = false;
    int headingColumn_ = -1;  // the column the cursor moves to while the data set follows it
    bool appending_ = false;
    bool refusalQueued_ = false;
    int anchorRow_ = -1;  // where a Shift+move selection started
};

}  // namespace korb
