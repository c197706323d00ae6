/*
 * Presents a TStatDataSet as a Qt table model: one column per field and one row per record, plus
 * one extra row while a record is being inserted. setDataSet swaps the data set's listener, and
 * dataSetEvent turns the set's events into model resets, dataChanged signals or currentRowChanged.
 * Rows map to records through insertRow and sourceRow, which shift the rows after the insert
 * position by one. setData moves to the row, puts the record in edit and sets the field, while
 * tried catches each failing change and emits its message as refused. HideOrDeleteSelectedRows
 * turns a view's selected rows into bookmarks and hides or deletes those records in one call.
 */
#include "shell/uDataSetModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>

#include "platform/rtl/Errors.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"

namespace korb {

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
    // The listener is removed so the data set no longer calls into a destroyed model.
    if (ds_) ds_->RemoveListener(listenerId_);
}

void TDataSetModel::setDataSet(TStatDataSet* dataSet) {
    // The old set's listener goes first; passing nullptr just detaches and resets to zero rows.
    if (ds_) ds_->RemoveListener(listenerId_);
    ds_ = dataSet;
    if (ds_) listenerId_ = ds_->AddListener([this](TDataEvent e) { dataSetEvent(e); });
    resetAll();
}

void TDataSetModel::resetAll() {
    beginResetModel();
    const bool open = ds_ && ds_->Active();
    columns_ = open ? ds_->FieldCount() : 0;
    // While inserting there is one extra row: 5 records in insert state give 6 rows.
    rows_ = open ? ds_->RecordCount() + (insertRow() >= 0 ? 1 : 0) : 0;
    endResetModel();
    // Views are told the current row after every reset, since the reset drops their own idea of
    // it.
    emit currentRowChanged(currentRow());
}

void TDataSetModel::dataSetEvent(TDataEvent event) {
    switch (event) {
        case TDataEvent::DataSetChange: resetAll(); break;
        case TDataEvent::StateChange: {
            // Entering or leaving insert adds or removes the new record's row.
            const bool open = ds_->Active();
            const int rows = open ? ds_->RecordCount() + (insertRow() >= 0 ? 1 : 0) : 0;
            // A closed set, a changed row count or a changed field count resets everything;
            // otherwise control falls through to repaint the current row only.
            if (!open || rows != rows_ || ds_->FieldCount() != columns_) {
                resetAll();
                break;
            }
            [[fallthrough]];
        }
        case TDataEvent::RecordChange:
        case TDataEvent::FieldChange: {
            const int row = currentRow();
            if (row >= 0 && row < rows_ && columns_ > 0) {
                emit dataChanged(index(row, 0), index(row, columns_ - 1));
                emit headerDataChanged(Qt::Vertical, row, row);
            }
            break;
        }
        // A scroll only moves the current row; no cell contents are announced as changed.
        case TDataEvent::DataSetScroll: emit currentRowChanged(currentRow()); break;
    }
}

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

int TDataSetModel::insertRow() const {
    // With 5 records and RecNo 3, cur is 2, so the new row is row 2, before record 3. With RecNo
    // 5, cur is 4, which is n - 1, so the new row is row 5, after the last. With no records it is
    // row 0.
    if (!ds_ || ds_->State() != TDataSetState::dsInsert) return -1;
    // The new record goes before the current one, or to the end on the last record.
    const int n = ds_->RecordCount();
    const int cur = ds_->RecNo() - 1;
    return (n == 0 || cur < 0 || cur >= n - 1) ? n : cur;
}

int TDataSetModel::sourceRow(int row) const {
    const int ins = insertRow();
    // With the insert row at 2, rows 0 and 1 map to 0 and 1, row 2 to -1 (no stored record), and
    // row 3 to 2.
    if (ins < 0) return row;
    if (row == ins) return -1;
    return row > ins ? row - 1 : row;
}

int TDataSetModel::currentRow() const {
    if (!ds_ || !ds_->Active()) return -1;
    const int ins = insertRow();
    // While inserting, the cursor is on the new record's row.
    if (ins >= 0) return ins;
    return ds_->RecNo() - 1;
}

