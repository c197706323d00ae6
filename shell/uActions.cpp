#include "shell/uActions.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>

#include <set>

#include "platform/ui/Prompter.h"
#include "platform/ui/StringGrid.h"
#include "shell/uActions_Table.h"
#include "shell/uDataGrid.h"
#include "shell/uDataSetModel.h"
#include "shell/uKorbFrm.h"

namespace korb {

TDataGrid* DataGridOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* g = qobject_cast<TDataGrid*>(w)) return g;
    return nullptr;
}

namespace {

std::set<int> selectedRows(TDataGrid* grid) {
    std::set<int> rows;
    if (!grid || !grid->selectionModel()) return rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes()) rows.insert(i.row());
    if (QTableView* frozen = grid->frozenView(); frozen && frozen->selectionModel())
        for (const QModelIndex& i : frozen->selectionModel()->selectedIndexes()) rows.insert(i.row());
    return rows;
}

TfrmKorbForm* dataWindowOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TfrmKorbForm*>(w)) return f;
    return nullptr;
}

}  // namespace

TZelEditHideRows::TZelEditHideRows(QObject* parent) : QAction("Hide", parent) {
    setObjectName("actZelDataHideRows");
    setShortcut(QKeySequence("Ctrl+H"));
    setStatusTip("Hide selected rows");
}

bool TZelEditHideRows::HandlesTarget(QWidget* target) {
    TDataGrid* grid = DataGridOf(target);
    if (!grid || !grid->dataModel()) return false;
    TStatDataSet* ds = grid->dataModel()->dataSet();
    return ds && ds->Active() && !selectedRows(grid).empty();
}

void TZelEditHideRows::ExecuteTarget(QWidget* target) {
    if (!HandlesTarget(target)) return;
    TDataGrid* grid = DataGridOf(target);
    TDataSetModel* model = grid->dataModel();
    TStatDataSet* ds = model->dataSet();
    const std::set<int> rows = selectedRows(grid);
    // Identities first: hiding changes the rows.
    std::vector<TBookmark> marks;
    for (int r : rows)
        if (TBookmark b = model->bookmarkAt(r)) marks.push_back(b);
    ds->DisableControls();
    for (const TBookmark& b : marks) ds->SetRecordVisibleById(b, false);
    ds->Refresh();
    ds->EnableControls();
    prompter().showInformation(QString::number(rows.size()) + " row(s) hidden");
    if (TfrmKorbForm* w = dataWindowOf(grid)) w->sdsMainAfterPost();
    grid->clearSelection();
    if (QTableView* frozen = grid->frozenView()) frozen->clearSelection();
}

TZelEditCopyTable::TZelEditCopyTable(QObject* parent) : QAction("Copy Table", parent) {
    setObjectName("actEditCopyTable");
    setStatusTip("Copy the titles as well as the selected range of the table");
}

bool TZelEditCopyTable::HandlesTarget(QWidget* target) {
    return qobject_cast<StringGrid*>(target) != nullptr;
}

QString TZelEditCopyTable::TableText(const StringGrid& grid) {
    const GridRect g = grid.selectionRect();
    const TGridSelection sel{g.left, g.top, g.right, g.bottom};
    return QString::fromStdString(CopyTableText(grid.fixedRows(), grid.fixedColumns(), sel,
                                    [&](int c, int r) { return grid.cell(c, r).toStdString(); }));
}

void TZelEditCopyTable::ExecuteTarget(QWidget* target) {
    if (auto* grid = qobject_cast<StringGrid*>(target))
        QApplication::clipboard()->setText(TableText(*grid));
}

}  // namespace korb
