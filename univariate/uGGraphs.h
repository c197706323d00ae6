// TfrmGeneralGraphs: screen 2 "Charts and Graphs" of a data window. The user ticks variables,
// picks one of seven chart types with its options and an optional grouping variable, and presses
// Create (a new tab) or Update (the current tab): a histogram, a chart by observation, an XY
// chart, a rotatable XYZ plot, a box-and-whisker plot, or one of the two matrix quick views that
// lay out many thumbnails in a grid. The numbers come from the Qt-free kernel (uGGraphsCalc); the
// screen turns them into chart-library series, tools and tabs. The main window's quick charts
// click rbtnChartType5 and rbtnChartType6 by name, and "BYOBS:" links of point hints arrive at
// CreateObservationChart through DrawByObservation.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "charts/uSelNearTool.h"
#include "shell/uFormMan.h"

class QAction;
class QImage;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace korb {

class TChartBar;
class TCheckList;
class TProcessingRun;
class TSpinGraph;
struct TGraphBuildScope;

namespace kchart {
class Chart;
class ChartWidget;
class Series;
}  // namespace kchart

namespace ggraphs {

// How a chart was made, so that "Refresh Chart" can make it again. The nearest-point tool owns it.
class TChartInfo : public TToolInfo {
public:
    uint8_t Kind = 0;  // 0 histogram, 1 by observation, 2 XY chart, 4 box and whisker
    std::vector<std::string> Variables;
    std::string Title;
    std::string XVariable;
    std::string GroupField;
    std::string DateField;
    bool Standardize = false, BestFit = false, SplitGroups = false;
    int32_t Intervals = -1;
    bool Stacked = false;
};

}  // namespace ggraphs

class TfrmGeneralGraphs : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmGeneralGraphs(TfrmKorbForm* owner);
    ~TfrmGeneralGraphs() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    void Print() override;
    bool CanPrintPreview() override;
    void PrintPreview() override;
    bool CanAddToWorklog() override;
    void AddToWorklog() override;
    // Refuses while a build runs, and asks that build to stop.
    bool CloseQuery() override;
    void DrawByObservation(const std::vector<std::string>& names) override;

    // ---- builders: NewTab false replaces the active tab's content; a null list means the ticked
    // variables.
    void CreateHistogram(bool newTab, const std::vector<std::string>* variables, int32_t intervals,
                         const std::string& groupField);
    void CreateObservationChart(bool newTab, const std::vector<std::string>* variables,
                                const std::string& dateField, bool stacked, const std::string& groupField);
    void CreateXYChart(bool newTab, const std::string& xVariable, bool standardize, bool bestFit,
                       bool splitGroups, const std::string& groupField,
                       const std::vector<std::string>* variables);
    void CreateXYZPlot(bool newTab);
    void CreateBoxWhiskerChart(bool newTab, const std::vector<std::string>* variables,
                               const std::string& groupField);
    void CreateObservationMatrix(bool newTab);
    void CreateXYChartMatrix(bool newTab);

    // ---- commands and handlers (public for the tests and the main window)
    void ChartTypeButtonClick();
    void sbtnCustomGraphClick(bool fromUpdate = false);
    void CloseTab();
    void RefreshChart(kchart::ChartWidget* chart);
    void HideObservations(kchart::ChartWidget* chart);
    // The popup's enabling as it opens on `chart`, then "Best-fit Line" on the same series.
    void PreparePopup(kchart::ChartWidget* chart);
    void ToggleBestFit();
    void SelectAll(bool check);
    void SelectVariablesByGroup();
    void CreateVariableGroup();
    void MatrixCellClick(int row, int col);
    void MatrixDblClick(int row, int col);
    void SpinPointOver(int index);
    void ShowSpinPlot();
    void ChartZoom(kchart::ChartWidget* chart);
    void ChartSeriesClick(kchart::Series* series, int index);

