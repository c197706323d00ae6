// TfrmDataFilterDlg ("Data Filter"): a typed filter, or up to three condition rows joined by
// AND or OR. OK checks the filter and keeps the dialog open (beep, message, focus on the typed
// filter) while it is not a True/False expression; FilterText is empty when no filter is wanted.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korb {

class TStatDataSet;
class TfrmKorbForm;

class TfrmDataFilterDlg : public QDialog {
    Q_OBJECT
public:
    TfrmDataFilterDlg(QWidget* owner, TStatDataSet& dataSet);

    std::string FilterText;

    QComboBox* edFilter = nullptr;
    QLabel* lblErrMsg = nullptr;
    std::array<QComboBox*, 3> cmboxVar{};
    std::array<QComboBox*, 3> cmboxOp{};
    std::array<QLineEdit*, 3> edValue{};
    QComboBox* cmboxConjunction = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The close query of OK: true when the dialog may close.
    bool CanClose();
    void done(int result) override;

private:
    void cmboxVarChange();
    void edFilterChange();
    bool rowComplete(int row) const;

    TStatDataSet& dataSet_;
};

// Filter: the dialog with the history and the current filter; on OK the filter is set or
// removed, the history updated and the screens told when the filter text changed.
void DataFilterCommand(TfrmKorbForm& window);

}  // namespace korb
