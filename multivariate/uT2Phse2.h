// TfrmT2Phase2: screen 7 "MvSPC Evaluation" of a data window, Hotelling T-squared phase 2. The
// user picks a baseline file made by phase 1; the screen maps its variables to the data set's
// fields, scores every record over the variables present in it against the phase 2 limit for
// that many variables, and draws the T-squared chart (coloured by a variable, over a date
// variable). Signals are explained through the decomposition wizard (uDcmpWiz) and its three
// outputs, each a new page: the decomposition of one signal, one term over all observations,
// and a Pareto analysis of the selected signals. The baseline can be viewed, mapped, and edited
// in memory (mean effect, sub-model). Every computation and text lives in uT2Phse2_Model.h.
// The screen's own code is one file per job: uT2Phse2.cpp (the form), then uT2Phse2_Baseline,
// _Scoring, _Chart (point texts and popups), _Pages, _Decompose (the wizard and one signal),
// _Component, _Pareto, _Export and _Print.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charts/uSelNearTool.h"
#include "multivariate/uMvSPC_DataSet.h"
#include "multivariate/uT2Phse2_Model.h"
#include "shell/uFormMan.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace korb {

class HtmlViewer;
class TChartBar;
class TProcessingRun;
class TSelectNearestTool;
class TTSquareSeries;

namespace kchart {
class ChartWidget;
class LineSeries;
class Series;
}  // namespace kchart

// The bars of a decomposition chart: which variables each bar stands for. Owned by the chart's
// nearest-point tool as its Info.
class TDecompositionChartInfo : public TToolInfo {
public:
    TStringList Names;                       // the baseline's VariableNames
    std::vector<TComponentInfo> Components;  // one per bar, in bar order
};

class TfrmT2Phase2 : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmT2Phase2(TfrmKorbForm* owner);
    ~TfrmT2Phase2() override;

    // The export dialog for the scores: the table and the record numbers (empty: all). Filled at
    // start-up; unset, the export does nothing.
    using TDataExporter =
        std::function<void(QWidget* parent, TStatDataSet& dataSet, const std::vector<int32_t>& recordNumbers)>;
    static TDataExporter& DataExporter();

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    void Print() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void PrintPreview() override;
    bool CanAddToWorklog() override { return CanPrint(); }
    void AddToWorklog() override;

    // ---- commands (public for the tests; each is what its control does)
    void afneBaselineChange();
    void afneBaselineButtonClick();  // the open dialog
    void ScoreData();
    void bbtnT2EDecomposeClick();
    void DecomposeSignal(bool chart, bool partial, bool significantOnly);
    void ComponentForAllObservations(bool chart, bool squared, const TStringList& conditioning,
                                     const std::string& target);
    void ParetoAnalysis(bool chart);
    void actT2ExportValuesExecute();
    void actT2ViewHistoryExecute();
    void actT2MapHistoryExecute();
    void actT2RemoveMeanEffectExecute();
    void actT2SelectSubModelExecute();
    void cmboxBatchVarChange();
    void HideObservations(kchart::ChartWidget* chart);
    void SelectAllSignals(kchart::ChartWidget* chart);
    void actCloseTabExecute();
    void ViewComponent(kchart::ChartWidget* chart, bool squared);
    void ChartDoubleClicked();
    // Enables the popups' items for `chart` as they open.
    void UpdateChartMenu(kchart::ChartWidget* chart);
    void UpdateDecomposeMenu(kchart::ChartWidget* chart);
    // The point texts.
    QString T2PointHint(int index);
    QString ComponentPointHint(kchart::Series* series, int index);

    // ---- state for tests
    TMvBaseline* Baseline() const { return baseline_.get(); }
    const std::vector<int32_t>& RecordNumbers() const { return recordNumbers_; }
    TTSquareSeries* T2Series() const { return t2Series_; }
    kchart::LineSeries* CriticalSeries() const { return criticalSeries_; }
    TSelectNearestTool* ChartTool() const;
    double MaxLimit() const { return maxLimit_; }
    // The report lines of each report page, by page widget.
    const std::vector<std::string>* ReportOf(QWidget* page) const;
    // The one chart of an output page (its last chart), nullptr on a report page.
    kchart::ChartWidget* ChartOf(QWidget* page) const;
    double EvalAlpha() const;

    // ---- form
    QLineEdit* afneBaseline = nullptr;
    QToolButton* afneBaselineButton = nullptr;
    QPushButton* bbtnBaselineRefresh = nullptr;
    QLabel* lblBatchVar = nullptr;
    QComboBox* cmboxBatchVar = nullptr;
    QComboBox* cmboxGroupingVar = nullptr;
    QComboBox* cmboxDateVar = nullptr;
    QCheckBox* cboxAutoDecomp = nullptr;
    QPushButton* bbtnT2EDecompose = nullptr;
    QLabel* lblT2EDecompose = nullptr;
    QAction* actT2ViewHistory = nullptr;
    QAction* actT2MapHistory = nullptr;
    QAction* actT2ExportValues = nullptr;
    QAction* actT2RemoveMeanEffect = nullptr;
    QAction* actT2SelectSubModel = nullptr;
    QAction* actCloseTab = nullptr;
    QLabel* lblModified = nullptr;
    QTabWidget* pctrlT2ECharts = nullptr;
    QWidget* tsT2EChart = nullptr;
    TChartBar* cbT2EValues = nullptr;
    kchart::ChartWidget* chT2EValues = nullptr;
    QMenu* pmenuChart = nullptr;
    QAction* menuHideObservations = nullptr;
    QAction* menuSelectAllSignals = nullptr;
    QMenu* pmenuDecomposeChart = nullptr;
    QAction* menuViewComponent = nullptr;
    QAction* menuViewComponentUnsquared = nullptr;

