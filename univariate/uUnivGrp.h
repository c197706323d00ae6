// TfrmUnivariate: screen 3 "Univariate SPC" of a data window. The user picks a numeric variable,
// a chart type, a subgroup size or grouping variable and a history length and presses Create
// Chart; the screen turns the kernel's chart description (uUnivGrpCalc) into chart-library series
// with a nearest-point tool, a draggable divider between the panels of two-panel charts, the
// runs-rules panel and the capability wizard. Everything it computes comes from the Qt-free units
// (uUnivGrpCalc, uRunsRules, uCapWizCalc, uUnivGrpModel).
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/uSelNearTool.h"
#include "shell/uFormMan.h"
#include "univariate/uUnivGrpCalc.h"
#include "univariate/uUnivGrpModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QToolButton;
class QWidget;

namespace korb::kchart {
class ChartWidget;
class Series;
struct ChartMouseEvent;
}  // namespace korb::kchart

namespace korb {

class TChartBar;
class TShewhartXBarSeries;
class TfrmCapWiz;

// What the nearest-point tool of a chart keeps: the grouping field's name (empty when the chart
// is not grouped) and, for the individuals chart, the record number of every plotted value.
class TChartInfo : public TToolInfo {
public:
    std::string GroupField;
    std::unique_ptr<TZelMatrix> RecordNumbers;
};

class TfrmUnivariate : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmUnivariate(TfrmKorbForm* owner);
    ~TfrmUnivariate() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override { return chart_ != nullptr; }
    bool CanPrintPreview() override { return chart_ != nullptr; }
    bool CanAddToWorklog() override { return chart_ != nullptr; }
    void Print() override;
    void PrintPreview() override;
    void AddToWorklog() override;

    // ---- the variable-parameter dialog: edits the four parameters in place and answers true on
    // OK. Installed by the program (the data dialogs); unset, the link does nothing.
    using TVarParamsEditor = std::function<bool(QWidget* parent, TUnivParams& params)>;
    static TVarParamsEditor& VarParamsEditor();

    // ---- state for tests and the wizard
    const TSubgroupStats* SubgroupStats() const { return stats_ ? &*stats_ : nullptr; }
    kchart::ChartWidget* ChartWidget() const { return chart_; }
    TChartBar* ChartBar() const { return cbUni; }
    TShewhartXBarSeries* RunsSeries() const { return runsSeries_; }
    const TRunsNavigator& Runs() const { return runs_; }
    std::string SelectedVariable() const;
    // The hint text of point `index` of `series` (the nearest-point tool's text event).
    QString PointHintFor(kchart::Series* series, int index, TSelectNearestTool& tool);

    // ---- handlers (public so tests and the chart toolbar can call them)
    void rbtnXBarRClick();
    void rbtnGroupSizeClick();
    void cmboxUniGroupVarChange();
    void cbxCUVariablesChange();
    void lblInfoClick();
    void btnCUCreateClick();
    void btnCPWizardClick();
    void btnRunsCalcClick();
    void cmboxRulesChange();
    void btnRunsNextClick();
    void btnRunsPrevClick();
    void advpRunsRulesEndCollapsExpand();
    void spbtnRunsRulesWorklogClick();
    void ChartMouseDown(const kchart::ChartMouseEvent& e);
    void ChartMouseMove(const kchart::ChartMouseEvent& e);
    void ChartMouseUp(const kchart::ChartMouseEvent& e);
    void ChartZoom();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void readSettings();
    void writeSettings();
    TUnivSetup makeSetup(const std::string& variable) const;
    TUnivParams columnParams(const std::string& variable) const;
    std::vector<double> recordValues(const std::string& variable) const;
    void showChart(const TUnivChart& description, std::unique_ptr<TChartInfo> info);
    void clearChart();
    void drawDivider(QPainter& p);
    int dividerPixel() const;
    void refreshLinkCaption();
    void paintRunsBracket();

    // pnlUniTop
    QSplitter* splitOptionsV = nullptr;
    QWidget* pnlVarSelect = nullptr;
    QComboBox* cbxCUVariables = nullptr;
    QPushButton* btnCUCreate = nullptr;
    QLabel* lblInfo = nullptr;
    QRadioButton *rbtnXBarR = nullptr, *rbtnXBarS = nullptr, *rbtnIndividual = nullptr,
                 *rbtnMAMR = nullptr, *rbtnEWMA = nullptr, *rbtnCUMSUM = nullptr;
    QRadioButton *rbtnGroupSize = nullptr, *rbtnGroupVar = nullptr;
    QSpinBox* spedCUSubSize = nullptr;
    QComboBox* cmboxUniGroupVar = nullptr;
    QCheckBox* cboxHistory = nullptr;
    QSpinBox* spedHistory = nullptr;
    QPushButton* btnCPWizard = nullptr;
    // runs rules
    QToolButton* advpRunsRules = nullptr;  // the collapsible panel's caption
    QWidget* pnlRunsBody = nullptr;
    QPushButton* btnRunsCalc = nullptr;
    QComboBox* cmboxRules = nullptr;
    QPushButton *btnRunsNext = nullptr, *btnRunsPrev = nullptr;
    QToolButton* spbtnRunsRulesWorklog = nullptr;
    // chart area
    QWidget* pnlUniClient = nullptr;
    TChartBar* cbUni = nullptr;
    kchart::ChartWidget* chart_ = nullptr;

    std::optional<TSubgroupStats> stats_;
    TShewhartXBarSeries* runsSeries_ = nullptr;
    TRunsNavigator runs_;
    std::string chartVariable_;   // the variable of the chart shown
    bool dragging_ = false;
    bool handCursor_ = false;
};

}  // namespace korb