void TDataSetModel::setCurrentRow(int row) {
    if (!ds_ || !ds_->Active() || row == currentRow()) return;
    if (hasPendingRecord()) {
        // Leaving the pending record can take its row away (a new record dropped) or move
        // records (one posted into the middle, an edit sorted elsewhere): the record shown at
        // `row` is found again by its identifier.
        const TBookmark target = bookmarkAt(row);
        // A refused leave, or a record that no longer exists, leaves the cursor where it was.
        if (!leavePending() || !target || !ds_->BookmarkValid(target)) return;
        guarded([&] { ds_->GotoBookmark(target); });
        return;
    }
    const int src = sourceRow(row);
    // SetRecNo counts from 1, hence the +1; the insert row (src -1) and rows out of range are
    // ignored.
    if (src >= 0 && src < ds_->RecordCount()) ds_->SetRecNo(src + 1);
}

TBookmark TDataSetModel::bookmarkAt(int row) const {
    if (!ds_ || !ds_->Active()) return std::nullopt;
    const int src = sourceRow(row);
    const int32_t pos = ds_->DataStore()->IndexToPosition(src);
    // A row with no store position, such as the insert row, has no bookmark.
    if (pos < 0) return std::nullopt;
    return ds_->DataStore()->GetRecordId(pos);
}

int TDataSetModel::rowOf(const TBookmark& record) const {
    if (!ds_ || !ds_->Active() || !record) return -1;
    const TStatDSData& store = *ds_->DataStore();
    const int32_t pos = store.FindRecordId(*record);
    const int32_t entry = pos < 0 ? -1 : store.PositionToIndex(pos);
    if (entry < 0) return -1;
    const int ins = insertRow();
    // This is the inverse of bookmarkAt: entries at or after the insert row are shown one row
    // lower.
    return ins >= 0 && entry >= ins ? entry + 1 : entry;
}

std::string TDataSetModel::fieldName(int column) const {
    if (!ds_ || !ds_->Active() || column < 0 || column >= ds_->FieldCount()) return {};
    return ds_->Field(column).FieldName();
}

