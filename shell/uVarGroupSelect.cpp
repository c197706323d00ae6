#include "shell/uVarGroupSelect.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/Guarded.h"
#include "platform/ui/QtText.h"
#include "shell/uDataDialogs.h"

namespace korb {

TfrmVarGroupSelect::TfrmVarGroupSelect(QWidget* parent, const std::vector<TVariableGroup>& groups)
    : QDialog(parent), groups_(groups) {
    setObjectName("frmVarGroupSelect");
    setWindowTitle("Variable Group Selection");
    lbGroupList = new QListWidget(this);
    lbGroupList->setObjectName("lbGroupList");
    lbGroupVariables = new QListWidget(this);
    lbGroupVariables->setObjectName("lbGroupVariables");
    btnAccept = MakeDialogButton(this, "btnAccept", "Select");
    btnCancel = MakeDialogButton(this, "btnCancel", "Cancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Groups:", this), 0, 0);
    grid->addWidget(new QLabel("Variables in Group:", this), 0, 1);
    grid->addWidget(lbGroupList, 1, 0);
    grid->addWidget(lbGroupVariables, 1, 1);
    AddCloseButtons(*this, grid, 2, 2, btnAccept, btnCancel);

    connect(lbGroupList, &QListWidget::itemDoubleClicked, this, guardedSlot(this, &QDialog::accept));
    connect(lbGroupList, &QListWidget::currentRowChanged, this, guardedSlot([this](int row) {
        lbGroupVariables->clear();
        if (row < 0 || row >= int(groups_.size())) return;
        for (const std::string& name : groups_[size_t(row)].Members)
            lbGroupVariables->addItem(fromCp1252(name));
    }));
    for (const TVariableGroup& g : groups_) lbGroupList->addItem(fromCp1252(g.Name));
    if (!groups_.empty()) lbGroupList->setCurrentRow(0);
    resize(420, 320);
}

int TfrmVarGroupSelect::SelectedGroup() const {
    const int row = lbGroupList->currentRow();
    return row >= 0 && row < int(groups_.size()) ? row : -1;
}

}  // namespace korb
