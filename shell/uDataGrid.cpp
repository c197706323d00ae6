#include "shell/uDataGrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/ui/Guarded.h"
#include "shell/uDataSetModel.h"

namespace korb {

namespace {

constexpr int kRowHeight = 20;

// The cells' editors. A click on what takes no focus (a header on the way to its popup, a
// button that leaves the focus where it is, a label) hands the focus to the grid or to one of
// the windows holding it: the editor keeps the focus and stays open then, with what was typed,
// for a command to take into the record first or to be refused with it. A click on a cell
// moves the cursor, which leaves the cell as ever.
class TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            QWidget* now = QApplication::focusWidget();
            if (now && (now == view_ || now->isAncestorOf(view_))) {
                editor->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

TDataGrid::TDataGrid(QWidget* parent)
    : QTableView(parent), model_(new TDataSetModel(this)), frozen_(new QTableView(this)) {
    setModel(model_);
    setItemDelegate(new TCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);  // the data set sorts
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // One fixed row height: the headers then need no per-row layout work on a million records.
    for (QHeaderView* h : {verticalHeader(), frozen_->verticalHeader()}) {
        h->setSectionResizeMode(QHeaderView::Fixed);
        h->setDefaultSectionSize(kRowHeight);
        h->setMinimumSectionSize(kRowHeight);
    }
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setHighlightSections(false);

    // The frozen record-number column: a second view over the same model and selection,
    // laid over column 0 and scrolled with the grid.
    frozen_->setObjectName("frozenColumn");
    frozen_->setModel(model_);
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->setSelectionBehavior(QAbstractItemView::SelectRows);
    frozen_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->horizontalHeader()->setSortIndicatorShown(true);
    frozen_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    frozen_->setStyleSheet("QTableView { border: none; }");
    viewport()->stackUnder(frozen_);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            guardedSlot([this](int section, int, int size) {
                if (section == 0) {
                    frozen_->setColumnWidth(0, size);
                    updateFrozenGeometry();
                }
            }));
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Columns take the width of their first rows' texts (never every record's), within limits,
    // so full-precision numbers show instead of being elided to "4....".
    horizontalHeader()->setResizeContentsPrecision(50);
    connect(model_, &QAbstractItemModel::modelReset, this, guardedSlot([this] {
        for (int c = 0; c < model_->columnCount(); ++c) {
            const int fit = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
            setColumnWidth(c, std::clamp(fit, 40, 240));
        }
        for (int c = 0; c < model_->columnCount(); ++c) frozen_->setColumnHidden(c, c != 0);
        if (model_->columnCount() > 0) frozen_->setColumnWidth(0, columnWidth(0));
        updateFrozenGeometry();
    }));
    connect(model_, &TDataSetModel::currentRowChanged, this, guardedSlot(this, &TDataGrid::followCurrentRecord));

    // Popups: column headers, cells and row headers (of both views).
    for (QHeaderView* h : {horizontalHeader(), frozen_->horizontalHeader()}) {
        h->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(h, &QWidget::customContextMenuRequested, this, guardedSlot([this, h](const QPoint& p) {
            popupColumn_ = h->logicalIndexAt(p);
            emit headerPopupRequested(popupColumn_, h->mapToGlobal(p));
        }));
    }
    // A scroll area takes the right click on its viewport as its own, so the policy goes on the
    // views, which report the point in their viewport's coordinates; a header is a scroll area
    // of its own and reports in its own.
    const auto rowPopups = [this](QWidget* owner, QWidget* coordinates) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this, guardedSlot([this, coordinates](const QPoint& p) {
            popupColumn_ = -1;
            emit rowPopupRequested(coordinates->mapToGlobal(p));
        }));
    };
    rowPopups(this, viewport());
    rowPopups(frozen_, frozen_->viewport());
    rowPopups(verticalHeader(), verticalHeader()->viewport());
    updateFrozenGeometry();
    frozen_->show();
}

TDataGrid::~TDataGrid() = default;

void TDataGrid::setSortMark(const std::string& fieldName, bool ascending) {
    const int col = model_->columnOfField(fieldName);
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    horizontalHeader()->setSortIndicator(col, order);
    frozen_->horizontalHeader()->setSortIndicator(col == 0 ? 0 : -1, order);
}