int TDataSetModel::columnOfField(const std::string& name) const {
    if (!ds_ || !ds_->Active() || name.empty()) return -1;
    const TField* f = ds_->FindField(name);
    return f ? f->Index() : -1;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !ds_ || !ds_->Active()) return {};
    const int row = index.row(), col = index.column();
    // The views may ask about rows they still know while the data set's controls are disabled.
    if (row >= rows_ || col >= ds_->FieldCount()) return {};
    const TField& field = ds_->Field(col);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // A pending row is read from the field's current value, DisplayText; any other row is
            // read from its stored record by DisplayTextAt.
            const bool pending = row == insertRow() ||
                                 (ds_->State() == TDataSetState::dsEdit && row == currentRow());
            if (pending) return fromCp1252(field.DisplayText());
            const int src = sourceRow(row);
            if (src < 0 || src >= ds_->RecordCount()) return {};
            return fromCp1252(field.DisplayTextAt(src));
        }
        case Qt::TextAlignmentRole: {
            const TFieldType t = field.DataType();
            // Integer and float fields are right-aligned, everything else left.
            const bool number = t == ftInteger || t == ftFloat;
            return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        case FieldNameRole: return fromCp1252(field.FieldName());
        default: return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!ds_ || !ds_->Active()) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= ds_->FieldCount()) return {};
        const TField& field = ds_->Field(section);
        if (role == Qt::DisplayRole) return fromCp1252(field.DisplayLabel());
        if (role == FieldNameRole) return fromCp1252(field.FieldName());
        return {};
    }
    if (role != Qt::DisplayRole || section < 0 || section >= rows_) return {};
    // The row indicator: the current record, and whether it is being edited or inserted.
    if (section != currentRow()) return QString();
    switch (ds_->State()) {
        case TDataSetState::dsInsert: return QStringLiteral("*");
        case TDataSetState::dsEdit: return QStringLiteral("I");
        default: return QStringLiteral(">");
    }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !ds_ || !ds_->Active() || index.column() >= ds_->FieldCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (columnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::columnEditable(int column) const {
    if (!ds_ || !ds_->Active() || column < 0 || column >= ds_->FieldCount()) return false;
    const TField& field = ds_->Field(column);
    // A field is editable only when it is neither read-only nor a pseudo field.
    return !field.ReadOnly() && !field.IsPseudo();
}

template <class F>
bool TDataSetModel::tried(F&& change) {
    // The handler turns the exception into the refused signal, and tried returns guarded's bool as
    // its result.
    return guarded(std::forward<F>(change), [this](const std::exception& e) {
        emit refused(exceptionMessage(e));
        return QString();
    });
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    // The flag is reset on each call, so it describes only this value.
    editRefused_ = false;
    // Nothing typed: the record is not touched (a new record stays one nobody typed into).
    if (value.toString() == data(index, Qt::EditRole).toString()) return true;
    const int row = index.row();
    bool refused = false;
    const bool stored = tried(
        [&] {
            const bool pending = row == insertRow() ||
                                 (ds_->State() == TDataSetState::dsEdit && row == currentRow());
            if (!pending) {
                // A row that is not pending is made current first, which can post another pending
                // record; if the cursor does not arrive, that post was refused and nothing is set.
                setCurrentRow(row);
                refused = currentRow() != row;  // a pending post was refused
                if (refused) return;
                ds_->Edit();
            }
            // The text is converted with toCp1252 before SetAsString.
            ds_->Field(index.column()).SetAsString(toCp1252(value.toString()));
        });
    // A pending post refused on the way is the post's matter; a value refused is remembered for
    // the editor that gave it.
    editRefused_ = !stored;
    return stored && !refused;
}

bool TDataSetModel::hasPendingRecord() const {
    if (!ds_ || !ds_->Active()) return false;
    const TDataSetState s = ds_->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

bool TDataSetModel::postPending() {
    if (!hasPendingRecord()) return true;
    return tried([&] { ds_->Post(); });
}

bool TDataSetModel::leavePending() {
    if (!hasPendingRecord()) return true;
    // A pending record with no changes is cancelled rather than posted, so a new one nobody typed
    // into is dropped.
    if (!ds_->Modified()) return tried([&] { ds_->Cancel(); });
    return postPending();
}

void TDataSetModel::cancelPending() {
    if (hasPendingRecord()) tried([&] { ds_->Cancel(); });
}

bool TDataSetModel::isUntouchedNewRecord(int row) const {
    // insertRow is -1 without a data set, so Modified is only reached when one is set.
    return row >= 0 && row == insertRow() && !ds_->Modified();
}

bool TDataSetModel::startNewRecord() {
    if (!ds_ || !ds_->Active() || !leavePending()) return false;
    // The result is true only if the set really ended in insert state.
    return tried([&] { ds_->Insert(); }) && ds_->State() == TDataSetState::dsInsert;
}

bool TDataSetModel::appendRecord() {
    if (!ds_ || !ds_->Active()) return false;
    // An untouched new record already pending blocks a second one.
    if (ds_->State() == TDataSetState::dsInsert && !ds_->Modified()) return false;
    if (!leavePending()) return false;
    // From the last record the new one is shown, and stored, after every other.
    return tried([&] {
               // Moving to the last record first means Append puts the new record after every
               // other.
               ds_->Last();
               ds_->Append();
           }) &&
           ds_->State() == TDataSetState::dsInsert;
}

int HideOrDeleteSelectedRows(QAbstractItemView* view, bool hide) {
    auto* model = qobject_cast<TDataSetModel*>(view->model());
    if (!model || !model->dataSet() || !view->selectionModel()) return 0;
    TStatDataSet& ds = *model->dataSet();
    // Bookmarks first: rows move as records go.
    std::vector<TBookmark> marks;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        if (TBookmark b = model->bookmarkAt(i.row())) marks.push_back(b);
    const int count = int(marks.size());
    if (count == 0) return 0;
    ds.DisableControls();
    // Restore's destructor runs on every way out, an exception from HideRecords or DeleteRecords
    // included: it refreshes a browsing set, ignoring a failing refresh, re-enables controls and
    // clears the selection.
    struct Restore {
        TStatDataSet& ds;
        QAbstractItemView* view;
        ~Restore() {
            try {
                if (ds.Active() && ds.State() == TDataSetState::dsBrowse) ds.Refresh();
            } catch (const std::exception&) {
            }
            ds.EnableControls();
            view->clearSelection();
        }
    } restore{ds, view};
    // One pass over the store, however many there are.
    if (hide) ds.HideRecords(marks);
    else ds.DeleteRecords(marks);
    // The count is the number of bookmarks passed on, not a count reported by the data set.
    return count;
}

}  // namespace korb
