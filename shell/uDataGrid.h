// The data grid: a table view over a TDataSetModel whose first column (the record number) stays
// frozen at the left while the others scroll, which keeps its current row on the data set's
// current record, and whose header shows the data set's sort mark. The grid's own sorting is off:
// the data set sorts.
#pragma once

#include <QTableView>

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

private:
    void updateFrozenGeometry();
    void followCurrentRecord(int row);

    TDataSetModel* model_;
    QTableView* frozen_;
    int popupColumn_ = -1;
    bool following_ = false;
};

}  // namespace korb
