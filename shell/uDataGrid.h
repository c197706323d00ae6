// The data grid: a table view over a TDataSetModel whose first column (the record number) stays
// frozen at the left while the others scroll, which keeps its current row on the data set's
// current record, and whose header shows the data set's sort mark. The grid's own sorting is off:
// the data set sorts.
// The cursor never wraps: Tab goes on from a record's last field to the next record's first one
// and Shift+Tab back the same way, stopping at the first record's first field; past the last
// record, Tab and Down start a new record in a grid that allows appending (the data entry grid),
// as the navigator's insert does, and stop in any other. Tab keeps the focus in the grid.
#pragma once

#include <QTableView>

#include <vector>

#include "core/StatData.h"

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
    // Writes the text of an open cell editor into the record, as leaving the cell does, and
    // closes the editor. False when the field refused it: the data set's message was shown and
    // the editor stays open with what was typed.
    bool commitOpenEditor();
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
    // In a grid with no records, a typed value, Insert or Down starts the first one.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab, Shift+Tab and Down at the grid's ends (see above); every other move as the table's.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateFrozenGeometry();
    void followCurrentRecord(int row);
    // The cursor put on a cell without the data set moving (its record selected, when asked).
    void placeCursor(int row, int column, bool selectRow);
    // The next data field from `column` in the header's order (step +1 or -1), -1 when none;
    // the record number is not a field. From -1 forward: the first field.
    int fieldBeside(int column, int step) const;
    int firstField() const { return fieldBeside(-1, 1); }
    // Past the last record: a new record with the cursor on its `column`, or nothing.
    QModelIndex appendRecordAt(int column);

    TDataSetModel* model_;
    QTableView* frozen_;
    int popupColumn_ = -1;
    bool following_ = false;
    int headingColumn_ = -1;  // the column the cursor moves to while the data set follows it
    bool appending_ = false;
};

}  // namespace korb
