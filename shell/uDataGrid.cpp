#include "shell/uDataGrid.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QScrollBar>

#include "platform/ui/Guarded.h"
#include "shell/uDataSetModel.h"

namespace korb {

namespace {
constexpr int kRowHeight = 20;
}

TDataGrid::TDataGrid(QWidget* parent)
    : QTableView(parent), model_(new TDataSetModel(this)), frozen_(new QTableView(this)) {
    setModel(model_);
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
    if (state() != EditingState) return true;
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

void TDataGrid::keyPressEvent(QKeyEvent* event) {
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool starts = typed || ((event->key() == Qt::Key_Insert || event->key() == Qt::Key_Down) &&
                                     !(event->modifiers() & ~Qt::KeypadModifier));
    if (!starts || model_->rowCount() > 0 || model_->columnCount() == 0 ||
        editTriggers() == NoEditTriggers) {
        QTableView::keyPressEvent(event);
        return;
    }
    // As the navigator's insert button does; the value typed goes into the first field after
    // the record number.
    if (!model_->startNewRecord() || model_->rowCount() == 0) return;
    setCurrentIndex(model_->index(0, std::min(1, model_->columnCount() - 1)));
    if (typed) QTableView::keyPressEvent(event);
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
    // The user moved: the data set follows (posting a pending edit first).
    model_->setCurrentRow(current.row());
    if (model_->currentRow() != current.row()) followCurrentRecord(model_->currentRow());
}

void TDataGrid::followCurrentRecord(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    if (currentIndex().isValid() && currentIndex().row() == row) return;
    following_ = true;
    const int col = currentIndex().isValid() ? currentIndex().column() : std::min(1, model_->columnCount() - 1);
    const QModelIndex target = model_->index(row, std::max(col, 0));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    following_ = false;
}

}  // namespace korb
