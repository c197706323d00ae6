// TfrmPrincipalComp: screen 5 "Principal Components" of a data window. The user selects numeric
// variables and presses Calculate: the screen decomposes their correlation or covariance matrix,
// taken from the data or from a stored T-squared baseline, shows the eigenvalues and eigenvectors
// in a grid and a report on the dimensionality of the variable space, and from the checked
// components builds a 3-D plot of the scores with its confidence ellipse, a chart of squared
// scores with control limits, a chart of the loadings, and an export of every component's scores.
// The arithmetic and the texts are uPrComp_Model's; the plots live in uPrComp_Plots.cpp.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "multivariate/uPrComp_Model.h"
#include "shell/uFormMan.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace korb {

class TProcessingRun;

class HtmlViewer;
class StringGrid;
class TChartBar;
class TCheckList;
class TSelectNearestTool;
class TSpinGraph;
class TStatDataSet;

namespace kchart {
class ChartWidget;
}

class TfrmPrincipalComp : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmPrincipalComp(TfrmKorbForm* owner);
    ~TfrmPrincipalComp() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    void Print() override;
    bool CanPrintPreview() override;
    void PrintPreview() override;
    bool CanAddToWorklog() override { return true; }
    void AddToWorklog() override;

    // ---- commands (the buttons' handlers), public for the tests
    void btnPCASelVariablesClick();
    void btnExecuteClick();
    void ComputeComponents();
    void ClearResults();
    // Loads the baseline file (the file edit's change); nothing for an empty name.
    void afneBaselineChange(const QString& fileName);
    void lblClearBaselineClick();
    void lblMapHistoryClick();
    void bbtnPCACreatePlotClick();
    void bbtnPCACreateGraphClick();
    void bbtnContributionsClick();
    void bbtnSavePCAClick();
    void sgrdPCAEigenClickCell(int row, int column);
    void sgrdPCAEigenDblClick(int row);
    void SpinPointClicked(int pointIndex);
    void SpinGraphDblClick();

    // The export dialog on the score table; app/ points it at the export dialog (the screen does
    // not link the import and export library). Unset: Save does nothing after building the table.
    using TScoreExporter = std::function<void(QWidget* parent, TStatDataSet& scores)>;
    static TScoreExporter& ScoreExporter();

    // ---- state for tests
    const TZelMatrix* EigenResult() const { return eigen_ ? &*eigen_ : nullptr; }
    const TMvBaseline* Baseline() const { return baseline_.get(); }
    const std::vector<std::string>& ReportLines() const { return report_; }
    const std::vector<std::string>& ReportBody() const { return reportBody_; }
    const TZelMatrix& RecordNumbers() const { return recordNumbers_; }
    // The selected variables, in order.
    std::vector<std::string> SelectedVariables() const;
    TSpinGraph* SpinGraph() const;
    kchart::ChartWidget* PCAChart() const { return ctPCAChart; }
    kchart::ChartWidget* ContributionChart() const { return ctContributions; }

private:
    void buildForm();
    void readSettings();
    void writeSettings();
    void refreshLists();
    void updateCountLabel();
    void setBaselineLinks(bool enabled);
    void resetResultPages();
    void fillGrid(const TZelMatrix& eigen);
    void selectVariablesByGroup();
    void createVariableGroup();
    void checkAll(bool check);
    void pgctrlPCAChange();
    void hideResultTab(QWidget* page);
    void showResultTab(QWidget* page);
    bool resultTabVisible(QWidget* page) const;
    void chooseBaselineFile();
    std::vector<std::string> analysisFields() const;
    std::vector<std::string> fieldsOfTypes(std::initializer_list<TFieldType> types) const;
    std::vector<int> checkedComponents() const;
    FormatSettings settings() const;
    int32_t eigenSource() const;
    // The data of the selected variables with record numbers and, with a colour variable, the
    // group of each row; then the scores of every component (correlation source: standardised).
    // With `run`, the scores are computed behind its processing dialog; false once Cancel was
    // pressed.
    struct TScoreData {
        TZelMatrix Data, Scores, GroupIndex;
        std::vector<std::string> GroupLabels;
        std::optional<double> LimitConstant;
    };
    bool scoreData(TScoreData& out, bool grouped, TProcessingRun* run = nullptr);
    bool scoresOnWorker(TScoreData& out, TProcessingRun& run);
    // The grouped scores for a picture, behind the processing dialog; false when the user
    // cancelled (the picture shown stays as it was). `have` tells whether scores came.
    bool pictureScores(TScoreData& out, bool& have);
    void setupChartPage(kchart::ChartWidget* chart, const QString& title);
    void attachNearestTool(kchart::ChartWidget* chart, bool pointTool);
    QString PointHint(TSelectNearestTool& tool);
    QString ContributionHintText(TSelectNearestTool& tool);
    void PCAChartSelectionChange(TSelectNearestTool& tool);

    // form
    QWidget* pnlVarSelect = nullptr;
    QLabel* lblVariables = nullptr;
    QListWidget* lbVariables = nullptr;
    QPushButton* btnPCASelVariables = nullptr;
    QPushButton* btnExecute = nullptr;
    QTabWidget* pgctrlOptions = nullptr;
    QWidget* tsComponents = nullptr;
    QWidget* tsBaseline = nullptr;
    TCheckList* clbPCAList = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    QComboBox* cmboxColorField = nullptr;
    QPushButton* bbtnPCACreatePlot = nullptr;
    QPushButton* bbtnPCACreateGraph = nullptr;
    QPushButton* bbtnContributions = nullptr;
    QPushButton* bbtnSavePCA = nullptr;
    QLineEdit* afneBaseline = nullptr;
    QToolButton* afneBaselineButton = nullptr;
    QLabel* lblClearBaseline = nullptr;
    QLabel* lblMapHistory = nullptr;
    QTabWidget* pgctrlPCA = nullptr;
    QWidget* tsEigensystem = nullptr;
    QWidget* tsPlot = nullptr;
    QWidget* tsContrib = nullptr;
    QWidget* tsGraph = nullptr;
    QWidget* tsAnalysis = nullptr;
    StringGrid* sgrdPCAEigen = nullptr;
    TChartBar* cbContributions = nullptr;
    kchart::ChartWidget* ctContributions = nullptr;
    TChartBar* cbPCAChart = nullptr;
    kchart::ChartWidget* ctPCAChart = nullptr;
    HtmlViewer* htmlResults = nullptr;
    QMenu* pmenuVarGroups = nullptr;
    QMenu* pmenuSpinPopup = nullptr;

    // state
    std::optional<TZelMatrix> eigen_;
    std::unique_ptr<TMvBaseline> baseline_;
    TZelMatrix recordNumbers_{1, 1};
    std::vector<std::vector<std::string>> gridTexts_;
    std::vector<std::string> report_;
    std::vector<std::string> reportBody_;  // the report without its head and foot, for the worklog
    std::string colorVariable_;             // of the last PCA chart, for its hints
};

// Registers the class with the data window's screen table.
void RegisterPrincipalCompScreen();

}  // namespace korb
