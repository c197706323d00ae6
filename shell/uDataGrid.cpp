#include "shell/uDataGrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "shell/uDataSetModel.h"

namespace korb {

namespace {

constexpr int kRowHeight = 20;

// The cells' editors. An editor never takes its text into the record when it loses the focus:
// a menu, a popup, a message box, another window or a click on what takes no focus (a header on
// the way to its popup, a button that leaves the focus where it is) leaves it open with what was
// typed, for whatever leaves the cell next (a key, a click on another cell, a command) to take it
// first or to be refused with it. A click on the grid itself gives the focus back to the editor.
// Its keys go through the grid's key table first.
class TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (!editor) return QStyledItemDelegate::eventFilter(object, event);
        switch (event->type()) {
            case QEvent::KeyPress: return static_cast<QObject*>(grid_)->eventFilter(object, event);
            case QEvent::FocusOut: {
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                    QWidget* now = QApplication::focusWidget();
                    if (now && (now == grid_ || now->isAncestorOf(grid_))) editor->setFocus(Qt::OtherFocusReason);
                }
                return false;
            }
            case QEvent::Hide:
                return false;
            default: return QStyledItemDelegate::eventFilter(object, event);
        }
    }

private:
    TDataGrid* grid_;
};

EntryKey gridKeyOf(const QKeyEvent& e) {
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (e.key()) {
        case Qt::Key_Tab:
            if (mods & (Qt::AltModifier | Qt::MetaModifier)) return EntryKey::Other;
            if (ctrl) return (mods & Qt::ShiftModifier) ? EntryKey::CtrlShiftTab : EntryKey::CtrlTab;
            return (mods & Qt::ShiftModifier) ? EntryKey::ShiftTab : EntryKey::Tab;
        case Qt::Key_Backtab:
            if (mods & (Qt::AltModifier | Qt::MetaModifier)) return EntryKey::Other;
            return ctrl ? EntryKey::CtrlShiftTab : EntryKey::ShiftTab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return plain ? EntryKey::Enter : EntryKey::Other;
        case Qt::Key_Escape: return plain ? EntryKey::Escape : EntryKey::Other;
        case Qt::Key_Up: return plain ? EntryKey::Up : EntryKey::Other;
        case Qt::Key_Down: return plain ? EntryKey::Down : EntryKey::Other;
        case Qt::Key_Left: return plain ? EntryKey::Left : EntryKey::Other;
        case Qt::Key_Right: return plain ? EntryKey::Right : EntryKey::Other;
        case Qt::Key_Home:
            if (mods == Qt::ControlModifier) return EntryKey::CtrlHome;
            return plain ? EntryKey::Home : EntryKey::Other;
        case Qt::Key_End:
            if (mods == Qt::ControlModifier) return EntryKey::CtrlEnd;
            return plain ? EntryKey::End : EntryKey::Other;
        case Qt::Key_PageUp: return plain ? EntryKey::PageUp : EntryKey::Other;
        case Qt::Key_PageDown: return plain ? EntryKey::PageDown : EntryKey::Other;
        case Qt::Key_Insert: return mods == Qt::NoModifier ? EntryKey::Insert : EntryKey::Other;
        case Qt::Key_Delete: return mods == Qt::NoModifier ? EntryKey::Delete : EntryKey::Other;
        case Qt::Key_F2: return mods == Qt::NoModifier ? EntryKey::F2 : EntryKey::Other;
        case Qt::Key_A:
            if (mods == Qt::ControlModifier) return EntryKey::SelectAll;
            break;
        default: break;
    }
    if (plain && !e.text().isEmpty() && e.text().at(0).isPrint()) return EntryKey::Printable;
    return EntryKey::Other;
}

}  // namespace

TDataGrid::TDataGrid(QWidget* parent)
    : QTableView(parent), model_(new TDataSetModel(this)), frozen_(new QTableView(this)) {
    setModel(model_);
    setItemDelegate(new TCellDelegate(this));
    setTabKeyNavigation(true);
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
    connect(model_, &TDataSetModel::refused, this, guardedSlot([this](const QString& text) { sayRefused(text); }));
    // Clicks on the record numbers and the row headers select a record: what was typed first.
    frozen_->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);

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

