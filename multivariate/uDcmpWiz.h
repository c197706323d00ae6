// TfrmDecompWiz ("Signal Decomposition Wizard"): the modal dialog in which the phase 2 screen
// lets the user choose one of its three decomposition outputs, its options, the alpha level and
// chart or report. Five pages on a stacked widget; the rules of moving between them and the
// preview's lines are plain functions of uT2Phse2_Model.h. The dialog only collects choices: the
// caller prepares its controls, shows it, and reads them after Finish.
#pragma once

#include <QDialog>

#include "multivariate/uT2Phse2_Model.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace korb {

class TKorbinetChildForm;

class TfrmDecompWiz : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 540;

    // Help goes to the owner's main window.
    explicit TfrmDecompWiz(TKorbinetChildForm* owner);

    TWizardPage Page() const;
    // What the controls hold now.
    TWizardChoices Choices() const;

    // ---- handlers, public for the tests
    void btnNextClick();  // the Next button of the current page
    void btnBackClick();  // the Back button of the current page
    void rbtnChartAllClick();
    void cboxChartVarChange();
    void btnSelConditionalClick();
    void btnHelpClick();

    // ---- form
    QStackedWidget* nbkWizard = nullptr;
    QRadioButton* rbtnChartAll = nullptr;
    QRadioButton* rbtnChartOne = nullptr;
    QRadioButton* rbtnPareto = nullptr;
    QPushButton* btnNextDefault = nullptr;
    QWidget* pnlChartOpts = nullptr;
    QComboBox* cboxChartVar = nullptr;
    QListWidget* lbChartCondVar = nullptr;
    QPushButton* btnSelConditional = nullptr;
    QCheckBox* cboxUnsquared = nullptr;
    QPushButton* btnPrevChartOpt = nullptr;
    QPushButton* btnNextChartOpt = nullptr;
    QRadioButton* rbtnComplete = nullptr;
    QRadioButton* rbtnPartial = nullptr;
    QCheckBox* cboxSignificant = nullptr;
    QPushButton* btnPrevRepOpt = nullptr;
    QPushButton* btnNextRepOpt = nullptr;
    QLineEdit* edAlphaLevel = nullptr;
    QRadioButton* rbtnChart = nullptr;
    QRadioButton* rbtnReport = nullptr;
    QPushButton* btnPrev4 = nullptr;
    QPushButton* btnOptionNext = nullptr;
    QPlainTextEdit* memoInfo = nullptr;
    QPushButton* btnPrev2 = nullptr;
    QPushButton* btnFinish = nullptr;
    QPushButton* btnHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void showPage(TWizardPage page);
    TStringList conditioning() const;

    TKorbinetChildForm* owner_;
    FormatSettings fs_;
};

}  // namespace korb