bool TDataGrid::commitOpenEditor() {
    if (!isEditing()) return true;
    const QModelIndex at = currentIndex();
    const QPointer<QWidget> editor = indexWidget(at);
    if (!editor) return true;
    const QMetaProperty value = editor->metaObject()->userProperty();
    const QVariant typed = value.isValid() ? value.read(editor) : QVariant();
    commitData(editor);
    if (model_->editRefused()) {
        // The record's refresh put the stored value back into the editor: what was typed returns.
        if (editor && value.isValid()) value.write(editor, typed);
        return false;
    }
    // The editor may have gone already (a message box took the focus from it).
    if (editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

std::vector<TBookmark> TDataGrid::selectedRecords() const {
    std::vector<TBookmark> records;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (TBookmark b = model_->bookmarkAt(row)) records.push_back(b);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

void TDataGrid::selectRecords(const std::vector<TBookmark>& records) {
    std::vector<int> rows;
    rows.reserve(records.size());
    for (const TBookmark& b : records)
        if (const int row = model_->rowOf(b); row >= 0) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    // Runs of neighbouring rows as one range each: a whole grid chosen stays one range.
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1) ++j;
        selection.select(model_->index(rows[i], 0), model_->index(rows[j], last));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDataGrid::discardOpenEditor() {
    if (!isEditing()) return;
    if (QWidget* editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TDataGrid::takesNewRecords() const {
    return appending_ && editTriggers() != NoEditTriggers && firstField() >= 0;
}

bool TDataGrid::startNewRecord() {
    if (!takesNewRecords() || !model_->startNewRecord()) return false;
    const int row = model_->currentRow();
    if (row < 0) return false;
    setCurrentIndex(model_->index(row, firstField()));
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool starts = typed || ((event->key() == Qt::Key_Insert || event->key() == Qt::Key_Down) &&
                                     !(event->modifiers() & ~Qt::KeypadModifier));
    if (!starts || model_->rowCount() > 0 || !takesNewRecords()) {
        QTableView::keyPressEvent(event);
        return;
    }
    // As the navigator's insert button does; the value typed goes into the first field after
    // the record number.
    if (startNewRecord() && typed) QTableView::keyPressEvent(event);
}

int TDataGrid::fieldBeside(int column, int step) const {
    const QHeaderView* header = horizontalHeader();
    const int columns = model_->columnCount();
    for (int v = (column < 0 ? (step > 0 ? -1 : columns) : header->visualIndex(column)) + step;
         v >= 0 && v < columns; v += step) {
        const int c = header->logicalIndex(v);
        if (c > 0 && !isColumnHidden(c)) return c;
    }
    return -1;
}

QModelIndex TDataGrid::appendRecordAt(int column) {
    if (!takesNewRecords() || column < 0) return {};
    // A key the cell's editor passes on (Down) comes before the editor has given its text: it
    // goes into the record first, as any move takes it; a refused value stops the move.
    if (!commitOpenEditor() || !model_->appendRecord()) return {};
    return model_->index(model_->rowCount() - 1, column);
}

QModelIndex TDataGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return QTableView::moveCursor(cursorAction, modifiers);
    const int row = current.row();
    const bool lastRow = row == model_->rowCount() - 1;
    switch (cursorAction) {
        case MoveNext: {
            if (const int next = fieldBeside(current.column(), 1); next >= 0) return model_->index(row, next);
            if (!lastRow) return model_->index(row + 1, firstField());
            return appendRecordAt(firstField());
        }
        case MovePrevious: {
            if (const int prior = fieldBeside(current.column(), -1); prior >= 0)
                return model_->index(row, prior);
            if (row > 0) return model_->index(row - 1, fieldBeside(-1, -1));
            return {};  // the first record's first field: the cursor stays
        }
        case MoveDown:
            if (lastRow) return appendRecordAt(current.column() > 0 ? current.column() : firstField());
            [[fallthrough]];
        default: return QTableView::moveCursor(cursorAction, modifiers);
    }
}

bool TDataGrid::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab move the cursor within the grid; at its ends it stays where it is rather
    // than the focus going on to another control.
    if (!tabKeyNavigation() || !isVisible() || !isEnabled() || model_->rowCount() == 0)
        return QTableView::focusNextPrevChild(next);
    QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, Qt::NoModifier);
    keyPressEvent(&key);
    return true;
}

void TDataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void TDataGrid::updateGeometries() {
    QTableView::updateGeometries();
    updateFrozenGeometry();
}

void TDataGrid::updateFrozenGeometry() {
    const bool show = model_->columnCount() > 0;
    frozen_->setVisible(show);
    if (!show) return;
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
}

void TDataGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) return;
    QTableView::scrollTo(index, hint);
    if (index.column() == 0) return;
    // The frozen column lies over the left edge of the scrolling ones: a cell left under it (by
    // a move to the left, or by a scroll made before the grid had its size, which would keep the
    // first columns under the record numbers) comes out to the frozen column's right.
    const int covered = frozen_->columnWidth(0) - columnViewportPosition(index.column());
    if (covered > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || current.row() == previous.row()) return;
    // The user moved: the data set follows, leaving the pending record first. That can reset
    // the model and move the records (a new record dropped or posted): the cursor goes to the
    // record made current, in the column it was heading for.
    headingColumn_ = current.column();
    model_->setCurrentRow(current.row());
    headingColumn_ = -1;
    const int row = model_->currentRow();
    // A reset on the way took the selection with it: the record is selected again.
    if (row >= 0 && currentIndex() != model_->index(row, current.column()))
        placeCursor(row, current.column(), !selectionModel()->hasSelection());
}

void TDataGrid::followCurrentRecord(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    if (currentIndex().isValid() && currentIndex().row() == row) return;
    const int col = headingColumn_ >= 0           ? headingColumn_
                    : currentIndex().isValid()    ? currentIndex().column()
                                                  : std::min(1, model_->columnCount() - 1);
    placeCursor(row, std::max(col, 0), false);
}

void TDataGrid::placeCursor(int row, int column, bool selectRow) {
    following_ = true;
    const QModelIndex target = model_->index(row, column);
    selectionModel()->setCurrentIndex(target, selectRow ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                        : QItemSelectionModel::NoUpdate);
    scrollTo(target);
    following_ = false;
}

}  // namespace korb
