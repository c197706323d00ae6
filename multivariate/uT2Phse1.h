// TfrmT2Phase1: screen 6 "Create MvSPC Baseline" of a data window, Hotelling T-squared phase 1.
// The user selects numeric variables (and optionally a batch and a date variable), draws the
// T-squared chart against the beta limit, removes signalling observations (all, the picked
// ones, or automatically until none is left), inspects a signal (Signal Analysis, Q-Q plot),
// tests the batches, and saves the statistics of the rows kept as a baseline file. Every rule of
// the computation lives in TT2Phase1Model (uT2Phse1_Model.h); this class shows and drives it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uT2Phse1_Model.h"
#include "shell/uFormMan.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace korb {

class HtmlViewer;
class TChartBar;
class TSelectNearestTool;
class TStatDataSet;
class TTSquareSeries;

namespace kchart {
class Chart;
class ChartWidget;
class LineSeries;
class Series;
}  // namespace kchart

class TfrmT2Phase1 : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmT2Phase1(TfrmKorbForm* owner);
    ~TfrmT2Phase1() override;

    // The export dialog for the three exports: the data set and the record numbers to export
    // (empty: all). Filled at start-up; unset, the exports do nothing.
    using TDataExporter = std::function<void(QWidget* parent, TStatDataSet& dataSet,
                                             const std::vector<int32_t>& recordNumbers)>;
    static TDataExporter& DataExporter();

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    void Print() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void PrintPreview() override { Print(); }
    bool CanAddToWorklog() override;
    void AddToWorklog() override;

    // ---- commands (public for the tests; each is what its control does)
    void RefreshVariableLists();
    void btnT2SelVarClick();
    void selectVariablesByGroup();
    void createVariableGroup();
    void cmboxBatchVarChange();
    void PrepareData();
    bool BuildT2Chart();  // true when an error was reported
    void bbtnT2BuildChartClick();
    void sbtnT2RemOutliersClick();
    void T2RemSelectedOutliers();
    void spbtnT2AutoRemoveClick();
    void btnSetLimitClick();
    void bbtnT2CreateControlClick();
    void sbtnT2SaveDataClick();
    void sbtnT2SaveOutliersClick();
    void spbtnSaveValuesClick();
    void lblHideOutliersClick();
    void HideObservations();
    void actPhase1DecomposeExecute();
    void btnViewQQPlotClick();
    void spbtnBatchMeanTestClick();
    void spbtnBatchVarianceTestClick();
    // The nearest-point text of a T-squared point labelled `label` (its record number).
    QString T2PointHint(const QString& label, int index);

    // ---- state for tests
    TT2Phase1Model& Model() { return model_; }
    const std::string& DateField() const { return dateField_; }
    std::vector<std::string> SelectedVariables() const;
    TTSquareSeries* T2Series() const { return t2Series_; }
    kchart::LineSeries* CriticalSeries() const { return criticalSeries_; }
    TSelectNearestTool* T2Tool() const;
    const std::vector<std::string>& BatchVarianceLines() const { return batchVarianceLines_; }

    // form
    QListWidget* lbT2Variables = nullptr;
    QLabel* lblT2Variables = nullptr;
    QPushButton* btnT2SelVar = nullptr;
    QComboBox* cmboxBatchVar = nullptr;
    QComboBox* cmboxDateVar = nullptr;
    QCheckBox* cboxColorBatches = nullptr;
    QCheckBox* cboxAutoDecomp = nullptr;
    QPushButton* bbtnT2BuildChart = nullptr;
    QPushButton* bbtnT2CreateControl = nullptr;
    QPushButton* btnViewQQPlot = nullptr;
    QPushButton* btnSetLimit = nullptr;
    QPushButton* btnDecompose = nullptr;
    QAction* actPhase1Decompose = nullptr;
    QLabel* lblT2RemoveOutliers = nullptr;
    QToolButton* sbtnT2RemOutliers = nullptr;
    QLabel* lblT2RemoveOne = nullptr;
    QToolButton* sbtnT2RemoveOne = nullptr;
    QLabel* lblT2AutoRemove = nullptr;
    QToolButton* spbtnT2AutoRemove = nullptr;
    QLabel* lblT2SaveData = nullptr;
    QToolButton* sbtnT2SaveData = nullptr;
    QLabel* lblT2SaveOutliers = nullptr;
    QToolButton* sbtnT2SaveOutliers = nullptr;
    QLabel* lblSaveValues = nullptr;
    QToolButton* spbtnSaveValues = nullptr;
    QLabel* lblHideOutliers = nullptr;
    QToolButton* spbtnHideOutliers = nullptr;
    QLabel* lblBatchMeanTest = nullptr;
    QToolButton* spbtnBatchMeanTest = nullptr;
    QLabel* lblBatchVarTest = nullptr;
    QToolButton* spbtnBatchVarianceTest = nullptr;
    QTabWidget* pgctrlPhase1 = nullptr;
    QWidget* tsT2Chart = nullptr;
    QWidget* tsBatchMeans = nullptr;
    QWidget* tsBatchVariance = nullptr;
    TChartBar* cbT2 = nullptr;
    kchart::ChartWidget* chartT2 = nullptr;
    TChartBar* cbBatchMeans = nullptr;
    kchart::ChartWidget* ctBatchMeans = nullptr;
    HtmlViewer* htmlBatchVariance = nullptr;
    QMenu* pmenuVarGroups = nullptr;
    QMenu* pmenuChart = nullptr;
    QAction* menuHideObservations = nullptr;
    QAction* menuDecompose1 = nullptr;

private:
    void buildForm();
    void DrawT2Chart();
    void clearChart(bool subtitleToo);
    void discardData();
    void updateCountLabel();
    void showAlphaLevel();
    void showRemovalResult(const std::string& status, int32_t stepBefore);
    void exportRecords(const std::vector<int32_t>& records);
    bool prepareForBatchTest();
    std::string batchField() const;
    double histAlpha() const;
    QString componentText();
    void attachTool(kchart::ChartWidget* w, kchart::Series* series,
                    std::function<QString(const QString&, int)> hint);
    void updateActions();

    TT2Phase1Model model_;
    std::unique_ptr<TMvDataSetSource> source_;
    std::string dateField_;
    TTSquareSeries* t2Series_ = nullptr;
    kchart::LineSeries* criticalSeries_ = nullptr;
    std::vector<std::string> batchVarianceLines_;
    int lastPercent_ = -1;
};

// The T-squared chart of a computed model, as the build command draws it: the red "Critical
// Value" line and the "T2 values" series (record numbers as labels, batch colours when asked,
// X the date when dated, else the row number from 1), the left axis from 0 raised to the limit,
// the title with the step and the subtitle with the limit. Returns the T-squared series; the
// line goes to `critical` when given.
TTSquareSeries* FillT2Chart(kchart::Chart& chart, const TT2Phase1Model& model, bool colourBatches, bool dated,
                            kchart::LineSeries** critical = nullptr);

// Registers the class with the data window's screen table.
void RegisterT2Phase1Screen();

}  // namespace korb
