// TfrmQQPlot ("Q-Q Plot of Beta Distribution"): the phase-1 T-squared values, scaled to the beta
// distribution, against the beta quantiles (ComputeQQPlot), with their correlation in the
// caption strip, a least-squares line on request and the line y = x. Opened modally by the
// phase-1 screen, which is its owner.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/uMatrix.h"

class QCheckBox;
class QPushButton;
class QStatusBar;

namespace korb {

class TChartBar;
class TGradient;
class TKorbinetChildForm;
class TRegressSeries;

namespace kchart {
class ChartWidget;
class DrawContext;
}  // namespace kchart

class TfrmQQPlot : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHelpContext = 590;  // the window's help page
    explicit TfrmQQPlot(TKorbinetChildForm* owner);

    // n x 2 (T-squared, record number) on entry; n x 4 after ComputePlot (TQQColumn).
    TZelMatrix Data;
    int VariableCount = 0;
    double Correlation = 0;
    struct TRegression {
        double MeanX = 0, MeanY = 0, CovXY = 0, VarX = 0;
    } SavedRegression;

    // Sorts, computes the quantiles and fills the chart; nothing without Data.
    void ComputePlot();
    void cboxRegressClick();
    void cboxPerfectLineClick();
    void bbtnAddToWorklogClick();
    void btnHelpClick();
    // The worklog page's report: one row per observation.
    std::vector<std::string> WorklogLines() const;
    TRegressSeries* Series() const { return series_; }

    // form
    QStatusBar* sbarQQ = nullptr;
    TGradient* gradTitle = nullptr;
    QPushButton* btnHelp = nullptr;
    QCheckBox* cboxRegress = nullptr;
    QCheckBox* cboxPerfectLine = nullptr;
    QPushButton* bbtnAddToWorklog = nullptr;
    TChartBar* cbQQPlot = nullptr;
    kchart::ChartWidget* ctQQPlot = nullptr;

private:
    void ctQQPlotAfterDraw(kchart::DrawContext& dc);

    TKorbinetChildForm* owner_ = nullptr;
    TRegressSeries* series_ = nullptr;
};

}  // namespace korb
