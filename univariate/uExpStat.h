// TfrmExploreStats: screen 1 "Exploratory Statistics" of a data window. For the listed numeric
// variables, optionally split by a grouping field, it shows per group the counts, means,
// extremes, standard deviations, skewness and kurtosis, the covariance and correlation matrices
// (significant pairs marked at the track bar's level) and an analysis page of data-quality
// warnings and significant correlations, and copies a configurable report to the worklog. The
// numbers and texts come from the Qt-free kernel uExpStat_Calc.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/uFormMan.h"
#include "univariate/uExpStat_Calc.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;

namespace korb {

class HtmlViewer;
class StringGrid;
class TfrmExStatsWorklog;

class TfrmExploreStats : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmExploreStats(TfrmKorbForm* owner);
    ~TfrmExploreStats() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override { return true; }
    bool CanPrintPreview() override { return true; }
    bool CanAddToWorklog() override { return true; }
    void Print() override;
    void PrintPreview() override;
    void AddToWorklog() override;

    // ---- handlers
    void btnSelVarClick();
    void btnCalculateClick();
    void tbPearsonAlphaChange();
    void pctrlExStatsChange();
    void menuHTMLPrintClick() { PrintPreviewOrPrint(false); }
    void menuHTMLSaveToFileClick();
    void menuDataCreateVarGroupClick();
    void menuDataSelectVarGroupClick();

    // ---- state for tests
    const TExpStats* Results() const { return stats_.get(); }
    std::vector<std::string> ListedVariables() const;
    void SetListedVariables(const std::vector<std::string>& names);
    double CurrentAlpha() const;

private:
    void buildForm();
    void PrintPreviewOrPrint(bool preview);
    // Reads the listed variables and computes their statistics behind the processing dialog;
    // nullptr when Cancel was pressed.
    std::unique_ptr<TExpStats> calculate(const std::vector<std::string>& names);
    void ShowResults();
    void fillGrids();
    void colourCorrelations(double alpha);
    const FormatSettings& settings() const;
    std::vector<std::string> numericFields() const;

    QSplitter* splitV = nullptr;
    QWidget* pnlVariableArea = nullptr;
    QListWidget* lbVariables = nullptr;
    QPushButton* btnSelVar = nullptr;
    QPushButton* btnCalculate = nullptr;
    QComboBox* cmboxGroup = nullptr;
    QCheckBox* cboxMissing = nullptr;
    QLabel* lblProbCorr = nullptr;
    QLabel* lblLowAlpha = nullptr;
    QLabel* lblHighAlpha = nullptr;
    QSlider* tbPearsonAlpha = nullptr;
    QLabel* lblCurrentAlpha = nullptr;
    QTabWidget* pctrlExStats = nullptr;
    StringGrid* sgrdStats = nullptr;
    StringGrid* sgrdVarCovar = nullptr;
    StringGrid* sgrdCorrelation = nullptr;
    HtmlViewer* htmlAnalysis = nullptr;
    QMenu* pmenuHTML = nullptr;

    std::unique_ptr<TExpStats> stats_;
    int alphaPosition_ = 95;  // the track bar position the grid is coloured for
};

}  // namespace korb