    // ---- state for tests
    QTabWidget* Tabs() const { return pgctrlGraphs; }
    kchart::ChartWidget* ActiveChart() const;
    TSpinGraph* ActiveSpinGraph() const;
    QTableWidget* ActiveGrid() const;
    QString PointHint(TSelectNearestTool& tool, kchart::Series* series, int index);
    QAction* HideAction() const { return menuHideObservation; }
    QAction* BestFitAction() const { return menuBestfitLine; }
    QAction* RefreshAction() const { return menuRefreshChart; }
    bool Busy() const { return busy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void readSettings();
    void writeSettings();
    std::vector<std::string> tickedVariables() const;
    bool validate(const std::vector<std::string>& names);
    std::string groupFieldOfCombo() const;
    void refillAxisBox(QComboBox* box, const char* first, bool allWhenNoneTicked);
    void variableListLeft();
    // The page that receives a chart: a new tab, or the active one emptied.
    QWidget* prepareTab(bool newTab, const QString& caption);
    kchart::ChartWidget* addChart(QWidget* page);
    TSelectNearestTool* attachTool(kchart::ChartWidget* w, const std::vector<kchart::Series*>& series,
                                   std::unique_ptr<ggraphs::TChartInfo> info, bool rectangle);
    void finishChart(QWidget* page, kchart::ChartWidget* w);
    QTableWidget* addGrid(QWidget* page);
    void removeTab(QWidget* page);
    int thumbnailSize() const;
    void reportProgress(double fraction);

    // form
    QWidget* pnlChartMainSection = nullptr;
    TCheckList* lbCGVariables = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    QRadioButton* rbtnChartType[7] = {};
    QStackedWidget* nbkOptions = nullptr;
    QSpinBox* spedIntervals = nullptr;
    QCheckBox* cboxAutoIntervals = nullptr;
    QCheckBox* cboxStackedObsCharts = nullptr;
    QComboBox* cmboxObsDateVar = nullptr;
    QComboBox* cmboxXAxis = nullptr;
    QCheckBox* cboxCGStandardize = nullptr;
    QCheckBox* cboxXYStatOverlay = nullptr;
    QCheckBox* cboxSplitGroups = nullptr;
    QComboBox* cmboxXYQuickAxis = nullptr;
    QComboBox* cmboxGroup = nullptr;
    QToolButton* sbtnCustomGraph = nullptr;
    QToolButton* spbtnUpdateCustom = nullptr;
    QToolButton* btnCloseTab = nullptr;
    QAction* actUpdateChart = nullptr;
    QAction* actCloseTab = nullptr;
    QTabWidget* pgctrlGraphs = nullptr;
    QMenu* pmenuChart = nullptr;
    QAction* menuHideObservation = nullptr;
    QAction* menuBestfitLine = nullptr;
    QAction* menuRefreshChart = nullptr;
    QMenu* pmenuSpinPopup = nullptr;
    QMenu* pmenuVarGroups = nullptr;

    kchart::ChartWidget* menuChart_ = nullptr;    // the chart the popup opened on
    std::vector<kchart::Series*> bestFitSeries_;  // the regression series the popup considered
    bool bestFitMarked_ = false;
    bool busy_ = false;
    int lastPercent_ = -1;
    // The run of the build in progress (none between builds): closing the window stops it.
    TProcessingRun* buildRun_ = nullptr;
    friend struct TGraphBuildScope;
};

// The matrix views' thumbnails, drawn off screen into size x size 24-bit images of which only the
// image is kept: column `col` by observation (missing values leave no gap), and the XY chart
// matrix's cell of row variable s and column variable j (a histogram when s == j). `groups`, when
// given, colours the points by group. The scatter calls `pump` every 500 rows and then leaves
// by WorkStopped (platform/rtl/Stop.h) once `stop` is requested.
QImage ObservationThumbnail(const TZelMatrix& data, int32_t col, const std::string& name, const TZelMatrix& records,
                            const TZelMatrix* groups, int size);
QImage XYThumbnail(const TZelMatrix& data, const TZelMatrix& stats, int32_t s, int32_t j, const std::string& name,
                   const TZelMatrix& records, const TZelMatrix* groups, int size, const std::function<void()>& pump,
                   const std::stop_token& stop = {});

// Registers the class with the data window's screen table.
void RegisterGeneralGraphsScreen();

}  // namespace korb