private:
    void buildForm();
    void ensureSource();
    THotellingTSquare scorer() const;
    void updateActions();
    TStringList fieldNamesAfterFirst() const;
    std::string batchFieldForScoring() const;
    std::string comboChoice(QComboBox* box) const;
    bool baselineMatches() const;
    void showNotValid(bool information);
    void refillCombos();
    void prepareBatchMeans();
    void clearMainChart();
    void rescoreQuietly();
    // Runs an output: when it raises, its page (when made) goes again and the error reaches the
    // user; when it leaves by WorkStopped (the processing dialog's Cancel), the page goes quietly.
    void runOutput(QWidget*& page, const std::function<void()>& build);
    // The steps of DecomposeSignal: the record of the selected signal, its terms, and the page as
    // a report or a chart. Each leaves by WorkStopped once `stop` is requested.
    std::optional<int32_t> selectedSignalRecord() const;
    void decomposeSignalTerms(THotellingTSquare& engine, int32_t recordNumber, bool partial, TProcessingRun& run);
    void decompositionReportPage(QWidget*& page, const TMvTermList& terms, int32_t recordNumber,
                                 std::span<const uint32_t> shown, bool significantOnly,
                                 const std::function<void(size_t)>& progress, const std::stop_token& stop);
    void decompositionChartPage(QWidget*& page, THotellingTSquare& engine, int32_t recordNumber, bool partial,
                                std::span<const uint32_t> shown, const std::function<void(size_t)>& progress,
                                const std::stop_token& stop);
    void attachTool(kchart::ChartWidget* w, kchart::Series* series, TNearestToolStyle style,
                    std::function<QString(TSelectNearestTool&)> hint);
    // A new output page: chart (with toolbar) or report; the page, and its chart or viewer.
    QWidget* newPage(const QString& caption, bool chart, kchart::ChartWidget** chartOut, HtmlViewer** viewerOut);
    void finishPage(QWidget* page, kchart::ChartWidget* chart, HtmlViewer* viewer, std::vector<std::string> lines);
    std::vector<kchart::ChartWidget*> chartsOf(QWidget* page) const;
    HtmlViewer* viewerOf(QWidget* page) const;
    std::optional<std::string> groupText(int32_t recordNumber);
    std::optional<std::string> batchText();
    TT2ScoreOptions scoreOptions(TProcessingRun& run, double share);
    const FormatSettings& settings() const;

    std::unique_ptr<TMvBaseline> baseline_;
    std::unique_ptr<TMvDataSetSource> source_;
    TStatDataSet* sourceOf_ = nullptr;  // the data set source_ reads
    std::vector<int32_t> recordNumbers_;
    TTSquareSeries* t2Series_ = nullptr;
    kchart::LineSeries* criticalSeries_ = nullptr;
    double maxLimit_ = kMvBlankResult;
    std::string batchMeansField_;               // the field the baseline's group means came from
    kchart::ChartWidget* menuChart_ = nullptr;  // the chart whose popup is open
    std::vector<std::pair<QWidget*, std::vector<std::string>>> reports_;
};

// Registers the class with the data window's screen table.
void RegisterT2Phase2Screen();

}  // namespace korb
