// TfrmCapWiz, "Capability Analysis": the three-page wizard of the univariate screen that confirms
// or overrides the estimated mean and standard deviation, takes the specification limits, shows
// Cp, Cpu, Cpl and Cpk with the normal curve against the limits and can keep its explanation in
// the worklog. The numbers, texts and curve come from uCapWizCalc.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "univariate/uCapWizCalc.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korb {

class TKorbinetChildForm;

// The paint box of the result page.
class TCapabilityPaintBox : public QWidget {
public:
    explicit TCapabilityPaintBox(QWidget* parent);
    // Nothing is drawn until set; no curve for a box that held no number.
    void setCurve(std::optional<double> mean, std::optional<double> sigma, std::optional<double> usl,
                  std::optional<double> lsl);
    // The geometry last computed for the box's size (tests read it).
    TCapCurve curve() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> mean_, sigma_, usl_, lsl_;
};

class TfrmCapWiz : public QDialog {
    Q_OBJECT

public:
    // owner: the univariate screen (its worklog and help); usl / lsl of 1.7e307 or more are not set.
    TfrmCapWiz(TKorbinetChildForm* owner, const std::string& variable, double usl, double lsl,
               double sigma, double mean);
    ~TfrmCapWiz() override;

    enum Page { pgIntro = 0, pgSpecs = 1, pgAction = 2 };
    int CurrentPage() const;
    const std::vector<std::string>& ReportLines() const { return report_; }

    // ---- handlers (public for tests)
    void btnNext1Click();
    void btnBack2Click();
    void btnNext2Click();
    void cboxUseParamsClick();
    void bbtnAddToWorkLogClick();
    void btnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nbkWizardPageChanged();
    std::optional<double> boxNumber(QLineEdit* box) const;
    void setPage(int page);

    TKorbinetChildForm* owner_;
    std::string variable_;
    double mean_, sigma_;
    std::vector<std::string> report_;

    QStackedWidget* nbkWizard = nullptr;
    QCheckBox* cboxUseParams = nullptr;
    QLineEdit *edMean = nullptr, *edStdDev = nullptr, *edLSL = nullptr, *edUSL = nullptr;
    QPushButton *btnNext1 = nullptr, *btnCancel1 = nullptr, *btnBack2 = nullptr, *btnNext2 = nullptr,
                *btnCancel2 = nullptr, *btnBack3 = nullptr, *bbtnAddToWorkLog = nullptr,
                *btnFinished = nullptr, *btnHelp = nullptr;
    TCapabilityPaintBox* pbxCapability = nullptr;
    QLabel *lblCPVal = nullptr, *lblCPUVal = nullptr, *lblCPLVal = nullptr, *lblCPKVal = nullptr;
};

}  // namespace korb
