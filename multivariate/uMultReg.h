// TfrmMultiRegress: screen 4 "Multiple Regression" of a data window. The user picks the predicted
// variable, checks independent variables, optionally asks for square, logarithm and product
// terms and a search procedure, and presses Calculate: the screen reads the data, runs the
// search and the final fit (uMultReg_Fit), writes the report (uMultReg_Report), draws the
// residual charts and the standard error of the search's models, and on request writes the
// result fields back into the data.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multivariate/uMultReg_Fit.h"
#include "multivariate/uMultReg_Surface.h"
#include "shell/uFormMan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QTableWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace korb {

class HtmlViewer;
class TProcessingRun;
class TChartBar;
class TCheckList;
class TGradient;
class TSelectNearestTool;

namespace kchart {
class Axis;
class ChartWidget;
class LineSeries;
class PointSeries;
class Series;
struct ChartMouseEvent;
}  // namespace kchart

class TfrmMultiRegress : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmMultiRegress(TfrmKorbForm* owner);
    ~TfrmMultiRegress() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override;
    bool CanAddToWorklog() override;
    void AddToWorklog() override;

    // ---- commands, public for the tests
    void btnRegCalcClick();
    void RefreshVariableLists();
    void HideObservations(kchart::ChartWidget* chart);

    // ---- state for tests
    const std::vector<TSearchStep>& Steps() const { return steps_; }
    const std::vector<std::string>& ReportLines() const { return report_; }
    const std::vector<int32_t>& PointRecordNumbers() const { return pointRecords_; }
    kchart::ChartWidget* OrderedResidualChart() const { return ctOResiduals; }
    kchart::ChartWidget* ResidualChart() const { return ctResiduals; }
    kchart::ChartWidget* StdErrChart() const { return ctStdErrPlot; }
    kchart::ChartWidget* ResponseSurfaceChart() const { return ctResponseSurface; }
    TModelSurface* ModelSurface() const { return surface_.get(); }

    // ---- the Response Surface page
    void btnCreateSurfaceClick();
    void cmboxRespXAxisChange(QComboBox* changed);
    QString SurfacePointHint(kchart::Series* series, int index);
    bool Busy() const { return busy_; }

private:
    void buildForm();
    void cmboxDependentChange();
    void rbtnRegressNoneClick();
    void cboxVarLimitClick();
    void bbtnCheckAllClick(bool check);
    void pctrlRegressChange();
    void selectVariablesByGroup();
    void createVariableGroup();
    // Leaves by WorkStopped when the run's Cancel is pressed, before it replaces any result.
    void Calculate(TProcessingRun& run);
    void FreeWorkData();
    void clearResidualCharts();
    void setControlsEnabled(bool on);
    void setupResidualChart(kchart::ChartWidget* w, const QString& title);
    void attachTool(kchart::ChartWidget* w, kchart::Series* series);
    QString ResidualPointHint(const QString& label, kchart::Series* series, int index);
    void seriesClicked(kchart::Series* series, int index);
    // The rows of the records that hold every variable, with their record numbers.
    void readData(std::vector<std::string>& names, std::vector<int32_t>& records, TZelMatrix& x,
                  TProcessingRun& run);
    kchart::ChartWidget* chartOfActivePage() const;
    std::vector<std::string> checkedVariables() const;
    void buildResponsePage();
    void BuildModelSurface(const std::vector<std::string>& terms, const TRegressionFit* fit,
                           const std::string& dependent);
    void FillPropertiesGrid();
    void responseAxisLabel(const kchart::Axis& axis, const kchart::Series* series, int index, QString& text);
    QString responseDepthLabel(const QString& text) const;

    // form
    TGradient* gradSearchProc = nullptr;
    QRadioButton* rbtnRegressNone = nullptr;
    QRadioButton* rbtnRegressStepwise = nullptr;
    QRadioButton* rbtnRegressForward = nullptr;
    QRadioButton* rbtnRegressBackward = nullptr;
    QCheckBox* cboxSqr = nullptr;
    QCheckBox* cboxLn = nullptr;
    QCheckBox* cboxProducts = nullptr;
    QCheckBox* cboxNewResidualCol = nullptr;
    QCheckBox* cboxVarLimit = nullptr;
    QSpinBox* updnVarLimit = nullptr;
    QComboBox* cmboxDependent = nullptr;
    QPushButton* btnRegCalc = nullptr;
    TCheckList* lbVariables = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    QMenu* pmenuGroupVar = nullptr;
    QMenu* pmenuChart = nullptr;
    QTabWidget* pctrlRegress = nullptr;
    QWidget* tsResults = nullptr;
    QWidget* tsTimeResidual = nullptr;
    QWidget* tsRegressResid = nullptr;
    QWidget* tsStdErrPlot = nullptr;
    HtmlViewer* htmlAnalysis = nullptr;
    TChartBar* cbOResiduals = nullptr;
    TChartBar* cbResiduals = nullptr;
    TChartBar* cbStdErrPlot = nullptr;
    kchart::ChartWidget* ctOResiduals = nullptr;
    kchart::ChartWidget* ctResiduals = nullptr;
    kchart::ChartWidget* ctStdErrPlot = nullptr;
    kchart::LineSeries* lsStdErr = nullptr;
    kchart::ChartWidget* menuChart_ = nullptr;  // the chart that opened pmenuChart
    QWidget* tsResponseSurface = nullptr;
    QComboBox* cmboxRespXAxis = nullptr;
    QComboBox* cmboxRespYAxis = nullptr;
    QSlider* tbIntervals = nullptr;
    QLabel* lblResponseIntervals = nullptr;
    QRadioButton* rbtnResponseSurface = nullptr;
    QRadioButton* rbtnResponseContour = nullptr;
    QPushButton* btnCreateSurface = nullptr;
    QTableWidget* sgrdProperties = nullptr;
    TChartBar* cbResponseSurface = nullptr;
    kchart::ChartWidget* ctResponseSurface = nullptr;
    std::unique_ptr<TModelSurface> surface_;

    // run state
    bool busy_ = false;
    bool readingData_ = false;  // a stop now is a stop before the calculation started
    std::unique_ptr<TMultiRegressWork> work_;
    std::vector<TSearchStep> steps_;
    std::vector<std::string> report_;
    std::vector<int32_t> pointRecords_;
};

// Registers the class with the data window's screen table.
void RegisterMultiRegressScreen();

}  // namespace korb
