#include "shell/uVarGroups.h"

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

TfrmVariableGroups::TfrmVariableGroups(QWidget* parent, std::vector<TVariableGroup> groups,
                                       const std::vector<std::string>& allVariables)
    : QDialog(parent), Groups(std::move(groups)) {
    setObjectName("frmVariableGroups");
    setWindowTitle("Variable Groups");

    lbGroupList = new QListWidget(this);
    lbGroupList->setObjectName("lbGroupList");
    lbGroupVariables = new QListWidget(this);
    lbGroupVariables->setObjectName("lbGroupVariables");
    lbAllVariables = new QListWidget(this);
    lbAllVariables->setObjectName("lbAllVariables");
    lbAllVariables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbAllVariables->setFlow(QListView::TopToBottom);
    lbAllVariables->setWrapping(true);
    lbAllVariables->setToolTip("Double click to add variable to watch list");
    for (const std::string& name : allVariables) lbAllVariables->addItem(fromCp1252(name));

    btnAddGroup = MakeDialogButton(this, "btnAddGroup", "New Group");
    btnRenameGroup = MakeDialogButton(this, "btnRenameGroup", "Edit Name");
    btnDeleteGroup = MakeDialogButton(this, "btnDeleteGroup", "Delete Group");
    btnRemoveVariable = MakeDialogButton(this, "btnRemoveVariable", "Delete Variable");
    btnAddVariable = MakeDialogButton(this, "btnAddVariable", "Add to Group");
    btnAccept = MakeDialogButton(this, "btnAccept", "Accept");
    btnCancel = MakeDialogButton(this, "btnCancel", "Cancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Groups:", this), 0, 0);
    grid->addWidget(new QLabel("Variables in Group:", this), 0, 1);
    grid->addWidget(lbGroupList, 1, 0);
    grid->addWidget(lbGroupVariables, 1, 1);
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(btnAddGroup);
    groupButtons->addWidget(btnRenameGroup);
    groupButtons->addWidget(btnDeleteGroup);
    grid->addLayout(groupButtons, 2, 0);
    grid->addWidget(btnRemoveVariable, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel("Complete List of Variables in Dataset", this), 3, 0, 1, 2);
    grid->addWidget(lbAllVariables, 4, 0, 1, 2);
    grid->addWidget(btnAddVariable, 5, 0, Qt::AlignLeft);
    AddCloseButtons(*this, grid, 6, 2, btnAccept, btnCancel);

    connect(lbGroupList, &QListWidget::currentRowChanged, this, guardedSlot([this] { ShowGroupMembers(); }));
    connect(btnAddGroup, &QPushButton::clicked, this, guardedSlot([this] { btnAddGroupClick(); }));
    connect(btnRenameGroup, &QPushButton::clicked, this, guardedSlot([this] { btnRenameGroupClick(); }));
    connect(btnDeleteGroup, &QPushButton::clicked, this, guardedSlot([this] { btnDeleteGroupClick(); }));
    connect(btnRemoveVariable, &QPushButton::clicked, this, guardedSlot([this] { btnRemoveVariableClick(); }));
    connect(btnAddVariable, &QPushButton::clicked, this, guardedSlot([this] { btnAddVariableClick(); }));
    connect(lbAllVariables, &QListWidget::itemDoubleClicked, this, guardedSlot([this] { btnAddVariableClick(); }));
    showGroups(0);
    resize(520, 460);
}

void TfrmVariableGroups::showGroups(int selected) {
    const QSignalBlocker block(lbGroupList);
    lbGroupList->clear();
    for (const TVariableGroup& g : Groups) lbGroupList->addItem(fromCp1252(g.Name));
    if (selected >= 0 && selected < lbGroupList->count()) lbGroupList->setCurrentRow(selected);
    ShowGroupMembers();
}

void TfrmVariableGroups::ShowGroupMembers() {
    lbGroupVariables->clear();
    const int g = lbGroupList->currentRow();
    if (g < 0 || g >= int(Groups.size())) return;
    for (const std::string& name : Groups[size_t(g)].Members) lbGroupVariables->addItem(fromCp1252(name));
}

void TfrmVariableGroups::btnAddGroupClick() {
    QString name;
    if (!prompter().inputQuery("Add New Group", "Group Name:", name)) return;
    const std::optional<std::string> checked = CheckGroupName(Groups, toCp1252(name));
    if (!checked) {
        prompter().showInformation(kInvalidGroupName);
        return;
    }
    Groups.push_back({*checked, {}});
    showGroups(int(Groups.size()) - 1);
}

void TfrmVariableGroups::btnRenameGroupClick() {
    const int g = lbGroupList->currentRow();
    if (g < 0 || g >= int(Groups.size())) return;
    QString name = fromCp1252(Groups[size_t(g)].Name);
    if (!prompter().inputQuery("Modify Group Name", "Group Name:", name)) return;
    const std::optional<std::string> checked = CheckGroupName(Groups, toCp1252(name));
    if (!checked) {
        prompter().showInformation(kInvalidGroupName);
        return;
    }
    Groups[size_t(g)].Name = *checked;
    showGroups(g);
}

void TfrmVariableGroups::btnDeleteGroupClick() {
    const int g = lbGroupList->currentRow();
    if (g < 0 || g >= int(Groups.size())) return;
    if (prompter().ask("Delete Group: " + fromCp1252(Groups[size_t(g)].Name) + "?") != ModalResult::Yes)
        return;
    Groups.erase(Groups.begin() + g);
    showGroups(std::min(g, int(Groups.size()) - 1));
}

void TfrmVariableGroups::btnRemoveVariableClick() {
    const int g = lbGroupList->currentRow();
    const int m = lbGroupVariables->currentRow();
    if (g < 0 || g >= int(Groups.size()) || m < 0) return;
    std::vector<std::string>& members = Groups[size_t(g)].Members;
    if (m >= int(members.size())) return;
    members.erase(members.begin() + m);
    delete lbGroupVariables->takeItem(m);
}

void TfrmVariableGroups::btnAddVariableClick() {
    const int g = lbGroupList->currentRow();
    if (g < 0 || g >= int(Groups.size())) return;
    std::vector<QString> names;
    const QList<QListWidgetItem*> selected = lbAllVariables->selectedItems();
    if (selected.size() <= 1) {
        if (lbAllVariables->currentRow() >= 0) names.push_back(lbAllVariables->currentItem()->text());
    } else {
        for (int i = 0; i < lbAllVariables->count(); ++i)
            if (lbAllVariables->item(i)->isSelected()) names.push_back(lbAllVariables->item(i)->text());
    }
    for (const QString& name : names)
        if (AddToGroup(Groups[size_t(g)], toCp1252(name))) lbGroupVariables->addItem(name);
}

}  // namespace korb
