// TfrmVariableGroups ("Variable Groups"): creates, renames and deletes named groups and edits
// their members, on its own copy of the groups (`Groups`).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "shell/uKorbDoc.h"

class QListWidget;
class QPushButton;

namespace korb {

class TfrmVariableGroups : public QDialog {
    Q_OBJECT
public:
    TfrmVariableGroups(QWidget* parent, std::vector<TVariableGroup> groups,
                       const std::vector<std::string>& allVariables);

    std::vector<TVariableGroup> Groups;

    void btnAddGroupClick();
    void btnRenameGroupClick();
    void btnDeleteGroupClick();
    void btnRemoveVariableClick();
    void btnAddVariableClick();
    void ShowGroupMembers();

    QListWidget* lbGroupList = nullptr;
    QListWidget* lbGroupVariables = nullptr;
    QListWidget* lbAllVariables = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QPushButton* btnRenameGroup = nullptr;
    QPushButton* btnDeleteGroup = nullptr;
    QPushButton* btnRemoveVariable = nullptr;
    QPushButton* btnAddVariable = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void showGroups(int selected);
};

}  // namespace korb
