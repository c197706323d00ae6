// TfrmNormTest: screen 8 "Normality Test" of a data window. For each ticked variable, or each
// group of it when a grouping variable is chosen, the Shapiro-Wilk W and the Lilliefors
// Kolmogorov-Smirnov distance (uNormTst_Calc), a normal probability plot on a tab per variable
// or per entry, and the report table.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "shell/uFormMan.h"
#include "univariate/uNormTst_Calc.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace korb {

class HtmlViewer;
class TCheckList;
class TSelectNearestTool;

namespace kchart {
class ChartWidget;
class Series;
}  // namespace kchart

class TfrmNormTest : public TKorbinetChildForm {
    Q_OBJECT

public:
    explicit TfrmNormTest(TfrmKorbForm* owner);
    ~TfrmNormTest() override;

    // ---- TKorbinetChildForm
    void DataSetChanged() override;
    bool CanPrint() override;
    bool CanPrintPreview() override { return CanPrint(); }
    void Print() override;
    void PrintPreview() override;
    bool CanAddToWorklog() override { return CanPrint(); }
    void AddToWorklog() override;

    // ---- commands and state, public for the tests
    void btnCalcClick();
    const std::vector<std::string>& ReportLines() const { return report_; }
    const std::vector<TNormalityEntry>& Entries() const { return entries_; }
    // The hint text of point `index` of `series` on `chart` (moves the data set to its record).
    QString PointHint(kchart::ChartWidget* chart, kchart::Series* series, int index);
    kchart::ChartWidget* ActiveChart() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void readSettings();
    void writeSettings();
    void cmboxGroupVarChange();
    void attachTool(kchart::ChartWidget* w);

    QWidget* pnlTop = nullptr;
    QWidget* pnlBottom = nullptr;
    QSplitter* splitV = nullptr;
    QLabel* lblVariables = nullptr;
    TCheckList* clbVar = nullptr;
    QMenu* pmenuVarSelect = nullptr;
    QPushButton* btnCalc = nullptr;
    QPushButton* bbtnCheckAll = nullptr;
    QPushButton* bbtnUnCheckAll = nullptr;
    QCheckBox* cboxMultiGroups = nullptr;
    QLabel* lblGroup = nullptr;
    QComboBox* cmboxGroupVar = nullptr;
    QTabWidget* pgctrlCharts = nullptr;
    HtmlViewer* htmlResults = nullptr;

    std::vector<std::string> report_;
    std::vector<TNormalityEntry> entries_;
};

// Registers the class with the data window's screen table.
void RegisterNormalityScreen();

}  // namespace korb
