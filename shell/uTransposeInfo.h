// TfrmTransposeInfo ("Data Transpose Options"): the key variables, the column variable, the
// value variables and, optionally, the column values to keep. OK checks the choice in a fixed
// order and keeps the dialog open with an error box at the first gap.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace korb {

class TCheckList;
class TfrmKorbForm;

class TfrmTransposeInfo : public QDialog {
    Q_OBJECT
public:
    // The owner is the data window: the column values come from its distinct values.
    explicit TfrmTransposeInfo(TfrmKorbForm& owner);

    void cmboxColumnVariableChange();
    void btnSelectKeyVarClick();
    void btnSelectValueVarClick();
    void cboxSelectValuesClick();
    // The close query of OK: the first failing check's message, or "" when the dialog may close.
    std::string CheckChoice() const;
    void done(int result) override;

    QListWidget* lbKeyVariables = nullptr;
    QPushButton* btnSelectKeyVar = nullptr;
    QComboBox* cmboxColumnVariable = nullptr;
    QListWidget* lbValueVariables = nullptr;
    QPushButton* btnSelectValueVar = nullptr;
    QCheckBox* cboxSelectValues = nullptr;
    TCheckList* clbColumnValues = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void selectInto(QListWidget* list);
    TfrmKorbForm& window_;
};

// Transpose: the dialog; on OK the transposed table opens in a new data window (marked
// modified), or "Operation cannot continue because there are no columns in the transposed
// table." is shown.
void TransposeDataCommand(TfrmKorbForm& window);

}  // namespace korb
