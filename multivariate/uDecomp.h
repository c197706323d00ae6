// TfrmDecomp ("Signal Analysis"): one signalling record of the phase-1 data decomposed into its
// significant T-squared terms (TSignalAnalysis): a bar chart of the terms against their limits
// with a footer naming the variables' positions, a Pareto chart of how often each variable takes
// part, and the table of each variable's standardized deviation. Opened modally by the phase-1
// screen, its owner; placement kept under "Decompose Form".
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "multivariate/uT2Phse1_Model.h"

class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace korb {

class HtmlViewer;
class TChartBar;
class TKorbinetChildForm;
class TStatDataSet;

namespace kchart {
class BarSeries;
class ChartWidget;
class LineSeries;
}  // namespace kchart

inline constexpr const char* kDecomposeFormKey = "\\Software\\Brevandor Tech\\Korbinet\\Decompose Form";

class TfrmDecomp : public QDialog {
    Q_OBJECT

public:
    explicit TfrmDecomp(TKorbinetChildForm* owner);
    ~TfrmDecomp() override;  // writes the placement

    const TMvBaseline* Baseline = nullptr;  // not owned
    TStatDataSet* DataSet = nullptr;        // positioned at the record to decompose
    double Alpha = 0.05;
    std::string BatchField;
    // The footer's text width in pixels; the chart's footer font unless a test sets another.
    TTextWidth TextWidth;

    // Computes and fills the three pages; raises what the engine raises.
    void Decompose();
    const TSignalAnalysis& Analysis() const { return analysis_; }
    // Re-wraps the footer to the chart's width (less 40 pixels), as on a resize.
    void ctDecomposeResize();
    void bbtnWorklogAddClick();

    // form
    QTabWidget* pgctrlViews = nullptr;
    QWidget* tsChart = nullptr;
    QWidget* tsPareto = nullptr;
    QWidget* tsAnalysis = nullptr;
    TChartBar* cbDecompose = nullptr;
    kchart::ChartWidget* ctDecompose = nullptr;
    kchart::BarSeries* bsValues = nullptr;
    kchart::LineSeries* lsLimits = nullptr;
    TChartBar* cbPareto = nullptr;
    kchart::ChartWidget* ctPareto = nullptr;
    kchart::BarSeries* bsPareto = nullptr;
    HtmlViewer* htmlAnalysis = nullptr;
    QPushButton* bbtnClose = nullptr;
    QPushButton* bbtnWorklogAdd = nullptr;
    QStatusBar* sbarDecomp = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKorbinetChildForm* owner_ = nullptr;
    TSignalAnalysis analysis_;
    std::vector<std::string> report_;
};

}  // namespace korb
