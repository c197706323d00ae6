// TfrmCorrelogram: screen 12 "Correlogram". It plots, for each ticked variable, the absolute
// correlation between a key variable and the ticked variable shifted by a number of records into
// the past (left of 0) or the future (right of 0); clicking a point shows its variable and lag,
// and "Add Field" turns that lag into a calculated field Lag("V", L). The correlations and the
// field names come from the Qt-free kernel uCorrelogram_Calc.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "shell/uFormMan.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korb {

class TChartBar;
class TCheckList;
class TGradient;
class TSelectNearestTool;

namespace kchart {
class ChartWidget;
class Series;
}  // namespace kchart

class TfrmCorrelogram : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmCorrelogram(TfrmKorbForm* owner);
    ~TfrmCorrelogram() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override;

    // ---- handlers
    void btnCalcClick();
    void btnAddCalcFieldClick();
    // The nearest-point tool's events: the point text and a changed selection.
    QString CorrelogramToolGetText(kchart::Series* series, const QString& text);
    void ChartToolSelect(TSelectNearestTool& tool);

    // ---- state for tests
    kchart::ChartWidget* Chart() const { return ctCorrelogram; }

private:
    void buildForm();
    std::vector<std::string> fieldNames() const;

    QComboBox* cmboxKeyVar = nullptr;
    QSpinBox* spedBeforeIntervals = nullptr;
    QSpinBox* spedAfterIntervals = nullptr;
    QPushButton* btnCalc = nullptr;
    TCheckList* clbVariables = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    TGradient* gradOther = nullptr;
    QLineEdit* edSelectedVar = nullptr;
    QLineEdit* edLagInterval = nullptr;
    QPushButton* btnAddCalcField = nullptr;
    TChartBar* cbCorrelogram = nullptr;
    kchart::ChartWidget* ctCorrelogram = nullptr;
};

}  // namespace korb