bool TDataGrid::takeTyped(Typed how) {
    if (isEditing()) {
        const QPointer<QWidget> editor = indexWidget(currentIndex());
        if (editor) {
            const QMetaProperty value = editor->metaObject()->userProperty();
            const QVariant typed = value.isValid() ? value.read(editor) : QVariant();
            commitData(editor);
            if (model_->editRefused()) {
                // The record's refresh put the stored value back into the editor: what was
                // typed returns, and the editor keeps the keyboard.
                if (editor) {
                    if (value.isValid()) value.write(editor, typed);
                    editor->setFocus(Qt::OtherFocusReason);
                }
                return false;
            }
            if (editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    if (how == Typed::Cell || !model_->hasPendingRecord()) return true;
    // Posting the record resets the grid: the records chosen stay chosen for what comes next
    // (a popup's Hide or Delete, Copy).
    const std::vector<TBookmark> chosen = selectedRecords();
    const auto keepChosen = qScopeGuard([&] {
        if (!chosen.empty() && !selectionModel()->hasSelection()) selectRecords(chosen);
    });
    return model_->leavePending();
}

void TDataGrid::sayRefused(const QString& text) {
    // Said once, after the event being handled: a box opened inside a menu's, a popup's or a
    // shortcut's own handling would run their code again under them.
    if (refusalQueued_ || text.isEmpty()) return;
    refusalQueued_ = true;
    QMetaObject::invokeMethod(this, guardedSlot([this, text] {
        const auto done = qScopeGuard([this] { refusalQueued_ = false; });
        const QPointer<QWidget> back = QApplication::focusWidget();
        prompter().showError(text);
        if (back) back->setFocus(Qt::OtherFocusReason);
    }), Qt::QueuedConnection);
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

int TDataGrid::fieldBeside(int column, int step) const {
    const QHeaderView* header = horizontalHeader();
    const int columns = model_->columnCount();
    const bool typing = typable();
    for (int v = (column < 0 ? (step > 0 ? -1 : columns) : header->visualIndex(column)) + step;
         v >= 0 && v < columns; v += step) {
        const int c = header->logicalIndex(v);
        if (c <= 0 || isColumnHidden(c)) continue;
        if (typing && !model_->columnEditable(c)) continue;
        return c;
    }
    return -1;
}

int TDataGrid::shownBeside(int column, int step) const {
    const QHeaderView* header = horizontalHeader();
    const int columns = model_->columnCount();
    for (int v = (column < 0 ? (step > 0 ? -1 : columns) : header->visualIndex(column)) + step;
         v >= 0 && v < columns; v += step) {
        const int c = header->logicalIndex(v);
        if (c > 0 && !isColumnHidden(c)) return c;
    }
    return -1;
}

CellKind TDataGrid::kindOf(const QModelIndex& index) const {
    if (!index.isValid() || model_->rowCount() == 0) return CellKind::NoCell;
    if (index.column() == 0) return CellKind::RecordNumber;
    if (isColumnHidden(index.column())) return CellKind::Hidden;
    if (!typable() || !(model_->flags(index) & Qt::ItemIsEditable)) return CellKind::Calculated;
    return CellKind::Editable;
}

GridPlace TDataGrid::placeOf(const QModelIndex& index) const {
    GridPlace p;
    p.editing = isEditing();
    p.appending = takesNewRecords();
    if (!index.isValid()) return p;
    const int column = index.column() <= 0 ? -1 : index.column();
    p.firstField = column < 0 || fieldBeside(column, -1) < 0;
    p.lastField = fieldBeside(column, 1) < 0;
    p.firstRecord = index.row() == 0;
    p.lastRecord = index.row() == model_->rowCount() - 1;
    p.newRecord = model_->isUntouchedNewRecord(index.row());
    return p;
}

GridAction TDataGrid::actionFor(const QKeyEvent& event) const {
    const QModelIndex at = currentIndex();
    return gridKeyAction(gridKeyOf(event), kindOf(at), placeOf(at));
}

bool TDataGrid::takesNewRecords() const {
    return appending_ && typable() && firstField() >= 0;
}

bool TDataGrid::startNewRecord() {
    if (!takesNewRecords() || !takeTyped(Typed::Record) || !model_->startNewRecord()) return false;
    const int row = model_->currentRow();
    if (row < 0) return false;
    placeCursor(row, firstField(), true);
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TDataGrid::openEditorAt(const QModelIndex& index, QKeyEvent* withKey) {
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable) || !typable()) return;
    if (withKey) edit(index, AnyKeyPressed, withKey);
    else edit(index, AllEditTriggers, nullptr);
}

bool TDataGrid::moveTo(const QModelIndex& target, const QKeyEvent* event, bool openEditor) {
    const QModelIndex from = currentIndex();
    if (!target.isValid()) return false;
    const bool otherRecord = target.row() != from.row();
    // Leaving the record may post it (moving it under a sort) or drop it (a new one): the
    // target is found again by its record.
    const TBookmark mark = otherRecord ? model_->bookmarkAt(target.row()) : TBookmark();
    if (!takeTyped(otherRecord ? Typed::Record : Typed::Cell)) return false;
    int row = target.row();
    if (otherRecord && mark) row = model_->rowOf(*mark);
    if (row < 0 || row >= model_->rowCount()) return false;
    const QModelIndex to = model_->index(row, target.column());
    const bool extend = event && (event->modifiers() & Qt::ShiftModifier) && otherRecord &&
                        selectionMode() == ExtendedSelection && event->key() != Qt::Key_Backtab &&
                        event->key() != Qt::Key_Tab;
    if (extend) {
        if (anchorRow_ < 0 || anchorRow_ >= model_->rowCount()) anchorRow_ = from.row();
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
        const int top = std::min(anchorRow_, row), bottom = std::max(anchorRow_, row);
        selectionModel()->select(QItemSelection(model_->index(top, 0), model_->index(bottom, model_->columnCount() - 1)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        anchorRow_ = row;
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollTo(to);
    if (openEditor) openEditorAt(to, nullptr);
    return true;
}

bool TDataGrid::runKey(QKeyEvent* event) {
    const QModelIndex at = currentIndex();
    const GridAction action = gridKeyAction(gridKeyOf(*event), kindOf(at), placeOf(at));
    const int row = at.row();
    const int column = at.column();
    const bool editing = isEditing();
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
    const int rows = model_->rowCount();
    switch (action) {
        case GridAction::NotMine:
        case GridAction::Editor: return false;
        case GridAction::Beep: prompter().beep(); return true;
        case GridAction::Stay: return true;
        case GridAction::EditWithKey: openEditorAt(at, event); return true;
        case GridAction::EditFirstField:
        case GridAction::OpenFirstField: {
            const int first = firstField();
            if (first < 0) {
                prompter().beep();
                return true;
            }
            if (!moveTo(model_->index(row, first), nullptr, false)) return true;
            openEditorAt(currentIndex(), action == GridAction::EditFirstField ? event : nullptr);
            return true;
        }
        case GridAction::OpenEditor: openEditorAt(at, nullptr); return true;
        case GridAction::CommitCell: takeTyped(Typed::Cell); return true;
        case GridAction::DiscardEditor: discardOpenEditor(); return true;
        case GridAction::CancelRecord: model_->cancelPending(); return true;
        case GridAction::NextField: moveTo(model_->index(row, fieldBeside(column, 1)), event, editing); return true;
        case GridAction::PreviousField: moveTo(model_->index(row, fieldBeside(column, -1)), event, editing); return true;
        case GridAction::NextRecordFirst: moveTo(model_->index(row + 1, firstField()), event, editing); return true;
        case GridAction::PriorRecordLast: moveTo(model_->index(row - 1, fieldBeside(-1, -1)), event, editing); return true;
        case GridAction::AppendRecord: {
            const bool tab = gridKeyOf(*event) == EntryKey::Tab;
            const int to = tab || kindOf(at) != CellKind::Editable ? firstField() : column;
            if (!takeTyped(Typed::Record)) return true;
            if (!model_->appendRecord()) return true;
            placeCursor(model_->rowCount() - 1, to, true);
            anchorRow_ = model_->rowCount() - 1;
            if (editing) openEditorAt(currentIndex(), nullptr);
            return true;
        }
        case GridAction::Up: moveTo(model_->index(row - 1, column), event, false); return true;
        case GridAction::Down: moveTo(model_->index(row + 1, column), event, false); return true;
        case GridAction::Left: {
            const int c = shownBeside(column, -1);
            if (c >= 0) moveTo(model_->index(row, c), event, false);
            return true;
        }
        case GridAction::Right: {
            const int c = shownBeside(column, 1);
            if (c >= 0) moveTo(model_->index(row, c), event, false);
            return true;
        }
        case GridAction::FirstOfRecord: moveTo(model_->index(row, shownBeside(-1, 1)), event, false); return true;
        case GridAction::LastOfRecord: moveTo(model_->index(row, shownBeside(-1, -1)), event, false); return true;
        case GridAction::PageUp: moveTo(model_->index(std::max(0, row - page), column), event, false); return true;
        case GridAction::PageDown: moveTo(model_->index(std::min(rows - 1, row + page), column), event, false); return true;
        case GridAction::FirstRecord: moveTo(model_->index(0, shownBeside(-1, 1)), event, false); return true;
        case GridAction::LastRecord: moveTo(model_->index(rows - 1, shownBeside(-1, -1)), event, false); return true;
        case GridAction::InsertRecord: startNewRecord(); return true;
        case GridAction::LeaveNext:
        case GridAction::LeavePrevious:
            leaveByKeyboard(action == GridAction::LeaveNext);
            return true;
        case GridAction::SelectAll: selectAll(); return true;
        case GridAction::StartFirstRecord:
            if (startNewRecord() && gridKeyOf(*event) == EntryKey::Printable) openEditorAt(currentIndex(), event);
            return true;
    }
    return false;
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
    if (runKey(event)) event->accept();
    else event->ignore();
}

bool TDataGrid::leaveByKeyboard(bool next) {
    if (!takeTyped(Typed::Cell)) return false;
    QWidget::focusNextPrevChild(next);
    return true;
}

bool TDataGrid::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab are the key table's: they never take the focus out of the grid (Ctrl+Tab
    // does), nor wrap.
    if (!isVisible() || !isEnabled() || model_->rowCount() == 0) return QTableView::focusNextPrevChild(next);
    QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
    runKey(&key);
    return true;
}

bool TDataGrid::clickAllowed(const QModelIndex& target) {
    const QModelIndex from = currentIndex();
    if (!target.isValid() || target == from) return true;
    return takeTyped(target.row() != from.row() ? Typed::Record : Typed::Cell);
}

void TDataGrid::mousePressEvent(QMouseEvent* event) {
    if (!clickAllowed(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    anchorRow_ = -1;
    QTableView::mousePressEvent(event);
}

void TDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!clickAllowed(indexAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event) {
    int verdict = -1;  // -1: not decided here; 0: passed on; 1: taken
    guarded([&] {
        if (event->type() == QEvent::KeyPress && watched != frozen_->viewport() &&
            watched != verticalHeader()->viewport()) {
            // A key in a cell's editor: the table's keys are decided here, the rest are the editor's.
            auto* key = static_cast<QKeyEvent*>(event);
            const GridAction action = actionFor(*key);
            if (action == GridAction::Editor || action == GridAction::NotMine) {
                verdict = 0;
                return;
            }
            runKey(key);
            verdict = 1;
            return;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            QModelIndex target;
            if (watched == frozen_->viewport()) {
                target = frozen_->indexAt(at);
            } else if (watched == verticalHeader()->viewport() &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {  // the rest select nothing
                const int row = verticalHeader()->logicalIndexAt(at.y());
                const int column = currentIndex().isValid() ? currentIndex().column() : firstField();
                if (row >= 0) target = model_->index(row, std::max(column, 0));
            }
            verdict = 0;
            if (target.isValid() && target.row() != currentIndex().row() && !clickAllowed(target)) verdict = 1;
            else if (target.isValid() && target.row() != currentIndex().row()) anchorRow_ = -1;
        }
    });
    if (verdict >= 0) return verdict == 1;
    return QTableView::eventFilter(watched, event);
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
