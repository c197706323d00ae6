// The one table model over a data set: rows are the records the data set shows, in its order;
// columns its fields (the record number first). Cells are read where they lie (no copy, nothing
// per record), edits go through the data set's Edit and Post, and the model follows the data
// set's events: while its controls are disabled it stays silent and is reset once afterwards.
// The data entry grid and the preview grid both sit on one of these.
#pragma once

#include <QAbstractTableModel>

#include "core/StatData.h"

class QAbstractItemView;

namespace korb {

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The field's name under the header (popups act on it; the header shows the display label).
    static constexpr int FieldNameRole = Qt::UserRole + 1;

    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    // Follows another data set (nullptr: none); resets the model.
    void setDataSet(TStatDataSet* dataSet);
    TStatDataSet* dataSet() const { return ds_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The column's field takes typing (not calculated, not read-only), records or none.
    bool columnEditable(int column) const;
    // Makes the row current, starts editing and writes the text into the field. A text equal to
    // what the cell shows changes nothing (an editor left as it was opened types nothing into
    // the record). A value the field refuses is reported by `refused` with the data set's
    // message and leaves the record as it was (in edit with everything accepted so far), and
    // the answer is false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The last value given to setData was refused (a view's editor commits without an answer).
    // Nothing of it stays in the record: what the record holds is what the grid shows.
    bool editRefused() const { return editRefused_; }

    // The row of the data set's current record (-1 when none); the record shown at a row.
    int currentRow() const;
    void setCurrentRow(int row);
    TBookmark bookmarkAt(int row) const;
    // The row showing the record with this identifier, -1 when it is not shown.
    int rowOf(const TBookmark& record) const;
    // The field name of a column ("" out of range).
    std::string fieldName(int column) const;
    int columnOfField(const std::string& fieldName) const;  // -1 when none

    // A record is being edited or entered.
    bool hasPendingRecord() const;
    // Posts a pending edit or insert (the navigator's post button); a refusal is reported and
    // the record stays in edit. False when the post failed.
    bool postPending();
    // Ends a pending edit or insert as leaving its record does: a record something was typed
    // into is posted (a refusal is shown, the record stays in edit and the answer is false); one
    // nothing was typed into is let go (an edit ends, a new record is dropped).
    bool leavePending();
    // Undoes a pending edit (a new record is dropped).
    void cancelPending();
    // The row shows a new record nothing has been typed into.
    bool isUntouchedNewRecord(int row) const;
    // Starts a new record where the data set puts it, as the navigator's insert button does (the
    // pending record left first); a refusal is shown. False when no new record was started.
    bool startNewRecord();
    // Starts a new record after the last one, as moving past the last record does (the pending
    // record left first). A new record nothing was typed into is not followed by another: false,
    // as when a refusal stops it.
    bool appendRecord();

signals:
    // Another record became current (navigation, insert, post).
    void currentRowChanged(int row);
    // A value or a record was refused, with the data set's words; the view says it.
    void refused(const QString& text);

private:
    void dataSetEvent(TDataEvent event);
    void resetAll();
    int insertRow() const;  // the row of a record being inserted, -1 when none
    int sourceRow(int row) const;  // index entry of a grid row (the insert row: -1)
    // Runs a change of the data set; a failure is reported by `refused`.
    template <class F>
    bool tried(F&& change);

    TStatDataSet* ds_ = nullptr;
    int listenerId_ = 0;
    bool editRefused_ = false;
    int rows_ = 0;     // as last told to the views
    int columns_ = 0;
};

// Hides (or deletes) the records selected in `view`, a view over a TDataSetModel, in selection
// order, with the data set's controls disabled; refreshes the data set, enables its controls and
// clears the view's selection in every case. Returns how many records were selected. A failure
// is raised after the clean-up; records done before it stay done.
int HideOrDeleteSelectedRows(QAbstractItemView* view, bool hide);

}  // namespace korb
