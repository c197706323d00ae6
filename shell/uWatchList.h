// TfrmWatchList ("Variable Watch List"): edits the ordered field names whose values point hints
// show. The list lives in `List`; the window's list is replaced on Accept (uDataDialogs.h).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace korb {

class TfrmWatchList : public QDialog {
    Q_OBJECT
public:
    TfrmWatchList(QWidget* parent, const std::vector<std::string>& watchList,
                  const std::vector<std::string>& allVariables);

    std::vector<std::string> List;

    void btnAddVariableClick();
    void btnWatchDeleteClick();
    void btnWatchMoveUpClick();
    void btnWatchMoveDownClick();
    void btnWatchClearClick();

    QListWidget* lbWatchList = nullptr;
    QListWidget* lbAllVariables = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnWatchDelete = nullptr;
    QPushButton* btnWatchMoveUp = nullptr;
    QPushButton* btnWatchMoveDown = nullptr;
    QPushButton* btnWatchClear = nullptr;
    QPushButton* btnAddVariable = nullptr;

private:
    void showList(int selected);
};

}  // namespace korb
