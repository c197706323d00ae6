// TfrmExStatsWorklog ("Copy to Worklog"): what the exploratory statistics screen copies to the
// worklog, under which title, and with how many decimals.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korb {

class TfrmExStatsWorklog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExStatsWorklog(QWidget* parent = nullptr);

    static constexpr int kShortHeight = 206;
    static constexpr int kFullHeight = 327;

    QCheckBox* cboxGeneralStats;
    QCheckBox* cboxVarianceMatrix;
    QCheckBox* cboxCorrelationMatrix;
    QCheckBox* cboxAnalysis;
    QLineEdit* ledTitle;
    QCheckBox* cboxStatsTogether;
    QCheckBox* cboxLimitDecimals;
    QSpinBox* ledCorrelation;
    QSpinBox* ledVariance;
    QSpinBox* ledSkew;
    QPushButton* btnMoreOptions;
    QPushButton* btnSelectAll;  // hidden
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // "More Options" / "Hide Options".
    void ToggleOptions();
    void SelectAll();
    // OK closes only with a title that is not blank after trimming; refused without a message.
    void accept() override;

private:
    QWidget* grpOptions_;
};

}  // namespace korb
