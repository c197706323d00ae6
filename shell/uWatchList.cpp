#include "shell/uWatchList.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/Guarded.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"
#include "shell/uVarGroups_Model.h"

namespace korb {

TfrmWatchList::TfrmWatchList(QWidget* parent, const std::vector<std::string>& watchList,
                             const std::vector<std::string>& allVariables)
    : QDialog(parent), List(watchList) {
    setObjectName("frmWatchList");
    setWindowTitle("Variable Watch List");

    lbWatchList = new QListWidget(this);
    lbWatchList->setObjectName("lbWatchList");
    lbWatchList->setFlow(QListView::TopToBottom);
    lbWatchList->setWrapping(true);
    lbAllVariables = new QListWidget(this);
    lbAllVariables->setObjectName("lbAllVariables");
    lbAllVariables->setFlow(QListView::TopToBottom);
    lbAllVariables->setWrapping(true);
    lbAllVariables->setToolTip("Double click to add variable to watch list");
    for (const std::string& name : allVariables) lbAllVariables->addItem(fromCp1252(name));

    btnAccept = MakeDialogButton(this, "btnAccept", "Accept");
    btnCancel = MakeDialogButton(this, "btnCancel", "Cancel");
    btnWatchDelete = MakeDialogButton(this, "btnWatchDelete", "Delete");
    btnWatchMoveUp = MakeDialogButton(this, "btnWatchMoveUp", "Move Up");
    btnWatchMoveDown = MakeDialogButton(this, "btnWatchMoveDown", "Move Down");
    btnWatchClear = MakeDialogButton(this, "btnWatchClear", "Clear");
    btnAddVariable = MakeDialogButton(this, "btnAddVariable", "Add");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Variables in Watch List:", this), 0, 0);
    grid->addWidget(lbWatchList, 1, 0);
    auto* watchButtons = new QVBoxLayout;
    for (QPushButton* b : {btnWatchDelete, btnWatchMoveUp, btnWatchMoveDown, btnWatchClear})
        watchButtons->addWidget(b);
    watchButtons->addStretch();
    grid->addLayout(watchButtons, 1, 1);
    grid->addWidget(new QLabel("Complete List of Variables in Dataset", this), 2, 0);
    grid->addWidget(lbAllVariables, 3, 0);
    auto* addButtons = new QVBoxLayout;
    addButtons->addWidget(btnAddVariable);
    addButtons->addStretch();
    grid->addLayout(addButtons, 3, 1);
    AddCloseButtons(*this, grid, 4, 2, btnAccept, btnCancel);

    connect(btnAddVariable, &QPushButton::clicked, this, guardedSlot([this] { btnAddVariableClick(); }));
    connect(lbAllVariables, &QListWidget::itemDoubleClicked, this, guardedSlot([this] { btnAddVariableClick(); }));
    connect(btnWatchDelete, &QPushButton::clicked, this, guardedSlot([this] { btnWatchDeleteClick(); }));
    connect(btnWatchMoveUp, &QPushButton::clicked, this, guardedSlot([this] { btnWatchMoveUpClick(); }));
    connect(btnWatchMoveDown, &QPushButton::clicked, this, guardedSlot([this] { btnWatchMoveDownClick(); }));
    connect(btnWatchClear, &QPushButton::clicked, this, guardedSlot([this] { btnWatchClearClick(); }));
    showList(-1);
    resize(480, 420);
}

void TfrmWatchList::showList(int selected) {
    lbWatchList->clear();
    for (const std::string& name : List) lbWatchList->addItem(fromCp1252(name));
    if (selected >= 0 && selected < lbWatchList->count()) lbWatchList->setCurrentRow(selected);
}

void TfrmWatchList::btnAddVariableClick() {
    const int row = lbAllVariables->currentRow();
    if (row < 0) return;
    if (WatchListAdd(List, toCp1252(lbAllVariables->item(row)->text()))) showList(int(List.size()) - 1);
}

void TfrmWatchList::btnWatchDeleteClick() {
    const int row = lbWatchList->currentRow();
    if (row < 0 || row >= int(List.size())) return;
    List.erase(List.begin() + row);
    showList(std::min(row, int(List.size()) - 1));
}

void TfrmWatchList::btnWatchMoveUpClick() {
    const int row = lbWatchList->currentRow();
    if (row < 0) return;
    showList(WatchListMoveUp(List, row));
}

void TfrmWatchList::btnWatchMoveDownClick() {
    const int row = lbWatchList->currentRow();
    if (row < 0) return;
    showList(WatchListMoveDown(List, row));
}

void TfrmWatchList::btnWatchClearClick() {
    if (prompter().ask(kClearListQuestion) != ModalResult::Yes) return;
    List.clear();
    showList(-1);
}

}  // namespace korb
