// TfrmVarGroupSelect ("Variable Group Selection"): picks one of the data window's groups.
#pragma once

#include <QDialog>

#include <vector>

#include "shell/uKorbDoc.h"

class QListWidget;
class QPushButton;

namespace korb {

class TfrmVarGroupSelect : public QDialog {
    Q_OBJECT
public:
    TfrmVarGroupSelect(QWidget* parent, const std::vector<TVariableGroup>& groups);

    // The chosen group's index, -1 without one.
    int SelectedGroup() const;

    QListWidget* lbGroupList = nullptr;
    QListWidget* lbGroupVariables = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    const std::vector<TVariableGroup>& groups_;
};

}  // namespace korb
